#pragma once
// What the player pass remembers of each player slot between frames besides
// its pose record: last frame's contact and jump state for the movement
// feedback, the feedback cooldowns, the was-alive flag of the death burst,
// and the measured name tag.
#include <cstdint>
#include <string>

namespace infra::render_internal {

struct PlayerEffectMemory {
    bool previousGrounded = false;
    float previousVerticalSpeed = 0.0f;  // positive downwards
    float wallSparkCooldown = 0.0f;
    float landingCooldown = 0.0f;
    float frictionCooldown = 0.0f;
    int32_t previousAirJumps = 0;
    int32_t previousHookState = 0;
    bool wasActive = false;  // alive when last visited
    std::string nameText;    // as drawn: control characters shown as spaces
    std::string nameSource;  // the raw text nameText came from
    int32_t nameWidth = 0;   // nameText at size 16, truncated
};

}  // namespace infra::render_internal
