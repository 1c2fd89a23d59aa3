/*
 * Draws menu robots and equipment icons in screen pixels. The full-body variants work out a screen
 * point and a zoom from their rectangle or ground point, then hand over to
 * detail::DrawRobotPreview, which fills in a grounded player and its animation, takes the pose
 * from MenuPreviewPose and draws both through a 2D camera of its own. Time is an argument and a
 * negative value means the current clock, so a caller can freeze a picture at 0. The turning aim
 * lives in the caller's LoadoutPreviewState; nothing here keeps state between calls.
 */
#include "infra/render/robot/robot_preview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/assets/grenade_picture.h"
#include "infra/render/assets/skin_rigs.h"
#include "infra/render/robot/grenade_launcher_renderer.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/robot/robot_joints.h"
#include "infra/render/robot/vedav_parts.h"
#include "infra/render/state/render_state.h"

namespace infra::ui {
namespace {

namespace ri = infra::render_internal;

constexpr float kGroundDrop = 16.0f;  // the ground line lies this far below the robot's origin
constexpr float kExpired = 10.0f;     // every event timer of a preview, long past its cue

bool AssetsLoaded() { return ri::GetRenderState().assets.vedav.loaded; }

// Works in screen pixels outside the preview camera, so the scale is applied by hand. It has to be
// drawn before the robot to lie under it.
void DrawShadow(Vector2 point, float s) {
    DrawEllipse((int)point.x, (int)(point.y + kGroundDrop * s), 10.5f * s, 1.45f * s, Color{12, 15, 23, 145});
}

}  // namespace

namespace detail {

// The tighter side decides the zoom: a 140 by 100 rectangle at scale 1 gives min(1.56, 2), so
// 1.56.
PreviewCamera MenuRobotCamera(Rectangle rect, float scale) {
    return PreviewCamera{Vector2{rect.x + 0.43f * rect.width, rect.y + 0.52f * rect.height},
                         scale * std::min(rect.height / 64.0f, rect.width / 70.0f)};
}

vedav::Pose MenuPreviewPose(core::Vec2 aim, float vx, bool winner, double time) {
    constexpr float kThigh = 5.5f, kShin = 6.0f;
    const float t = (float)time;
    // The wrap is done in double before the cast, so the stride stays smooth however large the
    // time grows. DrawRobotPreview computes walkPhase with the same formula; change both together
    // or the legs and the skin clip drift apart.
    const float phase = (float)std::fmod(6.0 * time, 2.0 * std::numbers::pi);
    const float f = aim.x < 0.0f ? -1.0f : 1.0f;
    const float d = vx < 0.0f ? -1.0f : 1.0f;
    // Weight of the run over the idle stance: 0 up to a speed of 18, 1 from 218, and 0.61 at the
    // menus' 140.
    const float run = std::clamp((std::fabs(vx) - 18.0f) / 200.0f, 0.0f, 1.0f);
    const float lean = 8.0f * std::clamp(vx / 500.0f, -1.0f, 1.0f);
    const float bob = 0.25f * std::sin(2.5f * t) * (1.0f - run) - std::fabs(std::sin(phase)) * run;

    vedav::Pose pose;
    pose.lean = lean;
    // The 0.45 share of the lean is taken off again where a skin's torso is drawn, which leaves
    // the aim and winner parts.
    pose.headTilt = 5.0f * std::clamp(aim.y / 100.0f, -1.0f, 1.0f) * f + 0.45f * lean;
    if (winner) pose.headTilt += 5.0f * std::sin(5.0f * t);
    // Swings between 0.4 and 1.0 for a winner, so the arm stays at least partly raised.
    pose.victoryWave = winner ? 0.3f * std::sin(5.0f * t) + 0.7f : 0.0f;
    pose.pelvis = {0.1f * lean, 4.0f + bob};
    pose.chest = {0.12f * lean, bob - 10.5f};
    pose.backHip = {0.1f * lean - 2.5f * f, 5.0f + bob};
    pose.frontHip = {0.1f * lean + 2.5f * f, 5.0f + bob};
    // The y axis points down, so the subtraction lifts the foot. It lifts while the cosine is
    // positive, which is when the sine carries it forward, and slides back on the ground. The two
    // feet run half a turn apart, so they are not both lifted.
    const auto foot = [&](float side, float footPhase) {
        return core::Vec2{side * 4.0f * f + 5.5f * run * d * std::sin(footPhase),
                          10.5f - 3.5f * run * std::max(std::cos(footPhase), 0.0f)};
    };
    pose.backFoot = foot(-1.0f, phase);
    pose.frontFoot = foot(1.0f, phase + std::numbers::pi_v<float>);
    // Passing the facing as the side bends both knees forward whichever way the robot looks.
    pose.backKnee = vedav::SolveTwoBoneJoint(pose.backHip, pose.backFoot, kThigh, kShin, f);
    pose.frontKnee = vedav::SolveTwoBoneJoint(pose.frontHip, pose.frontFoot, kThigh, kShin, f);
    return pose;
}

// Point is where the robot's origin lands on the screen, while aim and hook are in robot units
// relative to it. Speed is a magnitude along the facing; its sign comes from the aim.
void DrawRobotPreview(Vector2 point, float scale, core::Vec2 aim, float speed, bool winner,
                      application::CosmeticLoadout loadout, double time, std::optional<core::Vec2> hook,
                      bool showcase, bool wing) {
    const ri::RenderAssets& assets = ri::GetRenderState().assets;
    if (!assets.vedav.loaded) return;
    if (time < 0.0) time = GetTime();

    ri::RenderPlayer player;
    player.cosmetics = loadout;
    player.playerId = 0;
    player.velocity = {aim.x < 0.0f ? -speed : speed, 0.0f};
    player.aim = aim;
    player.grounded = true;
    player.health = 100.0f;
    player.isWinner = winner;
    player.fixedCosmetics = true;  // a preview shows the loadout it is given
    player.preview = true;
    player.showWings = wing;
    if (hook) {
        player.hookState = 2;
        player.hookPoint = *hook;
    }

    vedav::Animation animation;
    // Taken once the player is filled in, because the motion is derived from it.
    animation.previous = ri::VedavMotion(player);
    animation.started = true;
    animation.clock = time;
    animation.walkPhase = std::fmod(6.0 * time, 2.0 * std::numbers::pi);
    // With the timers at 10 s, every cue that compares them with a fraction of a second reads as
    // over.
    animation.sinceJump = animation.sinceAirJump = animation.sinceFire = animation.sinceHit = kExpired;
    animation.pose = MenuPreviewPose(aim, player.velocity.x, winner, time);
    animation.posePrepared = true;

    // A HUD batch the menu left open is ended before the camera changes the transform, and it is
    // not reopened here. A caller that wants to go on batching has to begin again.
    if (IsHudBatchActive()) EndHudBatch();
    // The camera maps a robot point to point + scale * position: with scale 2, a foot at y 10.5
    // lands 21 pixels below the point.
    BeginMode2D(Camera2D{point, Vector2{0.0f, 0.0f}, 0.0f, scale});
    const bool batch = BeginCharacterPreviewBatch();
    // The chain goes first so that the robot covers its near end.
    if (hook) ri::DrawHookChain(player, assets);
    ri::DrawVedavRobot(player, animation.pose, assets, time, &animation, showcase);
    if (batch) EndHudBatch();
    EndMode2D();
}

// Each side allows the room between the anchor and that edge divided by the robot's reach there,
// and the smallest wins. In a 200 by 200 rectangle at the origin with the anchor at (100, 180) and
// limit 2, the left side decides: 100 / 60.5 = 1.65. An anchor outside the rectangle gives a
// negative scale.
float LoadoutSkinScale(Rectangle rect, Vector2 anchor, float limit) {
    return std::min({(anchor.x - rect.x) / 60.5f, limit, (rect.x + rect.width - anchor.x) / 56.5f,
                     (anchor.y - rect.y) / 72.0f, (rect.y + rect.height - anchor.y) / 10.5f});
}

core::Vec2 TurnLoadoutAim(LoadoutPreviewState& state, core::Vec2 target, bool point, double time, bool snap) {
    // Only a change of the flag restarts the turn, from wherever the aim is now. A target that
    // moves while the flag stays is followed within the running turn, and directly once it is
    // over.
    if (point != state.aimingAtPoint) {
        state.startAim = state.aim;
        state.startTime = time;
        state.aimingAtPoint = point;
    }
    if (snap) {
        state.aim = target;
        return state.aim;
    }
    const double duration = point ? 0.12 : 0.2;
    const float w = (float)((time - state.startTime) / duration);
    // A negative share means the clock went back behind the start; the aim then jumps to the
    // target instead of extrapolating.
    if (w >= 1.0f || w < 0.0f) {
        state.aim = target;
        return state.aim;
    }
    // Angle and length are blended about this pivot, so the aim sweeps an arc around the body
    // rather than cutting straight through it.
    constexpr core::Vec2 kPivot{0.0f, 4.0f};
    const core::Vec2 from = state.startAim - kPivot, to = target - kPivot;
    const float e = w * w * (3.0f - 2.0f * w);
    const float startAngle = std::atan2(from.y, from.x);
    // A target on the pivot has no direction, so the angle is held and just the length shrinks.
    const bool onPivot = to.x == 0.0f && to.y == 0.0f;
    const float targetAngle = onPivot ? startAngle : std::atan2(to.y, to.x);
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    // Takes the short way round: from 170 to -170 degrees the difference is -340, which becomes a
    // turn of 20.
    float turn = std::fmod(targetAngle - startAngle, kTwoPi);
    if (turn > std::numbers::pi_v<float>) turn -= kTwoPi;
    if (turn < -std::numbers::pi_v<float>) turn += kTwoPi;
    const float angle = startAngle + e * turn;
    const float length = (1.0f - e) * std::hypot(from.x, from.y) + e * std::hypot(to.x, to.y);
    state.aim = kPivot + core::Vec2{length * std::cos(angle), length * std::sin(angle)};
    return state.aim;
}

}  // namespace detail

void DrawMenuSkinSignature(Rectangle rect, application::CosmeticLoadout loadout, float limit, double time,
                           bool shadow) {
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f) || !(limit > 0.0f)) return;
    const Vector2 anchor{rect.x + 0.49f * rect.width, rect.y + 0.69f * rect.height};
    // In a 119 by 89 rectangle with limit 1 the left side decides: 58.31 / 60.5 = 0.96, just under
    // the overall fit of 1.
    const float s = std::min({(rect.y + rect.height - anchor.y) / 26.5f, (anchor.y - rect.y) / 56.0f,
                              (rect.x + rect.width - anchor.x) / 56.5f, (anchor.x - rect.x) / 60.5f,
                              std::min(rect.height / 89.0f, rect.width / 119.0f) * limit});
    if (!(s > 0.0f)) return;
    if (shadow) DrawShadow(anchor, s);
    detail::DrawRobotPreview(anchor, s, {100.0f, -8.0f}, 0.0f, false, loadout, time, std::nullopt, true, false);
}

