#include "infra/adapters/netcode_codec.h"

// The snapshot layouts are not written yet: until they are, every snapshot,
// capability and input-batch message is refused in both directions, so nothing
// half-formed ever reaches a peer.

namespace infra::adapters {

std::vector<uint8_t> EncodeNetcodeMessage(const application::MsgSnapshot&) { return {}; }
std::vector<uint8_t> EncodeNetworkCapabilities(const application::MsgNetworkCapabilities&) {
    return {};
}
std::vector<uint8_t> EncodeInputBatch(const application::MsgInputBatch&) { return {}; }
bool DecodeNetcodeMessage(const uint8_t*, size_t, application::NetworkMessage&) { return false; }
std::vector<uint8_t> EncodeLegacySnapshot(const application::MsgSnapshot&) { return {}; }
bool DecodeLegacySnapshot(const uint8_t*, size_t, application::NetworkMessage&) { return false; }

}  // namespace infra::adapters
