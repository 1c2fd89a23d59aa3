/*
 * Computes the relative depth of a spiked outline at a distance along it. SpikeDepth splits the
 * distance into a spike index and a fraction, hashes the index for that spike's tip and height,
 * and shapes a two-sided ramp from them. No state is kept, so equal input gives equal depth.
 */
#include "application/spike_depth.h"

#include <algorithm>
#include <cmath>

namespace application {
namespace {

constexpr float kSpikeFoot = 0.08f;
// Beyond this magnitude every float is integral, so it is its own floor.
constexpr float kIntegralFloats = 8388608.0f;

}  // namespace

uint32_t SpikeSegmentBase(double segment, uint32_t seed) {
    constexpr double kWrap = 4294967296.0;
    double wrapped = std::fmod(segment, kWrap);
    if (!std::isfinite(wrapped)) wrapped = 0.0;
    // Makes -1 wrap to 4294967295, as unsigned arithmetic would.
    if (wrapped < 0.0) wrapped += kWrap;
    const uint32_t k = static_cast<uint32_t>(static_cast<uint64_t>(wrapped));
    return k * 1664525u + seed * 747796405u;
}

float SpikeHash(uint32_t z) {
    const uint32_t mixed = (z ^ (z >> 16)) * 0x85EBCA77u;
    return static_cast<float>(mixed & 0xFFFFu) / 65535.0f;
}

float SpikeDepth(float x, const TerrainMaterial& material) {
    const float spacing = material.spikeSpacing > kMinSpikeSpacing ? material.spikeSpacing : kMinSpikeSpacing;
    const float s = x / spacing;
    const float k = std::fabs(s) >= kIntegralFloats ? s : std::floor(s);
    const float jitter = std::clamp(material.spikeJitter, 0.0f, 1.0f);
    const uint32_t base = SpikeSegmentBase(k, material.seed);
    // At full jitter the tip stays within 0.41 to 0.59, so neither ramp division meets zero.
    const float tip = 0.5f + (SpikeHash(base + kSpikeTipSalt) - 0.5f) * 0.18f * jitter;
    const float height = 1.0f - SpikeHash(base + kSpikeHeightSalt) * 0.24f * jitter;
    const float f = s - k;
    const float ramp = f <= tip ? f / tip : (1.0f - f) / (1.0f - tip);
    return (height - kSpikeFoot) * std::max(ramp, 0.0f) + kSpikeFoot;
}

}  // namespace application
