#pragma once
// The robot's procedural pose: each frame a player's motion advances its
// animation record (cue timers, walk phase, landing squash), both legs are
// solved by inverse kinematics and the emote gesture is laid over the result.
#include "core/vec2.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/state/player_animation.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;

vedav::Motion VedavMotion(const RenderPlayer& player);

// The unit direction the robot looks: its aim, or left or right by its
// horizontal motion when it barely aims (right by default).
core::Vec2 ResolveLookDirection(const RenderPlayer& player);

// The player's accent: the local player's own red, else one of five by slot.
Color VedavPlayerAccent(const RenderPlayer& player);

// Advances the player's record in the render state by the state's frame step
// and prepares its pose; nothing for a slot outside 0..15, a dead or a hidden
// player.
void PreparePlayerPose(const RenderPlayer& player, RenderState& state);

// The same on a record of the caller's, with the frame step given.
void PreparePlayerPose(const RenderPlayer& player, vedav::Animation& animation, float frameStep);

}  // namespace infra::render_internal
