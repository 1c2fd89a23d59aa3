/*
 * Stateless rules for emote versions, request values and remaining display time.
 */
#include "application/server/expression_rules.h"

#include <cmath>

namespace application::server {
namespace {

constexpr Emote kLastFirstSetEmote = 6;

}  // namespace

// Any version other than 1 or 2 allows nothing, so a record still at version 0 shows no emotes.
bool EmoteAllowed(Emote emote, uint16_t version) {
    if (emote < 1 || emote > kMaxEmote) return false;
    if (version == 1) return emote <= kLastFirstSetEmote;
    return version == 2;
}

// The Clear kind fails here, so a client cannot request it.
bool IsValidExpressionRequest(const MsgExpressionRequest& request) {
    if (request.kind == static_cast<uint8_t>(ExpressionKind::Emote)) {
        return request.value >= 1 && request.value <= kMaxEmote;
    }
    return request.kind == static_cast<uint8_t>(ExpressionKind::Typing) && request.value <= 1;
}

uint16_t RemainingMilliseconds(double end, double now, uint16_t cap) {
    const double milliseconds = std::ceil((end - now) * 1000.0);
    // Written as a negation so that a NaN also gives 0. Rounding up turns 0.4 ms into 1, and
    // comparing with the cap first keeps the cast in range.
    if (!(milliseconds > 0.0)) return 0;
    if (milliseconds >= static_cast<double>(cap)) return cap;
    return static_cast<uint16_t>(milliseconds);
}

}  // namespace application::server
