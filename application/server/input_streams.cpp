/*
 * Turns the input messages of peers into one input per slot and step, along two paths. Legacy
 * messages queue up as runs of equal inputs, while batches feed a timeline per slot. Two flags
 * steer this: input_stream, set by an announced capability, decides which kind of message is
 * accepted, and primed, set by the first accepted batch, decides whether a step reads the timeline
 * or the queue. Both Prepare functions end in the same places: the step input, the aim record, the
 * applied sequence and the player's state in the world.
 */
#include "application/server/input_streams.h"

#include <cmath>

#include "application/server/managed_worker.h"
#include "application/server/server_runtime_state.h"
#include "core/hook_rest.h"

namespace application::server::internal {
namespace {

constexpr uint16_t kCapabilityInputBatches = 2;
constexpr uint16_t kCapabilityCompact = 3;
constexpr uint16_t kCapabilityManaged = 4;

// The slot of a seated peer, or -1.
int InputSlotOf(const ServerRuntimeState& state, uint32_t peer) {
    // The range test lets callers use the result directly as an index into the per-slot arrays;
    // they only have to rule out -1.
    const auto it = state.players_by_peer.find(peer);
    if (it == state.players_by_peer.end() || it->second < 0 || it->second >= kSlots) return -1;
    return it->second;
}

// A peer that announces before it is seated has no slot, so nothing is marked here;
// HandleJoinMessage later sets the flag from the compact set.
void MarkStreaming(ServerRuntimeState& state, uint32_t peer) {
    const int slot = InputSlotOf(state, peer);
    if (slot >= 0) state.input_stream[slot] = true;
}

// The aim is compared exactly, so even the smallest change of aim starts a new run.
bool SameRun(const BufferedInputEntry& entry, const MsgInput& message) {
    const core::InputState& a = entry.input;
    const core::InputState& b = message.input;
    return a.left == b.left && a.right == b.right && a.jump == b.jump && a.hook == b.hook && a.fire == b.fire &&
           entry.aim.x == message.aimOffset.x && entry.aim.y == message.aimOffset.y;
}

// Reduces any nonzero button value to 1, so a received 5 reaches the simulation as 1.
core::InputState AsFlags(const core::InputState& in) {
    core::InputState out;
    out.left = in.left != 0 ? 1 : 0;
    out.right = in.right != 0 ? 1 : 0;
    out.jump = in.jump != 0 ? 1 : 0;
    out.hook = in.hook != 0 ? 1 : 0;
    out.fire = in.fire != 0 ? 1 : 0;
    out.portalA = in.portalA != 0 ? 1 : 0;
    out.portalB = in.portalB != 0 ? 1 : 0;
    return out;
}

// A new press must act even when the button was already held at the
// previous step, so the marks that the simulation sets while a button stays
// held are cleared.
void ApplyNewPresses(ServerRuntimeState& state, int slot, const MsgInput& before, const MsgInput& now) {
    if (!state.game.world) return;
    core::GameWorld& world = *state.game.world;
    core::PlayerStateComponent* player = world.TryGetMutablePlayerState(slot);
    if (player == nullptr) return;
    using netcode::CounterRose;
    // Bit 0 of portalButtons marks portal A as held and bit 1 marks portal B. Clearing just the
    // one bit leaves the other portal's mark alone.
    if (CounterRose(before.portalAPresses, now.portalAPresses)) player->portalButtons &= static_cast<uint8_t>(~1u);
    if (CounterRose(before.portalBPresses, now.portalBPresses)) player->portalButtons &= static_cast<uint8_t>(~2u);
    if (CounterRose(before.jumpPresses, now.jumpPresses)) player->jumpHeld = false;
    // The hook is replaced whole and then reset at the player's position, so the new press starts
    // with nothing left from the previous throw. Without a position there is no place to reset it
    // to, and the hook stays as it is.
    if (CounterRose(before.hookPresses, now.hookPresses)) {
        core::HookComponent* hook = world.TryGetMutablePlayerHook(slot);
        const core::Position* position = world.TryGetPlayerPosition(slot);
        if (hook != nullptr && position != nullptr) {
            *hook = core::HookComponent{};
            core::ecs_internal::ResetHook(*hook, position->value);
        }
    }
}

}  // namespace

void HandleCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgNetworkCapabilities& message) {
    CapabilityPeers& caps = state.capabilities;
    const uint16_t value = message.version;
    // This value only asks for the match state. It returns before MarkStreaming, so on its own it
    // does not move the peer to the stream path.
    if (value == kCapabilityManaged) {
        if (state.options.managed != nullptr) {
            caps.managed.insert(peer);
            PublishManagedMatchState(state, true, peer);
        }
        return;
    }
    if (value == kCapabilityCompact) {
        caps.compact.insert(peer);
    } else if (value >= 5 && value <= 8) {
        // Versions are cumulative: a peer announcing 7 lands in the sets for 5, 6 and 7 and in
        // compact, but not in the one for 8. Other code can therefore test a single set for "at
        // least this version".
        caps.version5.insert(peer);
        if (value >= 6) caps.version6.insert(peer);
        if (value >= 7) caps.version7.insert(peer);
        if (value == 8) caps.version8.insert(peer);
        caps.compact.insert(peer);
    } else if (value != kCapabilityInputBatches) {
        // Unknown values such as 0 or 9 change nothing. Value 2 passes on to MarkStreaming without
        // joining the compact set.
        return;
    }
    MarkStreaming(state, peer);
}

