#pragma once

// The tutorial scenario: the map it is played on and its five chapters.

#include <array>
#include <cstdint>
#include <string>

#include "core/map_bounds.h"
#include "core/vec2.h"

namespace application::tutorial {

inline constexpr size_t kChapterCount = 5;

// Equipment bits of a chapter and of the running state.
inline constexpr uint8_t kEquipmentAirJump = 1;
inline constexpr uint8_t kEquipmentHook = 2;
inline constexpr uint8_t kEquipmentWeapon = 4;

// One exercise. The checks give meaning only to what they read; the server's
// runner gives the rest its behaviour.
struct Chapter {
    std::string title;          // 1 to 80 bytes
    std::string text;           // the instruction, 1 to 400 bytes
    std::string secondaryText;  // the hint, 0 to 400 bytes
    core::Vec2 checkpoint;      // where the player is put at every attempt
    core::Vec2 target;          // where the practice target stands
    core::MapBounds zoneA;      // the way out of the chapter
    core::MapBounds zoneB;      // hook anchors inside it count as swings
    uint16_t objectives = 0;    // bit set, 1 to 2047
    core::Vec2 entrance;        // the robot walks in from the checkpoint to here
    core::Vec2 exit;            // the robot walks out to here after completion
    core::Vec2 equipmentPosition;
    core::Vec2 auxPoint;            // where the guidance card is pinned
    uint8_t equipmentPickup = 0;    // equipment bits granted by the pick-up
    uint8_t kind = 0;               // exercise kind, 0 to 4
    uint8_t startEquipment = 0;     // equipment bits held from the start
    uint8_t repetitions = 0;        // 0 to 64
    uint8_t gateFlags = 0;          // shape flags of the exit gate; 0 = no gate
    float duration = 0.0f;          // the height to reach, 0 to 10000
    float rangeLow = 710.0f;        // where the pit below the course starts darkening
    float rangeHigh = 900.0f;       // below this the pit is black
    core::MapBounds region;         // the chapter's playfield
    core::MapBounds arena;          // where the height counts (kinds 3 and 4)
};

struct Definition {
    std::string mapPath;  // 1 to 511 bytes
    std::array<Chapter, kChapterCount> chapters{};
};

}  // namespace application::tutorial
