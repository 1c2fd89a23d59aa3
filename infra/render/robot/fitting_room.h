#pragma once
// The cosmetic override a robot is drawn with: the fitting room's pieces, or,
// for the duration of one robot drawing, the local collection's.
#include <cstdint>

#include "core/vec2.h"

namespace infra::render_internal {

struct FittingRoomParts {
    uint8_t robot = 0;  // an application robot appearance: whose launcher is drawn
    bool wings = false;
    const char* ammoFlightArt = nullptr;  // the collection sprite a grenade flies as, or none
    bool hasRobot = false;
    bool hasLauncherChoice = false;
    bool compactLauncher = false;
};

// Null when no override is in force.
extern const FittingRoomParts* fittingRoomParts;

// Where the fitting room's robot holds its launcher's mouth: set by the room
// before it draws its robot and refined by the launcher drawing, so its
// grenades leave from the drawn muzzle.
struct PreviewMuzzle {
    core::Vec2 position{};
    core::Vec2 direction{1.0f, 0.0f};
    bool drawn = false;  // the launcher drawing placed it
};

// Null outside the fitting room's robot drawing.
extern thread_local PreviewMuzzle* previewMuzzle;

}  // namespace infra::render_internal
