#pragma once

#include <array>
#include <cstdint>

namespace application {

// At most eight chat messages in any span shorter than one second: a ring of
// the times of the last eight accepted messages, owned by one chat user.
struct ChatRateLimiter {
    static constexpr uint64_t kCapacity = 8;

    std::array<double, kCapacity> times{};
    uint64_t next = 0;   // slot of the next record; the oldest once the ring is full
    uint64_t count = 0;  // slots holding a time, 0 to 8

    bool Allows(double now) const;
    // Records `now` when Allows(now); otherwise changes nothing.
    bool TryRecord(double now);
};

}  // namespace application
