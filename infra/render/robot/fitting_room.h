#pragma once
// The cosmetic override a robot is drawn with: the fitting room's pieces, or,
// for the duration of one robot drawing, the local collection's.
#include <cstdint>

namespace infra::render_internal {

struct FittingRoomParts {
    uint8_t robot = 0;  // an application robot appearance
    bool wings = false;
    bool hasRobot = false;
    bool hasLauncherChoice = false;
    bool compactLauncher = false;
};

// Null when no override is in force.
extern const FittingRoomParts* fittingRoomParts;

}  // namespace infra::render_internal
