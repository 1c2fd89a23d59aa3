#pragma once
// The players' neon ribbons: three emitters a robot (two ear lights, the
// chest core) lay samples at 120 Hz into a float history that lives only on
// the GPU, advanced once a frame by an update program from each player's
// body, head, torso and gesture transforms, and drawn as mitred additive
// ribbons in one attribute-less draw. No shader or float target support: one
// warning, and the trails stay off for the run. Main thread only.
#include <array>
#include <cstdint>

#include "core/game_world.h"
#include "core/vec2.h"
#include "infra/render/state/neon_trail_state.h"
#include "raylib_core/raylib.h"

namespace application::client {
struct HudState;
}

namespace infra::render_internal {

struct RenderState;

inline constexpr int kNeonHistoryWidth = 32;
inline constexpr int kNeonHistoryHeight = 64;
inline constexpr int kNeonVerticesPerPlayer = 558;  // 3 strands × 31 segments × 6

struct NeonTrailInput {
    bool active = false;
    uint8_t colorway = 0;
    uint32_t motionRevision = 0;
    core::Vec2 bodyCentre{};
    core::Vec2 bodyVelocity{};
    core::Vec2 headPosition{};
    core::Vec2 torsoPosition{};
    core::Vec2 gestureOffset{};
    float headAngle = 0.0f;   // degrees
    float torsoAngle = 0.0f;  // degrees
    float facing = 1.0f;      // -1 looking towards -x
    float gestureRotation = 0.0f;  // degrees
};
using NeonTrailInputs = std::array<NeonTrailInput, 16>;

// True once every GPU object exists; false while the window is not ready
// (tried again later) or after a failure (for good).
bool EnsurePlayerNeonTrails(PlayerNeonTrailState& state);
void ResetPlayerNeonTrails(PlayerNeonTrailState& state);
void UpdatePlayerNeonTrails(PlayerNeonTrailState& state, const NeonTrailInputs& inputs, float frameSeconds);
void UnloadPlayerNeonTrails(PlayerNeonTrailState& state);
void DrawPlayerNeonTrails(const PlayerNeonTrailState& state);
// 32768 for each history target that exists.
uint64_t NeonTrailGpuBytes(const PlayerNeonTrailState& state);

// Prepares the pose of every living, shown player and advances the history;
// with particles off it clears the history once and prepares nothing.
void PreparePlayerNeonTrailFrame(const core::GameWorld* world, int localPlayer, RenderState& state,
                                 const Rectangle& visible, float frameStep, const application::client::HudState& hud,
                                 int winner);

}  // namespace infra::render_internal
