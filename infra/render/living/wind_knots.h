#pragma once

// The knots of every wind decor mesh kind, shared by the point sampler and the
// meshes so that a sampled point lies exactly on the drawn surface.

#include "application/wind.h"
#include "core/vec2.h"
#include "infra/render/living/foliage_motion.h"
#include "infra/render/living/living_rules.h"

namespace application {
struct MapDecor;
}

namespace infra::render_internal::wind_knots {

constexpr int kMaxBones = 32;
constexpr int kMaxRows = 19;

struct Frame {
    float c = 1.0f;
    float s = 0.0f;
};

Frame FrameOf(const application::MapDecor& decor);
// Texture uv and local uv are each other's mirror image under the flips.
core::Vec2 Mirror(const application::MapDecor& decor, core::Vec2 uv);
core::Vec2 RotatedWorldPoint(const application::MapDecor& decor, core::Vec2 local, float c, float s);
// A wind region's rectangle in local uv.
void LocalRectangle(const application::MapDecor& decor, const AssetWindRegion& region, core::Vec2& origin,
                    core::Vec2& size);
int SortedDistinct(float* values, int count);
bool WindMoves(const application::WindSettings& wind);

struct GroundClusterPose {
    application::WindBinding binding;
    FoliageMotion motion;
    core::Vec2 shift;
    float rows[kMaxRows] = {};
    int rowCount = 0;
};

GroundClusterPose PoseGroundCluster(const LivingWorldRules& rules, const application::MapDecor& decor,
                                    const AssetWindRule& rule, const GroundCluster& cluster, float t);
core::Vec2 GroundClusterKnot(const application::MapDecor& decor, const GroundClusterPose& pose, core::Vec2 q);

struct BonePose {
    core::Vec2 pivot;
    float c = 1.0f;
    float s = 0.0f;
};

struct SourceFoliagePose {
    BonePose bones[kMaxBones];
    bool animated = false;
};

bool ConsistentMesh(const SourceFoliageMesh& mesh);
SourceFoliagePose PoseSourceMesh(const LivingWorldRules& rules, const application::MapDecor& decor,
                                 const AssetWindRule& rule, float t);
core::Vec2 SourceMeshKnot(const application::MapDecor& decor, const SourceFoliageMesh& mesh,
                          const SourceFoliagePose& pose, int column, int row);

core::Vec2 LeafRigPoint(const application::MapDecor& decor, const LeafRig& rig, const LeafRigPiece& piece, core::Vec2 q,
                        float t, const application::WindSettings& wind);

core::Vec2 CanopyKnot(const LivingWorldRules& rules, const application::MapDecor& decor, const AssetWindRule& rule,
                      core::Vec2 local, const application::WindBinding& b, const FoliageMotion& m, float t);

core::Vec2 RegionMotionKnot(const application::MapDecor& decor, core::Vec2 origin, core::Vec2 size,
                            const application::WindBinding& b, const FoliageMotion& m, float u, float v, Frame f,
                            bool perKnot);

// 0, 1/16, …, 1, with the own region's edges when there is a rule.
int WholeDecorCuts(float* out, bool withRule, float start, float length);
core::Vec2 WholeDecorKnot(const application::MapDecor& decor, const AssetWindRule* rule,
                          const application::WindBinding& b, const FoliageMotion& m, float alpha, core::Vec2 local,
                          Frame f, bool perKnot);
// How much of a whole-decor knot's displacement a partial own region lets through.
float WholeDecorFade(const application::MapDecor& decor, const AssetWindRule* rule, core::Vec2 local);

}  // namespace infra::render_internal::wind_knots
