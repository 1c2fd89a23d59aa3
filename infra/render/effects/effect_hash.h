#pragma once
// The 32-bit integer hash the effects take their variation from: the same
// input always gives the same burst or puff.
#include <cstdint>

namespace infra::render_internal {

constexpr uint32_t EffectHash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

}  // namespace infra::render_internal
