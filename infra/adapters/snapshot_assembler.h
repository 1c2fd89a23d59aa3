#pragma once

// Reassembly of the snapshot fragments (id 30) of one connection. Fragments
// may arrive out of order, twice, or never; a partial snapshot lives 2 s, and
// a completed one makes every older partial one worthless. The clock is
// passed in so that expiry does not depend on the caller's timing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/snapshot_messages.h"

namespace infra::adapters {

enum class AssemblyOutcome {
    Incomplete,  // kept; more pieces are needed
    Dropped,     // stale or no room: say nothing
    Refused,     // malformed, conflicting or undecodable: an invalid packet
    Complete,    // the snapshot is in the output
};

class SnapshotAssembler {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr size_t kMaxSlots = 128;
    static constexpr Clock::duration kExpiry = std::chrono::seconds(2);

    // `out` is written only on Complete.
    AssemblyOutcome Accept(const uint8_t* data, size_t size, Clock::time_point now,
                           application::MsgSnapshot& out);
    // Forgets every partial snapshot and what was known of the stream; the
    // slot buffers stay for reuse.
    void Reset();

    size_t SlotCount() const { return slots_.size(); }

private:
    struct Slot {
        uint32_t tick = 0;
        uint8_t count = 0;  // 0: free
        uint8_t receivedMask = 0;
        uint16_t totalLength = 0;
        Clock::time_point deadline{};
        std::vector<uint8_t> buffer;
    };

    static void Free(Slot& slot);
    void FreeAll();

    uint32_t generation_ = 0;
    bool generationKnown_ = false;
    uint32_t lastCompletedTick_ = 0;
    bool lastCompletedKnown_ = false;
    std::vector<Slot> slots_;
};

}  // namespace infra::adapters
