#pragma once

// The account service's answer to one profile request: the player's summary
// with ratings and lifetime statistics, and one page of the match history.
// Plain values that own their texts and vectors. Time texts are UTC times of
// the form YYYY-MM-DDTHH:MM:SS.mmmZ; an absent time is the empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace application::client {

struct MatchmakingRating {
    std::string mode;  // a ranked mode, "ranked_..."
    double rating = 0.0;
    int32_t played = 0;  // ranked matches played in the mode
    int32_t rank = 0;    // 0 when the service gives none
};

struct PlayerModeStatistics {
    std::string mode;
    uint64_t completed = 0;
    uint64_t wins = 0;
};

struct PlayerLifetimeStatistics {
    uint64_t completed = 0;
    uint64_t wins = 0;
    uint64_t draws = 0;
    uint64_t losses = 0;
    uint64_t forfeits = 0;  // also counted in the losses
    uint64_t eliminations = 0;
    uint64_t roundWins = 0;
    uint64_t survivalSeconds = 0;
    uint64_t bestEliminations = 0;
    uint64_t bestRoundWins = 0;
    std::vector<PlayerModeStatistics> modes{};
    // The combat totals, counted alongside deaths; all 0 when the service has none.
    bool combatKnown = false;
    uint64_t combatMatches = 0;
    uint64_t combatMatchEliminations = 0;
    uint64_t combatMatchDeaths = 0;
    uint64_t combatRounds = 0;
    uint64_t combatRoundEliminations = 0;
    uint64_t combatRoundDeaths = 0;
    uint64_t combatRoundWins = 0;
};

struct PlayerProfileSummary {
    std::string id;  // always the requested player id
    std::string createdAt;
    uint64_t totalSeconds = 0;  // confirmed play time
    std::vector<MatchmakingRating> ratings;
    bool ratingsLoaded = false;  // false: the ratings call failed and `ratings` is empty
    std::optional<PlayerLifetimeStatistics> statistics;  // none yet, or the call failed
};

// One match of the account history, seen from the requesting player, as the
// history document's reader defines it: the start time is checked against the
// end and not kept, and the reason and the shared first place are the page's.
struct PlayerHistoryMatch {
    std::string id;
    std::string mode;
    std::string state;  // "waiting", "running", "preparing", "completed" or "cancelled"
    std::string createdAt;
    std::string endedAt;  // empty while the match runs
    std::string reason;
    int32_t rank = 0;  // final place 1 to 16, 0 when not ranked
    int32_t eliminations = 0;
    int32_t roundWins = 0;
    bool forfeit = false;
    bool sharedFirst = false;  // ranked 1 together with another participant
    std::optional<double> ratingDelta;
    std::optional<int32_t> deaths;
};

struct PlayerHistoryPage {
    std::vector<PlayerHistoryMatch> items;  // at most 20, newest first
    std::string nextCursor;                 // empty on the last page
};

struct PlayerProfileEvent {
    uint64_t requestId = 0;  // the serial of the request it answers
    std::string playerId;    // the account the request was made for
    std::string error;       // empty when every part succeeded
    std::optional<PlayerProfileSummary> summary;  // none for a further history page
    std::optional<PlayerHistoryPage> history;
};

}  // namespace application::client
