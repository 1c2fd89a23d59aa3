#pragma once

#include <cstdint>

#include "application/chat_rate_limiter.h"

namespace application::server::internal {

inline constexpr double kNoExpressionTime = -100.0;

// One slot's emote and typing indicator, and how fast it may change them.
struct ExpressionRecord {
    bool negotiated = false;
    uint16_t version = 0;  // 1 or 2 once negotiated
    uint8_t emote = 0;     // 0 none, else the emote shown
    double emote_end = 0.0;
    double typing_end = 0.0;  // 0 while the indicator is off
    double last_emote = kNoExpressionTime;
    double last_typing_start = kNoExpressionTime;
    ChatRateLimiter limiter;
};

}  // namespace application::server::internal
