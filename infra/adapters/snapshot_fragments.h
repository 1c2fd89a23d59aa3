#pragma once

// The server's cut of one compact snapshot into id-30 fragments: a 14-byte
// header and up to 1286 payload bytes each, at most 7 per snapshot.

#include <cstdint>
#include <vector>

#include "application/snapshot_messages.h"

namespace infra::adapters {

// The fragments of one snapshot, in order, or empty when it cannot be sent
// so. A version other than 5 to 8 is sent as version 3.
std::vector<std::vector<uint8_t>> EncodeSnapshotFragments(const application::MsgSnapshot& snapshot);

// The fragments of the snapshot, or of a copy cut down to what fits its
// size limit: first without its explosion markers, then with as many of its
// projectiles as fit. `trimmed` tells whether anything was left out; the
// players always travel. Empty only when even the players do not fit.
std::vector<std::vector<uint8_t>> FitSnapshotFragments(const application::MsgSnapshot& snapshot, bool& trimmed);

}  // namespace infra::adapters
