/*
 * Works out where a robot's launcher lies and where the hands grip it, then draws the sprite, the
 * shroud and the muzzle flash from that result. ResolveVedavLauncher turns the aim and the
 * animated pose into a VedavLauncher, and the drawing functions take that struct, so it has to run
 * first. The muzzle end is the anchor throughout: grips, sprite, shroud and flash are all placed
 * from its pivot. Two shared pointers change the outcome: fittingRoomParts swaps the rig or the
 * length while it is set, and previewMuzzle, when set, receives the final muzzle.
 */
#include "infra/render/robot/grenade_launcher_renderer.h"

#include <cmath>
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/skin_rigs.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/robot/vedav_parts.h"

namespace infra::render_internal {

const FittingRoomParts* fittingRoomParts = nullptr;
thread_local PreviewMuzzle* previewMuzzle = nullptr;

namespace {

// Shortens the muzzle's reach in the same ratio as the sprite: 40 units become about 31.6 with the
// compact launcher. Change it together with kLauncherLength and kCompactLauncherLength.
constexpr float kCompactScale = 0.79012346f;  // 32 / 40.5
constexpr float kMuzzleReach = 40.0f;
// Without the atlas: the sprite's root and drawn height.
constexpr Vector2 kPlainRoot{0.995f, 0.385f};
constexpr float kPlainHeight = 19.125f;
// Grips are fractions of the sprite's width and height, measured from its top left corner, as are
// the roots.
constexpr Vector2 kRearGrip{0.25f, 0.86f};
constexpr Vector2 kFrontGrip{0.62f, 0.66f};
constexpr uint8_t kForgeAppearance = 1;

// Plain rotation in screen space, where y grows downwards: 90 degrees take (1, 0) to (0, 1), so a
// positive angle turns clockwise on screen.
core::Vec2 Turn(core::Vec2 v, float degrees) {
    const float r = degrees / kDegrees;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// Maps a sprite fraction to the world by its distance from the root, which lies on the pivot. With
// the plain root, length 40.5 and height 19.125, the rear grip (0.25, 0.86) lands about 30.2 units
// behind the muzzle and 9.1 along the normal.
core::Vec2 Grip(core::Vec2 pivot, core::Vec2 direction, core::Vec2 normal, Vector2 grip, Vector2 root, float length,
                float height) {
    return pivot + direction * ((grip.x - root.x) * length) + normal * ((grip.y - root.y) * height);
}

Color Opaque(unsigned char r, unsigned char g, unsigned char b) { return {r, g, b, 255}; }

// The rig of the appearance whose launcher the worn pieces put in the robot's
// hands, or none: an appearance without a rig lends the robot's own launcher.
const SkinRig* WornLauncherRig() {
    if (fittingRoomParts == nullptr || !fittingRoomParts->hasRobot) return nullptr;
    return FindSkinRig(fittingRoomParts->robot);
}

}  // namespace

VedavLauncher ResolveVedavLauncher(const RenderPlayer& player, const vedav::Pose& pose, const VedavSprites& sprites) {
    core::Vec2 aim{1.0f, 0.0f};
    if (!(core::LengthSquared(player.aim) < 1e-6f)) {
        // The launcher's line starts 4 units below the player's position while the aim is relative
        // to the position itself, so the 4 is taken off to keep the line passing through the aimed
        // point. An aim of (30, 4) thus gives a level launcher.
        const core::Vec2 shifted = core::Normalize(player.aim - core::Vec2{0.0f, 4.0f});
        // An aim of exactly (0, 4) has no direction left after the shift; the default, pointing
        // right, then stays.
        if (core::LengthSquared(shifted) > 0.0f) aim = shifted;
    }
    const bool compact = fittingRoomParts != nullptr && fittingRoomParts->compactLauncher;
    const float length = compact ? kCompactLauncherLength : kLauncherLength;
    const float scale = compact ? kCompactScale : 1.0f;
    const float side = aim.x < 0.0f ? -1.0f : 1.0f;

    // A worn launcher is held where its own sprite says and drawn from its rig.
    const SkinRig* worn = WornLauncherRig();
    const VedavSprites& drawn = worn != nullptr ? *worn : sprites;
    const Vector2 rearGrip = worn != nullptr ? worn->grip : kRearGrip;
    const Vector2 frontGrip = worn != nullptr ? worn->support : kFrontGrip;
    Vector2 root = kPlainRoot;
    float height = kPlainHeight;
    if (drawn.loaded) {
        const VedavRegion& part = drawn.parts[kVedavLauncher];
        root = part.root;
        // Keeps the sprite's proportions at the chosen length. A region without width would divide
        // by zero, so it leaves the plain height in place.
        if (part.source.width > 0.0f) height = length * part.source.height / part.source.width;
    }
    // Multiplying by side makes the normal point to the sprite's underside in both facings: (1, 0)
    // with side 1 and (-1, 0) with side -1 both give (0, 1), down the screen. Without it the hands
    // would grip above the barrel when aiming left.
    const auto normalOf = [side](core::Vec2 d) { return core::Vec2{-d.y * side, d.x * side}; };

    VedavLauncher out;
    out.pivot = player.position + core::Vec2{0.0f, 4.0f} + aim * (kMuzzleReach * scale);
    // The sign lifts the barrel's direction by up to 3 degrees in either facing. The pivot was
    // already set from the unkicked aim, so the kick swings the rear end around a muzzle that
    // stays put.
    const core::Vec2 kicked = Turn(aim, -side * pose.fireWave * 3.0f);
    out.direction = Turn(kicked, pose.gestureLauncherTurn);
    out.normal = normalOf(out.direction);
    out.angle = std::atan2(out.direction.y, out.direction.x) * kDegrees;
    out.flipped = side < 0.0f;
    const bool gestured = pose.gestureLauncherTurn != 0.0f || pose.gestureLauncherOffset.x != 0.0f ||
                          pose.gestureLauncherOffset.y != 0.0f;
    if (gestured) {
        // The gesture turns the launcher about the rear hand, then moves it.
        const core::Vec2 rear = Grip(out.pivot, kicked, normalOf(kicked), rearGrip, root, length, height);
        const core::Vec2 rearOffset = Grip({}, out.direction, out.normal, rearGrip, root, length, height);
        out.pivot = rear - rearOffset + pose.gestureLauncherOffset;
    }
    // Has to come after the gesture step, which may still move the pivot.
    if (previewMuzzle != nullptr) {
        previewMuzzle->position = out.pivot;
        previewMuzzle->direction = out.direction;
        previewMuzzle->drawn = true;
    }
    out.rearGrip = Grip(out.pivot, out.direction, out.normal, rearGrip, root, length, height);
    out.frontGrip = Grip(out.pivot, out.direction, out.normal, frontGrip, root, length, height);
    return out;
}

void DrawLauncherAppearance(const VedavLauncher& launcher, const VedavSprites& given, application::Colorway colorway,
                            uint8_t appearance, float length) {
    // The override replaces whatever length the caller passed, matching the length
    // ResolveVedavLauncher used for the grips.
    if (fittingRoomParts != nullptr && fittingRoomParts->compactLauncher) length = kCompactLauncherLength;
    const SkinRig* worn = WornLauncherRig();
    const VedavSprites& sprites = worn != nullptr ? *worn : given;
    // A skinned robot places its launcher itself, so the fitting room learns
    // the drawn muzzle here too. Which atlas drew it is not kept: nothing reads it.
    if (previewMuzzle != nullptr) {
        previewMuzzle->position = launcher.pivot;
        previewMuzzle->direction = launcher.direction;
        previewMuzzle->drawn = true;
    }
    DrawVedavPart(sprites, kVedavLauncher, launcher.pivot, length, launcher.angle, false, launcher.flipped, WHITE,
                  colorway, nullptr);
    // The shroud's corners are fractions of the sprite, so without a loaded atlas there is no
    // region to fit them to. The appearance tested is the caller's argument, not the worn robot's.
    if (appearance != kForgeAppearance || !sprites.loaded) return;
    const VedavRegion& part = sprites.parts[kVedavLauncher];
    const float height = part.source.width > 0.0f ? length * part.source.height / part.source.width : 0.0f;
    VedavArmorFrame frame;
    frame.origin = launcher.pivot;
    // The axes span the whole sprite, so local (0, 0) to (1, 1) covers it and the root falls on
    // the muzzle. The normal already carries the mirroring, which makes the shroud flip with the
    // sprite.
    frame.axisX = launcher.direction * length;
    frame.axisY = launcher.normal * height;
    frame.pivot = part.root;
    DrawForgeShroud(frame, colorway);
}

void DrawGrenadeLauncher(const VedavLauncher& launcher, const vedav::Pose& pose, const RenderAssets& assets,
                         application::Colorway colorway, uint8_t appearance) {
    if (assets.vedav.loaded) {
        DrawLauncherAppearance(launcher, assets.vedav, colorway, appearance, kLauncherLength);
    } else {
        ui::DrawBatchLine(V(launcher.pivot - launcher.direction * 31.5f), V(launcher.pivot), 6.75f, Opaque(29, 30, 43));
    }
    const float kick = pose.fireKick;
    // The kick fades from 1 to 0 after a shot; written as a negation, the test also stops on NaN.
    if (!(kick > 0.0f)) return;
    Color line{207, 190, 255, 220};
    Color flash{156, 255, 248, 230};
    if (colorway != 0) {
        const Color accent = GetColorwayPalette(colorway).accent;
        line = {accent.r, accent.g, accent.b, 220};
        // Halfway from the accent to white, so a channel of 100 becomes 177. The sum is computed
        // as int and cannot overflow the byte.
        flash = {static_cast<unsigned char>((accent.r + 255) / 2), static_cast<unsigned char>((accent.g + 255) / 2),
                 static_cast<unsigned char>((accent.b + 255) / 2), 230};
    }
    // Length and width shrink with the kick: at 1 the streak is 14 units long and 2.5 wide, at 0.5
    // it is 9.5 long and 1.25 wide.
    ui::DrawBatchLine(V(launcher.pivot), V(launcher.pivot + launcher.direction * (5.0f + 9.0f * kick)), 2.5f * kick, line);
    DrawWorldCircle(V(launcher.pivot), 2.5f * kick, flash);
}

void DrawArmorFacet(const VedavArmorFrame& frame, std::initializer_list<core::Vec2> points, Color color) {
    if (points.size() < 3) return;
    std::vector<Vector2> mapped;
    mapped.reserve(points.size());
    for (const core::Vec2& p : points) {
        mapped.push_back(V(frame.origin + frame.axisX * (p.x - frame.pivot.x) + frame.axisY * (p.y - frame.pivot.y)));
    }
    // n corners give n - 2 triangles, all sharing the first corner, so both the order of the
    // points and the choice of the first one shape the result.
    for (size_t i = 1; i + 1 < mapped.size(); ++i) FillWorldTriangle(mapped[0], mapped[i], mapped[i + 1], color);
}

// Layers are painted back to front: the dark outline, a slightly smaller copper body that leaves a
// dark rim, lighter facets along the top, then a dark panel with its accent slits. Reordering the
// calls would hide the smaller facets.
void DrawForgeShroud(const VedavArmorFrame& frame, application::Colorway colorway) {
    const Color dark = Opaque(24, 26, 34), copper = Opaque(156, 87, 53), warm = Opaque(229, 153, 96),
                pale = Opaque(252, 209, 149);
    DrawArmorFacet(frame,
                   {{0.576f, 0.241f}, {0.644f, 0.018f}, {0.849f, 0.016f}, {0.924f, 0.19f}, {0.922f, 0.52f},
                    {0.871f, 0.663f}, {0.641f, 0.663f}, {0.579f, 0.488f}},
                   dark);
    DrawArmorFacet(frame,
                   {{0.598f, 0.257f}, {0.654f, 0.058f}, {0.839f, 0.055f}, {0.899f, 0.206f}, {0.902f, 0.48f},
                    {0.859f, 0.605f}, {0.651f, 0.608f}, {0.603f, 0.463f}},
                   copper);
    DrawArmorFacet(frame,
                   {{0.598f, 0.257f}, {0.654f, 0.058f}, {0.839f, 0.055f}, {0.899f, 0.206f}, {0.858f, 0.263f},
                    {0.654f, 0.265f}},
                   warm);
    DrawArmorFacet(frame, {{0.614f, 0.205f}, {0.656f, 0.06f}, {0.838f, 0.06f}, {0.858f, 0.112f}, {0.672f, 0.113f}},
                   pale);
    DrawArmorFacet(frame,
                   {{0.626f, 0.429f}, {0.658f, 0.327f}, {0.823f, 0.327f}, {0.861f, 0.405f}, {0.824f, 0.51f},
                    {0.665f, 0.511f}},
                   dark);
    const Color accent = GetColorwayPalette(colorway).accent;
    // Three slanted slits inside the dark panel, 0.063 of the sprite's width apart; c is the upper
    // left corner of each.
    for (float c : {0.681f, 0.744f, 0.807f}) {
        DrawArmorFacet(frame, {{c - 0.017f, 0.465f}, {c, 0.363f}, {c + 0.02f, 0.363f}, {c + 0.004f, 0.465f}}, accent);
    }
    DrawArmorFacet(frame,
                   {{0.835f, 0.068f}, {0.872f, 0.092f}, {0.919f, 0.208f}, {0.917f, 0.484f}, {0.884f, 0.576f},
                    {0.889f, 0.225f}},
                   warm);
    // Reuses four corners of the warm facet just drawn, so it has to follow it to show on top.
    DrawArmorFacet(frame, {{0.889f, 0.225f}, {0.919f, 0.208f}, {0.917f, 0.484f}, {0.884f, 0.576f}}, pale);
}

}  // namespace infra::render_internal
