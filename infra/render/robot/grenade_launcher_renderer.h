#pragma once
// The grenade launcher every robot holds along its aim: where it lies, where
// the hands grip it, and its drawing with the muzzle flash and, for the forge
// appearance, the faceted shroud.
#include <initializer_list>

#include "application/colorway.h"
#include "core/vec2.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/state/player_animation.h"
#include "infra/render/state/render_assets.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr float kLauncherLength = 40.5f;
inline constexpr float kCompactLauncherLength = 32.0f;

struct VedavLauncher {
    core::Vec2 pivot{};      // the muzzle end, where the sprite's root lies
    core::Vec2 direction{};  // unit, after the shot's kick and the gesture's turn
    core::Vec2 normal{};     // a quarter turn of direction, mirrored by facing
    core::Vec2 rearGrip{};
    core::Vec2 frontGrip{};
    float angle = 0.0f;  // degrees
    bool flipped = false;  // the aim points left
};

// A frame in the launcher sprite: local (x, y) maps to
// origin + (x - pivot.x) axisX + (y - pivot.y) axisY.
struct VedavArmorFrame {
    core::Vec2 origin{};
    core::Vec2 axisX{};
    core::Vec2 axisY{};
    Vector2 pivot{};
};

VedavLauncher ResolveVedavLauncher(const RenderPlayer& player, const vedav::Pose& pose, const VedavSprites& sprites);

void DrawGrenadeLauncher(const VedavLauncher& launcher, const vedav::Pose& pose, const RenderAssets& assets,
                         application::Colorway colorway, uint8_t appearance);

// The launcher sprite of the appearance at the pivot, `length` wide (the
// compact length when the override asks for it).
void DrawLauncherAppearance(const VedavLauncher& launcher, const VedavSprites& sprites, application::Colorway colorway,
                            uint8_t appearance, float length);

// A flat polygon of the frame, as a fan from its first point; fewer than three
// points draw nothing.
void DrawArmorFacet(const VedavArmorFrame& frame, std::initializer_list<core::Vec2> points, Color color);

// The forge appearance's shroud over the launcher.
void DrawForgeShroud(const VedavArmorFrame& frame, application::Colorway colorway);

}  // namespace infra::render_internal
