/*
 * Turns irregularly arriving inputs into one input per server tick. Receive maps a sequence number
 * to a due tick through an anchor pair and parks the input in the ring; Consume takes out what is
 * due and remembers the result, which is repeated when nothing new is due. Sequences and ticks are
 * compared by signed difference, so both may wrap around.
 */
#include "application/netcode/input_timeline.h"

#include <cmath>

namespace application::netcode {
namespace {

bool IsFlag(signed char value) { return value == 0 || value == 1; }

bool WellFormed(const MsgInput& input) {
    const core::InputState& b = input.input;
    return std::isfinite(input.aimOffset.x) && std::isfinite(input.aimOffset.y) && IsFlag(b.left) &&
           IsFlag(b.right) && IsFlag(b.jump) && IsFlag(b.hook) && IsFlag(b.fire) && IsFlag(b.portalA) &&
           (b.portalB == 0 || b.portalB == 1);
}

// Aim and press counters lie outside InputState, so they survive this.
void ClearButtons(core::InputState& b) { b = core::InputState{}; }

}  // namespace

// Consume pairs these with its flags by index, so both orders must change together.
std::array<uint32_t, 5> PressCounters(const MsgInput& input) {
    return {input.firePresses, input.hookPresses, input.jumpPresses, input.portalAPresses, input.portalBPresses};
}

void InputTimeline::Reset(uint32_t sequence) {
    for (Entry& entry : ring_) entry.present = false;
    last_consumed_ = MsgInput{};
    // Receive drops sequences up to this one, so inputs from before the reset cannot return.
    last_consumed_.tick = sequence;
    previous_presses_ = {};
    anchored_ = false;
    received_ = false;
}

bool InputTimeline::Receive(const MsgInput& input, uint32_t tick) {
    if (!WellFormed(input)) return false;
    const uint32_t sequence = input.tick;
    if (static_cast<int32_t>(sequence - last_consumed_.tick) <= 0) return false;
    if (!anchored_ || SilentAt(tick)) {
        // Waiting entries carry due ticks from the old anchor, which do not fit the new one.
        for (Entry& entry : ring_) entry.present = false;
        anchor_sequence_ = sequence;
        anchor_tick_ = tick + 1;
        anchored_ = true;
    }
    // If sequence 100 arrives at tick 50, it is due at 51, and sequence 103 at 54. Should 103
    // arrive at tick 52, its lead is 2.
    const uint32_t due = anchor_tick_ + (sequence - anchor_sequence_);
    const int32_t lead = static_cast<int32_t>(due - tick);
    if (lead < -kMaxLag || lead > kMaxLead) return false;
    Entry& entry = ring_[sequence % kRingSize];
    if (entry.present && entry.input.tick == sequence) return false;
    entry.input = input;
    entry.due_tick = due;
    entry.present = true;
    received_ = true;
    last_receive_tick_ = tick;
    return true;
}

MsgInput InputTimeline::Consume(uint32_t tick) {
    MsgInput result = last_consumed_;
    bool found = false;
    for (Entry& entry : ring_) {
        if (!entry.present || static_cast<int32_t>(entry.due_tick - tick) > 0) continue;
        // Overdue entries are emptied even when a newer one wins, so a burst collapses into its
        // newest input.
        entry.present = false;
        const uint32_t best = found ? result.tick : last_consumed_.tick;
        if (static_cast<int32_t>(entry.input.tick - best) > 0) {
            result = entry.input;
            found = true;
        }
    }
    if (SilentAt(tick)) ClearButtons(result.input);

    // A press and release that both fell between two consumed inputs still
    // shows as held for one step.
    const std::array<uint32_t, 5> presses = PressCounters(result);
    signed char* flags[5] = {&result.input.fire, &result.input.hook, &result.input.jump, &result.input.portalA,
                             nullptr};
    for (size_t i = 0; i < presses.size(); ++i) {
        // If fire went from 4 to 5 presses but its flag is 0, the flag is raised here.
        if (!CounterRose(previous_presses_[i], presses[i])) continue;
        // Portal B has a null slot in flags, so it must be handled before the dereference.
        if (i == 4) {
            if (result.input.portalB == 0) result.input.portalB = 1;
        } else if (*flags[i] == 0) {
            *flags[i] = 1;
        }
    }
    last_consumed_ = result;
    previous_presses_ = presses;
    return result;
}

bool InputTimeline::Awaits(uint32_t tick) const {
    if (!anchored_ || !received_ || SilentAt(tick) || static_cast<int32_t>(tick - anchor_tick_) < 0) return false;
    const uint32_t sequence = anchor_sequence_ + (tick - anchor_tick_);
    if (static_cast<int32_t>(sequence - last_consumed_.tick) <= 0) return false;
    for (const Entry& entry : ring_) {
        // A later input in the ring also ends the wait: the expected one is then treated as lost.
        if (entry.present && static_cast<int32_t>(entry.input.tick - sequence) >= 0) return false;
    }
    return true;
}

size_t InputTimeline::Depth() const {
    size_t depth = 0;
    for (const Entry& entry : ring_) depth += entry.present ? 1 : 0;
    return depth;
}

}  // namespace application::netcode
