#include "application/server/server_tick.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <variant>
#include <vector>

#include "application/server/account_admission.h"
#include "application/server/expressions.h"
#include "application/server/managed_server_port.h"
#include "application/server/input_streams.h"
#include "application/server/managed_worker.h"
#include "application/server/server_map_loading.h"
#include "application/snapshot_building.h"
#include "application/server/server_runtime_state.h"
#include "application/server/session_commands.h"
#include "core/simulation_step.h"

namespace application::server::internal {
namespace {

// How long a stepped server waits for an input due at its next step.
constexpr std::chrono::milliseconds kSteppedInputWait{500};

constexpr uint32_t kCountCap = 255;

uint8_t Cap8(size_t value) { return static_cast<uint8_t>(std::min<size_t>(value, kCountCap)); }

// A managed worker simulates only while its match is in play and every
// event so far is safely with the backend.
bool StepAllowed(const ServerRuntimeState& state) {
    if (state.options.managed == nullptr) return true;
    const ManagedMatch& match = state.managed_match;
    return state.options.managed->Healthy() && state.retained_managed_events.empty() && match.started &&
           !match.finished && !match.intermission && !match.Paused();
}

// Under the stepped clock a step runs once the input its client sent for it
// has arrived, which the client sent before it allowed the step: the
// allowance and the input race on their two ways here, and a step taken
// first would repeat the previous input and drop this one. A stream that
// stops (a client out of play sends nothing) is waited for once, a bounded
// moment, then stepped without until its next input arrives.
bool AwaitingSteppedInput(ServerRuntimeState& state) {
    if (!state.options.stepped_clock) return false;
    const uint32_t tick = state.server_tick + 1;
    bool awaiting = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!state.primed[slot] || !state.input_stream[slot]) continue;
        const uint32_t depth = static_cast<uint32_t>(state.input_timelines[slot].Depth());
        if (depth != 0) state.stepped_overdue[slot] = false;
        if (!state.stepped_overdue[slot] && state.input_timelines[slot].Awaits(tick)) awaiting = true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!awaiting) {
        state.stepped_wait_started = false;
        return false;
    }
    if (!state.stepped_wait_started) {
        state.stepped_wait_started = true;
        state.stepped_wait_since = now;
        return true;
    }
    if (now - state.stepped_wait_since < kSteppedInputWait) return true;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (state.primed[slot] && state.input_stream[slot] && state.input_timelines[slot].Awaits(tick)) {
            state.stepped_overdue[slot] = true;
        }
    }
    state.stepped_wait_started = false;
    return false;
}

// Runs one fixed step; true when the step queued something that must be flushed.
bool RunStep(ServerRuntimeState& state) {
    bool needsFlush = false;
    state.step_input.present.fill(0);
    for (int slot = 0; slot < kSlots; ++slot) {
        state.applied_sequences[slot] = 0;
        state.aim_records[slot] = {};
        if (!PrepareStreamInput(state, slot, state.server_tick + 1)) {
            PrepareLegacyInput(state, slot, state.server_tick + 1);
        }
    }
    // The tutorial player is the one of the first peer.
    const int tutorialSlot = state.players_by_peer.empty() ? -1 : state.players_by_peer.begin()->second;
    if (state.tutorial_runner && tutorialSlot >= 0) {
        state.tutorial_runner->PreparePhysics(state.game, tutorialSlot, state.step_input);
    }
    state.game.killCount = 0;
    state.game.hitCount = 0;
    if (!state.paused && StepAllowed(state)) {
        core::UpdatePhysics(state.game, kStepSeconds, state.step_input);
    }
    TickManaged(state, kStepSeconds);
    if (!state.paused && state.tutorial_runner && tutorialSlot >= 0) {
        if (state.tutorial_runner->Tick(state.game, tutorialSlot, kStepSeconds)) SynchronizeTutorialWorld(state);
        if (PublishTutorialState(state, false)) needsFlush = true;
    }

    const uint32_t tick = state.server_tick + 1;
    const int explosions = std::clamp<int>(state.game.hitCount, 0, core::kMaxHitRecords);
    for (int i = 0; i < explosions; ++i) {
        state.explosion_history.push_back({tick, state.game.hits[i]});
        if (state.explosion_history.size() > state.explosion_history_capacity) {
            state.explosion_history.pop_front();
        }
    }
    state.explosions_recorded += static_cast<uint32_t>(explosions);

    const int kills = std::clamp<int>(state.game.killCount, 0, core::kMaxKillRecords);
    for (int i = 0; i < kills; ++i) {
        MsgKillEvent event;
        event.killer = state.game.kills[i].killerId;
        event.victim = state.game.kills[i].victimId;
        state.network->Broadcast(NetworkMessage(event), true);
    }
    if (kills > 0) {
        state.kill_events_sent += static_cast<uint32_t>(kills);
        needsFlush = true;
    }

    state.server_tick = tick;
    state.step_accumulator -= kStepSeconds;
    return needsFlush;
}

// The netcode version each connected player receives, by the first
// capability it matches.
uint16_t SnapshotVersionFor(const ServerRuntimeState& state, uint32_t peer, int slot) {
    const CapabilityPeers& caps = state.capabilities;
    if (caps.version8.count(peer)) return 8;
    if (caps.version7.count(peer)) return 7;
    if (caps.version6.count(peer)) return 6;
    if (caps.version5.count(peer)) return 5;
    if (caps.compact.count(peer)) return 3;
    if (slot >= 0 && slot < kSlots && state.input_stream[slot]) return 2;
    return 0;
}

