/*
 * Draws one live, visible player and fires the sounds and particle bursts of its movement.
 * Landings and air jumps are found by comparing the player with what the last drawn frame left in
 * the slot's effect memory, so those values are overwritten only after the tests that read them.
 * The robot is then drawn from a pose that may already have been prepared this frame, followed by
 * a marker for the local player or a cached name tag for the others.
 */
#include <algorithm>
#include <cmath>

#include "infra/audio/sound/sound_packs.h"
#include "infra/draw/ui_text.h"
#include "infra/render/particles/particle_spawners.h"
#include "infra/render/players/player_pass.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// Both thresholds are downward speeds: a landing at 180 is only heard, one at 250 can also throw
// sparks and dust.
constexpr float kLandSoundSpeed = 120.0f;
constexpr float kLandImpactSpeed = 220.0f;
constexpr float kLandingCooldown = 0.12f;
constexpr float kFeetDrop = 12.88f;
constexpr float kJumpDustDrop = 12.6f;
constexpr float kWallSparkSpeed = 95.0f;
constexpr float kWallReach = 11.76f;
constexpr float kWallDrop = 2.24f;
constexpr float kFrictionSpeed = 120.0f;
constexpr float kFrictionCooldown = 0.03f;
constexpr int32_t kHookHolding = 2;
constexpr float kTagSize = 16.0f;
constexpr float kTagRise = 56.0f;
constexpr Color kWallGlow{255, 200, 100, 255};

// Stops at exactly 0, which is what makes the == 0.0f tests on the cooldowns work.
float Lowered(float cooldown, float dt) { return std::max(0.0f, cooldown - dt); }

// The wall-spark cooldown shortens from 0.05 s to 0.02 s as the slide speeds up.
float WallSparkCooldown(float speed) {
    // A slide at 95 gives u = 0 and 0.05 s, one at 245 gives 0.5 and 0.035 s, and above 395 the
    // result stays at 0.02 s.
    const float u = std::max(0.0f, (speed - kWallSparkSpeed) / 300.0f);
    return u > 1.0f ? 0.02f : 0.05f - 0.03f * u;
}

void DrawNameTag(const RenderPlayer& player, PlayerEffectMemory& memory) {
    const std::string source = player.name != nullptr ? player.name : "";
    // Measuring is repeated only when the name changes or the cached text is empty.
    if (source != memory.nameSource || memory.nameText.empty()) {
        memory.nameSource = source;
        memory.nameText = PlayerTagText(player.name);
        memory.nameWidth = static_cast<int32_t>(ui::MeasureUiText(memory.nameText.c_str(), kTagSize).x);
    }
    const Vector2 topLeft{player.position.x - static_cast<float>(memory.nameWidth) / 2.0f, player.position.y - kTagRise};
    ui::DrawUiText(memory.nameText.c_str(), topLeft, kTagSize, WHITE);
}

}  // namespace

