/*
 * Limits chat by comparing a new time with the oldest of the last eight accepted.
 */
#include "application/chat_rate_limiter.h"

#include <cmath>

namespace application {

bool ChatRateLimiter::Allows(double now) const {
    if (!std::isfinite(now)) return false;
    if (count < kCapacity) return true;
    // With the ring full and its oldest time 5.0, 5.9 is refused and 6.0 allowed.
    return now - times[next % kCapacity] >= 1.0;
}

bool ChatRateLimiter::TryRecord(double now) {
    if (!Allows(now)) return false;
    times[next % kCapacity] = now;
    next = (next + 1) % kCapacity;
    if (count < kCapacity) ++count;
    return true;
}

}  // namespace application
