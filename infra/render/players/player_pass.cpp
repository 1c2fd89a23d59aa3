/*
 * Decides for each player of the world whether it is drawn or put back to rest this frame.
 * DrawPlayerPass hands each view to VisitPlayerForPass, which builds a RenderPlayer and compares
 * its alive flag with the slot's PlayerEffectMemory, so that a death is noticed on the one frame
 * it happens. Burst, camera shake and animation all live in the shared RenderState, indexed by the
 * player's slot.
 */
#include "infra/render/players/player_pass.h"

#include <algorithm>
#include <cmath>

#include "application/client/view/hud_state.h"
#include "application/i18n.h"
#include "infra/draw/hud_text.h"
#include "infra/render/particles/particle_spawners.h"
#include "infra/render/players/player_view.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/robot_gestures.h"
#include "infra/render/state/render_state.h"

namespace infra::render_internal {
namespace {

constexpr float kShakeNear = 160.0f;
constexpr float kShakeFar = 720.0f;
constexpr float kDeathShake = 1.5f;
constexpr float kMaxShake = 5.0f;
constexpr float kDeathShakeHold = 0.2f;
constexpr double kRestingEmoteTime = -100.0;

float Distance(core::Vec2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The nearer of the two camera positions decides, so a camera that moved away since the last frame
// still shakes. Shakes add up to kMaxShake: a death 440 units away has falloff 0.5 and adds 0.75.
void ShakeForDeath(RenderState& state, core::Vec2 position) {
    const CameraHistory& camera = state.cameraHistory;
    const Vector2 current = camera.current;
    const Vector2 previous = camera.valid ? camera.previous : current;
    const float f = std::max(ShakeFalloff(Distance(position, previous)), ShakeFalloff(Distance(position, current)));
    if (!(f > 0.0f)) return;
    state.shakeAmplitude = std::min(kMaxShake, state.shakeAmplitude + kDeathShake * f);
    // The hold is only ever raised to its minimum, so several deaths at once do not add their hold
    // times together.
    state.shakeHold = std::max(kDeathShakeHold, state.shakeHold);
}

// A player that is not drawn starts from rest when it shows again.
void ReturnToRest(const RenderPlayer& player, vedav::Animation& animation, PlayerEffectMemory& memory) {
    animation.started = false;
    vedav::GestureAnimation& gesture = animation.gesture;
    gesture.emote = 0;
    gesture.start = kRestingEmoteTime;
    gesture.blendStart = kRestingEmoteTime;
    gesture.facing = 1.0f;
    gesture.from = vedav::NeutralGesturePose();
    gesture.last = gesture.from;
    animation.posePrepared = false;
    // The movement memory follows the simulation while the player is not drawn, so no old jump,
    // landing or hook change is left in it for the next drawn frame.
    memory.previousVerticalSpeed = player.velocity.y;
    memory.previousGrounded = player.grounded;
    memory.previousAirJumps = player.airJumps;
    memory.previousHookState = player.hookState;
}

}  // namespace

float ShakeFalloff(float distance) {
    if (distance < kShakeNear) return 1.0f;
    if (!(distance <= kShakeFar)) return 0.0f;  // NaN too
    // Smoothstep turned upside down, flat at both ends so the shake has no visible edge: at 440
    // units s is 0.5 and the result 0.5, at 300 units s is 0.25 and the result about 0.84.
    const float s = (distance - kShakeNear) / (kShakeFar - kShakeNear);
    return 1.0f - s * s * (3.0f - 2.0f * s);
}

void VisitPlayerForPass(const core::GameWorld::PlayerView& view, int localPlayer, RenderState& state,
                        const Rectangle& visible, const application::client::HudState& hud, int winner) {
    // Declared outside the record because player.name points into this string until the visit
    // ends.
    std::string name;
    const std::optional<RenderPlayer> built = BuildRenderPlayer(view, hud, localPlayer, winner, name);
    if (!built) return;
    const RenderPlayer& player = *built;
    const size_t slot = static_cast<size_t>(player.playerId);
    PlayerEffectMemory& memory = state.playerEffects[slot];
    vedav::Animation& animation = state.playerAnimations[slot];

    // Tested before the view check, so a death out of sight still counts. The flag stored below
    // keeps it to one burst per death.
    if (memory.wasActive && !player.alive) {
        if (state.quality.particlesEnabled) {
            SpawnDeathExplosion(state, player.position, player.velocity, VedavPlayerAccent(player));
        }
        if (state.frameStep > 0.0f && state.quality.cameraShakeEnabled) ShakeForDeath(state, player.position);
    }
    memory.wasActive = player.alive;

    const Rectangle grown{visible.x - kPlayerViewMargin, visible.y - kPlayerViewMargin,
                          visible.width + 2.0f * kPlayerViewMargin, visible.height + 2.0f * kPlayerViewMargin};
    // Only the centre is tested; the margin keeps a robot whose centre is just past the edge
    // drawn. A NaN position fails the comparisons and counts as out of view.
    const bool inView = player.position.x >= grown.x && player.position.x <= grown.x + grown.width &&
                        player.position.y >= grown.y && player.position.y <= grown.y + grown.height;
    if (player.alive && !player.hidden && inView) {
        if (state.debug.collect) {
            ++state.debug.frame.objects[static_cast<size_t>(application::client::RenderObjectKind::Players)].drawn;
        }
        DrawPlayerEntity(player, state, state.assets);
        return;
    }
    ReturnToRest(player, animation, memory);
}

void DrawPlayerPass(const core::GameWorld* world, int localPlayer, RenderState& state, const Rectangle& view,
                    const application::client::HudState& hud, int winner) {
    if (world == nullptr) return;
    world->VisitPlayers([&](const core::GameWorld::PlayerView& player) {
        VisitPlayerForPass(player, localPlayer, state, view, hud, winner);
    });
}

std::string PlayerTagText(const char* name) {
    if (name == nullptr || name[0] == '\0') return application::client::i18n::Translate("Joueur");
    // Names come from the network: a line feed would break the tag over lines.
    return ui::HudDisplayText(name);
}

}  // namespace infra::render_internal