void DrawPlayerEntity(const RenderPlayer& player, RenderState& state, const RenderAssets& assets) {
    // The id indexes the per-slot arrays below, so the range test must come first. A dead or
    // hidden player leaves its memory and cooldowns as they were.
    if (player.playerId < 0 || player.playerId > 15 || !player.alive || player.hidden) return;
    const size_t slot = static_cast<size_t>(player.playerId);
    PlayerEffectMemory& r = state.playerEffects[slot];
    vedav::Animation& animation = state.playerAnimations[slot];
    const float dt = state.frameStep > 0.0f ? state.frameStep : 0.0f;
    const bool effects = state.quality.particlesEnabled;
    const float x = player.position.x;
    const float y = player.position.y;
    const float vy = player.velocity.y;
    const bool enemy = !player.isLocal;

    r.wallSparkCooldown = Lowered(r.wallSparkCooldown, dt);
    r.landingCooldown = Lowered(r.landingCooldown, dt);
    r.frictionCooldown = Lowered(r.frictionCooldown, dt);

    // The fall speed comes from the previous frame, because the current one may already show the
    // stop on the ground.
    if (player.grounded && !r.previousGrounded && r.previousVerticalSpeed > kLandSoundSpeed) {
        PlayLandSound(player.position, enemy);
        if (r.previousVerticalSpeed > kLandImpactSpeed && r.landingCooldown == 0.0f) {
            if (effects) {
                SpawnLandingSparks(state, {x, y + kFeetDrop}, r.previousVerticalSpeed);
                SpawnLandingDust(state, {x, y + kFeetDrop}, r.previousVerticalSpeed);
            }
            r.landingCooldown = kLandingCooldown;
        }
    }
    if (!player.grounded) {
        // Only the jump that uses up the last air jump counts; a take-off from the ground fails
        // the previousGrounded test.
        if (!r.previousGrounded && r.previousAirJumps > 0 && player.airJumps == 0) {
            if (effects) SpawnJumpDust(state, {x, y + kJumpDustDrop});
            PlayJumpSound(player.position, enemy);
        }
        const float slide = std::fabs(vy);
        if (player.onWall && slide > kWallSparkSpeed && r.wallSparkCooldown == 0.0f) {
            const core::Vec2 contact{player.wallOnLeft ? x - kWallReach : x + kWallReach, y + kWallDrop};
            if (effects) {
                SpawnWallSparks(state, contact, player.wallOnLeft, slide);
                // A slide at 200 gives alpha 40; from 400 on it stays at 80.
                const float alpha = std::trunc(80.0f * std::min(1.0f, slide / 400.0f));
                DrawGlowCircle(assets, contact, 8.0f, Color{kWallGlow.r, kWallGlow.g, kWallGlow.b,
                                                            static_cast<unsigned char>(alpha)});
            }
            r.wallSparkCooldown = WallSparkCooldown(slide);
        }
    }
    r.previousHookState = player.hookState;
    const float vx = player.velocity.x;
    if (player.grounded && player.hookState == kHookHolding && std::fabs(vx) > kFrictionSpeed &&
        r.frictionCooldown == 0.0f && effects) {
        SpawnGroundFrictionSparks(state, {x, y + kFeetDrop}, std::fabs(vx), vx > 0.0f);
        r.frictionCooldown = kFrictionCooldown;
    }
    r.previousGrounded = player.grounded;
    r.previousVerticalSpeed = vy;

    // Clearing the flag after use makes the next draw prepare a new pose unless another pass does
    // so first.
    if (!animation.posePrepared) PreparePlayerPose(player, state);
    animation.posePrepared = false;

    if (player.showHook) DrawHookChain(player, assets);

    // The whole-body part of the gesture: a spin about the robot and an offset.
    const auto& g = animation.gesturePose.c;
    // Read from the last call up: move the robot's position to the origin, turn by g[1] degrees,
    // then move back with the offset added. The neon trail shader repeats this for its emitters,
    // so the two must agree.
    rlPushMatrix();
    rlTranslatef(x + g[3], y + g[2], 0.0f);
    rlRotatef(g[1], 0.0f, 0.0f, 1.0f);
    rlTranslatef(-x, -y, 0.0f);
    const double sceneTime = std::isfinite(state.sceneTime) && state.sceneTime >= 0.0f ? state.sceneTime : GetTime();
    DrawVedavRobot(player, animation.pose, assets, sceneTime, &animation, false);
    rlPopMatrix();

    if (player.isLocal) {
        FillWorldTriangle({x - 2.5f, y - 31.0f}, {x, y - 28.0f}, {x + 2.5f, y - 31.0f}, VedavPlayerAccent(player));
        // An empty cache forces a fresh measurement if this slot later shows a remote player.
        r.nameText.clear();
        r.nameSource.clear();
        r.nameWidth = 0;
    } else {
        DrawNameTag(player, r);
    }
    r.previousAirJumps = player.airJumps;
}

}  // namespace infra::render_internal
