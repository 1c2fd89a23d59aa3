/*
 * Sends the managed match state to seated peers that are in the managed capability set. It builds
 * the message, compares its key with the last one published to everybody, then sends and flushes.
 */
#include "application/server/managed_match_state.h"
#include "application/server/managed_worker.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

constexpr float kRefreshSeconds = 1.0f;

}  // namespace

MsgManagedMatchState BuildManagedMatchState(const ServerRuntimeState& state) {
    return BuildManagedMatchState(state.managed_match, state.seat_names, state.session_epoch,
                                  state.managed_worker.stateRevision);
}

bool PublishManagedMatchState(ServerRuntimeState& state, bool force, uint32_t peer) {
    if (state.options.managed == nullptr || !state.managed_match.prepared) return false;
    ManagedWorkerState& worker = state.managed_worker;
    MsgManagedMatchState message = BuildManagedMatchState(state);
    std::string key = ManagedMatchStateKey(message);
    if (!force && key == worker.lastPublishedKey && worker.publishElapsed < kRefreshSeconds) return true;

    // Counted only when a send follows; the key leaves the revision out, so this cannot make a
    // state look changed.
    message.revision = ++worker.stateRevision;
    const NetworkMessage wire(std::move(message));
    bool sent = true;
    for (const auto& [player, slot] : state.players_by_peer) {
        if (peer != kAllPeers && player != peer) continue;
        if (state.capabilities.managed.count(player) == 0) continue;
        if (!SendReliable(state, player, wire)) sent = false;
    }
    // A send to one peer leaves key and clock alone, since the others have not had this state.
    // After a failure a changed key still differs, so the next unforced call tries again.
    if (peer == kAllPeers && sent) {
        worker.lastPublishedKey = std::move(key);
        worker.publishElapsed = 0.0f;
    }
    state.network->Flush();
    return sent;
}

}  // namespace application::server::internal
