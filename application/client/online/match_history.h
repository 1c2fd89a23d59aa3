#pragma once

// What the profile screens make of the profile records: the account matches
// merged with the replays kept on this PC, newest first; the UTC dates of the
// service's time texts; the totals of the loaded matches and of the lifetime
// combat counters. Pure functions: a malformed time counts as time 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/online/profile_records.h"

namespace application::client {

// One replay kept on this PC, as the history lists it.
struct LocalReplay {
    std::string key;  // the recorded account match's id, with "-r" and the round for one round
    std::string mode;
    int32_t round = 0;        // 0: the whole match
    uint64_t recordedAt = 0;  // milliseconds since 1970 UTC
    uint32_t durationMs = 0;
    uint32_t kills = 0;  // of the local slot
    uint32_t deaths = 0;
};

// One row of the history: an account match, a replay, or a match with its replay.
struct MatchHistoryEntry {
    int32_t matchIndex = -1;   // into the account matches, -1 for a replay alone
    int32_t replayIndex = -1;  // into the replays, -1 when there is none
    uint64_t timeMs = 0;       // the sort time, milliseconds since 1970 UTC
    bool operator==(const MatchHistoryEntry&) const = default;
};

struct LoadedMatchStatistics {
    int32_t completed = 0;
    int32_t wins = 0;  // first place alone, without a forfeit
    int32_t eliminations = 0;
    int32_t roundWins = 0;
    bool operator==(const LoadedMatchStatistics&) const = default;
};

struct AccountCombatSummary {
    uint64_t eliminations = 0;
    uint64_t roundWins = 0;
    bool deathsKnown = false;
    uint64_t deaths = 0;
    uint64_t trackedEliminations = 0;  // the eliminations counted alongside the deaths
    uint64_t trackedMatches = 0;
    uint64_t trackedRounds = 0;
    bool operator==(const AccountCombatSummary&) const = default;
};

// A match pairs with the first replay not yet paired whose key is its id;
// the rows are then ordered newest first, matches before replays on a tie.
std::vector<MatchHistoryEntry> BuildMatchHistory(const std::vector<PlayerHistoryMatch>& matches,
                                                 const std::vector<LocalReplay>& replays);

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z" from 1970 on, or 0. Every day 1 to 31 is
// taken in every month and counts on into the next, and second 60 is taken.
uint64_t UtcMilliseconds(std::string_view text);

// "DD/MM/YYYY".
std::string UtcDate(uint64_t milliseconds);

// Over the completed matches; each sum stops at the largest 32-bit value.
LoadedMatchStatistics SummarizeLoadedMatches(const std::vector<PlayerHistoryMatch>& matches);

// The sums wrap as unsigned 64-bit arithmetic does.
AccountCombatSummary SummarizeAccountCombat(const PlayerLifetimeStatistics& statistics);

}  // namespace application::client
