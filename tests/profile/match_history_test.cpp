/*
 * Checks how time texts become milliseconds, how account matches and local replays are merged into
 * one history, and how the totals above it are added up. The merge sorts by the parsed times, so a
 * text that cannot be read counts as 0 and sinks to the end. Totals come in two kinds: those over
 * the loaded matches clamp at the type's limit, while the account's lifetime sums wrap.
 */
#include "application/client/online/match_history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace application::client {
namespace {

// The state is "completed" by default because the totals skip a cancelled match; a test that wants
// one sets it afterwards.
PlayerHistoryMatch Match(std::string id, std::string createdAt, std::string endedAt) {
    PlayerHistoryMatch match;
    match.id = std::move(id);
    match.state = "completed";
    match.createdAt = std::move(createdAt);
    match.endedAt = std::move(endedAt);
    return match;
}

LocalReplay Replay(std::string key, uint64_t recordedAt) {
    LocalReplay replay;
    replay.key = std::move(key);
    replay.recordedAt = recordedAt;
    return replay;
}

TEST(MatchHistory, ReadsTimesOfExactlyTheServiceShape) {
    constexpr uint64_t k2024 = 1704067200000;  // 2024-01-01T00:00:00Z
    // Fraction digits past the third are cut, not rounded, so .999999 gives 999. The day is
    // checked only against 31 and counts on into the next month, and second 60 is allowed but 61
    // is not. The result 0 stands for a malformed text and for a time before 1970, so it cannot be
    // told from the epoch itself.
    const struct {
        const char* text;
        uint64_t expected;
    } cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:01.000Z", 1000},
        {"2023-11-14T22:13:20.000Z", 1700000000000},
        {"2024-01-01T00:00:00Z", k2024},
        {"2024-01-01T00:00:00.5Z", k2024 + 500},
        {"2024-01-01T00:00:00.12Z", k2024 + 120},
        {"2024-01-01T00:00:00.1234Z", k2024 + 123},
        {"2024-01-01T00:00:00.999999Z", k2024 + 999},
        {"2024-02-29T23:59:60Z", 1709251200000},                   // a leap second is the next midnight
        {"2023-02-31T00:00:00Z", 1677801600000},                   // 31 February counts on to 3 March
        {"2100-03-01T00:00:00Z", 4107542400000},                   // 2100 has no 29 February
        {"2000-02-29T12:00:00Z", 951825600000},                    // 2000 has one
        {"1969-12-31T23:59:59Z", 0},
        {"2024-02-29T23:59:59.Z", 0},
        {"2024-02-29T23:59:59.1", 0},
        {"2024-02-29T23:59:59.1aZ", 0},
        {"2024-02-29T23:59:59,1Z", 0},
        {"2024-02-29 23:59:59Z", 0},
        {"2024-02-29T23:59:59", 0},
        {"2024-2-29T23:59:59Z", 0},
        {"2024-00-10T00:00:00Z", 0},
        {"2024-13-10T00:00:00Z", 0},
        {"2024-01-00T00:00:00Z", 0},
        {"2024-01-32T00:00:00Z", 0},
        {"2024-01-01T24:00:00Z", 0},
        {"2024-01-01T00:60:00Z", 0},
        {"2024-01-01T00:00:61Z", 0},
        {"+024-01-01T00:00:00Z", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(UtcMilliseconds(c.text), c.expected) << c.text;
}

TEST(MatchHistory, DatesReadDayMonthYear) {
    EXPECT_EQ(UtcDate(0), "01/01/1970");
    EXPECT_EQ(UtcDate(1700000000000), "14/11/2023");
    // The two times are one millisecond apart, on either side of midnight after the leap day.
    EXPECT_EQ(UtcDate(1709251199999), "29/02/2024");
    EXPECT_EQ(UtcDate(1709251200000), "01/03/2024");
    EXPECT_EQ(UtcDate(4107542400000), "01/03/2100");
    // The round trip over every day boundary of a leap-year cycle.
    for (uint64_t day = 0; day < 1461; day += 13) {
        // 1461 days are three years of 365 and one of 366. The loop takes every 13th day at its
        // last millisecond, where an error of one would give the next date.
        const std::string date = UtcDate(day * 86400000 + 86399999);
        // Turns DD/MM/YYYY back into the service's order: the year starts at position 6, the month
        // at 3 and the day at 0.
        const std::string text = date.substr(6) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2) + "T23:59:59.999Z";
        EXPECT_EQ(UtcMilliseconds(text), day * 86400000 + 86399999) << text;
    }
}

TEST(MatchHistory, MergesMatchesAndReplaysNewestFirst) {
    const std::vector<PlayerHistoryMatch> matches = {
        Match("a", "2024-01-02T00:00:00.000Z", "2024-01-02T00:10:00.000Z"),
        Match("b", "2024-01-03T00:00:00.000Z", ""),           // running: dated by its creation
        Match("c", "not a time", "2024-01-01T99:00:00.000Z"),  // malformed: time 0, after every valid time
        Match("", "2024-01-01T00:00:00.000Z", ""),             // no id: pairs with no replay
    };
    const uint64_t bEnd = UtcMilliseconds("2024-01-03T00:00:00.000Z");
    const std::vector<LocalReplay> replays = {
        Replay("a", 1),                     // pairs with match a
        Replay("a", bEnd + 5),              // the second replay of a stays a row of its own
        Replay("", bEnd),                   // same time as match b: after it
        Replay("b-r2", 0),                  // a round of b does not pair
        Replay("", 0),
    };
    const std::vector<MatchHistoryEntry> rows = BuildMatchHistory(matches, replays);
    // Each row holds a match index, a replay index and a time, with -1 for the side that is
    // missing. The paired row takes the match's end, not the replay's time of 1. At equal times
    // the match stands before the replay, and the two replays at 0 keep their input order.
    const std::vector<MatchHistoryEntry> expected = {
        {-1, 1, bEnd + 5},
        {1, -1, bEnd},
        {-1, 2, bEnd},
        {0, 0, UtcMilliseconds("2024-01-02T00:10:00.000Z")},
        {3, -1, UtcMilliseconds("2024-01-01T00:00:00.000Z")},
        {2, -1, 0},
        {-1, 3, 0},
        {-1, 4, 0},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(BuildMatchHistory({}, {}).empty());
}

TEST(MatchHistory, LoadedTotalsCountWinsAloneAndClampSums) {
    std::vector<PlayerHistoryMatch> matches(5, Match("m", "", ""));
    matches[0].rank = 1;  // a win
    matches[0].eliminations = std::numeric_limits<int32_t>::max();
    matches[0].roundWins = 3;
    matches[1].rank = 1;
    matches[1].sharedFirst = true;  // a drawn first place
    matches[1].eliminations = 7;
    matches[2].rank = 1;
    matches[2].forfeit = true;
    matches[2].roundWins = 2;
    matches[3].rank = 2;
    matches[4].state = "cancelled";
    matches[4].rank = 1;
    matches[4].roundWins = 100;
    const LoadedMatchStatistics totals = SummarizeLoadedMatches(matches);
    // Four matches count, since the cancelled one drops out with its 100 round wins. Only the
    // first is a win: a shared first place and a forfeit are not, even at rank 1. The maximum plus
    // 7 stays at the maximum, and the round wins are 3 + 2 = 5.
    EXPECT_EQ(totals, (LoadedMatchStatistics{4, 1, std::numeric_limits<int32_t>::max(), 5}));
}

TEST(MatchHistory, AccountCombatAddsTheCombatBlock) {
    PlayerLifetimeStatistics statistics;
    statistics.eliminations = 40;
    statistics.roundWins = 9;
    EXPECT_EQ(SummarizeAccountCombat(statistics), (AccountCombatSummary{40, 9, false, 0, 0, 0, 0}));

    statistics.combatKnown = true;  // present but empty: still no deaths to show
    EXPECT_FALSE(SummarizeAccountCombat(statistics).deathsKnown);

    statistics.combatMatches = 3;
    statistics.combatMatchEliminations = 11;
    statistics.combatMatchDeaths = 4;
    statistics.combatRounds = 6;
    statistics.combatRoundEliminations = 5;
    statistics.combatRoundDeaths = 2;
    statistics.combatRoundWins = 1;
    // Only the round figures are added to the general ones: 40 + 5 = 45 eliminations and 9 + 1 =
    // 10 round wins. Deaths are 4 + 2 = 6. The 11 match eliminations are not added to the 40 but
    // appear in the combat sum, 11 + 5 = 16.
    EXPECT_EQ(SummarizeAccountCombat(statistics), (AccountCombatSummary{45, 10, true, 6, 16, 3, 6}));

    // The 5 round eliminations are still set, so the unsigned sum passes the maximum and ends at
    // 4.
    statistics.eliminations = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(SummarizeAccountCombat(statistics).eliminations, 4u);  // wraps
}

}  // namespace
}  // namespace application::client
