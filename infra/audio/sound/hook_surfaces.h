#pragma once

// Whether a hooked point is vegetated: the moss field and foliage sprites the
// renderer draws, evaluated at that one point.

#include <cstdint>
#include <string>

#include "core/vec2.h"

namespace core {
struct GameMap;
}
namespace application {
struct MapVisual;
}

namespace infra::audio_detail {

struct SurfaceRules {
    bool enabled = true;
    bool natural = true;
    bool replaceLegacyPlants = false;
    uint32_t seed = 20261101u;
    float mossSpreadWorld = 28.0f;
    float mossPatchWorld = 92.0f;
};

// The keys of the vegetation rules file the hook sounds use; any fault in the
// text gives all defaults.
SurfaceRules ParseSurfaceRules(const std::string& text);
// Read once per process from ZELMORAN_VEGETATION_RULES, else "assets/config/vegetation.json".
const SurfaceRules& HookSurfaceRules();

// Value noise on the unit lattice, seeded.
float SurfaceNoise(core::Vec2 p, float seed);

// Prepares this thread's surface for the visual (moss layers and supports);
// an unchanged visual keeps what was prepared.
void PrepareHookSurfaces(const application::MapVisual& visual);
bool HookSurfaceHasVegetation(const core::GameMap& map, const application::MapVisual& visual, core::Vec2 p);
// 2 when vegetated, else 1.
int ClassifyHookSurface(const core::GameMap& map, const application::MapVisual& visual, core::Vec2 p);

// The key of the prepared surface: changes with any layer, asset or decor.
uint64_t HookSurfaceKey(const application::MapVisual& visual);

}  // namespace infra::audio_detail
