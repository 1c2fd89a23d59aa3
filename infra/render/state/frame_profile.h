#pragma once
// The world frame's processor times in milliseconds, kept in the render state
// and copied out whole for diagnostics.
#include <cstdint>

namespace infra::render_internal {

// A timing in milliseconds with its smoothed companion.
struct SmoothedMs {
    float last = 0.0f;
    float smoothed = 0.0f;
};

// The stages in the order the frame runs them, the whole frame last: the
// scene pass's start, the terrain (with this frame's map preparation), the
// three groups of the world-space passes, the screen layers, and everything
// from the frame's start to its present.
struct FrameProfile {
    SmoothedMs beginScene{};
    SmoothedMs terrain{};
    SmoothedMs worldOverlays{};
    SmoothedMs worldEffects{};
    SmoothedMs worldActors{};
    SmoothedMs hud{};
    SmoothedMs frame{};
};
static_assert(sizeof(FrameProfile) == 7 * sizeof(uint64_t), "the frame profile is seven words");

}  // namespace infra::render_internal
