#pragma once

// The client's matchmaking flow over the account service: it reads the
// queues and the player's situation, joins and leaves queues for the player,
// times requests out and backs off after failures, queues again after a
// service-run match, and hands an assigned match over to the connection.
// Game thread only; clock times in seconds.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/session/client_flow_states.h"
#include "application/client/session/service_ports.h"

namespace application::client {

// One card of the play pages: a game mode with its casual and ranked queue
// (either id empty when the family has none).
struct MatchmakingFamily {
    std::string key;  // the queue id without "casual_" or "ranked_"
    std::string casualQueue;
    std::string rankedQueue;
};

// Enabled modes grouped by family, duel first, then classic, then the others
// in the order they appear; the two usual families while nothing is known.
std::vector<MatchmakingFamily> BuildMatchmakingCatalog(const MatchmakingView& view);

// The first mode whose id is `queueId`, or null.
const MatchmakingMode* FindPublicQueue(const MatchmakingView& view, const std::string& queueId);

}  // namespace application::client

namespace application::client::internal {

// True when the join was accepted for sending.
bool JoinMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, const std::string& queueId,
                         const std::string& joinKey, double now);
void LeaveMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, double now);
// Back to the default record; the request counter keeps counting.
void ResetMatchmakingFlow(ClientMatchmakingState& state);
// `accountId` empty when public play is not allowed; `onPlayPage` for menu
// pages 2 and 7; `inMatch` while a loaded match is paused or played.
void PollMatchmakingFlow(ClientMatchmakingState& state, MatchmakingPort& port, const std::string& accountId,
                         double now, bool onPlayPage, bool inMatch);
// True when an armed queue-again request was dropped.
bool CancelMatchmakingReplay(ClientMatchmakingState& state);
// Queues again once the service no longer shows the ended allocation (20 s at most).
void RequestMatchmakingReplay(ClientMatchmakingState& state, const std::string& queueId,
                              const std::string& allocationId, double now);

}  // namespace application::client::internal

namespace application::client::internal {

// The HUD's queue label while connected to the assignment's instance `serverId`.
std::string MatchmakingHudLabel(const MatchmakingView& view, const std::string& serverId);
// The translated label of one of the four public queues ("DUEL / CLASSÉ" for
// "ranked_duel"), empty for any other id: what a replay of that queue's match
// is headed with.
std::string QueueHudLabel(std::string_view queueId);
// The one line shown for a failure code; unknown codes get the general text.
std::string MatchmakingErrorMessage(const std::string& code);
// Seconds until the queue entry's fill deadline, or none without one.
std::optional<double> MatchmakingFillRemaining(const MatchmakingView& view);

}  // namespace application::client::internal
