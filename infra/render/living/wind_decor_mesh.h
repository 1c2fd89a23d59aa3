#pragma once

// The mesh a wind-bound decor is drawn with: ground-cluster strips, source
// foliage, leaf rig, canopy, wind regions or the whole-decor grid, chosen by
// the decor's asset rule, every vertex placed by the same knots the point
// sampler uses. Plain CPU data; the drawing side feeds it to the vertex sink.

#include "core/vec2.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/living/wind_grids.h"

namespace application {
struct MapDecor;
}

namespace infra::render_internal {

enum class WindDecorMeshKind : uint8_t { GroundClusters, SourceFoliage, LeafRig, Canopy, Regions, WholeDecor };

// Receives one decor's mesh: quad batches (four vertices a quad) and plain
// sprites, in drawing order.
class WindMeshSink {
public:
    virtual ~WindMeshSink() = default;
    virtual void Begin() = 0;
    virtual void Vertex(float u, float v, core::Vec2 position) = 0;
    virtual void End() = 0;
    // The texture drawn as an ordinary rotated sprite (negative source sizes mirror).
    virtual void Sprite(WindRect source, WindRect destination, core::Vec2 origin, float rotation) = 0;
};

// Which mesh the decor's rule asks for.
WindDecorMeshKind WindDecorMeshOf(const AssetWindRule* rule);

// The decor's mesh at the given time on a texture of the given size; a decor
// rotated at all is laid out in Full mode.
void BuildWindDecorMesh(const LivingWorldRules& rules, const application::MapDecor& decor, int textureWidth,
                        int textureHeight, float timeSeconds, WindMeshMode mode, WindMeshSink& sink);

}  // namespace infra::render_internal
