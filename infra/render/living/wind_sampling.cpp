/*
 * Tells where a point of a decor's texture stands in the world at a given time, and supplies the
 * knot functions behind that answer. SampleWindDecorPoint picks a mesh kind from the asset rule;
 * the matching sampler finds the cell around the point, moves its four corner knots and blends
 * them with TrianglePoint, while a leaf rig moves the point directly. Blended results therefore
 * lie on the triangulated surface and not on the exact curve of the motion. Clusters, source
 * meshes and leaf rigs are searched in texture uv, the other kinds in local uv, after the flips.
 * No state is held here between calls.
 */
#include "infra/render/living/wind_sampling.h"

#include <algorithm>
#include <cmath>

#include "application/map_visual.h"
#include "infra/render/living/wind_bindings.h"
#include "infra/render/living/wind_knots.h"

namespace infra::render_internal {
namespace wind_knots {

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
}  // namespace

// The argument stays in double until the sine is taken, so multiplying a large time by a rate adds
// no float rounding.
float Sine(double x) { return static_cast<float>(std::sin(x)); }

// c and s have to come from one angle, or the vector is scaled as well as turned.
core::Vec2 Rotate(core::Vec2 v, float c, float s) { return {v.x * c - v.y * s, v.x * s + v.y * c}; }

core::Vec2 Lerp(core::Vec2 a, core::Vec2 b, float t) { return a + (b - a) * t; }

// Texture uv and local uv are each other's mirror image under the flips.
core::Vec2 Mirror(const application::MapDecor& decor, core::Vec2 uv) {
    return {decor.flipX ? 1.0f - uv.x : uv.x, decor.flipY ? 1.0f - uv.y : uv.y};
}

core::Vec2 RotatedWorldPoint(const application::MapDecor& decor, core::Vec2 local, float c, float s) {
    // Local (0.5, 0.5) is the decor's position. Scaling comes before the turn, so a decor that is
    // not square keeps its shape: with size 100 x 40 and no rotation, local (1, 0.5) lies 50 to
    // the right of the centre.
    const core::Vec2 l{(local.x - 0.5f) * decor.size.x, (local.y - 0.5f) * decor.size.y};
    return decor.position + Rotate(l, c, s);
}

Frame FrameOf(const application::MapDecor& decor) {
    const float theta = decor.rotation * kDegreesToRadians;
    return {std::cos(theta), std::sin(theta)};
}

// The region's rectangle in local uv.
void LocalRectangle(const application::MapDecor& decor, const AssetWindRegion& region, core::Vec2& origin,
                    core::Vec2& size) {
    origin = region.regionOrigin;
    size = region.regionSize;
    // Under a flip the far edge becomes the near one: origin 0.1 with size 0.3 moves to 0.6, and
    // the size stays as it is.
    if (decor.flipX) origin.x = 1.0f - origin.x - size.x;
    if (decor.flipY) origin.y = 1.0f - origin.y - size.y;
}

// Cell index and fraction of x in [0, cells].
void Cell(float x, int cells, int& index, float& fraction) {
    if (x < 0.0f) {
        index = 0;
        fraction = 0.0f;
    } else if (x > static_cast<float>(cells)) {
        index = cells - 1;
        fraction = 1.0f;
    } else {
        // The far border belongs to the last cell: x = 8 of 8 cells gives index 7 and fraction 1,
        // so index + 1 is still a valid knot. Inside, x = 3.25 gives index 3 and fraction 0.25.
        index = std::min(static_cast<int>(std::floor(x)), cells - 1);
        fraction = x - static_cast<float>(index);
    }
}

// Returns the new count; entries past it are leftovers and must not be read. Only exactly equal
// values are dropped.
int SortedDistinct(float* values, int count) {
    std::sort(values, values + count);
    return static_cast<int>(std::unique(values, values + count) - values);
}

// The direction may be negative, so it is tested against zero, while strength has to be positive.
bool WindMoves(const application::WindSettings& wind) {
    return wind.enabled && wind.strength > 0.0f && wind.direction != 0.0f;
}

// ---- ground clusters ----

GroundClusterPose PoseGroundCluster(const LivingWorldRules& rules, const application::MapDecor& decor,
                                    const AssetWindRule& rule, const GroundCluster& cluster, float t) {
    const Frame f = FrameOf(decor);
    GroundClusterPose pose;
    pose.binding = DecorWindBinding(decor, &rule.region);
    const core::Vec2 root = Mirror(decor, cluster.root);
    const float anchorV = decor.flipY ? 1.0f - rule.region.anchor.y : rule.region.anchor.y;
    const core::Vec2 rootWorld = RotatedWorldPoint(decor, root, f.c, f.s);
    const core::Vec2 anchorWorld = RotatedWorldPoint(decor, {root.x, anchorV}, f.c, f.s);
    // The decor's binding is narrowed to this cluster: the anchor sits in the column of the
    // cluster's root, at the height of the rule's anchor.
    pose.binding.anchor = anchorWorld;
    // GroundClusterKnot adds this shift to each point, which sets the root on the anchor line.
    // With root v 0.9, anchor v 1 and an upright decor 100 high, the cluster moves down by 10.
    pose.shift = anchorWorld - rootWorld;
    const float h = decor.size.y;
    // The cluster's height in world units: root 0.9 and top 0.4 on a decor 100 high give 50, which
    // caps the amplitude at 0.26 x 50 = 13.
    const float length = (cluster.root.y - cluster.topV) * h;
    const bool longEnough = length > 4.0f;
    pose.binding.reach = longEnough ? length : 4.0f;
    // 1.04 is 0.26 x 4, so the cap does not jump where the minimum length of 4 takes over.
    pose.binding.amplitude = std::min(longEnough ? 0.26f * length : 1.04f, rule.region.amplitude);
    pose.binding.stiffness = rule.region.stiffness;
    // A cluster without foliage needs no bending rows. It returns before Motion is called, so its
    // motion keeps the default values.
    if (rule.region.enabled && !cluster.foliage) {
        pose.rows[0] = 0.0f;
        pose.rows[1] = 1.0f;
        pose.rowCount = 2;
        return pose;
    }
    // With a disabled region the motion keeps its defaults too, but the rows are still laid.
    if (rule.region.enabled) pose.motion = Motion(rules.wind, pose.binding, t, true);
    int n = 0;
    pose.rows[n++] = 0.0f;
    if (cluster.foliage) {
        // Eight even steps plus the root and the end of the stiff part, so that the bend starts on
        // a knot and not inside a band.
        for (int i = 1; i <= 8; ++i) pose.rows[n++] = static_cast<float>(i) * 0.125f;
        pose.rows[n++] = cluster.root.y;
        // Turns the stiff share of the reach into a distance in v. With axis y -1, reach 50,
        // stiffness 0.2 and height 100 it is -0.1, which puts the row for a root at 0.9 at 0.8.
        float stiff = rule.region.axis.y * pose.binding.reach * pose.binding.stiffness;
        if (h >= 1.0f) stiff /= h;
        // The clamp keeps the row on the decor when the stiff part would end beyond its edge.
        pose.rows[n++] = std::clamp(cluster.root.y + stiff, 0.0f, 1.0f);
    } else {
        pose.rows[n++] = 1.0f;
    }
    pose.rowCount = SortedDistinct(pose.rows, n);
    return pose;
}

core::Vec2 GroundClusterKnot(const application::MapDecor& decor, const GroundClusterPose& pose, core::Vec2 q) {
    const Frame f = FrameOf(decor);
    // Cluster rows and borders are in texture uv, so the point is mirrored here before it is
    // placed in the world.
    const core::Vec2 p = RotatedWorldPoint(decor, Mirror(decor, q), f.c, f.s) + pose.shift;
    return KnotDisplacement(p, pose.binding, pose.motion);
}

core::Vec2 SampleGroundClusters(const LivingWorldRules& rules, const application::MapDecor& decor,
                                const AssetWindRule& rule, core::Vec2 p, float t) {
    const GroundCluster* cluster = nullptr;
    for (const GroundCluster& g : rule.groundClusters) {
        // Both ends count and the search stops at the first hit, so a shared border belongs to the
        // earlier cluster.
        if (g.minU <= p.x && p.x <= g.maxU) {
            cluster = &g;
            break;
        }
    }
    // Between clusters the point rests on the plain decor, without any cluster's shift.
    if (cluster == nullptr) return RigFramePoint(decor, p);
    const GroundClusterPose pose = PoseGroundCluster(rules, decor, rule, *cluster, t);
    // Stops at the last band at the latest, so k + 1 stays a valid row; both ways of laying rows
    // give at least 0 and 1. A point exactly on a row belongs to the band before it.
    int k = 0;
    while (!(k + 2 >= pose.rowCount || p.y <= pose.rows[k + 1])) ++k;
    const float fx = (p.x - cluster->minU) / (cluster->maxU - cluster->minU);
    const float fy = (p.y - pose.rows[k]) / (pose.rows[k + 1] - pose.rows[k]);
    const auto knot = [&](float u, float v) { return GroundClusterKnot(decor, pose, {u, v}); };
    // The corners go round in the order TrianglePoint expects: top left, bottom left, bottom
    // right, top right.
    return TrianglePoint(knot(cluster->minU, pose.rows[k]), knot(cluster->minU, pose.rows[k + 1]),
                         knot(cluster->maxU, pose.rows[k + 1]), knot(cluster->maxU, pose.rows[k]), fx, fy);
}

// ---- source meshes ----

bool ConsistentMesh(const SourceFoliageMesh& mesh) {
    // There is one more node than cells in each direction: 4 x 3 cells need 20 nodes.
    // SourceMeshKnot indexes the nodes without a check of its own and relies on this test having
    // passed.
    return mesh.columns > 0 && mesh.rows > 0 && !mesh.bones.empty() &&
           mesh.nodes.size() == static_cast<size_t>(mesh.columns + 1) * static_cast<size_t>(mesh.rows + 1) &&
           mesh.cells.size() == static_cast<size_t>(mesh.columns) * static_cast<size_t>(mesh.rows);
}

SourceFoliagePose PoseSourceMesh(const LivingWorldRules& rules, const application::MapDecor& decor,
                                 const AssetWindRule& rule, float t) {
    const application::WindSettings& wind = rules.wind;
    const SourceFoliageMesh& mesh = rule.sourceMesh;
    const Frame f = FrameOf(decor);
    SourceFoliagePose pose;
    pose.animated = rule.region.enabled && wind.enabled && wind.strength > 0.0f && wind.direction != 0.0f;
    // The pose holds 32 bones; any beyond that are not posed.
    const int count = std::min(static_cast<int>(mesh.bones.size()), kMaxBones);
    for (int i = 0; i < count; ++i) {
        const SourceMeshBone& bone = mesh.bones[static_cast<size_t>(i)];
        BonePose& out = pose.bones[i];
        out.pivot = RotatedWorldPoint(decor, Mirror(decor, bone.pivot), f.c, f.s);
        if (!pose.animated) continue;
        // The wind is read at the pivot, so all nodes of a bone turn by the same angle.
        const float wx = application::WindAt(wind, out.pivot, t);
        float g = std::fabs(wind.direction) * wind.strength;
        // Flutter drops to a quarter in still air and meets full strength smoothly at a wind of 1:
        // wx = 0.2 gives a factor of 0.4.
        if (std::fabs(wx) < 1.0f) g *= 0.75f * std::fabs(wx) + 0.25f;
        const double phase = bone.phase;
        // The weights add up to 1, so flutter stays within -1 and 1; the bone's phase keeps the
        // bones out of step.
        const float flutter = 0.65f * Sine(4.1 * t + phase) + 0.35f * Sine(6.7 * t - 0.71 * phase);
        // The cosine of the decor's rotation and the sign for a vertical flip keep the lean on the
        // same side of the world: what stood above the pivot then hangs below it. On a decor lying
        // on its side the swing nearly vanishes.
        const float degrees = (wx * mesh.angleDegrees + flutter * g * mesh.flutterDegrees) *
                              (decor.flipY ? -1.0f : 1.0f) * f.c;
        out.c = std::cos(degrees * kDegreesToRadians);
        out.s = std::sin(degrees * kDegreesToRadians);
    }
    return pose;
}

core::Vec2 SourceMeshKnot(const application::MapDecor& decor, const SourceFoliageMesh& mesh,
                          const SourceFoliagePose& pose, int column, int row) {
    const Frame f = FrameOf(decor);
    const core::Vec2 uv{static_cast<float>(column) / static_cast<float>(mesh.columns),
                        static_cast<float>(row) / static_cast<float>(mesh.rows)};
    const core::Vec2 p = RotatedWorldPoint(decor, Mirror(decor, uv), f.c, f.s);
    const SourceMeshNode& node = mesh.nodes[static_cast<size_t>(column + row * (mesh.columns + 1))];
    // A node naming a bone past the 32 posed ones stays at rest rather than read beyond the poses.
    if (!pose.animated || node.weight == 0.0f || node.bone >= static_cast<uint32_t>(kMaxBones)) return p;
    // A node that names an index below 32 with no bone behind it finds the default pose, cosine 1
    // and sine 0, and so does not move.
    const BonePose& bone = pose.bones[node.bone];
    const core::Vec2 turned = bone.pivot + Rotate(p - bone.pivot, bone.c, bone.s);
    // The weight blends along the straight line between rest and turned position, not along the
    // arc; 0.5 lands midway on that line.
    return p + (turned - p) * node.weight;
}

core::Vec2 SampleSourceMesh(const LivingWorldRules& rules, const application::MapDecor& decor,
                            const AssetWindRule& rule, core::Vec2 p, float t) {
    const SourceFoliageMesh& mesh = rule.sourceMesh;
    const SourceFoliagePose pose = PoseSourceMesh(rules, decor, rule, t);
    const auto cell = [](float x, int cells, int& index, float& fraction) {
        const float scaled = x * static_cast<float>(cells);
        if (scaled < 0.0f) {
            index = 0;
            fraction = 0.0f;
            return;
        }
        // A point on or past the far edge falls in the last cell with fraction 1, so the knot at
        // index + 1 exists.
        const float limited = std::min(scaled, static_cast<float>(cells));
        index = std::min(static_cast<int>(std::floor(limited)), cells - 1);
        fraction = limited - static_cast<float>(index);
    };
    int column = 0;
    int row = 0;
    float fx = 0.0f;
    float fy = 0.0f;
    cell(p.x, mesh.columns, column, fx);
    cell(p.y, mesh.rows, row, fy);
    const auto knot = [&](int c, int r) { return SourceMeshKnot(decor, mesh, pose, c, r); };
    return TrianglePoint(knot(column, row), knot(column, row + 1), knot(column + 1, row + 1), knot(column + 1, row),
                         fx, fy);
}

// ---- leaf rigs ----

core::Vec2 LeafRigPoint(const application::MapDecor& decor, const LeafRig& rig, const LeafRigPiece& piece, core::Vec2 q,
                        float t, const application::WindSettings& wind) {
    const Frame f = FrameOf(decor);
    // q runs over the piece's own unit square; this puts it into the decor's texture uv, where the
    // piece is shown.
    const core::Vec2 d{piece.origin.x + q.x * piece.size.x, piece.origin.y + q.y * piece.size.y};
    const core::Vec2 p = RotatedWorldPoint(decor, Mirror(decor, d), f.c, f.s);
    // Pieces that are not leaves hold still, as does the whole rig when there is no wind.
    if (!piece.leaf || !WindMoves(wind)) return p;
    // The pivot goes through the same flips and rotation as p, so the two can be subtracted.
    const core::Vec2 pivot = RigFramePoint(
        decor, {piece.origin.x + piece.pivot.x * piece.size.x, piece.origin.y + piece.pivot.y * piece.size.y});
    const float wx = application::WindAt(wind, pivot, t);
    float g = std::fabs(wind.direction) * wind.strength;
    // Leaves keep a fifth of their flutter in still air; wx = 0.5 gives a factor of 0.6.
    if (std::fabs(wx) < 1.0f) g *= 0.8f * std::fabs(wx) + 0.2f;
    const double phase = piece.phase;
    const float flutter = 0.65f * Sine(7.1 * t + phase) + 0.35f * Sine(10.3 * t - 0.71 * phase);
    float degrees = (rig.angleDegrees * wx + flutter * g * rig.flutterDegrees) * f.c;
    // After a vertical flip the leaf lies on the other side of its pivot, so the sign turns for
    // the wind to push it the same way. A horizontal flip needs no such change.
    if (decor.flipY) degrees = -degrees;
    const float a = degrees * kDegreesToRadians;
    return pivot + Rotate(p - pivot, std::cos(a), std::sin(a));
}

core::Vec2 SampleLeafRig(const LivingWorldRules& rules, const application::MapDecor& decor, const AssetWindRule& rule,
                         core::Vec2 p, float t, core::Vec2 rest) {
    const LeafRig& rig = rule.leafRig;
    // Pieces are stored in atlas pixels, so the point is scaled to pixels before the search.
    const core::Vec2 a{p.x * static_cast<float>(rig.atlasWidth), p.y * static_cast<float>(rig.atlasHeight)};
    for (const LeafRigPiece& piece : rig.pieces) {
        const float x = static_cast<float>(piece.x);
        const float y = static_cast<float>(piece.y);
        const float w = static_cast<float>(piece.width);
        const float h = static_cast<float>(piece.height);
        // The right and lower borders are left out, so pieces that touch in the atlas do not claim
        // the same point.
        if (!(x <= a.x && a.x < x + w && y <= a.y && a.y < y + h)) continue;
        // A copy is changed, so a rule with a disabled region stills this decor without touching
        // the shared rules.
        application::WindSettings wind = rules.wind;
        if (!rule.region.enabled) wind.enabled = false;
        return LeafRigPoint(decor, rig, piece, {(a.x - x) / w, (a.y - y) / h}, t, wind);
    }
    return rest;
}

// ---- canopy ----

core::Vec2 CanopyKnot(const LivingWorldRules& rules, const application::MapDecor& decor, const AssetWindRule& rule,
                      core::Vec2 local, const application::WindBinding& b, const FoliageMotion& m, float t) {
    const Frame f = FrameOf(decor);
    const core::Vec2 p = RegionWorldPoint(decor, local, f.c, f.s);
    // The fade limits are in texture v, so the same part of the picture stays fixed whichever way
    // the decor is flipped.
    const core::Vec2 texture = Mirror(decor, local);
    // Falls from 1 at canopyFullUntil to 0 at canopyFixedFrom. With limits 0.4 and 0.8, v = 0.6
    // gives 0.5, and v = 0.3 gives 1.25, which counts as full weight.
    const float fade = (rule.canopyFixedFrom - texture.y) / (rule.canopyFixedFrom - rule.canopyFullUntil);
    if (fade < 0.0f) return p;  // below the fixed row nothing moves
    const float weight = fade > 1.0f ? 1.0f : SmoothWeight(fade);
    if (weight == 0.0f) return p;
    const float strength = rules.wind.enabled ? std::fabs(rules.wind.direction) * rules.wind.strength : 0.0f;
    // The phase depends on the place in the texture and on the anchor, so flutter runs through the
    // canopy as a wave and decors in different places are out of step.
    const double phi = static_cast<double>(texture.y * 6.1f + (b.anchor.x * 0.013f + b.anchor.y * 0.007f +
                                                               texture.x * 8.3f));
    const float k = b.amplitude * rule.canopyFlutter * strength;
    const double td = t;
    // Sideways flutter is at most k, and the vertical part at most a fifth of it.
    const core::Vec2 flutter{(0.68f * Sine(3.1 * td + phi) + 0.32f * Sine(4.7 * td - 0.63 * phi)) * k,
                             0.2f * Sine(2.6 * td + 1.17 * phi) * k};
    return p + (m.offset + flutter) * weight;
}

core::Vec2 SampleCanopy(const LivingWorldRules& rules, const application::MapDecor& decor, const AssetWindRule& rule,
                        core::Vec2 local, float t) {
    float rows[kMaxRows] = {};
    const int n = CanopyRowsFor(decor.flipY, rule, rows);
    int column = 0;
    float fx = 0.0f;
    // The canopy has eight even columns; only its rows depend on the rule.
    Cell(local.x * 8.0f, 8, column, fx);
    // k is the lower row of the band and starts at 1, so k - 1 is valid; the last band also takes
    // points beyond it.
    int k = 1;
    while (!(k + 1 >= n || local.y <= rows[k])) ++k;
    const float fy = (local.y - rows[k - 1]) / (rows[k] - rows[k - 1]);
    const application::WindBinding b = DecorWindBinding(decor, &rule.region);
    const FoliageMotion m = Motion(rules.wind, b, t, false);
    const auto knot = [&](int c, int r) {
        return CanopyKnot(rules, decor, rule, {static_cast<float>(c) / 8.0f, rows[r]}, b, m, t);
    };
    return TrianglePoint(knot(column, k - 1), knot(column, k), knot(column + 1, k), knot(column + 1, k - 1), fx, fy);
}

// ---- wind regions ----

core::Vec2 RegionMotionKnot(const application::MapDecor& decor, core::Vec2 origin, core::Vec2 size,
                            const application::WindBinding& b, const FoliageMotion& m, float u, float v, Frame f,
                            bool perKnot) {
    // Zero on the region's border and 1 from a twelfth of its size inwards; u = 0.05 gives 0.6. On
    // the 4 x 8 cells used by SampleRegions the border knots are thus still and the inner ones
    // move fully.
    const float fade = std::clamp(12.0f * std::min({u, 1.0f - u, v, 1.0f - v}), 0.0f, 1.0f);
    const core::Vec2 lp{origin.x + u * size.x, origin.y + v * size.y};
    const core::Vec2 p = RegionWorldPoint(decor, lp, f.c, f.s);
    const float proj = core::Dot(p - b.anchor, b.axis);
    // The pressure is taken at the knot's foot, with the part along the axis removed, so knots in
    // one line along the axis share it.
    const FoliageMotion pressed = perKnot ? WithPressure(b, m, p - b.axis * proj) : m;
    const core::Vec2 disp = (KnotDisplacement(p, b, pressed) - p) * fade;
    // Turns the world displacement back into the decor's frame and divides by its size. On a decor
    // rotated by 90 degrees and 100 high, a push of 10 to the right becomes dv = -0.1.
    const float du = (f.c * disp.x + f.s * disp.y) / decor.size.x;
    const float dv = (f.c * disp.y - f.s * disp.x) / decor.size.y;
    // The region's content stretches but never leaves its rectangle.
    const core::Vec2 q{std::min(std::max(lp.x + du, origin.x), origin.x + size.x),
                       std::min(std::max(lp.y + dv, origin.y), origin.y + size.y)};
    return RegionWorldPoint(decor, q, f.c, f.s);
}

core::Vec2 SampleRegions(const LivingWorldRules& rules, const application::MapDecor& decor, const AssetWindRule& rule,
                         core::Vec2 local, float t, core::Vec2 rest, bool perKnot, bool motionPressure) {
    const Frame f = FrameOf(decor);
    for (const AssetWindRegion& region : rule.regions) {
        // Written so that a NaN amplitude is skipped along with zero and negative ones.
        if (!region.enabled || !(region.amplitude > 0.0f)) continue;
        core::Vec2 origin;
        core::Vec2 size;
        LocalRectangle(decor, region, origin, size);
        // The first active region that holds the point decides; later ones that overlap it are not
        // looked at.
        if (!(local.x >= origin.x && local.x <= origin.x + size.x && local.y >= origin.y &&
              local.y <= origin.y + size.y)) {
            continue;
        }
        int column = 0;
        int row = 0;
        float fx = 0.0f;
        float fy = 0.0f;
        Cell((local.x - origin.x) / size.x * 4.0f, 4, column, fx);
        Cell((local.y - origin.y) / size.y * 8.0f, 8, row, fy);
        const application::WindBinding b = DecorWindBinding(decor, &region);
        const FoliageMotion m = Motion(rules.wind, b, t, motionPressure);
        const auto knot = [&](int c, int r) {
            return RegionMotionKnot(decor, origin, size, b, m, static_cast<float>(c) / 4.0f,
                                    static_cast<float>(r) / 8.0f, f, perKnot);
        };
        return TrianglePoint(knot(column, row), knot(column, row + 1), knot(column + 1, row + 1),
                             knot(column + 1, row), fx, fy);
    }
    // Outside the active regions the decor does not move.
    return rest;
}

// ---- the whole decor ----

int WholeDecorCuts(float* out, bool withRule, float start, float length) {
    int n = 0;
    // 17 even cuts and two region edges make at most 19, the size out must have. The edges are
    // cuts so that the fade at the region's border starts on a knot.
    for (int i = 0; i <= 16; ++i) out[n++] = static_cast<float>(i) / 16.0f;
    if (withRule) {
        out[n++] = start;
        out[n++] = start + length;
        n = SortedDistinct(out, n);
    }
    return n;
}

core::Vec2 WholeDecorKnot(const application::MapDecor& decor, const AssetWindRule* rule,
                          const application::WindBinding& b, const FoliageMotion& m, float alpha, core::Vec2 local,
                          Frame f, bool perKnot) {
    const core::Vec2 p = RotatedWorldPoint(decor, local, f.c, f.s);
    const core::Vec2 g = p - b.anchor;
    core::Vec2 disp;
    // Only the pendulum uses alpha; other decors take their displacement from the motion.
    if (rule != nullptr && rule->pendulum) {
        // The decor swings rigidly about its anchor.
        disp = Rotate(g, std::cos(alpha), std::sin(alpha)) - g;
    } else {
        const float proj = core::Dot(g, b.axis);
        const FoliageMotion pressed = perKnot ? WithPressure(b, m, p - b.axis * proj) : m;
        disp = KnotDisplacement(p, b, pressed) - p;
    }
    if (rule == nullptr) return p + disp;
    const AssetWindRegion& own = rule->region;
    // A region that covers the whole decor skips the fade, so its outer knots move in full.
    if (own.regionOrigin.x > 0.0f || own.regionOrigin.y > 0.0f || own.regionSize.x < 1.0f || own.regionSize.y < 1.0f) {
        disp = disp * WholeDecorFade(decor, rule, local);
    }
    return p + disp;
}

float WholeDecorFade(const application::MapDecor& decor, const AssetWindRule* rule, core::Vec2 local) {
    if (rule == nullptr) return 1.0f;
    const AssetWindRegion& own = rule->region;
    if (!(own.regionOrigin.x > 0.0f || own.regionOrigin.y > 0.0f || own.regionSize.x < 1.0f ||
          own.regionSize.y < 1.0f)) {
        return 1.0f;
    }
    // The region is stored in texture uv, so the local point is mirrored before it is compared.
    const core::Vec2 x = Mirror(decor, local);
    // The distance to the nearest edge, as a share of the region's size; outside it is negative
    // and clamps to 0. For a region from 0.2 to 0.7, a point at 0.22 and far from the other edges
    // gets 12 x 0.02 / 0.5 = 0.48.
    const float e = 12.0f * std::min({(x.x - own.regionOrigin.x) / own.regionSize.x,
                                      (own.regionOrigin.x + own.regionSize.x - x.x) / own.regionSize.x,
                                      (x.y - own.regionOrigin.y) / own.regionSize.y,
                                      (own.regionOrigin.y + own.regionSize.y - x.y) / own.regionSize.y});
    return std::clamp(e, 0.0f, 1.0f);
}

core::Vec2 SampleWholeDecor(const LivingWorldRules& rules, const application::MapDecor& decor,
                            const AssetWindRule* rule, const application::WindBinding& b, core::Vec2 local, float t,
                            bool perKnot, bool motionPressure) {
    const Frame f = FrameOf(decor);
    const FoliageMotion m = Motion(rules.wind, b, t, motionPressure);
    // Without a rule the cuts need no region, and the 17 even ones are used.
    core::Vec2 origin{0.0f, 0.0f};
    core::Vec2 size{1.0f, 1.0f};
    if (rule != nullptr) LocalRectangle(decor, rule->region, origin, size);
    float xs[19] = {};
    float ys[19] = {};
    const int nx = WholeDecorCuts(xs, rule != nullptr, origin.x, size.x);
    const int ny = WholeDecorCuts(ys, rule != nullptr, origin.y, size.y);
    // j and i name the far knot of the cell, so they start at 1 and stop at the last one.
    int j = 1;
    while (!(j + 1 >= nx || local.x <= xs[j])) ++j;
    int i = 1;
    while (!(i + 1 >= ny || local.y <= ys[i])) ++i;
    const float fx = (local.x - xs[j - 1]) / (xs[j] - xs[j - 1]);
    const float fy = (local.y - ys[i - 1]) / (ys[i] - ys[i - 1]);
    // Sideways push over length, taken as an angle in radians. Wind 1, amplitude 6, axis y 1 and
    // reach 60 give -0.1, which moves a point 60 below the anchor about 6 to the right.
    float alpha = -application::WindAt(rules.wind, b.anchor, t) * b.amplitude * b.axis.y;
    if (b.reach > 1.0f) alpha /= b.reach;
    const auto knot = [&](int c, int r) {
        return WholeDecorKnot(decor, rule, b, m, alpha, {xs[c], ys[r]}, f, perKnot);
    };
    return TrianglePoint(knot(j - 1, i - 1), knot(j - 1, i), knot(j, i), knot(j, i - 1), fx, fy);
}

}  // namespace wind_knots

