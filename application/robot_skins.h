#pragma once

// The robot appearances a player may own in the shop: the appearance code
// the loadout carries, the shop item id and the display name.

#include <array>
#include <cstdint>
#include <string_view>

namespace application {

struct RobotSkin {
    uint8_t code = 0;  // the loadout's robot appearance, 2 to 10
    std::string_view id;
    std::string_view displayName;
};

inline constexpr std::array<RobotSkin, 9> RobotSkins = {{
    {2, "mistral", "Mistral"},
    {3, "astre", "Astre"},
    {4, "nacre", "Nacre"},
    {5, "silex", "Silex"},
    {6, "aubier", "Aubier"},
    {7, "calame", "Calame"},
    {8, "mire", "Mire"},
    {9, "vepre", "Vêpre"},
    {10, "tison", "Tison"},
}};

}  // namespace application

namespace application::client {

// The default robot, which no shop item names.
inline constexpr std::string_view CardinalName = "Cardinal";

}  // namespace application::client
