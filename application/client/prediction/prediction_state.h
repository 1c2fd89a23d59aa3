#pragma once

// The local and remote prediction records kept inside the session.

#include <array>
#include <cstdint>
#include <deque>

#include "core/components.h"
#include "core/game_state.h"
#include "core/input.h"
#include "core/match_records.h"
#include "core/vec2.h"

namespace application::client::internal {

inline constexpr size_t kMaxPendingInputs = 120;
inline constexpr size_t kWeaponPredictionEntries = 64;

// One input sent but not yet confirmed by the server.
struct PredictedInput {
    uint32_t tick = 0;
    core::InputState input;
    core::Vec2 aim;  // aim offset from the player, world units
};

// The health a record holds when its player is missing: nothing alive.
inline core::Health AbsentPlayerHealth() {
    core::Health health;
    health.hp = 0.0f;
    health.maxHp = 0.0f;
    health.alive = false;
    health.respawnTimer = 0.0f;
    health.lastAttackerId = -1;
    return health;
}

// One player's simulation state copied out of a world, component by component,
// so a rebuilt prediction compares with the server's state bit for bit. The
// state component carries the name, aim, acknowledged input tick
// (`inputSequence`) and spawn counter (`spawnCount`); the hook carries the
// portal crossings of its rope.
struct PredictedLocalState {
    core::Vec2 position;
    core::Vec2 velocity;
    core::Health health = AbsentPlayerHealth();
    core::PlayerStateComponent state;
    core::HookComponent hook;
    core::CaptureState capture;
};

// Where a remote player will be one tick after the predicted state.
struct PredictedRemoteMotion {
    core::Vec2 nextPosition;
    core::Vec2 nextHookPoint;
    uint32_t teleportCounter = 0;
    bool hasNextPosition = false;
    bool hasNextHookPoint = false;
    bool noMotion = false;  // the player stays put within the tick
};

struct RemotePlayerPositionSample {
    core::Vec2 position;
    uint32_t teleportCounter = 0;
    bool valid = false;
};

// A projectile drawn from the prediction and the flight it is drawn on.
struct PredictedProjectileFlight {
    core::ProjectileSnapshot start;  // position and velocity at the start clock
    double startClock = 0.0;         // seconds of the prediction frame clock
};

struct WeaponPredictionState {
    std::array<core::ProjectileSnapshot, kWeaponPredictionEntries> projectiles{};
    std::array<PredictedProjectileFlight, kWeaponPredictionEntries> flights{};
    double clock = 0.0;  // the frame clock of the newest frame, seconds
};

struct PredictionContext {
    // The correction shown on one remote player, fading out frame by frame.
    struct RemotePresentation {
        core::Vec2 offset;
        bool active = false;
        bool predicted = false;
        uint32_t teleportCounter = 0;
    };

    bool portalMode = false;
    bool portalModeLatch = false;  // buttons held since the last toggle are absorbed
    std::array<bool, core::kMaxPlayers> remoteInteraction{};
    std::array<RemotePresentation, core::kMaxPlayers> remotePresentations{};
    std::array<PredictedRemoteMotion, core::kMaxPlayers> remoteMotions{};
    PredictedLocalState displayedLocal;
    PredictedLocalState previousLocal;
    PredictedLocalState currentLocal;
    bool predictionActive = false;
    core::InputState lastSentInput;
    bool hasSentInput = false;
    core::Vec2 aimOffset;
    core::Vec2 smoothedAimOffset;
    bool aimInitialized = false;
    uint32_t lastReliableTick = 0;
    bool rebuildRequested = true;  // a new authoritative state waits for the prediction
    float tickAccumulator = 0.0f;  // seconds not yet turned into ticks
    core::Vec2 localPositionOffset;
    core::Vec2 localHookOffset;
    std::deque<PredictedInput> pendingInputs;  // oldest first, at most kMaxPendingInputs
    core::GameState localScratch = core::CreateGameState();   // authoritative state with the pending inputs replayed
    core::GameState remoteScratch = core::CreateGameState();  // localScratch one tick further
    WeaponPredictionState weaponPrediction;
    double frameClock = 0.0;  // seconds of frame time handed to the prediction
};

// Three figures of one in-game frame for the diagnostics overlay.
struct IngameFrameMetrics {
    float predictionError = 0.0f;
    float renderedStep = 0.0f;
    float authoritativeStep = 0.0f;
};

}  // namespace application::client::internal

namespace application::client {

// The four presentation switches of the rendered state.
struct AntiPingOptions {
    bool predictLocal = true;     // the local player from its prediction
    bool predictRemotes = true;   // every remote player predicted, not only the interacting ones
    bool predictWeapons = true;   // projectiles from the weapon prediction
    bool predictHook = true;      // the local hook from the prediction
};

}  // namespace application::client