using namespace wind_knots;

core::Vec2 TrianglePoint(core::Vec2 a, core::Vec2 b, core::Vec2 c, core::Vec2 d, float s, float t) {
    // The cell is split along the diagonal from a to c, and both forms agree on it. The weights
    // add up to 1: s = 0.25 and t = 0.75 take 0.25 of a, 0.5 of b and 0.25 of c.
    if (s <= t) return a * (1.0f - t) + b * (t - s) + c * s;
    return a * (1.0f - s) + c * t + d * (s - t);
}

core::Vec2 RegionWorldPoint(const application::MapDecor& decor, core::Vec2 localUv, float cosTheta, float sinTheta) {
    // Without rotation the cosine and sine are ignored and the point comes from the decor's top
    // left corner.
    if (decor.rotation == 0.0f) {
        return {decor.position.x - decor.size.x * 0.5f + localUv.x * decor.size.x,
                decor.position.y - decor.size.y * 0.5f + localUv.y * decor.size.y};
    }
    return RotatedWorldPoint(decor, localUv, cosTheta, sinTheta);
}

// Applies the flips itself, so callers pass texture uv that has not been mirrored.
core::Vec2 RigFramePoint(const application::MapDecor& decor, core::Vec2 textureUv) {
    const Frame f = FrameOf(decor);
    return RotatedWorldPoint(decor, Mirror(decor, textureUv), f.c, f.s);
}

