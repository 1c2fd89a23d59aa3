// Feeds an arbitrary stream of fragments to one snapshot assembler. The input
// is a sequence of records: one byte of clock advance in tenths of a second,
// a little-endian 16-bit length, then that many fragment bytes (fewer at the
// end of the input). No stream may write outside a slot or grow the slot list
// past its cap, and every snapshot it completes must encode again.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_assembler.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using infra::adapters::AssemblyOutcome;
    using infra::adapters::SnapshotAssembler;
    SnapshotAssembler assembler;
    SnapshotAssembler::Clock::time_point now{};
    size_t at = 0;
    while (at + 3 <= size) {
        now += std::chrono::milliseconds(100) * data[at];
        const size_t length = std::min<size_t>(data[at + 1] | (size_t{data[at + 2]} << 8), size - at - 3);
        at += 3;
        // A copy of exactly the fragment's length, so that a read past it shows.
        const std::vector<uint8_t> fragment(data + at, data + at + length);
        at += length;
        application::MsgSnapshot snapshot;
        const AssemblyOutcome outcome = assembler.Accept(fragment.data(), fragment.size(), now, snapshot);
        Check(assembler.SlotCount() <= SnapshotAssembler::kMaxSlots);
        if (outcome == AssemblyOutcome::Complete) {
            Check(!infra::adapters::EncodeNetcodeMessage(snapshot).empty());
        }
    }
    return 0;
}
