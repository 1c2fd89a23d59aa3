#pragma once

// The binary codec of the game protocol: one packet per message, byte 0 the
// wire id. An encoder refuses a message by returning an empty vector, which is
// never sent; a decoder refuses a packet by returning false and leaves `out`
// exactly as it was. The codec keeps no state and may run on any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/network_message.h"

namespace infra::adapters {

inline constexpr size_t kMaxSerializedMapBytes = 16u * 1024u * 1024u;
inline constexpr size_t kMapDataHeaderBytes = 8;

std::vector<uint8_t> EncodeNetworkMessage(const application::NetworkMessage& message);
// Bytes only for the account hello, challenge, proof and player identity.
std::vector<uint8_t> EncodeAccountMessage(const application::NetworkMessage& message);
// Bytes only for the cosmetic capabilities, request and player cosmetics.
std::vector<uint8_t> EncodeCosmeticMessage(const application::NetworkMessage& message);

bool DecodeNetworkMessage(const uint8_t* data, size_t size, application::NetworkMessage& out);
// The session command and information and the tutorial state and command (ids 9 to 12).
bool DecodeSessionControlMessage(const uint8_t* data, size_t size,
                                 application::NetworkMessage& out);

// Builds the map-data packet of a document exactly as EncodeNetworkMessage does
// for a MsgMapData, without a message record around it. Stateless; the content
// transfer calls it on its worker thread.
class BinaryMapPacketCodec {
public:
    std::vector<uint8_t> BuildPacket(const application::MapDocument& document) const;
};

}  // namespace infra::adapters
