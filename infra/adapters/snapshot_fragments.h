#pragma once

// The server's cut of one compact snapshot into id-30 fragments: a 14-byte
// header and up to 1286 payload bytes each, at most 7 per snapshot.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/snapshot_messages.h"

namespace infra::adapters {

// What cutting a snapshot needs, kept from one snapshot to the next so that
// a server cutting one every tick allocates nothing once it runs.
struct SnapshotFragmentBuffers {
    std::vector<uint8_t> compact;
    std::vector<std::vector<uint8_t>> fragments;  // the first `count` hold the latest cut
    size_t count = 0;
};

// Cuts the snapshot into the first `count` buffers of `buffers.fragments`,
// in order; false (and count 0) when it cannot be sent so. A version other
// than 5 to 8 is sent as version 3.
bool CutSnapshotFragments(const application::MsgSnapshot& snapshot, SnapshotFragmentBuffers& buffers);

// The same for the snapshot, or for a copy cut down to what fits its size
// limit: first without its explosion markers, then with as many of its
// projectiles as fit. `trimmed` tells whether anything was left out; the
// players always travel. False only when even the players do not fit.
bool FitSnapshotFragments(const application::MsgSnapshot& snapshot, SnapshotFragmentBuffers& buffers, bool& trimmed);

// The fragments of one snapshot as CutSnapshotFragments makes them, or empty.
std::vector<std::vector<uint8_t>> EncodeSnapshotFragments(const application::MsgSnapshot& snapshot);
// The fragments as FitSnapshotFragments makes them, or empty.
std::vector<std::vector<uint8_t>> FitSnapshotFragments(const application::MsgSnapshot& snapshot, bool& trimmed);

}  // namespace infra::adapters
