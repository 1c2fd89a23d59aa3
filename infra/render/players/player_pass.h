#pragma once
// The player pass of the world-space passes: every player of the world is
// visited once a frame; a death throws its burst and shakes the camera, the
// living players in view are drawn with their movement feedback, hook, robot
// and marker or name tag, and every other player's pose goes back to rest.
#include <string>

#include "core/game_world.h"
#include "infra/render/robot/render_player.h"
#include "raylib_core/raylib.h"

namespace application::client {
struct HudState;
}

namespace infra::render_internal {

struct RenderState;
struct RenderAssets;

inline constexpr float kPlayerViewMargin = 56.0f;

// Nothing without a world; winner is the round winner's slot or -1.
void DrawPlayerPass(const core::GameWorld* world, int localPlayer, RenderState& state, const Rectangle& view,
                    const application::client::HudState& hud, int winner);

// The pass's step for one visited player.
void VisitPlayerForPass(const core::GameWorld::PlayerView& view, int localPlayer, RenderState& state,
                        const Rectangle& visible, const application::client::HudState& hud, int winner);

// Draws one living, shown player with slot 0..15 and plays its feedback.
void DrawPlayerEntity(const RenderPlayer& player, RenderState& state, const RenderAssets& assets);

// Shake falloff with the distance from the camera: 1 below 160 units, 0
// beyond 720, smooth between.
float ShakeFalloff(float distance);

// The name a tag shows: "Joueur" (translated) for an empty one, control
// characters as spaces.
std::string PlayerTagText(const char* name);

}  // namespace infra::render_internal
