#pragma once

// Which emotes each expression version shows, and how much of an expression
// is left for a late listener.

#include <cstdint>

#include "application/expression_messages.h"

namespace application::server {

inline constexpr double kEmoteSeconds = 2.4;
inline constexpr double kTypingSeconds = 3.0;
// An emote, or a typing start, sooner than this after the last accepted one is dropped.
inline constexpr double kExpressionRepeatSeconds = 0.5;

// Emotes 1 to 6 from version 1, 7 to 12 only from version 2.
bool EmoteAllowed(Emote emote, uint16_t version);

// A request a client may send: an emote 1 to 12, or typing 0 or 1.
bool IsValidExpressionRequest(const MsgExpressionRequest& request);

// Time from `now` to `end` in whole milliseconds rounded up, within 0 to `cap`.
uint16_t RemainingMilliseconds(double end, double now, uint16_t cap);

}  // namespace application::server
