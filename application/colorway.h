#pragma once

#include <cstdint>

namespace application {

// A cosmetic colour family of the robot, 0 to 15.
using Colorway = uint8_t;

inline constexpr Colorway kColorwayCount = 16;

// The family's display name, translated when the client's catalog is
// installed. A value above 15 names the classic family.
const char* ColorwayName(Colorway colorway);

}  // namespace application
