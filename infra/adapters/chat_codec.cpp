// Chat text, chat messages and chat notices: length-prefixed texts that must
// be valid chat text on both sides.

#include "application/chat_text.h"
#include "infra/adapters/codec_io.h"
#include "infra/adapters/codec_parts.h"
#include "infra/adapters/wire_ids.h"

namespace infra::adapters {

namespace {

constexpr size_t kChatNoticeBytes = 2;
// Message id, slot, name length, one byte of name and the text length: the name may not be empty
// on the wire.
constexpr size_t kMinChatMessageBytes = 5;
constexpr uint8_t kMaxChatSlot = 15;

bool IsValidChatName(const std::string& name) {
    return name.size() <= application::kMaxChatNameBytes && application::IsValidChatText(name);
}

bool IsNoticeKind(uint8_t kind) { return kind >= 1 && kind <= 3; }

// Does no bounds check, so callers must first have shown that offset + length stays within the
// received data.
std::string TextAt(const uint8_t* data, size_t offset, size_t length) {
    return std::string(reinterpret_cast<const char*>(data + offset), length);
}

bool DecodeChatSend(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The length byte must account for the whole message, so trailing bytes are refused too: a
    // two-byte text needs a size of exactly 4.
    if (size < 2 || size != static_cast<size_t>(data[1]) + 2) return false;
    application::MsgChatSend m;
    m.text = TextAt(data, 2, data[1]);
    if (!application::IsValidChatText(m.text)) return false;
    out = std::move(m);
    return true;
}

bool DecodeChatMessage(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    if (size < kMinChatMessageBytes) return false;
    const uint8_t slot = data[1];
    if (slot > kMaxChatSlot) return false;
    const size_t m = data[2];
    // Index 3 + m holds the text's length byte and must exist before it is read: a name of 4 bytes
    // needs a size of at least 8.
    if (m < 1 || m > application::kMaxChatNameBytes || 3 + m >= size) return false;
    application::MsgChatMessage message;
    message.name = TextAt(data, 3, m);
    if (!application::IsValidChatText(message.name)) return false;
    const size_t n = data[3 + m];
    // Four bytes of framing plus both texts: a name of 3 and a text of 5 need exactly 12 bytes.
    if (size != 4 + m + n) return false;
    message.text = TextAt(data, 4 + m, n);
    if (!application::IsValidChatText(message.text)) return false;
    message.slot = slot;
    // out is assigned only once all checks have passed, so a refused message leaves the caller's
    // value untouched.
    out = std::move(message);
    return true;
}

bool DecodeChatNotice(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    // The kind is checked as a raw byte before the cast, so only the values 1 to 3 ever become a
    // ChatNoticeKind.
    if (size != kChatNoticeBytes || !IsNoticeKind(data[1])) return false;
    application::MsgChatNotice m;
    m.kind = static_cast<application::ChatNoticeKind>(data[1]);
    out = m;
    return true;
}

}  // namespace

Bytes EncodeChat(const application::MsgChatSend& m) {
    // An empty result is how each encoder reports a refusal; an encoded message always has at
    // least its id byte.
    if (!application::IsValidChatText(m.text)) return {};
    Bytes bytes;
    bytes.reserve(2 + m.text.size());
    Writer w(bytes);
    w.U8(Id(WireId::ChatSend));
    w.ShortText(m.text);
    return bytes;
}

Bytes EncodeChat(const application::MsgChatMessage& m) {
    if (!application::IsValidChatText(m.text)) return {};
    // The conversion to unsigned makes a negative slot huge, -1 becoming 4294967295, so one
    // comparison refuses both ends of the range.
    if (static_cast<uint32_t>(m.slot) > kMaxChatSlot || !IsValidChatName(m.name)) return {};
    Bytes bytes;
    bytes.reserve(4 + m.name.size() + m.text.size());
    Writer w(bytes);
    w.U8(Id(WireId::ChatMessage));
    w.U8(static_cast<uint8_t>(m.slot));
    w.ShortText(m.name);
    w.ShortText(m.text);
    return bytes;
}

Bytes EncodeChat(const application::MsgChatNotice& m) {
    const auto kind = static_cast<uint8_t>(m.kind);
    if (!IsNoticeKind(kind)) return {};
    return {Id(WireId::ChatNotice), kind};
}

// Reads the message id from data[0] before looking at size, so the caller must pass at least one
// byte. An id that is not a chat message gives false.
bool DecodeChat(const uint8_t* data, size_t size, application::NetworkMessage& out) {
    switch (static_cast<WireId>(data[0])) {
        case WireId::ChatSend: return DecodeChatSend(data, size, out);
        case WireId::ChatMessage: return DecodeChatMessage(data, size, out);
        case WireId::ChatNotice: return DecodeChatNotice(data, size, out);
        default: return false;
    }
}

}  // namespace infra::adapters
