#pragma once

// The cosmetic choices of a player and the messages that carry them.

#include <cstdint>

#include "application/colorway.h"

namespace application {

inline constexpr uint8_t kMinCosmeticVersion = 2;
inline constexpr uint8_t kMaxCosmeticVersion = 5;
inline constexpr uint8_t kMaxCosmeticSkin = 15;
inline constexpr int32_t kMaxAura = 16777215;
inline constexpr uint8_t kMaxRobotAppearance = 10;
// The aura colour the shop's solar aura item unlocks.
inline constexpr int32_t kSolarAuraColour = 0xFFB457;

struct CosmeticLoadout {
    Colorway characterSkin = 0;  // the robot's colour family, 0 to 15
    uint8_t launcherSkin = 0;    // 0 to 15
    uint8_t grenadeSkin = 0;
    uint8_t hookSkin = 0;
    int32_t aura = -1;                // -1 none, else 0 to 16777215
    uint8_t robotAppearance = 0;      // 0 the default, 2 to 10 the others; never 1
    uint8_t launcherAppearance = 0;   // 0 or 1
    bool operator==(const CosmeticLoadout&) const = default;
};

struct MsgCosmeticCapabilities {
    uint8_t version = kMaxCosmeticVersion;  // the layout version the sender supports, 2 to 5
    bool operator==(const MsgCosmeticCapabilities&) const = default;
};

struct MsgCosmeticRequest {
    CosmeticLoadout loadout;
    uint8_t version = kMaxCosmeticVersion;  // the layout it travels in, 2 to 5
    bool operator==(const MsgCosmeticRequest&) const = default;
};

struct MsgPlayerCosmetics {
    int32_t slot = 0;  // 0 to 15
    CosmeticLoadout loadout;
    uint8_t version = kMaxCosmeticVersion;
    bool operator==(const MsgPlayerCosmetics&) const = default;
};

}  // namespace application
