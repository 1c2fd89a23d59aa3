#include "bench/bots/bot_input.h"

#include <algorithm>
#include <cmath>

namespace bots {
namespace {

constexpr float kAimLength = 100.0f;

uint32_t Rose(signed char before, signed char now) { return before == 0 && now != 0 ? 1u : 0u; }

}  // namespace

application::MsgInput NextBotInput(BotInputPattern& pattern) {
    const uint32_t step = ++pattern.sequence;
    const uint32_t phase = step + pattern.seed * 37u;
    application::MsgInput input;
    input.tick = step;
    const bool goRight = (phase / 90u) % 2u == 0u;
    const bool standStill = phase % 300u >= 280u;
    input.input.right = !standStill && goRight ? 1 : 0;
    input.input.left = !standStill && !goRight ? 1 : 0;
    input.input.jump = phase % 35u < 6u ? 1 : 0;
    input.input.hook = phase % 60u < 40u ? 1 : 0;  // throw, fly, hold and pull; let go, throw again
    input.input.fire = phase % 75u < 2u ? 1 : 0;   // a grenade every 1.5 s
    // A sweep over the upper half, so hooks reach ceilings and platforms.
    const float angle = 0.3f + 2.5f * (0.5f + 0.5f * std::sin(static_cast<float>(phase) * 0.031f));
    input.aimOffset = {kAimLength * std::cos(angle), -kAimLength * std::sin(angle)};

    const application::MsgInput& last = pattern.last;
    input.firePresses = last.firePresses + Rose(last.input.fire, input.input.fire);
    input.hookPresses = last.hookPresses + Rose(last.input.hook, input.input.hook);
    input.jumpPresses = last.jumpPresses + Rose(last.input.jump, input.input.jump);
    input.portalAPresses = last.portalAPresses;
    input.portalBPresses = last.portalBPresses;
    pattern.last = input;
    return input;
}

application::MsgInputBatch BuildInputBatch(const std::deque<application::MsgInput>& recent, uint16_t version,
                                           uint32_t sessionEpoch, uint32_t lastSnapshotTick) {
    application::MsgInputBatch batch;
    batch.version = version;
    batch.mapGeneration = sessionEpoch;
    batch.lastSnapshotTick = lastSnapshotTick;
    const size_t count = std::min(recent.size(), application::kMaxBatchInputs);
    batch.count = static_cast<uint8_t>(count);
    for (size_t i = 0; i < count; ++i) {
        batch.inputs[i] = recent[recent.size() - count + i];
    }
    return batch;
}

}  // namespace bots
