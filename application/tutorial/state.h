#pragma once

// What the server's tutorial runner reports to the client, and what the client
// asks of it.

#include <cstdint>

namespace application::tutorial {

enum class Command : uint8_t {
    Restart = 0,        // restart the current exercise
    Skip = 1,           // skip the current chapter
    SelectChapter = 2,  // go to the chapter given
    Continue = 3,       // leave the waiting phase after a chapter
};

inline constexpr uint8_t kPhasePlaying = 0;
inline constexpr uint8_t kPhaseCompleted = 1;  // the robot walks out for 55 steps
inline constexpr uint8_t kPhaseFinished = 2;
inline constexpr uint8_t kPhaseWaiting = 3;    // waiting for Continue
inline constexpr uint8_t kPhaseEntering = 4;   // the robot walks in for 55 steps
inline constexpr uint16_t kTransitionTicks = 55;

struct State {
    uint8_t chapter = 0;             // 0 to 4
    uint8_t phase = 0;               // 0 to 4
    uint16_t objectivesReached = 0;  // bits of the chapter's objectives, at most 2047
    uint16_t completedChapters = 0;  // one bit per chapter, at most 31
    uint16_t skippedChapters = 0;    // at most 31, no bit shared with completedChapters
    uint16_t deaths = 0;             // falls in the current chapter
    bool fallHint = false;           // set after repeated falls
    uint32_t revision = 0;           // grows with every change; receivers apply only newer ones
    uint16_t transitionTicks = 0;    // below 55 while entering or completed, else 0
    uint8_t equipment = 0;           // equipment bits held, at most 7
    float bestHeight = 0.0f;         // above the chapter's reference, 0 to 100000
    bool gateOpen = false;           // the chapter's exit gate is open
    uint8_t repetitionsDone = 0;     // at most 64
    bool operator==(const State&) const = default;
};

}  // namespace application::tutorial
