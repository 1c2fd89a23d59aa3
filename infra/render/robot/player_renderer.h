#pragma once
// One default robot drawn from its pose: legs with jump flames, back arm,
// booster, torso and head, launcher and front arm, each limb an atlas
// segment, with an optional colour aura and its glint pass; the vector
// robot when the atlas is missing.
#include "core/vec2.h"
#include "infra/render/robot/grenade_launcher_renderer.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/robot/vedav_parts.h"
#include "infra/render/state/player_animation.h"
#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The aura paint of a robot at the scene time, or false when it shows none.
bool ResolveVedavAuraPaint(const RenderPlayer& player, const VedavSprites& sprites, double time, VedavAuraPaint& paint);

// A robot whose appearance has a loaded rig draws as that skin, from its
// animation record (null in previews) or its showcase loop.
void DrawVedavRobot(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets, double time,
                    const vedav::Animation* animation = nullptr, bool showcase = false);

void DrawVedavBody(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                   const VedavAuraPaint* paint, VedavAuraLayer layer);
void DrawVedavArm(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                  const VedavLauncher& launcher, bool front, const VedavAuraPaint* paint, VedavAuraLayer layer);
void DrawVedavFeet(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                   const VedavAuraPaint* paint, VedavAuraLayer layer);

// The shoulder and the hand an arm reaches for (before inverse kinematics).
struct VedavArmReach {
    core::Vec2 shoulder{};
    core::Vec2 hand{};
    float upper = 8.0f;
    float fore = 9.0f;
};
VedavArmReach ResolveVedavArmReach(const RenderPlayer& player, const vedav::Pose& pose, const VedavLauncher& launcher,
                                   bool front);

// The glow texture over a square of side 4.4 radius centred on centre;
// nothing without the texture.
void DrawGlowCircle(const RenderAssets& assets, core::Vec2 centre, float radius, Color color);

}  // namespace infra::render_internal
