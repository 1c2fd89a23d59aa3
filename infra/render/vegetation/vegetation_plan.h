#pragma once

// The plan of the vegetation cache, once per generation: which decor layers
// it takes over, the moss supports and accents it grows, the cells and tiles
// that cover them, their packing into atlas pages and whether it all fits the
// byte budget; a plan that cannot fit falls back to plain decor.

#include <cstdint>
#include <string>

#include "infra/render/living/living_rules.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "raylib_core/raylib.h"

namespace application {
struct DecorLayer;
struct MapDecor;
struct MapVisual;
}  // namespace application
namespace core {
struct GameMap;
}

namespace infra::render_internal {

inline constexpr float kVegetationCellSizes[] = {128, 96, 80, 72, 64, 56, 48};
inline constexpr size_t kMaxCellAssignments = 262144;
inline constexpr float kMaxPlannedDecorSide = 2048.0f;
inline constexpr size_t kMaxSupportsPerTile = 96;
inline constexpr uint64_t kOutlineScratchBytes = 262144;
inline constexpr uint64_t kContactScratchBytes = 524288;
inline constexpr char kMossCheckFailure[] = "La verification graphique de la mousse a echoue sur cet appareil.";

// Fills the state with the plan for this map, or falls back.
void Plan(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual,
          const LivingWorldRules& living);
void Plan(VegetationCacheState& state, const core::GameMap& map, const application::MapVisual& visual);

// The layer carries its own lighting.
bool Custom(const application::DecorLayer& layer);
// The decor is foliage whose own region hangs downward.
bool Hanging(const application::MapDecor& decor, const LivingWorldRules& living);
bool Hanging(const application::MapDecor& decor);

Rectangle Intersect(Rectangle a, Rectangle b);

}  // namespace infra::render_internal
