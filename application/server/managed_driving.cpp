/*
 * Moves the managed match forward with the server and turns what happened into reports and
 * published state. TickManaged acknowledges a start, advances the match's clocks, publishes the
 * state and then reports rounds, the result and a heartbeat, in that order. Start, round and
 * result reports go straight to the port and are offered again on a later step when refused, with
 * their progress kept in ManagedWorkerState. The other functions feed connections, disconnections
 * and readiness into the match.
 */
#include <string>

#include "application/server/managed_server_port.h"
#include "application/server/managed_worker.h"
#include "application/server/server_runtime_state.h"

namespace application::server::internal {
namespace {

constexpr float kHeartbeatSeconds = 1.0f;

ManagedEvent MatchEvent(const ServerRuntimeState& state, const char* kind) {
    ManagedEvent event;
    event.kind = kind;
    event.allocationId = state.managed_match.allocation.allocationId;
    event.matchId = state.managed_match.allocation.matchId;
    return event;
}

// "start" is acknowledged only once play has begun.
void AcknowledgeStart(ServerRuntimeState& state) {
    ManagedWorkerState& worker = state.managed_worker;
    if (!worker.pendingStart || !state.managed_match.started) return;
    ManagedEvent event = MatchEvent(state, "command_applied");
    event.commandId = worker.pendingStart->commandId;
    event.action = "start";
    // A refused report leaves pendingStart in place, so the next step tries again.
    if (state.options.managed->Submit(event)) worker.pendingStart.reset();
}

// Each round in recording order, the first refusal waiting for next step.
void ReportRounds(ServerRuntimeState& state) {
    ManagedWorkerState& worker = state.managed_worker;
    ManagedMatch& match = state.managed_match;
    while (worker.reportedRounds < match.rounds.size()) {
        ManagedEvent event = MatchEvent(state, "round_finished");
        event.serverTick = state.server_tick;
        event.round = match.rounds[static_cast<size_t>(worker.reportedRounds)];
        if (!state.options.managed->Submit(event)) break;
        ++worker.reportedRounds;
    }
    // Released rounds leave the front of the vector, so the index moves back by as many. In a
    // casual classic with two of three rounds reported, two are erased and the index falls from 2
    // to 0, where the third round now is. Other modes release nothing.
    worker.reportedRounds -= match.ReleaseReportedRounds(worker.reportedRounds);
}

void ReportResult(ServerRuntimeState& state) {
    ManagedWorkerState& worker = state.managed_worker;
    const ManagedMatch& match = state.managed_match;
    // The final state goes out first; the result is held back until that has succeeded.
    if (!match.finished || !worker.finalStatePublished || worker.resultReported) return;
    ManagedEvent event = MatchEvent(state, "match_finished");
    event.serverTick = state.server_tick;
    ManagedMatchResult result;
    result.reason = match.result.reason;
    result.durationMs = match.result.durationMs;
    result.rounds = match.result.rounds;
    result.participants = match.result.participants;
    event.result = std::move(result);
    // The port says true only once the result is on disk; until then it is
    // offered again every step.
    worker.resultReported = state.options.managed->Submit(event);
}

}  // namespace

void TickManaged(ServerRuntimeState& state, float dt) {
    ManagedServerPort* port = state.options.managed;
    if (port == nullptr) return;
    ManagedWorkerState& worker = state.managed_worker;
    // Runs before Advance, so a start is acknowledged at the earliest one step after the match
    // began.
    AcknowledgeStart(state);
    // The match's clocks stand still while its reports cannot be made durable.
    if (port->Healthy() && state.retained_managed_events.empty()) state.managed_match.Advance(dt, state.game);
    worker.publishElapsed += dt;
    if (!state.managed_match.finished) {
        PublishManagedMatchState(state, false, kAllPeers);
    } else if (!worker.finalStatePublished) {
        // Repeated each step until it succeeds, then not again for this match.
        worker.finalStatePublished = PublishManagedMatchState(state, true, kAllPeers);
    }
    ReportRounds(state);
    ReportResult(state);

    const float elapsed = worker.heartbeatElapsed + dt;
    if (elapsed >= kHeartbeatSeconds) {
        // The overshoot is dropped, not carried over: 0.99 s plus a step of 0.02 s sends a
        // heartbeat and counts again from 0.
        worker.heartbeatElapsed = 0.0f;
        EmitManaged(state, "heartbeat", -1);
    } else {
        worker.heartbeatElapsed = elapsed;
    }
}

bool ManagedConnected(ServerRuntimeState& state, int slot, bool reconnected) {
    if (state.options.managed == nullptr) return false;
    EmitManaged(state, reconnected ? "player_reconnected" : "player_connected", slot);
    return PublishManagedMatchState(state, false, kAllPeers);
}

// True only for a started and unfinished match that is not a casual classic.
bool ManagedDisconnected(ServerRuntimeState& state, int slot) {
    // A reset sends everybody away without a word.
    if (state.options.managed == nullptr || !state.managed_match.prepared || state.managed_worker.resetting) {
        return false;
    }
    ManagedMatch& match = state.managed_match;
    // The match is told first, so the state published next already shows the player as gone.
    match.Disconnect(slot);
    PublishManagedMatchState(state, false, kAllPeers);
    EmitManaged(state, "player_disconnected", slot);
    if (match.allocation.mode == "casual_classic") return false;
    return match.started && !match.finished;
}

void HandleManagedClientReady(ServerRuntimeState& state, uint32_t peer, const MsgManagedClientReady& message) {
    // Ready changes the match, so it comes last, after the checks on the sender, its seat and the
    // session. A message from before a reset fails on mapGeneration.
    const auto accepted = [&] {
        if (state.options.managed == nullptr || !state.managed_match.prepared) return false;
        if (state.capabilities.managed.count(peer) == 0) return false;
        const auto seat = state.players_by_peer.find(peer);
        if (seat == state.players_by_peer.end()) return false;
        const int slot = seat->second;
        if (slot < 0 || slot >= kSlots || !state.identities[static_cast<size_t>(slot)]) return false;
        if (message.mapGeneration != state.session_epoch) return false;
        if (message.allocationId != state.managed_match.allocation.allocationId) return false;
        return state.managed_match.Ready(slot);
    };
    if (!accepted()) {
        ++state.managed_worker.rejectedClientMessages;
        return;
    }
    PublishManagedMatchState(state, false, kAllPeers);
}

// For a client without managed support, an input with a sequence above 0 counts as its ready
// message. Further inputs call Ready again, which leaves a ready player as it is.
void ManagedLegacyInputReady(ServerRuntimeState& state, int slot, uint32_t sequence) {
    if (sequence == 0 || state.options.managed == nullptr || !state.managed_match.prepared) return;
    const auto seat = state.peers_by_slot.find(slot);
    if (seat == state.peers_by_slot.end()) return;
    // A client that announced managed support says so itself.
    if (state.capabilities.managed.count(seat->second) != 0) return;
    state.managed_match.Ready(slot);
}

}  // namespace application::server::internal
