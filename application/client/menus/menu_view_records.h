#pragma once

// The views of the online features that the menu copies into its view model
// every frame and the HUD shows during a managed match. Plain values: they
// own their texts and vectors and share only what they hold by pointer.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "application/client/online/match_outcome.h"
#include "application/client/online/matchmaking_records.h"
#include "application/client/online/profile_records.h"
#include "application/client/online/shop_records.h"

namespace application {
struct MsgManagedMatchState;
}

namespace application::client {

struct DevelopmentServer {
    std::string id;
    std::string name;
    std::string description;
    std::string address;
};

struct ServerAvailability {
    int state = 0;  // 0 pending, 1 reachable, 2 unreachable
    std::optional<uint32_t> roundTripMs;
};

struct AccountView {
    bool hasAccountService = false;
    bool canPlayLocal = false;
    bool canPlayPublic = false;
    bool isAdministrator = false;
    int accountState = 0;
    std::string playerId;
    std::string displayName;
    std::string verificationAddress;
    std::string accountMessage;
    int64_t hubResponseAgeMs = -1;
};

// What the play and matchmaking pages show of matchmaking, and what the HUD
// label is built from.
struct MatchmakingView {
    std::vector<MatchmakingMode> modes;  // in the service's order
    MatchmakingSnapshot snapshot;        // as last read
    std::string selectedQueue = "casual_classic";
    std::string error;   // the one line shown for a failure; empty when none
    std::string notice;  // the connection status or the end-of-match notice
    bool polled = false;            // set by every poll: matchmaking runs
    bool snapshotReceived = false;  // since the last reset, and no join or leave failed since
    bool busy = false;              // a join or leave waits or is in flight
    bool joining = false;           // connecting to the assigned match from the matchmaking page
    bool canJoinAssignment = false;
    bool searching = false;
    // Seconds since the player entered the queue, 0 when not queued: kept as
    // the matchmaking page's record defines it, since the page shows the wait
    // and never the local time the last snapshot came in.
    double waitSeconds = 0.0;
    bool requeueing = false;   // a queue-again request is armed
    bool resultKnown = false;  // the shown assignment's final result is already held
};

struct ManagedMatchView {
    std::shared_ptr<const MsgManagedMatchState> state;  // null: no managed match
    int localEntry = -1;
    uint64_t elapsedMs = 0;
    uint64_t roundRemainingMs = 0;
    uint64_t countdownMs = 0;
    MatchOutcome outcome = MatchOutcome::None;  // set once the match is finished
    std::vector<MatchmakingParticipant> participants;
};

struct PlayerProfileView {
    bool started = false;  // the profile flow runs for the signed-in account
    bool loading = false;
    bool answered = false;  // a history page has been received
    std::string profileMessage;  // empty when the last update was whole
    std::string historyCursor;
    std::optional<PlayerProfileSummary> summary;
    std::vector<PlayerHistoryMatch> history;
};

struct DevelopmentServersView {
    bool state = false;
    std::string message;
    std::vector<DevelopmentServer> servers;
    int selectedIndex = -1;
    std::vector<ServerAvailability> availability;
};

}  // namespace application::client
