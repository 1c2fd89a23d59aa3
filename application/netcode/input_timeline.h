#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "application/game_messages.h"

namespace application::netcode {

// One player's streamed inputs, each scheduled for the server tick at which
// it is due: absorbs jitter, duplicates, losses and bursts so that the
// simulation gets exactly one input per step. Fixed size; nothing allocates.
class InputTimeline {
public:
    static constexpr size_t kRingSize = 32;
    // How far ahead of or behind its due tick an input may arrive.
    static constexpr int32_t kMaxLead = 8;
    static constexpr int32_t kMaxLag = 32;
    // Ticks without arrivals after which the stream counts as interrupted:
    // the next arrival re-anchors and held buttons read as released.
    static constexpr uint32_t kSilenceTicks = 15;

    // Forgets everything; the next input must have a sequence above `sequence`.
    void Reset(uint32_t sequence);
    // Schedules one input that arrived at `tick`; false when it is malformed,
    // stale, a duplicate or outside the window.
    bool Receive(const MsgInput& input, uint32_t tick);
    // The input for the step of `tick`: the newest due one, else the previous
    // one repeated.
    MsgInput Consume(uint32_t tick);
    // Inputs waiting in the ring.
    size_t Depth() const;
    // True while the stream runs and the input due at the step of `tick` has
    // not arrived: neither waiting in the ring nor consumed already.
    bool Awaits(uint32_t tick) const;

    uint32_t AnchorSequence() const { return anchor_sequence_; }
    uint32_t AnchorTick() const { return anchor_tick_; }
    bool Anchored() const { return anchored_; }
    const MsgInput& LastConsumed() const { return last_consumed_; }

private:
    struct Entry {
        MsgInput input;
        uint32_t due_tick = 0;
        bool present = false;
    };

    bool SilentAt(uint32_t tick) const { return received_ && tick - last_receive_tick_ > kSilenceTicks; }

    std::array<Entry, kRingSize> ring_{};
    MsgInput last_consumed_;
    uint32_t anchor_sequence_ = 0;
    uint32_t anchor_tick_ = 0;
    uint32_t last_receive_tick_ = 0;
    std::array<uint32_t, 5> previous_presses_{};
    bool anchored_ = false;
    bool received_ = false;
};

// The five press counters in their fixed order: fire, hook, jump, portal A, portal B.
std::array<uint32_t, 5> PressCounters(const MsgInput& input);

// True when a counter moved forward (the counters wrap around).
inline bool CounterRose(uint32_t before, uint32_t after) { return static_cast<int32_t>(after - before) > 0; }

}  // namespace application::netcode
