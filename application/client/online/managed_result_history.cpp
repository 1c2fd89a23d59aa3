/*
 * Links a finished match to its profile history entry by id, mode and completed state.
 */
#include "application/client/online/managed_result_history.h"

namespace application::client::internal {

const PlayerHistoryMatch* FindManagedResultHistory(const MsgManagedMatchState& state,
                                                   const PlayerProfileView& profile) {
    if (state.phase != kManagedPhaseFinished || state.matchId.empty()) return nullptr;
    // The returned pointer refers into profile.history and is valid only while that vector stays
    // unchanged.
    for (const PlayerHistoryMatch& match : profile.history) {
        if (match.id == state.matchId && match.mode == state.mode && match.state == "completed") return &match;
    }
    return nullptr;
}

}  // namespace application::client::internal
