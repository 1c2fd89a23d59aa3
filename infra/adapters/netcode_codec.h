#pragma once

// The snapshot forms and the two messages that negotiate and feed them: the
// legacy full snapshot (id 4), the network capabilities (id 20), the input
// batch (id 21) and the compact snapshot (id 22).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/network_message.h"

namespace infra::adapters {

// The compact id-22 form of a snapshot, or empty when it cannot travel so.
std::vector<uint8_t> EncodeNetcodeMessage(const application::MsgSnapshot& snapshot);
// The same in the given netcode version (whatever the snapshot's own), into
// `bytes`: cleared first, its capacity kept, so a buffer used every tick is
// allocated once. False, with `bytes` empty, when it cannot travel so.
bool EncodeCompactSnapshot(const application::MsgSnapshot& snapshot, uint16_t netcodeVersion,
                           std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodeNetworkCapabilities(const application::MsgNetworkCapabilities& message);
std::vector<uint8_t> EncodeInputBatch(const application::MsgInputBatch& message);
// Ids 20, 21 and 22.
bool DecodeNetcodeMessage(const uint8_t* data, size_t size, application::NetworkMessage& out);

// The fixed 1376-byte legacy form (id 4), which holds at most 8 players.
std::vector<uint8_t> EncodeLegacySnapshot(const application::MsgSnapshot& snapshot);
bool DecodeLegacySnapshot(const uint8_t* data, size_t size, application::NetworkMessage& out);

}  // namespace infra::adapters