void SendSnapshot(ServerRuntimeState& state, const MsgSnapshot& snapshot) {
    bool anyStream = false;
    for (const auto& [peer, slot] : state.players_by_peer) {
        if (slot >= 0 && slot < kSlots && state.input_stream[slot]) anyStream = true;
    }
    if (!anyStream) {
        state.network->Broadcast(NetworkMessage(snapshot), false);
        return;
    }
    constexpr uint16_t kGroupVersions[] = {0, 2, 3, 5, 6, 7, 8};
    std::vector<uint32_t> groups[std::size(kGroupVersions)];
    for (const auto& [peer, slot] : state.players_by_peer) {
        const uint16_t version = SnapshotVersionFor(state, peer, slot);
        for (size_t g = 0; g < std::size(kGroupVersions); ++g) {
            if (kGroupVersions[g] == version) groups[g].push_back(peer);
        }
    }
    // One copy serves every group: only the stamp differs between them.
    NetworkMessage message(std::in_place_type<MsgSnapshot>, snapshot);
    MsgSnapshot& stamped = std::get<MsgSnapshot>(message);
    stamped.mapGeneration = state.session_epoch;
    for (size_t g = 0; g < std::size(kGroupVersions); ++g) {
        if (groups[g].empty()) continue;
        stamped.netcodeVersion = kGroupVersions[g];
        state.network->SendMany(groups[g], message, false);
    }
}

// True when the telemetry went out.
bool SendTelemetryWhenDue(ServerRuntimeState& state) {
    if (!(state.telemetry_timer >= state.options.telemetry_broadcast_interval)) {
        return false;
    }
    // Reset, not reduced by the interval: a late tick does not make the next one early.
    state.telemetry_timer = 0.0f;
    if (state.players_by_peer.empty()) {
        return false;
    }
    state.network->Broadcast(NetworkMessage(BuildServerTelemetry(state)), false);
    return true;
}

}  // namespace

MsgServerTelemetry BuildServerTelemetry(const ServerRuntimeState& state) {
    MsgServerTelemetry telemetry;
    telemetry.players = Cap8(state.players_by_peer.size());
    uint32_t alive = 0;
    uint32_t spectators = 0;
    if (state.game.world) {
        state.game.world->VisitPlayers([&](const core::GameWorld::PlayerView& player) {
            if (player.health == nullptr || player.capture == nullptr) return;
            if (player.health->alive && !player.capture->isCaptured) {
                alive = std::min(alive + 1, kCountCap);
            } else {
                spectators = std::min(spectators + 1, kCountCap);
            }
        });
    }
    telemetry.alivePlayers = static_cast<uint8_t>(alive);
    telemetry.spectators = static_cast<uint8_t>(spectators);
    size_t deepest = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        deepest = std::max({deepest, state.buffered_legacy_inputs[slot].size(), state.input_timelines[slot].Depth()});
    }
    telemetry.deepestInputQueue = Cap8(deepest);
    telemetry.serverTick = state.server_tick;
    telemetry.replayFrames = static_cast<uint32_t>(state.replay_frames.size());
    telemetry.replayCapacity = state.replay_capacity;
    telemetry.explosionHistoryEntries = static_cast<uint32_t>(state.explosion_history.size());
    telemetry.explosionHistoryCapacity = state.explosion_history_capacity;
    telemetry.explosionsRecorded = state.explosions_recorded;
    telemetry.killEventsSent = state.kill_events_sent;
    return telemetry;
}

void Tick(ServerRuntimeState& state, float elapsed) {
    if (elapsed > kMaxTickElapsed) elapsed = kMaxTickElapsed;
    state.step_accumulator += elapsed;
    state.telemetry_timer += elapsed;

    state.network->Poll(0, state.callbacks);
    PollManaged(state);
    PollAdmissions(state);
    PollPublishedMap(state, elapsed);

    bool stepped = false;
    bool needsFlush = false;
    while (state.step_accumulator >= kStepSeconds && !AwaitingSteppedInput(state)) {
        needsFlush = RunStep(state) || needsFlush;
        stepped = true;
        if (state.options.on_step) state.options.on_step();
    }

    if (!stepped) {
        RefreshPlayerExpressions(state);
        if (SendTelemetryWhenDue(state)) state.network->Flush();
        return;
    }

    RefreshPlayerExpressions(state);
    state.replay_frames.Reserve(state.replay_capacity);
    ReplayFrame& frame = state.replay_frames.Push();
    frame.snapshot = BuildSnapshot(state.game, state.server_tick);
    frame.tick = frame.snapshot.tick;
    frame.explosion_count = static_cast<uint8_t>(std::clamp<int>(state.game.hitCount, 0, 16));
    frame.kill_count = static_cast<uint8_t>(std::clamp<int>(state.game.killCount, 0, 16));
    const MsgSnapshot& snapshot = frame.snapshot;

    // The tick number 0 comes back only after wrapping around; clients
    // would take it for a stale snapshot.
    const bool sent = state.server_tick != 0;
    if (sent) SendSnapshot(state, snapshot);
    const bool telemetry = SendTelemetryWhenDue(state);
    if (sent || telemetry || needsFlush) state.network->Flush();
}

}  // namespace application::server::internal
