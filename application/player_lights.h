#pragma once

// The coloured light every robot in play carries: one table per frame with
// the given player's own light first and the others near the view after it,
// by x then y. Pure: it reads the world, the loadouts and the time, and
// allocates nothing.

#include <array>
#include <cstdint>

#include "application/cosmetic_messages.h"
#include "core/map_bounds.h"

namespace core {
class GameWorld;
}

namespace application {

inline constexpr float kPlayerLightRadius = 448.0f;
inline constexpr float kPlayerLightIntensity = 1.35f;
inline constexpr float kPlayerLightDepth = 12.0f;
inline constexpr int kMaxPlayerLights = 16;

struct PlayerLight {
    float x = 0.0f;
    float y = 0.0f;
    float red = 0.12f;
    float green = 0.78f;
    float blue = 1.0f;
    float radius = kPlayerLightRadius;
    float intensity = kPlayerLightIntensity;
    float receiverDepth = kPlayerLightDepth;
    float scattering = 0.0f;
    float aura = 0.0f;  // the default aura's pulse; 0 without one
};

struct PlayerLightTable {
    std::array<PlayerLight, kMaxPlayerLights> lights{};
    int count = 0;
};

// The colour of the light a colour family casts, as bytes; a family above
// 15 casts the classic family's.
std::array<uint8_t, 3> ColorwayLightRgb(int colorway);

// A null world gives an empty table; null loadouts give every player the
// default colour and no aura.
PlayerLightTable BuildPlayerLights(const core::GameWorld* world, int playerId, core::MapBounds view,
                                   const std::array<CosmeticLoadout, 16>* loadouts, double time);

}  // namespace application
