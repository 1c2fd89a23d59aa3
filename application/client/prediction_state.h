#pragma once

// The local and remote prediction records kept inside the session.

#include <array>
#include <cstdint>
#include <deque>

#include "application/game_messages.h"
#include "core/input.h"
#include "core/vec2.h"

namespace application::client::internal {

inline constexpr size_t kMaxPendingInputs = 120;
inline constexpr size_t kWeaponPredictionEntries = 64;

// One input sent but not yet confirmed by the server.
struct PredictedInput {
    uint32_t tick = 0;
    core::InputState input;
    core::Vec2 aimOffset;
};

// One player's simulation state copied out of a world.
struct PredictedLocalState {
    bool valid = false;
    core::Vec2 position;
    core::Vec2 velocity;
    core::Vec2 aimOffset;
};

struct RemotePlayerPositionSample {
    bool valid = false;
    core::Vec2 position;
};

struct PredictedRemoteMotion {
    bool valid = false;
    core::Vec2 velocity;
    int replayedSteps = 0;
};

struct RemotePresentation {
    core::Vec2 offset;
};

struct PredictionContext {
    PredictedLocalState current;
    PredictedLocalState previous;
    PredictedLocalState displayed;
    bool predictionValid = false;
    float inputAccumulator = 0.0f;  // seconds not yet turned into an input step
    uint32_t stepsSinceFrame = 0;
    core::Vec2 smoothedAim;
    core::Vec2 frameAim;
    bool aimSeeded = false;
    core::Vec2 positionCorrection;
    core::Vec2 hookCorrection;
    core::InputState lastSentInput;
    bool hasSentInput = false;
    uint32_t lastReliableInputTick = 0;
    bool authoritativeSnapshot = false;
    std::array<RemotePresentation, core::kMaxPlayers> remotePresentations{};
    std::array<PredictedRemoteMotion, core::kMaxPlayers> remoteMotions{};
    std::deque<PredictedInput> pendingInputs;  // at most kMaxPendingInputs
};

struct PredictedProjectile {
    int32_t id = -1;  // -1: free
    core::Vec2 position;
    core::Vec2 velocity;
};

struct WeaponPredictionState {
    std::array<PredictedProjectile, kWeaponPredictionEntries> projectiles{};
    std::array<PredictedProjectile, kWeaponPredictionEntries> presentations{};
};

// Three figures of one in-game frame for the diagnostics overlay.
struct IngameFrameMetrics {
    float predictionError = 0.0f;
    float renderedStep = 0.0f;
    float authoritativeStep = 0.0f;
};

}  // namespace application::client::internal