// 13 even rows plus the two fade limits, at most 15 in all. The rows are in local v, so the limits
// are mirrored for a flipped decor, and sorting puts them back in order.
int CanopyRowsFor(bool flippedVertically, const AssetWindRule& rule, float out[19]) {
    int n = 0;
    for (int i = 0; i <= 12; ++i) out[n++] = static_cast<float>(i) / 12.0f;
    out[n++] = flippedVertically ? 1.0f - rule.canopyFullUntil : rule.canopyFullUntil;
    out[n++] = flippedVertically ? 1.0f - rule.canopyFixedFrom : rule.canopyFixedFrom;
    return SortedDistinct(out, n);
}

core::Vec2 SampleWindDecorPoint(const LivingWorldRules& rules, const application::MapDecor& decor,
                                core::Vec2 textureUv, float timeSeconds) {
    const Frame f = FrameOf(decor);
    const core::Vec2 local = Mirror(decor, textureUv);
    const core::Vec2 rest = RegionWorldPoint(decor, local, f.c, f.s);
    const AssetWindRule* rule = WindRule(rules, decor);
    // The order of these tests sets which kind wins. The first three come before the check for
    // disabled wind because they place their points even in still air, each in its own layout.
    if (rule != nullptr && !rule->groundClusters.empty()) {
        return SampleGroundClusters(rules, decor, *rule, textureUv, timeSeconds);
    }
    // A mesh whose sizes do not agree is passed over, and the decor falls through to the kinds
    // below.
    if (rule != nullptr && rule->hasSourceMesh && ConsistentMesh(rule->sourceMesh)) {
        return SampleSourceMesh(rules, decor, *rule, textureUv, timeSeconds);
    }
    if (rule != nullptr && rule->hasLeafRig && !rule->leafRig.texture.empty() && !rule->leafRig.pieces.empty()) {
        return SampleLeafRig(rules, decor, *rule, textureUv, timeSeconds, rest);
    }
    if (!rules.wind.enabled) return rest;
    if (rule == nullptr) {
        // Without a rule, a decor moves only if it has a positive sway of its own.
        if (!(decor.sway > 0.0f)) return rest;
        return SampleWholeDecor(rules, decor, nullptr, DecorWindBinding(decor, nullptr), local, timeSeconds, false,
                                true);
    }
    if (!rule->region.enabled) return rest;
    // Pressure is taken either per knot or in the shared motion, so these two are never both true;
    // without foliage both are false.
    const bool perKnot = rule->foliage && rule->localInteraction;
    const bool motionPressure = rule->foliage && !rule->localInteraction;
    if (rule->canopy) return SampleCanopy(rules, decor, *rule, local, timeSeconds);
    if (!rule->regions.empty()) {
        return SampleRegions(rules, decor, *rule, local, timeSeconds, rest, perKnot, motionPressure);
    }
    return SampleWholeDecor(rules, decor, rule, DecorWindBinding(decor, &rule->region), local, timeSeconds, perKnot,
                            motionPressure);
}

core::Vec2 SampleWindDecorPoint(const application::MapDecor& decor, core::Vec2 textureUv, float timeSeconds) {
    return SampleWindDecorPoint(LivingRules(), decor, textureUv, timeSeconds);
}

}  // namespace infra::render_internal
