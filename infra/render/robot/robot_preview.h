#pragma once
// The menus' robots: one preview call behind every full-body variant (a 2D
// camera at a screen point, the in-game pose of a grounded robot with every
// event timer long expired) and the equipment icons. Main thread only,
// inside a menu frame; a preview leaves no batch open and no camera active.
#include <cstdint>
#include <optional>

#include "application/cosmetic_messages.h"
#include "core/vec2.h"
#include "infra/render/state/player_animation.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Standing (or running at 140) fitted into the rectangle; the time is now.
void DrawMenuRobot(Rectangle rect, bool running, bool winner, application::CosmeticLoadout loadout, float scale);
void DrawMenuRobot(Rectangle rect, bool running, bool winner, application::CosmeticLoadout loadout, float scale,
                   double time);
// Facing left with its feet on the ground point; a positive speed walks left.
void DrawGroundedMenuRobot(Vector2 ground, float scale, application::CosmeticLoadout loadout, double time,
                           float speed);
// Hanging on its hook attached at `hook` (screen pixels).
void DrawHookedMenuRobot(Vector2 ground, float scale, Vector2 hook, application::CosmeticLoadout loadout,
                         double time);
// Always the frame at time 0, so it shows the same picture every frame.
void DrawMenuSkinAtRest(Rectangle rect, application::CosmeticLoadout loadout, bool shadow);
// The skin's showcase fitted around its anchor at 0.49 w, 0.69 h, at most
// `limit` times the rectangle's own fit.
void DrawMenuSkinSignature(Rectangle rect, application::CosmeticLoadout loadout, float limit, double time,
                           bool shadow);

// What a turning loadout robot remembers from one call to the next.
struct LoadoutPreviewState {
    core::Vec2 aim{100.0f, -8.0f};
    core::Vec2 startAim{100.0f, -8.0f};
    double startTime = 0.0;
    bool aimingAtPoint = false;
};
// The robot standing on `anchor`, fitted into the rectangle (at most `limit`),
// turning in 0.12 s toward `point` (screen pixels) and in 0.2 s back to rest
// when it goes; `snap` turns at once and shows time 0.
void DrawLoadoutSkin(Rectangle rect, Vector2 anchor, float limit, application::CosmeticLoadout loadout,
                     std::optional<Vector2> point, double time, bool snap, bool running, LoadoutPreviewState& state);

// kind 1 launcher, 2 grenade, anything else the hook.
void DrawMenuEquipment(Rectangle rect, int kind, application::Colorway colorway,
                       uint8_t launcherAppearance, double time);

namespace detail {

// Where a preview's robot origin goes, and its zoom.
struct PreviewCamera {
    Vector2 point{};
    float scale = 0.0f;
};
PreviewCamera MenuRobotCamera(Rectangle rect, float scale);

// The preview pose in robot units around the origin for an aim, a signed
// horizontal speed, the winner flag and the time in seconds.
vedav::Pose MenuPreviewPose(core::Vec2 aim, float vx, bool winner, double time);

// The scale of DrawLoadoutSkin's robot, 0 or less when it does not fit.
float LoadoutSkinScale(Rectangle rect, Vector2 anchor, float limit);
// Moves the state's aim toward the target at `time`, in robot units; `point`
// tells whether the target is a point or the rest aim.
core::Vec2 TurnLoadoutAim(LoadoutPreviewState& state, core::Vec2 target, bool point, double time, bool snap);

// The internal preview every variant goes through; a negative time is now.
void DrawRobotPreview(Vector2 point, float scale, core::Vec2 aim, float speed, bool winner,
                      application::CosmeticLoadout loadout, double time, std::optional<core::Vec2> hook,
                      bool showcase, bool wing);

}  // namespace detail

}  // namespace infra::ui
