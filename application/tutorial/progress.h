#pragma once

// The player's advance through the tutorial course.

#include <array>
#include <cstdint>

#include "application/tutorial/definition.h"

namespace application::tutorial {

inline constexpr uint16_t kChapterMask = 31;  // one bit per chapter
inline constexpr float kMaxRecordedHeight = 100000.0f;

// All zero means no progress.
struct Progress {
    uint16_t completed = 0;  // chapters completed, at most 31
    uint16_t skipped = 0;    // chapters left by skipping, at most 31, no bit shared with completed
    uint8_t chapter = 0;     // the chapter to resume, 0 to 4
    std::array<float, kChapterCount> bestHeights{};  // each 0 to 100000
    bool operator==(const Progress&) const = default;
};

}  // namespace application::tutorial
