#pragma once

// Emotes and the typing indicator shown above the robots.

#include <cstdint>

namespace application {

// An emote number: 0 none, 1 to 6 the first set, 7 to 12 added by version 2.
using Emote = uint8_t;
inline constexpr Emote kMaxEmote = 12;

enum class ExpressionKind : uint8_t {
    Emote = 1,
    Typing = 2,
    Clear = 3,  // only in the broadcast
};

inline constexpr uint16_t kMaxEmoteDurationMs = 2400;
inline constexpr uint16_t kMaxTypingDurationMs = 3000;

struct MsgExpressionCapabilities {
    uint16_t version = 2;  // 1 or 2
    bool operator==(const MsgExpressionCapabilities&) const = default;
};

struct MsgExpressionRequest {
    uint8_t kind = 1;   // an ExpressionKind
    uint8_t value = 0;  // an Emote, or 0 stopped / 1 typing
    bool operator==(const MsgExpressionRequest&) const = default;
};

struct MsgPlayerExpression {
    int32_t slot = 0;  // 0 to 15
    uint8_t kind = 1;
    uint8_t value = 0;
    uint16_t durationMs = 0;  // how long the expression stays shown
    bool operator==(const MsgPlayerExpression&) const = default;
};

}  // namespace application