void DrawLoadoutSkin(Rectangle rect, Vector2 anchor, float limit, application::CosmeticLoadout loadout,
                     std::optional<Vector2> point, double time, bool snap, bool running, LoadoutPreviewState& state) {
    const float s = detail::LoadoutSkinScale(rect, anchor, limit);
    // Leaves before the state is touched, so a robot that does not fit keeps its aim and its
    // running turn.
    if (!(s > 0.0f)) return;
    // Resolved here and not left to DrawRobotPreview, because the turn below needs the real clock.
    if (time < 0.0) time = GetTime();
    // The anchor is the ground under the feet; the robot's origin lies 16 units above it.
    const Vector2 screen{anchor.x, anchor.y - kGroundDrop * s};
    const core::Vec2 target =
        point ? core::Vec2{(point->x - screen.x) / s, (point->y - screen.y) / s} : core::Vec2{100.0f, -8.0f};
    const core::Vec2 aim = detail::TurnLoadoutAim(state, target, point.has_value(), time, snap);
    detail::DrawRobotPreview(screen, s, aim, snap || !running ? 0.0f : 140.0f, false, loadout, snap ? 0.0 : time,
                             std::nullopt, false, true);
}

void DrawMenuRobot(Rectangle rect, bool running, bool winner, application::CosmeticLoadout loadout, float scale,
                   double time) {
    const detail::PreviewCamera camera = detail::MenuRobotCamera(rect, scale);
    detail::DrawRobotPreview(camera.point, camera.scale, {100.0f, -12.0f}, running ? 140.0f : 0.0f, winner, loadout,
                             time, std::nullopt, false, false);
}

