#pragma once

// Botanical accents: small plants scattered deterministically along the moss
// supports, rooted in stone, kept apart from each other and out of the
// clearings around the map's own plants.

#include <array>
#include <cstdint>
#include <vector>

#include "core/vec2.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/moss_supports.h"
#include "infra/render/vegetation/vegetation_rules.h"
#include "raylib_core/raylib.h"

namespace application {
struct MapDecor;
struct MapVisual;
struct ShapeAppearance;
}  // namespace application
namespace core {
struct GameMap;
}

namespace infra::render_internal {

inline constexpr uint32_t kAccentSeedSalt = 668583u;  // 0xA33A7
inline constexpr size_t kMaxAccentCandidates = 8192;
inline constexpr size_t kMaxAccents = 2048;
inline constexpr uint32_t kAccentKinds = 8;

// Kinds above this one hang from their support.
inline constexpr uint32_t kLastStandingAccentKind = 5;

struct AccentSprite {
    const char* name = "";
    Rectangle rectangle{};  // in the accent atlas, pixels
    core::Vec2 pivot;       // atlas pixels
    float baseHeight = 0.0f;  // world units
};

inline constexpr const char* kAccentAtlasPath = "assets/vegetation/botanical-accents-v3.png";

// The sprite of each kind in the accent atlas.
const std::array<AccentSprite, kAccentKinds>& AccentPalette();

// Ground the moss grows on: stone whose material is switched on.
bool IsStoneGround(const application::ShapeAppearance& appearance);

std::vector<BotanicalAccent> BuildVegetationAccents(const core::GameMap& map, const application::MapVisual& visual,
                                                    const std::vector<MossCapsule>& supports, uint32_t seed,
                                                    const AccentRules& rules);

// The pivot's offset from the sprite's top-left corner, world units.
core::Vec2 AccentPivot(const BotanicalAccent& accent);
// The axis-aligned box of the accent's turned sprite quad.
Rectangle AccentBounds(const BotanicalAccent& accent);
// The axis-aligned box of a decor item turned about its position.
Rectangle Bounds(const application::MapDecor& decor);

// The top 24 bits of a hash as a number in [0, 1).
inline float HashUnit(uint32_t h) { return static_cast<float>(h >> 8) * (1.0f / 16777216.0f); }

}  // namespace infra::render_internal
