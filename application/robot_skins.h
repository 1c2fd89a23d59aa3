#pragma once

// The robot appearances a player may own, by appearance number minus 2:
// appearance 2 is "mistral", 3 to 10 the entries 1 to 8.

#include <array>
#include <string_view>

namespace application {

inline constexpr std::array<std::string_view, 9> RobotSkins = {
    "mistral", "astre", "nacre", "silex", "aubier", "calame", "mire", "vepre", "tison",
};

}  // namespace application
