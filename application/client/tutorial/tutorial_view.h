#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "application/tutorial/definition.h"
#include "application/tutorial/progress.h"
#include "application/tutorial/state.h"
#include "core/map_bounds.h"
#include "core/vec2.h"

namespace application::client {

// What the tutorial shows over the game and the menu: the guidance card, the
// course page and the black transition, with the player's own bindings
// written into the instructions.
struct TutorialView {
    bool active = false;  // a tutorial session runs and its first state arrived
    bool loaded = false;  // a scenario is loaded
    bool busy = false;    // a start is pending, or a command awaits its answer
    // The last state, its best height the greater of the state's and the stored record.
    tutorial::State state;
    tutorial::Progress progress;
    std::array<std::string, tutorial::kChapterCount> chapterTitles;
    std::string title;
    std::string instruction;
    std::string hint;  // only once the state unlocked it
    std::string message;
    std::string pauseLabel;
    core::MapBounds exitZone;
    core::MapBounds hookZone;
    core::Vec2 target;
    uint16_t objectives = 0;
    float transition = 0.0f;  // opacity of the black transition screen, 0 to 1
    float finishCountdown = 3.5f;  // seconds before a finished course returns to the menu
    float attemptHeight = 0.0f;    // the state's height as received
    bool inputLocked = false;      // the tutorial leads the robot
    bool equipmentJetpack = false;
    bool hasJetpack = false;
    bool hasHook = false;
    bool hasLauncher = false;
    core::Vec2 cardAnchor;
    core::Vec2 equipment;
    core::MapBounds bounds;
    std::string jumpLabel;
    std::string moveLabel;
    std::string leftLabel;
    std::string rightLabel;
    std::string hookLabel;
    std::string fireLabel;
    bool gamepad = false;
    bool jumpIsSpace = false;
    int hookMouseButton = -1;
    int fireMouseButton = -1;
    uint8_t kind = 0;  // the stage kind; 3 and 4 pin the camera to the course's left limit
    // What the world camera reads: it follows the simulated robot exactly
    // while exactFollow is set, keeps within courseMinX..courseMaxX, and
    // makes room for the guidance card over cardAnchor, shown or coming.
    bool exactFollow = false;
    bool cardShown = false;
    bool cardComing = false;
    float courseMinX = 0.0f;
    float courseMaxX = 0.0f;
    float referenceY = 0.0f;
    uint8_t missingEquipment = 0;  // the chapter's pick-up the state still lacks
    float abyssTop = 710.0f;
    float abyssBottom = 900.0f;
    float entranceY = 625.0f;
    float requiredHeight = 0.0f;
    core::MapBounds gateBounds;
};

}  // namespace application::client