void DrawMenuRobot(Rectangle rect, bool running, bool winner, application::CosmeticLoadout loadout, float scale) {
    DrawMenuRobot(rect, running, winner, loadout, scale, -1.0);
}

void DrawGroundedMenuRobot(Vector2 ground, float scale, application::CosmeticLoadout loadout, double time,
                           float speed) {
    // A scale of 0, below 0 or NaN draws nothing; the negated comparison catches all three.
    if (!(scale > 0.0f)) return;
    detail::DrawRobotPreview(Vector2{ground.x, ground.y - kGroundDrop * scale}, scale, {-100.0f, -6.0f}, speed, false,
                             loadout, time, std::nullopt, false, false);
}

void DrawHookedMenuRobot(Vector2 ground, float scale, Vector2 hook, application::CosmeticLoadout loadout,
                         double time) {
    if (!(scale > 0.0f)) return;
    const Vector2 point{ground.x, ground.y - kGroundDrop * scale};
    // The pixel position is converted to robot units because the chain is drawn under the scaled
    // camera.
    const core::Vec2 attached{(hook.x - point.x) / scale, (hook.y - point.y) / scale};
    detail::DrawRobotPreview(point, scale, {-100.0f, -6.0f}, 0.0f, false, loadout, time, attached, false, false);
}

