#pragma once

#include <cstdint>
#include <string>

namespace application {

inline constexpr size_t kMaxChatNameBytes = 15;

struct MsgChatSend {
    std::string text;  // valid chat text, 1 to 240 bytes
    bool operator==(const MsgChatSend&) const = default;
};

struct MsgChatMessage {
    int32_t slot = -1;  // the sender, 0 to 15; -1 cannot be sent
    std::string name;   // 1 to 15 bytes of valid chat text
    std::string text;   // 1 to 240 bytes of valid chat text
    bool operator==(const MsgChatMessage&) const = default;
};

enum class ChatNoticeKind : uint8_t {
    TooFast = 1,       // a message was dropped by the rate limit
    Invalid = 2,       // the message was not valid chat text
    Disconnected = 3,  // the sender exceeded the anti-spam limit and is disconnected
};

struct MsgChatNotice {
    ChatNoticeKind kind = ChatNoticeKind::TooFast;
    bool operator==(const MsgChatNotice&) const = default;
};

}  // namespace application
