/*
 * Draws one robot from a pose that is already solved, back to front, so that later parts cover
 * earlier ones. DrawVedavRobot works on its own copy of the player, lays the local collection over
 * it and offers the robot to the skin renderer. If that declines, it draws the parts itself: an
 * additive glint pass when there is a coloured aura, then the body pass, both through the same
 * functions told apart by their layer argument. Pieces from the local collection travel through
 * the global fittingRoomParts pointer, which is replaced for one robot and then restored.
 */
#include "infra/render/robot/player_renderer.h"

#include <algorithm>
#include <cmath>

#include "application/aura_pulse.h"
#include "application/client/session/client_controller.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/assets/colorway_palette.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/robot/robot_joints.h"
#include "infra/render/robot/skin_player.h"

namespace infra::render_internal {
namespace {

constexpr float kGestureReach = 23.8f;
constexpr int32_t kNoAura = -1;
constexpr int32_t kLargestAura = 0xFFFFFF;

float Facing(const RenderPlayer& player) { return ResolveLookDirection(player).x < 0.0f ? -1.0f : 1.0f; }

// Restores the override in force before a robot drawing, on every exit.
class OverrideScope {
public:
    OverrideScope() : previous_(fittingRoomParts) {}
    ~OverrideScope() { fittingRoomParts = previous_; }
    // The global may point into this object, so a copy would leave it aimed at the wrong parts and
    // restore it twice.
    OverrideScope(const OverrideScope&) = delete;
    OverrideScope& operator=(const OverrideScope&) = delete;
    void Install(const FittingRoomParts& parts) {
        parts_ = parts;
        // The pointer refers to this object's own member, so the scope has to outlive every
        // drawing call that reads it.
        fittingRoomParts = &parts_;
    }

private:
    const FittingRoomParts* previous_;
    FittingRoomParts parts_{};
};

// The local player of a local session wears the pieces of the local collection.
void ApplyLocalCollection(RenderPlayer& player, OverrideScope& scope) {
    // An unknown id of -1 is turned away before the comparison, so it cannot match a collection
    // player that is itself negative.
    if (!player.isLocal || player.fixedCosmetics || player.playerId < 0 ||
        player.playerId != application::client::localCollectionPlayer) {
        return;
    }
    const adapters::LocalCollectionPreference& collection = adapters::LocalCollection();
    // A negative number in the collection leaves the player's own choice in place; here 0 picks
    // one aura colour and a positive number the other.
    if (collection.aura >= 0) player.cosmetics.aura = collection.aura == 0 ? 0x9EE8FF : 0x81EFCE;
    if (collection.launcherStyle >= 0) {
        FittingRoomParts parts;
        parts.robot = static_cast<uint8_t>(collection.launcherStyle);
        parts.hasRobot = true;
        // The wing choice is marked only when one was made, so picking a robot alone does not
        // count as declining the wings.
        parts.hasLauncherChoice = collection.wings >= 0;
        parts.wings = collection.wings == 1;
        scope.Install(parts);
        player.cosmetics.launcherAppearance = 0;
    } else if (collection.wings >= 0) {
        FittingRoomParts parts;
        parts.hasLauncherChoice = true;
        parts.wings = collection.wings == 1;
        scope.Install(parts);
    }
}

// A flat quad of the booster in its own across/along frame.
struct BoosterFrame {
    core::Vec2 anchor{};
    core::Vec2 across{};
    core::Vec2 along{};
    float facing = 1.0f;
    // p is mirrored with the facing and narrowed to 0.9, while q is used as it is: facing left, p
    // = 5 lands 4.5 units against the across axis.
    core::Vec2 At(float p, float q) const { return anchor + across * (0.9f * facing * p) + along * q; }
    void Quad(float p0, float p1, float q0, float q1, Color color) const {
        FillWorldTriangle(V(At(p0, q0)), V(At(p1, q0)), V(At(p1, q1)), color);
        FillWorldTriangle(V(At(p0, q0)), V(At(p1, q1)), V(At(p0, q1)), color);
    }
};

void DrawBooster(const vedav::Pose& pose, float f) {
    const float t = pose.lean / kDegrees;
    BoosterFrame b;
    b.anchor = pose.pelvis + core::Vec2{-8.3f * f, -0.8f};
    b.across = {std::cos(t), std::sin(t)};
    b.along = {-std::sin(t), std::cos(t)};
    b.facing = f;
    const Color dark{16, 18, 31, 255}, cyan{111, 255, 245, 255};
    b.Quad(-5.2f, 5.2f, -7.38f, 6.84f, dark);
    b.Quad(-4.2f, 4.2f, -6.48f, 5.04f, {117, 104, 145, 255});
    b.Quad(-3.4f, -0.9f, -5.76f, 2.79f, {182, 165, 212, 255});
    b.Quad(1.0f, 3.5f, -5.76f, 2.79f, {182, 165, 212, 255});
    b.Quad(-1.4f, 1.4f, -3.51f, 1.62f, dark);
    b.Quad(-0.8f, 0.8f, -2.61f, 0.36f, cyan);
    for (float n : {-2.3f, 2.3f}) {
        b.Quad(n - 1.6f, n + 1.6f, 5.04f, 7.56f, dark);
        b.Quad(n - 1.1f, n + 1.1f, 5.58f, 6.39f, cyan);
        if (pose.airJumpCue > 0.0f) {
            // The flame starts at 7.2 and its tip grows with the cue up to a cap: a cue of 0.2
            // puts it at 10.8, and 1 or more at 14.4.
            const float tip = 0.9f * (11.0f + 5.0f * std::min(1.0f, pose.airJumpCue));
            FillWorldTriangle(V(b.At(n - 1.2f, 7.2f)), V(b.At(n + 1.2f, 7.2f)), V(b.At(n, tip)), cyan);
        }
    }
}

}  // namespace

bool ResolveVedavAuraPaint(const RenderPlayer& player, const VedavSprites& sprites, double time, VedavAuraPaint& paint) {
    const int32_t aura = player.cosmetics.aura;
    // Zero passes this test: it is a black aura, not a missing one, and gets a lower base alpha.
    if (!sprites.loaded || aura == kNoAura || aura < 0 || aura > kLargestAura) return false;
    const float pulse = application::AuraPulse(time, player.playerId);
    const float base = aura == 0 ? 212.0f : 255.0f;
    // Red sits in the highest of the three bytes: 0x81EFCE unpacks to 129, 239, 206. The pulse
    // only scales alpha, so at pulse 0 a coloured aura still has 214.
    paint.color = {static_cast<unsigned char>((aura >> 16) & 0xFF), static_cast<unsigned char>((aura >> 8) & 0xFF),
                   static_cast<unsigned char>(aura & 0xFF),
                   static_cast<unsigned char>(std::clamp(static_cast<int>((0.84f + 0.16f * pulse) * base), 0, 255))};
    // The remainder is taken in double before the narrowing to float, so fractions of a second
    // survive a long running time. The id shifts each slot's phase: slot 2 runs 22.62 seconds
    // ahead of slot 0.
    paint.time = 6.0f * static_cast<float>(std::fmod(time + 11.31 * player.playerId, 65536.0));
    return true;
}

void DrawVedavRobot(const RenderPlayer& source, const vedav::Pose& pose, const RenderAssets& assets, double time,
                    const vedav::Animation* animation, bool showcase) {
    RenderPlayer player = source;
    OverrideScope scope;
    // This comes before anything is resolved, because it can change the aura and the launcher
    // appearance read below.
    ApplyLocalCollection(player, scope);

    VedavAuraPaint paintValue;
    const VedavAuraPaint* paint = ResolveVedavAuraPaint(player, assets.vedav, time, paintValue) ? &paintValue : nullptr;
    // A skin that draws the robot does all of it; returning here still restores the global through
    // the scope's destructor.
    if (DrawSkinPlayer(player, pose, animation, paint, time, showcase)) return;
    const VedavLauncher launcher = ResolveVedavLauncher(player, pose, assets.vedav);
    const bool wings = fittingRoomParts != nullptr && fittingRoomParts->hasLauncherChoice && fittingRoomParts->wings;
    // Worn wings hang from the back, just behind and above the pelvis.
    const float f = Facing(player);
    const core::Vec2 back{pose.pelvis.x - 2.0f * f, pose.pelvis.y - 5.0f};

    // Black adds nothing under additive blending, so aura 0 skips the glint pass.
    if (paint != nullptr && player.cosmetics.aura != 0) {
        // The batch may refuse its own light mode; raylib's blend mode then takes over, and light
        // remembers which of the two has to be ended.
        const bool light = ui::TryBeginBatchLight();
        if (!light) BeginBlendMode(BLEND_ADDITIVE);
        if (wings) DrawFittingRoomWings(player, time, back, paint, VedavAuraLayer::Glint);
        DrawVedavFeet(player, pose, assets, paint, VedavAuraLayer::Glint);
        DrawVedavArm(player, pose, assets, launcher, false, paint, VedavAuraLayer::Glint);
        DrawVedavBody(player, pose, assets, paint, VedavAuraLayer::Glint);
        DrawVedavArm(player, pose, assets, launcher, true, paint, VedavAuraLayer::Glint);
        if (light) {
            ui::EndBatchLight();
        } else {
            EndBlendMode();
        }
    }
    if (wings) DrawFittingRoomWings(player, time, back, paint, VedavAuraLayer::Body);
    DrawVedavFeet(player, pose, assets, paint, VedavAuraLayer::Body);
    DrawVedavArm(player, pose, assets, launcher, false, paint, VedavAuraLayer::Body);
    DrawVedavBody(player, pose, assets, paint, VedavAuraLayer::Body);
    // The launcher lies between the torso and the front arm, so the front hand appears to close
    // over it.
    if (player.showLauncher) {
        DrawGrenadeLauncher(launcher, pose, assets, player.cosmetics.launcherSkin, player.cosmetics.launcherAppearance);
    }
    DrawVedavArm(player, pose, assets, launcher, true, paint, VedavAuraLayer::Body);
}

void DrawVedavBody(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                   const VedavAuraPaint* paint, VedavAuraLayer layer) {
    const float f = Facing(player);
    Color tint = WHITE;
    if (pose.hurt > 0.0f) {
        // A full hurt value tints the parts to 255, 190, 200; larger values are capped there.
        const float h = std::min(pose.hurt, 1.0f);
        tint = {255, static_cast<unsigned char>(255.0f - 65.0f * h), static_cast<unsigned char>(255.0f - 55.0f * h), 255};
    }
    // The booster is drawn under the torso, and only once, in the body pass.
    if (layer == VedavAuraLayer::Body && player.showBooster) DrawBooster(pose, f);
    const application::Colorway colorway = player.cosmetics.characterSkin;
    if (assets.vedav.loaded) {
        DrawVedavPart(assets.vedav, kVedavTorso, pose.pelvis, 12.5f, pose.lean, f < 0.0f, false, tint, colorway, paint,
                      layer);
        DrawVedavPart(assets.vedav, kVedavHead, pose.chest, 24.5f, pose.headTilt, f < 0.0f, false, tint, colorway, paint,
                      layer);
        return;
    }
    // The vector shapes have no glint version, so drawing them in both passes would only double
    // them.
    if (layer != VedavAuraLayer::Body) return;
    const core::Vec2 c = pose.chest;
    ui::DrawBatchRoundedRectangle({c.x - 12.0f, c.y - 9.0f, 24.0f, 18.0f}, 0.25f, 4, {150, 137, 178, 255});
    ui::DrawHudRectangle({c.x - 10.0f, c.y - 2.0f, 20.0f, 9.0f}, {9, 15, 24, 255});
    const Color eye{124, 255, 244, 255};
    ui::DrawBatchLine({c.x - 4.0f, c.y + 1.0f}, {c.x - 4.0f, c.y + 4.0f}, 2.0f, eye);
    ui::DrawBatchLine({c.x + 4.0f, c.y + 1.0f}, {c.x + 4.0f, c.y + 4.0f}, 2.0f, eye);
}

void DrawVedavFeet(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                   const VedavAuraPaint* paint, VedavAuraLayer layer) {
    const bool flip = Facing(player) < 0.0f;
    const application::Colorway colorway = player.cosmetics.characterSkin;
    const Color backTint{174, 184, 210, 255};
    DrawVedavSegment(assets.vedav, kVedavThigh, pose.backHip, pose.backKnee, flip, backTint, colorway, paint, layer);
    DrawVedavSegment(assets.vedav, kVedavShin, pose.backKnee, pose.backFoot, flip, backTint, colorway, paint, layer);
    DrawVedavSegment(assets.vedav, kVedavThigh, pose.frontHip, pose.frontKnee, flip, WHITE, colorway, paint, layer);
    DrawVedavSegment(assets.vedav, kVedavShin, pose.frontKnee, pose.frontFoot, flip, WHITE, colorway, paint, layer);
    if (layer != VedavAuraLayer::Body || !player.showJumpFlames) return;
    // An air jump burns at full strength and jumpCue at 0.45 of it. Strength 1 gives alpha 200 and
    // a tip 14 units below the foot; 0.45 gives alpha 90 and 9.05 units.
    const float j = std::max(0.45f * pose.jumpCue, pose.airJumpCue);
    if (!(j > 0.0f)) return;
    Color flame{120, 232, 255, 255};
    if (colorway != 0 && colorway < application::kColorwayCount) flame = GetColorwayPalette(colorway).accent;
    flame.a = static_cast<unsigned char>(std::clamp(static_cast<int>(200.0f * j), 0, 255));
    for (const core::Vec2& foot : {pose.backFoot, pose.frontFoot}) {
        FillWorldTriangle({foot.x - 1.6f, foot.y + 2.0f}, {foot.x, foot.y + 5.0f + 9.0f * j}, {foot.x + 1.6f, foot.y + 2.0f},
                          flame);
    }
}

VedavArmReach ResolveVedavArmReach(const RenderPlayer& player, const vedav::Pose& pose, const VedavLauncher& launcher,
                                   bool front) {
    const float f = Facing(player);
    VedavArmReach reach;
    reach.shoulder = {pose.pelvis.x + (front ? 4.0f : -4.5f) * f, pose.pelvis.y - 3.0f};
    const core::Vec2 sh = reach.shoulder;
    if (player.showLauncher) {
        reach.hand = front ? launcher.rearGrip : launcher.frontGrip;
    } else {
        // Without the launcher the hand swings against the opposite leg.
        const core::Vec2 hip = front ? pose.backHip : pose.frontHip;
        const core::Vec2 foot = front ? pose.backFoot : pose.frontFoot;
        // A hip 4 units ahead of its foot swings the hand by 2.8; the limit of 5 is reached at a
        // little over 7 units.
        const float swing = std::clamp(0.7f * (hip.x - foot.x), -5.0f, 5.0f);
        reach.hand = {sh.x + swing + (front ? f : -f), sh.y + 13.3f - 2.0f * pose.jumpCue - 3.0f * pose.airJumpCue};
    }
    // The front arm is finished here. Hook, victory wave and gesture move only the back hand, each
    // starting from the result before it, so a gesture at full weight overrides the other two.
    if (front) return reach;
    if (player.showHook && player.hookState != 0 && player.hookState != 6) reach.hand = HookBasePoint(player);
    if (pose.victoryWave > 0.0f) {
        const core::Vec2 wave{player.position.x - 12.0f * f, player.position.y - 25.0f};
        reach.hand = reach.hand + (wave - reach.hand) * std::min(1.0f, pose.victoryWave);
    }
    if (pose.gestureWeight > 0.0f) {
        core::Vec2 d = pose.gestureHand - sh;
        const float length = std::sqrt(core::LengthSquared(d));
        // The reach stops just short of the 24 units that the two gesture bones below span
        // together, so a full-weight gesture keeps a slight bend in the elbow.
        if (length > kGestureReach) d = d * (kGestureReach / length);
        reach.hand = reach.hand + (sh + d - reach.hand) * pose.gestureWeight;
        reach.upper = 11.0f;
        reach.fore = 13.0f;
    }
    return reach;
}

void DrawVedavArm(const RenderPlayer& player, const vedav::Pose& pose, const RenderAssets& assets,
                  const VedavLauncher& launcher, bool front, const VedavAuraPaint* paint, VedavAuraLayer layer) {
    const float f = Facing(player);
    const VedavArmReach reach = ResolveVedavArmReach(player, pose, launcher, front);
    // The bend side follows the facing, so both elbows mirror when the robot turns.
    const core::Vec2 elbow = vedav::SolveTwoBoneJoint(reach.shoulder, reach.hand, reach.upper, reach.fore, -f);
    const Color tint = front ? WHITE : Color{183, 189, 215, 255};
    const application::Colorway colorway = player.cosmetics.characterSkin;
    DrawVedavSegment(assets.vedav, kVedavUpperArm, reach.shoulder, elbow, f < 0.0f, tint, colorway, paint, layer);
    DrawVedavSegment(assets.vedav, kVedavForearm, elbow, reach.hand, f < 0.0f, tint, colorway, paint, layer);
}

void DrawGlowCircle(const RenderAssets& assets, core::Vec2 centre, float radius, Color color) {
    if (assets.glow.id == 0) return;
    const Rectangle source{0.0f, 0.0f, static_cast<float>(assets.glow.width), static_cast<float>(assets.glow.height)};
    const Rectangle dest{centre.x - 2.2f * radius, centre.y - 2.2f * radius, 4.4f * radius, 4.4f * radius};
    ui::DrawBatchTexturePro(assets.glow, source, dest, {0.0f, 0.0f}, 0.0f, color);
}

}  // namespace infra::render_internal