void DrawMenuSkinAtRest(Rectangle rect, application::CosmeticLoadout loadout, bool shadow) {
    const float s = std::min(rect.height / 56.0f, rect.width / 84.0f);
    if (!(s > 0.0f)) return;
    const Vector2 point{rect.x + 0.475f * rect.width, rect.y + 0.57f * rect.height};
    if (shadow) DrawShadow(point, s);
    // A winged skin rests with its wings shown; any other robot plays its showcase.
    const ri::SkinRig* rig = ri::FindSkinRig(loadout.robotAppearance);
    const bool wing = rig != nullptr && rig->wingSlot >= 0;
    detail::DrawRobotPreview(point, s, {100.0f, -8.0f}, 0.0f, false, loadout, 0.0, std::nullopt, !wing, wing);
}

void DrawMenuEquipment(Rectangle rect, int kind, application::Colorway colorway,
                       uint8_t appearance, double time) {
    const int family = colorway > 15 ? 0 : (int)colorway;
    // The grenade picture does not use the robot's sprites, so it is drawn before the check that
    // they are loaded, and it gets the colourway as passed in.
    if (kind == 2) {
        DrawGrenadePicture(rect, colorway, time);
        return;
    }
    if (!AssetsLoaded()) return;
    const ri::VedavSprites& sprites = ri::GetRenderState().assets.vedav;
    const ri::VedavPart part = kind == 1 ? ri::kVedavLauncher : ri::kVedavHook;
    const ri::VedavRegion& region = sprites.parts[(size_t)part];
    const float pw = region.source.width, ph = region.source.height;
    if (!(pw > 0.0f) || !(ph > 0.0f)) return;
    const float k = 0.88f * std::min(rect.height / ph, rect.width / pw);
    // Parts are placed by their root, so the root's share of the size is added to the centred
    // corner. A 50 by 25 sprite in a 100 by 100 box has k = 1.76, measures 88 by 44 and starts at
    // (6, 28).
    const core::Vec2 anchor{rect.x + 0.5f * (rect.width - k * pw) + k * pw * region.root.x,
                            rect.y + 0.5f * (rect.height - k * ph) + k * ph * region.root.y};
    if (kind == 1) {
        ri::VedavLauncher launcher;
        launcher.pivot = anchor;
        launcher.direction = {1.0f, 0.0f};
        launcher.normal = {0.0f, 1.0f};
        ri::DrawLauncherAppearance(launcher, sprites, (application::Colorway)family, appearance, k * pw);
        return;
    }
    ri::DrawVedavPart(sprites, part, anchor, k * pw, 0.0f, false, false, WHITE, (application::Colorway)family,
                      nullptr);
}

}  // namespace infra::ui
