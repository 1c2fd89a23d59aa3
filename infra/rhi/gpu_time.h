// GPU clock ticks as nanoseconds, for the devices' timers and timestamps.
#pragma once

#include <cstdint>

namespace infra::rhi {

// Ticks of a clock running at `frequency` ticks a second, exact in integers
// (no floating-point rounding on long intervals); 0 for a zero frequency.
inline uint64_t TicksToNanoseconds(uint64_t ticks, uint64_t frequency) {
    if (frequency == 0) return 0;
    constexpr uint64_t kSecond = 1000000000ull;
    // The remainder's product in 128 bits: in 64 it overflows for clocks above 18.4 GHz.
    const unsigned __int128 part = static_cast<unsigned __int128>(ticks % frequency) * kSecond / frequency;
    return ticks / frequency * kSecond + static_cast<uint64_t>(part);
}

// A tick count of a counter with only the bits of `mask` valid, at `period`
// nanoseconds a tick, rounded to the nearest nanosecond. Masking the
// difference keeps an interval whose end wrapped past the counter's top
// small and positive.
inline uint64_t MaskedTicksToNanoseconds(uint64_t ticks, uint64_t mask, double period) {
    return static_cast<uint64_t>(double(ticks & mask) * period + 0.5);
}

}  // namespace infra::rhi