void HandleInputMessage(ServerRuntimeState& state, uint32_t peer, const MsgInput& message) {
    const int slot = InputSlotOf(state, peer);
    if (slot < 0) return;
    // A NaN aim never equals itself, so it would defeat the run comparison, and it would also end
    // up in the player's aim.
    if (!std::isfinite(message.aimOffset.x) || !std::isfinite(message.aimOffset.y)) return;
    if (state.input_stream[slot]) return;
    // Sequences must rise strictly, which drops duplicates and late arrivals. The count restarts
    // at 0, so a message with tick 0 is not accepted and 0 can mean "nothing applied yet".
    if (message.tick <= state.last_legacy_sequences[slot]) return;
    state.last_legacy_sequences[slot] = message.tick;
    if (state.primed[slot]) return;

    std::deque<BufferedInputEntry>& queue = state.buffered_legacy_inputs[slot];
    // At most 8 runs wait. The oldest is given up first, so a slow step loses old input rather
    // than the newest.
    if (queue.size() > kMaxBufferedLegacyRuns - 1) queue.pop_front();
    if (!queue.empty() && SameRun(queue.back(), message)) {
        // Stretching the run also covers ticks that never arrived: a run at 10 followed by an
        // equal input at 13 becomes 10 to 13 and is applied for four steps.
        queue.back().last_sequence = message.tick;
        return;
    }
    BufferedInputEntry entry;
    entry.input = message.input;
    entry.aim = message.aimOffset;
    entry.first_sequence = message.tick;
    entry.last_sequence = message.tick;
    queue.push_back(entry);
}

// Every check comes before the first change of state, so a refused batch leaves the slot, its
// timeline and the legacy queue untouched.
void HandleInputBatch(ServerRuntimeState& state, uint32_t peer, const MsgInputBatch& message) {
    const int slot = InputSlotOf(state, peer);
    if (slot < 0 || !state.input_stream[slot]) return;
    // Input made for an earlier session epoch must not steer the player on the current map.
    if (message.mapGeneration != state.session_epoch) return;
    // The count is checked before it bounds the loops that index message.inputs.
    if (message.count < 1 || message.count > kMaxBatchInputs) return;
    // The signed difference keeps working when the tick counter wraps. With the server at 100, a
    // claimed snapshot 105 gives 5 and is dropped; with the server at 2, snapshot 4294967295 gives
    // -3 and passes.
    if (static_cast<int32_t>(message.lastSnapshotTick - state.server_tick) > 0) return;
    // A batch in format 7 or 8 counts only if the peer announced that version. Announcing 8 also
    // fills the version 7 set, so such a peer passes both tests.
    if ((message.version == 7 || message.version == 8) && state.capabilities.version7.count(peer) == 0) return;
    if (message.version == 8 && state.capabilities.version8.count(peer) == 0) return;
    // Ticks must rise by exactly one: 40, 41, 42 passes, while 40, 42 drops the batch.
    for (uint8_t i = 1; i < message.count; ++i) {
        if (message.inputs[i].tick != message.inputs[i - 1].tick + 1) return;
    }

    // The first good batch moves the slot from the queue to the timeline. The timeline starts at
    // the sequence the player already reached, and the queue is emptied so that old runs cannot be
    // applied later.
    if (!state.primed[slot]) {
        uint32_t sequence = 0;
        if (state.game.world) {
            if (const core::PlayerStateComponent* player = state.game.world->TryGetPlayerState(slot)) {
                sequence = static_cast<uint32_t>(player->inputSequence);
            }
        }
        state.input_timelines[slot].Reset(sequence);
        state.buffered_legacy_inputs[slot].clear();
        state.primed[slot] = true;
    }
    // Inputs are handed over newest first: ticks 40, 41, 42 are received as 42, 41, 40.
    for (int i = message.count - 1; i >= 0; --i) {
        state.input_timelines[slot].Receive(message.inputs[static_cast<size_t>(i)], state.server_tick);
    }
}

