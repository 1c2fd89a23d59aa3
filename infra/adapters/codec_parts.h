#pragma once

// The per-family layouts behind the codec's two dispatchers. Private to the
// codec. Each decoder checks the whole packet and stores into `out` only a
// complete, valid record.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/network_message.h"

namespace infra::adapters {

using Bytes = std::vector<uint8_t>;

// The highest player slot a packet may name.
inline constexpr uint8_t kMaxSlot = 15;

Bytes EncodeSession(const application::MsgSessionCommand& message);
Bytes EncodeSession(const application::MsgSessionInfo& message);
Bytes EncodeTutorial(const application::MsgTutorialState& message);
Bytes EncodeTutorial(const application::MsgTutorialCommand& message);

Bytes EncodeChat(const application::MsgChatSend& message);
Bytes EncodeChat(const application::MsgChatMessage& message);
Bytes EncodeChat(const application::MsgChatNotice& message);
bool DecodeChat(const uint8_t* data, size_t size, application::NetworkMessage& out);

bool DecodeAccount(const uint8_t* data, size_t size, application::NetworkMessage& out);

Bytes EncodeExpression(const application::MsgExpressionCapabilities& message);
Bytes EncodeExpression(const application::MsgExpressionRequest& message);
Bytes EncodeExpression(const application::MsgPlayerExpression& message);
bool DecodeExpression(const uint8_t* data, size_t size, application::NetworkMessage& out);

Bytes EncodeManaged(const application::MsgManagedClientReady& message);
Bytes EncodeManaged(const application::MsgManagedMatchState& message);
bool DecodeManaged(const uint8_t* data, size_t size, application::NetworkMessage& out);

bool DecodeCosmetic(const uint8_t* data, size_t size, application::NetworkMessage& out);

}  // namespace infra::adapters
