/*
 * Carries out the backend's commands and holds the reports about them until the port takes them.
 * PollManaged first flushes the retained events, then polls commands, drops those whose id is
 * already recorded and passes the rest to ApplyCommand, which changes the match, the game state
 * and the worker flags. Reports that must not get lost go through RetainManagedEvent; while its
 * queue is long, no further commands are polled. All of this works on the one ServerRuntimeState.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "application/server/input_streams.h"
#include "application/server/join.h"
#include "application/server/managed_server_port.h"
#include "application/server/managed_worker.h"
#include "application/server/message_dispatch.h"
#include "application/server/server_map_loading.h"
#include "application/server/server_runtime_state.h"
#include "core/player_presence.h"
#include "core/round_reset.h"

namespace application::server::internal {
namespace {

constexpr uint8_t kDuelGameMode = 2;
constexpr uint8_t kClassicGameMode = 3;
constexpr uint16_t kDuelTimeLimitMinutes = 3;

// The first condition that holds wins, so a draining worker with a prepared match says "Draining",
// and an unhealthy port hides both.
const char* WorkerStateText(const ServerRuntimeState& state) {
    if (!state.options.managed->Healthy()) return "Unhealthy";
    if (state.managed_worker.draining) return "Draining";
    if (state.managed_match.prepared) return "Allocated";
    return "Ready";
}

// Guards the commands that act on a match: with nothing prepared, or with the id of an earlier
// allocation, they are stale.
bool MatchesMatch(const ServerRuntimeState& state, const ManagedCommand& command) {
    return state.managed_match.prepared && command.allocationId == state.managed_match.allocation.allocationId;
}

void RejectCommand(ServerRuntimeState& state) {
    EmitManaged(state, "unhealthy", -1);
    state.logger.Error("[Managed] Invalid or stale command rejected.");
}

// The first preparation takes the allocation's capacity and rules; a repeated
// one only confirms it (or merges a casual classic roster).
bool ApplyPrepare(ServerRuntimeState& state, const ManagedCommand& command) {
    if (!command.allocation || command.allocation->instanceId != state.options.server_id ||
        state.managed_worker.draining || !state.options.managed->Healthy()) {
        return false;
    }
    const ManagedAllocation& allocation = *command.allocation;
    // Returns before the game setup below, so that a repeated prepare cannot reset a round already
    // being played.
    if (state.managed_match.prepared) return state.managed_match.Prepare(allocation);

    // A newer published map is loaded before the match begins.
    PollPublishedMap(state, kMapPollSeconds);
    if (!state.managed_match.Prepare(allocation)) return false;
    state.options.max_players = allocation.capacity;
    SessionRules& rules = state.options.session_rules;
    if (IsManagedDuel(allocation.mode)) {
        rules.mode = kDuelGameMode;
        // A duel's killLimit is 1 to 5 once Prepare has accepted it, so the mask cuts nothing off.
        rules.score_limit = static_cast<uint16_t>(allocation.rules.killLimit & 0xFFFF);
        rules.time_limit_minutes = kDuelTimeLimitMinutes;
    } else {
        rules.mode = kClassicGameMode;
        rules.score_limit = 0;
        rules.time_limit_minutes = 0;
    }
    rules.backend_rules = 1;
    state.game.matchMode = rules.mode;
    state.game.scoreLimit = rules.score_limit;
    state.game.timeLimitMinutes = rules.time_limit_minutes;
    state.game.matchModeFixed = true;
    core::ResetMatchRound(state.game);
    return true;
}

void ApplyForfeit(ServerRuntimeState& state, const ManagedCommand& command) {
    state.managed_match.Forfeit(command.playerId);
    // Forfeit can leave the match as it was, for example before the start, so the flag is read
    // back and only a player really marked is removed from the game. The command counts as applied
    // either way.
    for (const ManagedParticipant& participant : state.managed_match.participants) {
        if (participant.playerId == command.playerId && participant.forfeit) {
            core::RemovePlayer(state.game, participant.slot);
        }
    }
}

// A match in play may not be reset, as its result would be lost. Casual classic has no round or
// time limit that ends it, so there an empty server is enough.
bool ResetAllowed(const ServerRuntimeState& state) {
    const ManagedMatch& match = state.managed_match;
    return !match.started || match.finished ||
           (match.allocation.mode == "casual_classic" && state.players_by_peer.empty());
}

// Back to an idle worker on the running map with no player.
void ResetManagedWorker(ServerRuntimeState& state) {
    ManagedWorkerState& worker = state.managed_worker;
    // While this is set, ManagedDisconnected returns early, so the disconnects below neither
    // report players nor change the match.
    worker.resetting = true;
    // The peers are copied first because handling a disconnect may change players_by_peer during
    // the walk.
    std::vector<uint32_t> peers;
    for (const auto& [peer, slot] : state.players_by_peer) peers.push_back(peer);
    for (const uint32_t peer : peers) {
        state.network->DisconnectPeer(peer);
        HandlePeerDisconnected(state, peer);
    }

    // Taken before the game state is replaced, then installed in the new one, so the worker keeps
    // its map.
    MapDocument document = RunningMapDocument(state);
    state.game = core::CreateGameState();
    InstallMapDocument(state, std::move(document));

    state.replay_frames.clear();
    state.explosion_history.clear();
    state.step_accumulator = 0.0f;
    for (int slot = 0; slot < kSlots; ++slot) ResetSlotInput(state, slot);
    state.expression_records.fill(ExpressionRecord{});
    state.chat_history.clear();
    state.chat_limiters.fill(ChatRateLimiter{});
    state.closing.clear();
    state.capabilities = CapabilityPeers{};
    for (std::optional<PeerIdentity>& identity : state.identities) identity.reset();
    state.pending_admissions.clear();
    state.check_batch = 0;
    state.check_batch_sent_at = 0.0;
    state.next_check_time = 0.0;
    state.check_snapshot.fill(0);

    // Readiness and inputs sent for the old session no longer match.
    ++state.session_epoch;

    // A start still pending is dropped without being acknowledged. Draining and the recorded
    // command ids are left alone: a draining worker stays so after a reset, and a repeated reset
    // is still recognised.
    worker.pendingStart.reset();
    worker.reportedRounds = 0;
    worker.resultReported = false;
    state.seat_names.fill(std::string());
    worker.stateRevision = 0;
    worker.publishElapsed = 0.0f;
    worker.lastPublishedKey.clear();
    worker.finalStatePublished = false;
    worker.resetting = false;
    // Still the old match: "cleaned" names the allocation it ends.
    EmitManaged(state, "cleaned", -1);
    state.managed_match = ManagedMatch{};
}

// False rejects the command.
bool CarryOut(ServerRuntimeState& state, const ManagedCommand& command) {
    const std::string& action = command.action;
    if (action == "prepare") return ApplyPrepare(state, command);
    if (action == "start") {
        if (!MatchesMatch(state, command)) return false;
        state.managed_match.RequestStart();
        // Kept until play begins, when AcknowledgeStart reports it under this id; ApplyCommand
        // therefore sends no report for "start".
        state.managed_worker.pendingStart = command;
        return true;
    }
    if (action == "drain") {
        state.managed_worker.draining = true;
        return true;
    }
    if (action == "resume") {
        state.managed_worker.draining = false;
        // Lets a later overflow of the backlog be logged and start draining once more.
        state.managed_worker.backlogReported = false;
        return true;
    }
    if (action == "finish-forfeit") {
        if (!MatchesMatch(state, command)) return false;
        ApplyForfeit(state, command);
        return true;
    }
    if (action == "cancel" || action == "reset") {
        if (!MatchesMatch(state, command)) return false;
        // Only "reset" asks ResetAllowed; "cancel" ends a match in play as well.
        if (action == "reset" && !ResetAllowed(state)) return false;
        ResetManagedWorker(state);
        return true;
    }
    return false;
}

void ApplyCommand(ServerRuntimeState& state, const ManagedCommand& command) {
    // Saved beforehand, since "cancel" and "reset" clear the match and their report still has to
    // name it.
    const std::string matchIdBefore = state.managed_match.prepared ? state.managed_match.allocation.matchId : "";
    if (!CarryOut(state, command)) {
        // Not recorded: the same command is carried out if it comes again.
        RejectCommand(state);
        return;
    }
    if (command.action != "start") {
        ManagedEvent applied;
        applied.kind = "command_applied";
        applied.commandId = command.commandId;
        applied.action = command.action;
        applied.allocationId = command.allocationId;
        applied.matchId = command.allocation ? command.allocation->matchId : matchIdBefore;
        RetainManagedEvent(state, applied);
    }
    // A full set forgets its oldest id instead of draining: repeats of recent commands are still caught.
    RecordCommandId(state.managed_worker.applied, command.commandId);
}

}  // namespace

bool ContainsCommandId(const AppliedCommandIds& applied, const std::string& commandId) {
    return applied.ids.count(commandId) != 0;
}

// The set answers lookups and the deque remembers age. A known id returns at once, so both hold
// the same ids, each one time, and the oldest leaves both together.
void RecordCommandId(AppliedCommandIds& applied, const std::string& commandId) {
    if (!applied.ids.insert(commandId).second) return;
    applied.order.push_back(commandId);
    while (applied.order.size() > kMaxAppliedCommandIds) {
        applied.ids.erase(applied.order.front());
        applied.order.pop_front();
    }
}

void EmitManaged(ServerRuntimeState& state, const char* kind, int slot) {
    if (state.options.managed == nullptr) return;
    const ManagedMatch& match = state.managed_match;
    ManagedEvent event;
    event.kind = kind;
    event.serverTick = state.server_tick;
    event.capacity = state.options.max_players;
    event.playerCount = static_cast<int32_t>(state.players_by_peer.size());
    // The map in play, not a newer file that the watch could not load.
    event.mapFileRevision = state.published_revision.value_or(std::string());
    event.slot = slot;
    event.state = WorkerStateText(state);
    if (match.prepared) {
        event.allocationId = match.allocation.allocationId;
        event.matchId = match.allocation.matchId;
    }
    for (const ManagedParticipant& participant : match.participants) {
        // Slot -1, used for events about no player, matches nobody because seats are numbered from
        // 0, so playerId stays empty.
        if (participant.slot == slot) event.playerId = participant.playerId;
    }
    if (event.kind == "heartbeat" || event.kind == "unhealthy") {
        // Status only: the next one says the same more recently.
        state.options.managed->Submit(event);
        return;
    }
    RetainManagedEvent(state, event);
}

void RetainManagedEvent(ServerRuntimeState& state, const ManagedEvent& event) {
    if (state.options.managed == nullptr) return;
    std::deque<ManagedEvent>& retained = state.retained_managed_events;
    // Handed over directly only when nothing is waiting; otherwise this event would overtake older
    // ones in the queue.
    if (retained.empty() && state.options.managed->Submit(event)) return;
    // Kept even past the limit: the commands and admissions that pause at
    // the backlog keep the queue near it, and a lost report could not be
    // told to the backend again. The worker stops taking matches instead.
    retained.push_back(event);
    if (retained.size() >= kRetainedManagedEventLimit && !state.managed_worker.backlogReported) {
        state.managed_worker.backlogReported = true;
        state.managed_worker.draining = true;
        state.logger.Error("[Managed] Critical event backlog exhausted.");
    }
}

void PollManaged(ServerRuntimeState& state) {
    ManagedServerPort* port = state.options.managed;
    if (port == nullptr) return;
    // Flushed oldest first up to the first refusal: with three events waiting and the second
    // refused, the second and third stay in order.
    std::deque<ManagedEvent>& retained = state.retained_managed_events;
    while (!retained.empty() && port->Submit(retained.front())) retained.pop_front();

    // The limit keeps a flood of commands from holding up the tick. The backlog is tested on every
    // turn because a command just carried out may have added events.
    for (size_t turn = 0; turn < kMaxManagedCommandsPerTick; ++turn) {
        // The commands wait in the adapter's queue until the backlog shrinks.
        if (retained.size() >= kManagedBacklogPause) return;
        const std::optional<ManagedCommand> command = port->Poll();
        if (!command) return;
        // A repeat uses up a turn but is neither carried out nor reported again.
        if (ContainsCommandId(state.managed_worker.applied, command->commandId)) continue;
        ApplyCommand(state, *command);
    }
}

void ManagedReady(ServerRuntimeState& state) { EmitManaged(state, "ready", -1); }

// A finished match still counts as busy until a "reset" or "cancel" clears it.
bool ManagedMatchIdle(const ServerRuntimeState& state) { return !state.managed_match.prepared; }

}  // namespace application::server::internal
