#pragma once

// Dandelion heads shed their seeds when a player runs through them or a
// foliage reaction pushes them; the same step drives every plant's lateral
// spring. Deterministic for equal frame times, players and reactions.

#include "infra/render/flora/gl/flora_state.h"

namespace core {
class GameWorld;
}

namespace infra::render_internal {

struct MapVisualRenderState;
struct VegetationInteractionFrame;

inline constexpr float kFloraHeadRearm = 7.5f;
inline constexpr uint32_t kFloraSeedsPerRelease = 20;

void UpdateFloraSeeds(MapVisualRenderState& state, const core::GameWorld* world, float now, bool particles,
                      const VegetationInteractionFrame* frame);

}  // namespace infra::render_internal