bool PrepareStreamInput(ServerRuntimeState& state, int slot, uint32_t tick) {
    if (slot < 0 || slot >= kSlots || !state.primed[slot]) return false;
    const MsgInput input = state.input_timelines[slot].Consume(tick);
    ManagedLegacyInputReady(state, slot, input.tick);
    // The previous input must be copied before it is overwritten. ApplyNewPresses compares the
    // press counters of the two, which reveals a release and new press between steps even when
    // both inputs show the button held.
    const MsgInput previous = state.last_consumed_stream_inputs[slot];
    state.last_consumed_stream_inputs[slot] = input;

    state.step_input.slots[slot] = AsFlags(input.input);
    state.step_input.present[slot] = 1;
    state.aim_records[slot].aim = input.aimOffset;
    state.aim_records[slot].valid = true;
    state.applied_sequences[slot] = input.tick;

    if (state.game.world) {
        if (core::PlayerStateComponent* player = state.game.world->TryGetMutablePlayerState(slot)) {
            player->aimOffset = input.aimOffset;
            player->lastInputPresent = true;
            player->inputSequence = static_cast<int32_t>(input.tick);
            player->inputStep = static_cast<int32_t>(tick);
        }
    }
    ApplyNewPresses(state, slot, previous, input);
    return true;
}

void PrepareLegacyInput(ServerRuntimeState& state, int slot, uint32_t tick) {
    if (slot < 0 || slot >= kSlots) return;
    LegacyInput& current = state.current_legacy_inputs[slot];
    std::deque<BufferedInputEntry>& queue = state.buffered_legacy_inputs[slot];
    if (!queue.empty()) {
        BufferedInputEntry& entry = queue.front();
        current.input = entry.input;
        current.aim = entry.aim;
        current.valid = true;
        // A run from 10 to 13 yields sequences 10, 11, 12 and 13 on four successive steps and
        // leaves the queue on the last. The values are copied into current first, because popping
        // destroys the entry.
        state.applied_sequences[slot] = entry.first_sequence;
        // A run of identical inputs is applied once per sequence number.
        if (entry.first_sequence < entry.last_sequence) {
            ++entry.first_sequence;
        } else {
            queue.pop_front();
        }
    } else if (!current.valid) {
        // Nothing was ever received for this slot, so there is nothing to repeat. Once an input
        // has been applied, an empty queue repeats it with its sequence unchanged.
        return;
    }
    state.step_input.slots[slot] = AsFlags(current.input);
    state.step_input.present[slot] = 1;
    state.aim_records[slot].aim = current.aim;
    state.aim_records[slot].valid = true;

    if (!state.game.world) return;
    core::GameWorld& world = *state.game.world;
    core::PlayerStateComponent* player = world.TryGetMutablePlayerState(slot);
    if (player == nullptr) return;
    if (const core::Position* position = world.TryGetPlayerPosition(slot)) {
        player->aimOffset = current.aim;
        // The aim arrives relative to the player: at position (10, 4), an offset of (3, -1) gives
        // the aim point (13, 3).
        player->aimPoint = position->value + current.aim;
    }
    const uint32_t applied = state.applied_sequences[slot];
    if (applied != 0) {
        player->inputSequence = static_cast<int32_t>(applied);
        ManagedLegacyInputReady(state, slot, applied);
    }
    player->lastInputPresent = true;
    player->inputStep = static_cast<int32_t>(tick);
}

// With primed cleared, each slot takes the legacy path until its next accepted batch primes it
// again. The remembered input is cleared as well, so press counters are not compared across the
// restart. Legacy queues are left alone.
void ResetInputStreams(ServerRuntimeState& state) {
    for (int slot = 0; slot < kSlots; ++slot) {
        state.input_timelines[slot].Reset(0);
        state.primed[slot] = false;
        state.last_consumed_stream_inputs[slot] = MsgInput{};
    }
}

// This also clears the streaming flag; a caller that keeps the same peer on the slot has to save
// and restore it, as RestartReconnectingInput does.
void ResetSlotInput(ServerRuntimeState& state, int slot) {
    if (slot < 0 || slot >= kSlots) return;
    state.step_input.slots[slot] = core::InputState{};
    state.step_input.present[slot] = 0;
    state.applied_sequences[slot] = 0;
    state.aim_records[slot] = AimRecord{};
    state.buffered_legacy_inputs[slot].clear();
    state.current_legacy_inputs[slot] = LegacyInput{};
    state.last_legacy_sequences[slot] = 0;
    state.input_timelines[slot].Reset(0);
    state.input_stream[slot] = false;
    state.primed[slot] = false;
    state.last_consumed_stream_inputs[slot] = MsgInput{};
}

}  // namespace application::server::internal
