#pragma once

// The twenty achievements, rebuilt by every caller from the tutorial progress
// and the profile summary: nothing stores them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "application/client/online/profile_records.h"
#include "application/tutorial/progress.h"

namespace application::client {

struct PlayerAchievement {
    std::string id;  // never translated
    std::string title;
    std::string description;
    uint64_t progress = 0;
    uint64_t target = 0;
    bool available = false;  // the data it depends on is loaded
    bool unlocked = false;   // available and progress reached the target
};

inline constexpr size_t kPlayerAchievementCount = 20;

// Always the twenty entries in display order: the five tutorial chapters,
// then matches, wins, eliminations, rounds, play time and modes.
std::vector<PlayerAchievement> BuildPlayerAchievements(const application::tutorial::Progress& progress,
                                                       const std::optional<PlayerProfileSummary>& summary);

}  // namespace application::client
