/*
 * Checks the list that BuildPlayerAchievements derives from the tutorial progress and an optional
 * profile summary. The first five entries come from the tutorial alone, the two play-time entries
 * need a summary, and the rest also need the lifetime statistics inside it. The tests hand in one
 * source at a time and then look at which entries are available, how far they have come and
 * whether they are unlocked. Entries are read by position or looked up by id with Find.
 */
#include "application/client/online/player_achievements.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace application::client {
namespace {

// The result refers into `list`, so the list must outlive it. An unknown id marks the test as
// failed but still returns an entry, which lets the caller's remaining checks run.
const PlayerAchievement& Find(const std::vector<PlayerAchievement>& list, const std::string& id) {
    for (const PlayerAchievement& entry : list) {
        if (entry.id == id) return entry;
    }
    ADD_FAILURE() << "no achievement " << id;
    // Static, because the reference is used after this function has returned.
    static const PlayerAchievement none;
    return none;
}

TEST(PlayerAchievements, TwentyEntriesInDisplayOrder) {
    const std::vector<std::string> ids = {
        "tutorial_chapter_1", "tutorial_chapter_2", "tutorial_chapter_3", "tutorial_chapter_4", "tutorial_chapter_5",
        "matches_1",          "matches_10",         "matches_50",         "wins_1",             "wins_10",
        "wins_50",            "eliminations_1",     "eliminations_100",   "eliminations_500",   "rounds_1",
        "rounds_25",          "playtime_1h",        "playtime_10h",       "modes_2",            "modes_4",
    };
    // Paired with `ids` by position. The play-time targets are in seconds: 3600 for one hour and
    // 36000 for ten.
    const std::vector<uint64_t> targets = {1, 1, 1, 1, 1, 1, 10, 50, 1, 10, 50, 1, 100, 500, 1, 25, 3600, 36000, 2, 4};
    PlayerProfileSummary summary;
    summary.statistics.emplace();
    // Order and targets must be the same without a profile and with one that has statistics.
    for (const std::optional<PlayerProfileSummary>& input : {std::optional<PlayerProfileSummary>{},
                                                             std::optional(summary)}) {
        const std::vector<PlayerAchievement> list = BuildPlayerAchievements({}, input);
        // Stops here on a different size, since the loop below indexes `list` by the positions of
        // `ids`.
        ASSERT_EQ(list.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(list[i].id, ids[i]);
            EXPECT_EQ(list[i].target, targets[i]) << ids[i];
        }
    }
    const std::vector<PlayerAchievement> list = BuildPlayerAchievements({}, std::nullopt);
    EXPECT_EQ(list[0].title, "Premier envol");
    EXPECT_EQ(list[4].title, "Boostnade");
    EXPECT_EQ(list[4].description, "Valider le parcours de Boostnade du tutoriel.");
    EXPECT_EQ(list[19].title, "Tous les horizons");
}

TEST(PlayerAchievements, TutorialChaptersCountWithoutAProfile) {
    application::tutorial::Progress progress;
    progress.completed = 0b10101;  // chapters 1, 3 and 5
    // Skipped chapters are the other two bits and must give no progress.
    progress.skipped = 0b01010;
    const std::vector<PlayerAchievement> list = BuildPlayerAchievements(progress, std::nullopt);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_TRUE(list[i].available);
        // Bit i belongs to entry i, so the even positions 0, 2 and 4 are done.
        EXPECT_EQ(list[i].progress, i % 2 == 0 ? 1u : 0u) << i;
        EXPECT_EQ(list[i].unlocked, i % 2 == 0) << i;
    }
    for (size_t i = 5; i < list.size(); ++i) {
        EXPECT_FALSE(list[i].available) << list[i].id;
        EXPECT_EQ(list[i].progress, 0u) << list[i].id;
        EXPECT_FALSE(list[i].unlocked) << list[i].id;
    }
}

TEST(PlayerAchievements, PlayTimeNeedsOnlyTheSummary) {
    PlayerProfileSummary summary;
    summary.totalSeconds = 3600;
    const std::vector<PlayerAchievement> list = BuildPlayerAchievements({}, summary);
    int unavailable = 0;
    for (size_t i = 5; i < list.size(); ++i) {
        if (!list[i].available) ++unavailable;
    }
    // Fifteen entries follow the tutorial ones; without statistics all but the two play-time
    // entries are unavailable.
    EXPECT_EQ(unavailable, 13);
    EXPECT_TRUE(Find(list, "playtime_1h").unlocked);
    EXPECT_TRUE(Find(list, "playtime_10h").available);
    EXPECT_FALSE(Find(list, "playtime_10h").unlocked);
    EXPECT_EQ(Find(list, "playtime_10h").progress, 3600u);
}

TEST(PlayerAchievements, StatisticsUnlockByTheirCounters) {
    PlayerProfileSummary summary;
    PlayerLifetimeStatistics& statistics = summary.statistics.emplace();
    statistics.completed = 12;
    statistics.wins = 10;
    statistics.eliminations = 100;
    // One short of the target of rounds_25.
    statistics.roundWins = 24;
    // ranked_classic is listed with zeros and does not count, so the modes entries stand at 3, not
    // 4.
    statistics.modes = {
        {"ranked_duel", 4, 3}, {"ranked_classic", 0, 0}, {"casual_duel", 1, 0}, {"casual_classic", 7, 7}};
    const std::vector<PlayerAchievement> list = BuildPlayerAchievements({}, summary);
    const struct {
        const char* id;
        uint64_t progress;
        bool unlocked;
    } cases[] = {
        {"matches_1", 12, true},  {"matches_10", 12, true},       {"matches_50", 12, false},
        {"wins_1", 10, true},     {"wins_10", 10, true},          {"wins_50", 10, false},
        {"eliminations_1", 100, true}, {"eliminations_100", 100, true}, {"eliminations_500", 100, false},
        {"rounds_1", 24, true},   {"rounds_25", 24, false},       {"modes_2", 3, true},
        {"modes_4", 3, false},
    };
    for (const auto& c : cases) {
        const PlayerAchievement& entry = Find(list, c.id);
        EXPECT_TRUE(entry.available) << c.id;
        EXPECT_EQ(entry.progress, c.progress) << c.id;
        EXPECT_EQ(entry.unlocked, c.unlocked) << c.id;
    }
}

}  // namespace
}  // namespace application::client
