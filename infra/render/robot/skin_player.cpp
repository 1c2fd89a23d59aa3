/*
 * Draws a robot from a skin rig, whose clips hold frames of sprite stamps. DrawSkinPlayer picks a
 * clip and two neighbouring frames, smooths or blends their stamps, places the launcher and hands
 * by the live aim, collects it all in a Prepared and draws the layers from it: an aura glint pass
 * when one is worn, then the body pass. Winged robots and spinning wheels carry state from frame
 * to frame in arrays indexed by player id, with separate entries for fitting room wings. That
 * state has no locks, so drawing must stay on one thread.
 */
#include "infra/render/robot/skin_player.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "infra/draw/hud_batch.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/render/robot/grenade_launcher_renderer.h"
#include "infra/render/robot/player_animation.h"
#include "infra/render/robot/player_hook.h"
#include "infra/render/robot/render_helpers.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;
constexpr float kRadians = 1.0f / kDegrees;
constexpr uint8_t kSignatureEmote = 9;
// Size of the per-player arrays. A player id outside 0 to 15 gets no kept state: its wheel runs
// off the time alone and its wings start afresh each call.
constexpr int kSlots = 16;

// The housing hangs from this point of its own sprite.
constexpr Vector2 kHousingAnchor{0.5f, 0.1f};

// Shortest signed turn in degrees, from -180 up to but not including 180. From 350 to 10 the inner
// remainder is -340, plus 540 is 200, minus 180 is 20. Adding 540 keeps the outer operand
// positive, since fmod keeps the sign of its input.
float AngleStep(float from, float to) { return std::fmod(std::fmod(to - from, 360.0f) + 540.0f, 360.0f) - 180.0f; }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Sprite and flip come from a alone, so callers check that both stamps agree on them first; a
// mirrored stamp cannot be reached by turning an unmirrored one.
SkinStamp Blend(const SkinStamp& a, const SkinStamp& b, float t) {
    SkinStamp out = a;
    out.position = {Lerp(a.position.x, b.position.x, t), Lerp(a.position.y, b.position.y, t)};
    out.size = Lerp(a.size, b.size, t);
    out.shade = Lerp(a.shade, b.shade, t);
    out.rotation = a.rotation + AngleStep(a.rotation, b.rotation) * t;
    return out;
}

// Body parts take the low sprite numbers; extra parts and patches come after them.
bool IsBody(const SkinStamp& s) { return s.sprite >= 0 && s.sprite < kVedavPartCount; }

float ClipLength(const SkinRig& rig, int clip) { return rig.clips[static_cast<size_t>(clip)].duration; }

bool HasClip(const SkinRig& rig, int clip) {
    const SkinClip& c = rig.clips[static_cast<size_t>(clip)];
    return c.duration > 0.0f && !c.frames.empty();
}

// The remainder is taken in double before the cast, so long sessions do not lose precision. An
// absent clip with length 0 gives 0 rather than NaN.
float Wrap(double t, float length) { return length > 0.0f ? static_cast<float>(std::fmod(t, static_cast<double>(length))) : 0.0f; }

// Angle is in radians and spin in radians per second. The animation pointer is compared to notice
// a new owner of the slot and is not followed.
struct Rotor {
    const vedav::Animation* animation = nullptr;
    double clock = 0.0;
    double angle = 0.0;
    double spin = 0.0;
};
std::array<Rotor, kSlots> rotors{};
std::array<SkinSmoothing, kSlots> players{};
SkinSmoothing fitting{};

core::Vec2 ToVec(Vector2 v) { return {v.x, v.y}; }

// Everything the layers draw from, prepared once per robot.
struct Prepared {
    // The pointers are borrowed from DrawSkinPlayer's arguments and locals, so a Prepared must not
    // outlive that call.
    const RenderPlayer* player = nullptr;
    const vedav::Pose* pose = nullptr;
    const SkinRig* rig = nullptr;
    const VedavAuraPaint* paint = nullptr;
    core::Vec2 root{};
    bool left = false;
    // Mirror factor, +1 facing right and -1 facing left. Frames are stored facing right and turned
    // round by it.
    float f = 1.0f;
    std::vector<SkinStamp> items;
    // Frame B's stamps, set just when no smoothing took place; DrawItems then does the blending
    // itself.
    const std::vector<SkinStamp>* previous = nullptr;
    float blend = 0.0f;
    SkinStamp torso{};
    double wheelAngle = 0.0;
    double time = 0.0;
    bool hasWing = false;
    bool wingMode = false;
    SkinSmoothing* wingState = nullptr;
    VedavLauncher launcher{};
    const VedavSprites* launcherSprites = nullptr;
    float launcherLength = 0.0f;
    core::Vec2 farShoulder{}, farElbow{}, farHand{};
    core::Vec2 nearShoulder{}, nearElbow{}, nearHand{};
};

// The worn pieces choose the wings: the skin's own hidden, or astre's worn.
bool WingOverride() { return fittingRoomParts != nullptr && fittingRoomParts->hasLauncherChoice && !fittingRoomParts->wings; }
// Counterpart of WingOverride. Without a launcher choice in the fitting room both are false and
// the skin's own wings decide.
bool PreviewWings() { return fittingRoomParts != nullptr && fittingRoomParts->hasLauncherChoice && fittingRoomParts->wings; }

SkinSmoothing fittingRoomLocal{};
// In-game robot and preview keep separate motion, because both can be drawn in the same frame with
// different clocks and velocities.
SkinSmoothing fittingRoomPreview{};

// Mirrors before placing: local (5, -3) on a root at (100, 50) becomes (95, 47) when facing left.
core::Vec2 World(const Prepared& p, core::Vec2 local) { return {p.root.x + p.f * local.x, p.root.y + local.y}; }

Color Grey(float shade) {
    const auto s = static_cast<unsigned char>(std::clamp(shade * 255.0f, 0.0f, 255.0f));
    return {s, s, s, 255};
}

void DrawWheelAssembly(const Prepared& p, VedavAuraLayer layer) {
    const SkinRig& rig = *p.rig;
    const Rectangle housing = rig.wheelRects[0];
    // A rig without a wheel has zero widths here; the check also guards the division below.
    if (!(rig.wheelWidth > 0.0f) || !(housing.width > 0.0f)) return;
    const float w = rig.wheelWidth;
    const float h = housing.height * w / housing.width;
    const core::Vec2 mount = World(p, SkinOnPart(p.torso, rig.parts[kVedavTorso], ToVec(rig.accessoryMount)));
    // The matrix calls act on a vertex in reverse order: the anchor moves to the origin, the
    // housing turns with the torso, is mirrored, then goes to the mount. Mirroring after the turn
    // makes the tilt mirror too.
    rlPushMatrix();
    rlTranslatef(mount.x, mount.y, 0.0f);
    if (p.left) rlScalef(-1.0f, 1.0f, 1.0f);
    rlRotatef(p.torso.rotation, 0.0f, 0.0f, 1.0f);
    rlTranslatef(-w * kHousingAnchor.x, -h * kHousingAnchor.y, 0.0f);
    DrawSkinAttachment(rig, rig.texture, housing, rig.rimWheel0, {0.0f, 0.0f, w, h}, {0.0f, 0.0f}, 0.0f, false, false, WHITE,
                       p.paint, layer);
    // The wheel turns inside a frame stretched to its drawn proportions, so
    // that its circle stays round while it spins.
    const float k = (184.0f * h / 384.0f) / (180.0f * w / 405.0f);
    const float px = rig.wheelCenter.x * w, py = rig.wheelCenter.y * h;
    rlPushMatrix();
    // Around the wheel's centre a vertex is first squeezed by 1 / k, then turned, then stretched
    // by k. Turning the stretched image directly would make the wheel wobble as an ellipse.
    rlTranslatef(px, py, 0.0f);
    rlScalef(1.0f, k, 1.0f);
    rlRotatef(static_cast<float>(p.wheelAngle) * kDegrees, 0.0f, 0.0f, 1.0f);
    rlScalef(1.0f, 1.0f / k, 1.0f);
    rlTranslatef(-px, -py, 0.0f);
    // Uses the same destination box as the housing, so the two sprites line up without an offset
    // of their own.
    DrawSkinAttachment(rig, rig.texture, rig.wheelRects[1], rig.rimWheel1, {0.0f, 0.0f, w, h}, {0.0f, 0.0f}, 0.0f, false,
                       false, WHITE, p.paint, layer);
    rlPopMatrix();
    // No speed streaks behind the wheel: no caller has a streak time or the flags that would hide them.
    rlPopMatrix();
}

void DrawLauncherItem(const Prepared& p, VedavAuraLayer layer) {
    // The launcher carries no aura rim, so the glint pass has nothing to draw for it.
    if (layer != VedavAuraLayer::Body) return;
    const RenderPlayer& player = *p.player;
    DrawLauncherAppearance(p.launcher, *p.launcherSprites, player.cosmetics.launcherSkin,
                           player.cosmetics.launcherAppearance, p.launcherLength);
    // The flash shrinks with the kick: 12 units long at 1, close to 4 just before it disappears at
    // 0.
    const float flash = p.pose->fireKick;
    if (flash > 0.0f && !player.preview) {
        const core::Vec2 muzzle = p.launcher.pivot;
        ui::DrawBatchLine(V(muzzle), V(muzzle + p.launcher.direction * (8.0f * flash + 4.0f)), 1.8f, {255, 218, 162, 200});
    }
}

// Stamps are drawn in list order, later ones on top, so the frame's order decides what covers
// what.
void DrawItems(const Prepared& p, VedavAuraLayer layer) {
    const RenderPlayer& player = *p.player;
    const vedav::Pose& pose = *p.pose;
    const SkinRig& rig = *p.rig;
    const bool wingsWorn = p.hasWing && (p.wingMode || WingOverride());
    bool bodySeen = false;
    // The first stamp of each limb kind counts as the far or back one and the next as the near or
    // front one. Reordering stamps in a frame therefore swaps the limbs.
    int upperArms = 0, forearms = 0, thighs = 0, shins = 0;
    // Stamps are paired by index, which makes sense for lists of equal length alone. When the
    // lengths differ, frame A is shown as it is.
    const bool blendable = p.blend != 0.0f && p.previous != nullptr && p.previous->size() == p.items.size();
    for (size_t i = 0; i < p.items.size(); ++i) {
        SkinStamp item = p.items[i];
        // Patches have higher numbers and are left unblended.
        if (blendable && item.sprite <= 9) {
            const SkinStamp& before = (*p.previous)[i];
            if (before.sprite == item.sprite && before.flip == item.flip) item = Blend(item, before, p.blend);
        }
        const int kind = item.sprite;
        const core::Vec2 at = World(p, ToVec(item.position));
        if (kind < kVedavPartCount) {
            // Set before the launcher and hook can be skipped, so hiding either does not also hide
            // the attachments that follow.
            bodySeen = true;
            if (kind == kVedavLauncher && !player.showLauncher) continue;
            if (kind == kVedavHook && !player.showHook) continue;
            Color tint = Grey(item.shade);
            // Pain reddens the robot by dimming green and blue, at most to 77 percent: 255 becomes
            // 196 at hurt 1.
            if (pose.hurt > 0.0f && !player.preview) {
                const float keep = 1.0f - 0.23f * pose.hurt;
                tint.g = static_cast<unsigned char>(std::clamp(tint.g * keep, 0.0f, 255.0f));
                tint.b = static_cast<unsigned char>(std::clamp(tint.b * keep, 0.0f, 255.0f));
            }
            // No skin's frames place the arms, the launcher or the legs under a gesture themselves: these always
            // follow the robot's live hands, launcher record and leg chains, so every skin holds its launcher
            // and aims it as the plain robot does.
            if (kind == kVedavUpperArm || kind == kVedavForearm) {
                // The counter must advance once per stamp, so the result is kept and reused for
                // both ends of the bone.
                const bool far = (kind == kVedavUpperArm ? upperArms++ : forearms++) == 0;
                const core::Vec2 from = kind == kVedavUpperArm ? (far ? p.farShoulder : p.nearShoulder) : (far ? p.farElbow : p.nearElbow);
                const core::Vec2 to = kind == kVedavUpperArm ? (far ? p.farElbow : p.nearElbow) : (far ? p.farHand : p.nearHand);
                DrawVedavSegment(rig, static_cast<VedavPart>(kind), from, to, p.left, tint, 0, p.paint, layer);
                continue;
            }
            if (kind == kVedavLauncher) {
                DrawLauncherItem(p, layer);
                continue;
            }
            // During a gesture the legs come from the pose, whose points are already in world
            // coordinates and need no World call. Without one the frame's own leg stamps are used
            // below.
            if ((kind == kVedavThigh || kind == kVedavShin) && pose.gestureWeight > 0.0f) {
                const bool first = (kind == kVedavThigh ? thighs++ : shins++) == 0;
                const core::Vec2 hip = first ? pose.backHip : pose.frontHip;
                const core::Vec2 knee = first ? pose.backKnee : pose.frontKnee;
                const core::Vec2 foot = first ? pose.backFoot : pose.frontFoot;
                DrawVedavSegment(rig, static_cast<VedavPart>(kind), kind == kVedavThigh ? hip : knee,
                                 kind == kVedavThigh ? knee : foot, p.left, tint, 0, p.paint, layer);
                continue;
            }
            float angle = item.rotation;
            // Removes the lean share that the head tilt contains, so the frame's torso turns by
            // the remainder alone.
            if (kind == kVedavTorso) angle += pose.headTilt - 0.45f * pose.lean;
            // A left-right mirror equals a vertical flip plus a turn to 180 minus the angle: 30
            // degrees becomes 150. The flip passed to the draw call below is the other half.
            if (p.left) angle = 180.0f - angle;
            // Rig body parts have no colour frames; the worn hook head wears the robot's colourway as the flying one.
            DrawVedavPart(rig, static_cast<VedavPart>(kind), at, item.size, angle, false, p.left != item.flip, tint,
                          player.cosmetics.characterSkin, p.paint, layer);
            continue;
        }
        // Attachments listed ahead of the first body stamp are dropped.
        if (!bodySeen) continue;
        // DrawWingLayer draws bending wings in place of these stamps, or the fitting room has
        // taken the wings off; drawing them here would show a second, stiff pair.
        if (wingsWorn && (kind == rig.wingSlot || kind >= kSkinFirstPatchSprite)) continue;
        if (kind >= kSkinFirstPatchSprite) {
            const size_t n = static_cast<size_t>(kind - kSkinFirstPatchSprite);
            if (n >= rig.patches.size()) continue;
            const Rectangle source = rig.patches[n];
            // Patches are drawn at a third of their source size, so a 60 by 30 region covers 20 by
            // 10 units. Their position is the top left corner, not a root.
            const float w = source.width / 3.0f, h = source.height / 3.0f;
            const AttachmentRim rim = n < rig.patchRims.size() ? rig.patchRims[n] : AttachmentRim{};
            // The extra attachments' regions were read against the skin's motion atlas, so they are cut from it;
            // shifted left by their width when facing left, they are mirrored with the robot.
            DrawSkinAttachment(rig, rig.motionAtlas, source, rim, {p.left ? at.x - w : at.x, at.y, w, h}, {0.0f, 0.0f},
                               0.0f, p.left, false, WHITE, p.paint, layer);
            continue;
        }
        // Extra parts start at sprite 8. Patches have been handled above, so what is left indexes
        // this array.
        const VedavRegion& region = rig.extraParts[static_cast<size_t>(kind - 8)];
        if (!(region.source.width > 0.0f)) continue;
        const float w = item.size, h = item.size * region.source.height / region.source.width;
        const bool flipped = p.left != item.flip;
        // A vertical flip moves the root from y to 1 - y in the drawn box; without this the part
        // would swing around the wrong point.
        const float fy = flipped ? 1.0f - region.root.y : region.root.y;
        DrawSkinAttachment(rig, rig.texture, region.source, kind == 8 ? rig.rimPart8 : rig.rimPart9, {at.x, at.y, w, h},
                           {region.root.x * w, fy * h}, p.left ? 180.0f - item.rotation : item.rotation, false, flipped,
                           Grey(item.shade), p.paint, layer);
    }
}

// Two cases: a winged rig draws its own wings with its kept motion, and a wingless rig can wear
// the fitting room's pair. A winged rig outside wing mode draws nothing here and leaves its wing
// to DrawItems.
void DrawWingLayer(const Prepared& p, VedavAuraLayer layer) {
    const core::Vec2 offset = SkinOnPart(p.torso, p.rig->parts[kVedavTorso], ToVec(p.rig->accessoryMount));
    if (p.hasWing && p.wingMode) {
        if (!WingOverride() && p.wingState != nullptr) {
            // The smoothed facing is used instead of p.f, so the mount slides across the back
            // during a turn.
            const core::Vec2 at = p.root + core::Vec2{offset.x * p.wingState->facing, offset.y};
            DrawWings(*p.rig, at, *p.wingState, p.player->preview, p.paint, layer);
        }
    } else if (!p.hasWing && PreviewWings()) {
        DrawFittingRoomWings(*p.player, p.time, World(p, offset), p.paint, layer);
    }
}

// Back to front: booster, wheel, wings, then the stamps. Both passes share this order so that the
// glint lies under the matching piece.
void DrawLayer(const Prepared& p, VedavAuraLayer layer) {
    if (layer == VedavAuraLayer::Body && p.player->showBooster) {
        DrawSkinBackUnit(p.root, p.left, p.pose->lean, p.pose->airJumpCue);
    }
    DrawWheelAssembly(p, layer);
    DrawWingLayer(p, layer);
    DrawItems(p, layer);
}

// The stamp at a body index of the frame: the smoothed one, else frame A's
// blended toward frame B's.
SkinStamp PickStamp(const SkinFrame& a, const SkinFrame& b, float fraction, int sprite, const SkinSample* smoothed) {
    // Counts the body stamps passed so far, since the smoothed sample holds body stamps alone,
    // packed in frame order.
    int bodyIndex = 0;
    for (size_t i = 0; i < a.stamps.size(); ++i) {
        const SkinStamp& s = a.stamps[i];
        if (s.sprite == sprite) {
            if (smoothed != nullptr && bodyIndex < smoothed->count &&
                smoothed->stamps[static_cast<size_t>(bodyIndex)].sprite == sprite) {
                return smoothed->stamps[static_cast<size_t>(bodyIndex)];
            }
            if (fraction != 0.0f && a.stamps.size() == b.stamps.size() && b.stamps[i].sprite == s.sprite &&
                b.stamps[i].flip == s.flip) {
                return Blend(s, b.stamps[i], fraction);
            }
            return s;
        }
        if (IsBody(s)) ++bodyIndex;
    }
    // Sprite -1 tells the caller that the frame has no such stamp.
    SkinStamp none;
    none.sprite = -1;
    return none;
}

}  // namespace

SkinClipChoice ChooseSkinClip(const SkinRig& rig, const RenderPlayer& player, const vedav::Animation* animation,
                              double time, bool showcase) {
    SkinClipChoice c;
    // A missing signature gets length 0. The showcase loop then steps over its segment, and the
    // emote and winner cases below are off.
    const float signature = HasClip(rig, kSkinSignature) ? ClipLength(rig, kSkinSignature) : 0.0f;
    if (showcase) {
        c.special = true;
        const std::array<std::pair<int, float>, 7> loop = {{{kSkinIdle, 0.85f},
                                                            {kSkinSignature, signature},
                                                            {kSkinIdle, 0.7f},
                                                            {kSkinAim, ClipLength(rig, kSkinAim)},
                                                            {kSkinEdge, ClipLength(rig, kSkinEdge)},
                                                            {kSkinDoubleJump, ClipLength(rig, kSkinDoubleJump)},
                                                            {kSkinIdle, 1.55f}}};
        float length = 0.0f;
        for (const auto& segment : loop) length += segment.second;
        // The time is walked down through the segments: with a signature of 2 s, a time of 1.0
        // leaves 0.15 after the first idle, so the signature shows at 0.15. The test for the last
        // segment catches a remainder left by rounding.
        float t = Wrap(std::max(time, 0.0), length);
        for (const auto& segment : loop) {
            if (t < segment.second || &segment == &loop.back()) {
                c.clip = segment.first;
                c.time = t;
                return c;
            }
            t -= segment.second;
        }
        return c;
    }
    const float speed = std::fabs(player.velocity.x);
    const bool wingMode = player.preview ? player.showWings : rig.wingSlot >= 0;
    if (player.grounded) {
        // The signature needs a robot that stands still and is not busy firing; otherwise movement
        // and aim take priority.
        if (signature > 0.0f && speed < 18.0f && player.fireTimer <= 0.25f) {
            const double elapsed = player.emoteClock - player.emoteStart;
            if (player.emote == kSignatureEmote && elapsed >= 0.0 && elapsed < 2.4) {
                // Stretches the clip over the emote's 2.4 s: after 1.2 s it is halfway, whatever
                // its own length.
                return {kSkinSignature, static_cast<float>(elapsed / 2.4) * signature, true};
            }
            // The loop is 0.7 s longer than the clip. ChooseSkinFrames clamps the surplus, so the
            // last frame is held before the next round.
            if (player.isWinner) return {kSkinSignature, Wrap(time, signature + 0.7f), true};
        }
        const float run = ClipLength(rig, kSkinRun);
        // One run clip covers one turn of the walk phase in wing mode and two turns otherwise. At
        // a phase of pi the clip is at a half or a quarter.
        const float turn = static_cast<float>(wingMode ? kTau : 2.0 * kTau);
        if (animation == nullptr) {
            if (speed <= 18.0f) return {kSkinIdle, Wrap(time, ClipLength(rig, kSkinIdle)), false};
            return {kSkinRun, Wrap(6.0 * time / turn * run, run), false};
        }
        if (animation->squash > 0.025f) {
            // Plays the landing from the fading squash: 1 gives 1.14 s and 0.025 gives 1.38 s. The
            // logarithm turns an exponential fade into an even advance of the clip.
            return {kSkinJump, 1.14f - 0.065f * std::log(animation->squash), false};
        }
        if (speed <= 18.0f) return {kSkinIdle, Wrap(time, ClipLength(rig, kSkinIdle)), false};
        return {kSkinRun, Wrap(animation->walkPhase / turn * run, run), false};
    }
    // Checked before the ordinary jump, or the rising velocity after an air jump would pick the
    // jump clip first.
    if (animation != nullptr && player.airJumps == 0 && animation->sinceAirJump < 0.8f) {
        return {kSkinDoubleJump, animation->sinceAirJump + 0.59f, false};
    }
    if (player.velocity.y < 0.0f) {
        // Upward velocity is negative. The rise plays from 0.2 s and waits at 0.68 s until the
        // fall starts, which holds 0.84 s.
        return {kSkinJump, animation != nullptr ? std::min(animation->sinceJump + 0.2f, 0.68f) : 0.68f, false};
    }
    return {kSkinJump, 0.84f, false};
}

// Frames are spaced evenly with the last one at the clip's end. Five frames over 1 s at 0.6 s give
// position 2.4, so frames 2 and 3 with fraction 0.4. At or past the end both indices are the last
// frame; an empty clip returns the default pair.
SkinFramePair ChooseSkinFrames(const SkinClip& clip, float clipTime) {
    SkinFramePair pair;
    if (clip.frames.empty() || !(clip.duration > 0.0f)) return pair;
    const float progress = std::clamp(clipTime / clip.duration, 0.0f, 1.0f);
    const int last = static_cast<int>(clip.frames.size()) - 1;
    const float f = progress * static_cast<float>(last);
    pair.first = std::min(static_cast<int>(std::floor(f)), last);
    pair.second = std::min(pair.first + 1, last);
    pair.fraction = f - static_cast<float>(pair.first);
    return pair;
}

// Packs the body stamps alone, in frame order, and blends the nth of the first frame with the nth
// of the second. A pair that differs in sprite or flip keeps the first frame's stamp, and stamps
// beyond the array's capacity are left out.
SkinSample SampleSkinBody(const SkinFrame& first, const SkinFrame& second, float fraction) {
    SkinSample out;
    std::vector<const SkinStamp*> b;
    for (const SkinStamp& s : second.stamps) {
        if (IsBody(s)) b.push_back(&s);
    }
    size_t k = 0;
    for (const SkinStamp& s : first.stamps) {
        if (!IsBody(s)) continue;
        if (out.count == static_cast<int>(out.stamps.size())) break;
        SkinStamp stamp = s;
        if (k < b.size() && b[k]->sprite == s.sprite && b[k]->flip == s.flip) stamp = Blend(s, *b[k], fraction);
        ++k;
        out.stamps[static_cast<size_t>(out.count++)] = stamp;
    }
    return out;
}

// Eases the kept sample toward the new one and returns true when it had to start over. A second
// call with the same clock changes nothing, so drawing a robot twice in one frame does not speed
// it up.
bool SmoothSkinSample(SkinSmoothing& state, const SkinSample& sample, const vedav::Animation* animation,
                      const SkinRig* rig, int32_t key, double clock, float facing) {
    const double dt = clock - state.clock;
    // A new owner, rig or key, a clock at 0 or gone back, or a gap over 0.25 s takes the sample as
    // it is. Easing from an unrelated pose would drag the limbs across the body.
    if (clock == 0.0 || state.animation != animation || state.rig != rig || state.key != key || dt < 0.0 || dt > 0.25) {
        state.animation = animation;
        state.rig = rig;
        state.key = key;
        state.clock = clock;
        state.sample = sample;
        state.facing = facing;
        return true;
    }
    if (dt > 0.0) {
        // Exponential easing keeps the pace independent of the frame rate: a step of 1/60 s covers
        // about 33 percent of the remaining way.
        const float k = 1.0f - std::exp(-24.0f * static_cast<float>(dt));
        if (state.sample.count == sample.count) {
            for (int i = 0; i < sample.count; ++i) {
                SkinStamp& old = state.sample.stamps[static_cast<size_t>(i)];
                const SkinStamp& now = sample.stamps[static_cast<size_t>(i)];
                // A flipped stamp is replaced at once, because the poses between the two mirror
                // images would be meaningless.
                if (old.flip != now.flip) {
                    old = now;
                } else if (old.sprite == now.sprite) {
                    old = Blend(old, now, k);
                }
            }
        } else {
            state.sample = sample;
        }
        // Passes through 0 on its way from 1 to -1, which lets the wings change sides gradually.
        state.facing += (facing - state.facing) * k;
    }
    state.clock = clock;
    return false;
}

// Root and point are fractions of the sprite and size is its drawn width, so the height follows
// from the source's proportions. With root (0.5, 0.5), point (1, 0.5), size 20 and a rotation of
// 90, the result lies 10 below the stamp's position.
core::Vec2 SkinOnPart(const SkinStamp& stamp, const VedavRegion& region, core::Vec2 point) {
    const float r = stamp.rotation * kRadians;
    const float s = std::sin(r), c = std::cos(r);
    const float w = region.source.width, h = region.source.height;
    const float dx = (point.x - region.root.x) * stamp.size;
    float dy = w > 0.0f ? (point.y - region.root.y) * stamp.size * h / w : 0.0f;
    if (stamp.flip) dy = -dy;
    return {stamp.position.x + dx * c - dy * s, stamp.position.y + dx * s + dy * c};
}

// Returns the wheel's angle in radians. In-game robots integrate a spin kept per player, so the
// speed can change without the wheel jumping; a preview or an id without a slot derives the angle
// from the time alone.
double SkinWheelAngle(const SkinRig& rig, const RenderPlayer& player, const vedav::Animation* animation, double time,
                      bool special) {
    if (!(rig.wheelWidth > 0.0f) || special) return 0.0;
    const double speed = std::fabs(player.velocity.x);
    if (animation == nullptr || player.preview || player.playerId < 0 || player.playerId >= kSlots) {
        // A preview at speed 140 turns at 2.94 radians per second, and a standing one stays at 0.
        return std::fmod(time * std::min(speed * 0.021, 12.0), kTau);
    }
    Rotor& rotor = rotors[static_cast<size_t>(player.playerId)];
    const double clock = animation->clock;
    double dt = clock - rotor.clock;
    // The slot starts over when its animation changes or the clock jumps; otherwise one long step
    // would whirl the wheel.
    if (rotor.animation != animation || dt < 0.0 || dt > 0.25) {
        rotor = Rotor{animation, clock, 0.0, 0.0};
        dt = 0.0;
    }
    const double s = speed * 0.021;
    double target = 0.0;
    // On the ground the spin follows the running speed and tops out at 12, reached at a speed of
    // about 571.
    if (s >= 12.0) {
        target = 12.0;
    } else if (player.grounded) {
        target = s;
    } else {
        // In the air the vertical speed sets a floor from 4.2 to 8.2. The two branches meet at v =
        // 4, where both give 8.2, so there is no jump in the target.
        const double v = std::fabs(player.velocity.y) * 0.009;
        if (v < 4.0) {
            target = std::max(v + 4.2, s);
            if (player.onWall && target < 5.4) target = 5.4;
        } else {
            target = std::max(8.2, s);
        }
    }
    if (player.hookState == 2) target = std::max(target, 7.0);
    // Each event adds a burst that fades linearly to nothing. Half of 0.39 s after a jump, its 5
    // is down to 2.5; bursts add up and may go beyond the cap of 12.
    target += 5.0 * std::max(0.0, 1.0 - animation->sinceJump / 0.39) + 8.0 * std::max(0.0, 1.0 - animation->sinceAirJump / 0.46) +
              9.0 * std::max(0.0, 1.0 - animation->sinceFire / 0.45) + 6.0 * std::max(0.0, 1.0 - animation->sinceHit / 0.52);
    // The wheel picks up speed almost three times as fast as it runs down.
    const double rate = target > rotor.spin ? 17.0 : 6.0;
    rotor.spin += (target - rotor.spin) * (1.0 - std::exp(-dt * rate));
    rotor.angle = std::fmod(rotor.angle + rotor.spin * dt, kTau);
    rotor.clock = clock;
    return rotor.angle;
}

core::Vec2 SkinElbow(core::Vec2 shoulder, core::Vec2 hand, float upper, float fore, float facing) {
    const core::Vec2 span = hand - shoulder;
    const float d = std::sqrt(core::LengthSquared(span));
    core::Vec2 u{};
    float x = 0.0f;
    // A hand on the shoulder gives no usable direction, so the elbow goes behind it without
    // dividing by the tiny distance.
    if (d <= 0.001f) {
        u = span * 1000.0f;
        x = -upper;
    } else {
        u = span * (1.0f / d);
        x = std::clamp((d * d + upper * upper - fore * fore) / (2.0f * d), -upper, upper);
    }
    const float across = std::sqrt(std::max(upper * upper - x * x, 0.0f));
    return shoulder + u * x + core::Vec2{u.y, -u.x} * (-facing * across);
}

// The body pass draws the sprite and then its rim over it; the glint pass draws the rim alone.
// Without paint, an aura atlas or a rim region, just the sprite remains.
void DrawSkinAttachment(const SkinRig& rig, Texture2D texture, Rectangle source, const AttachmentRim& rim,
                        Rectangle dest, Vector2 origin, float rotation, bool flipX, bool flipY, Color tint,
                        const VedavAuraPaint* paint, VedavAuraLayer layer) {
    // A negative source size mirrors the image while the destination box stays where it is.
    const auto flipped = [&](Rectangle r) {
        if (flipX) r.width = -r.width;
        if (flipY) r.height = -r.height;
        return r;
    };
    if (layer == VedavAuraLayer::Body) ui::DrawBatchTexturePro(texture, flipped(source), dest, origin, rotation, tint);
    if (paint == nullptr || rig.auraAtlas.id == 0 || !(rim.source.width > 0.0f)) return;
    const Color color = paint->color;
    const bool black = color.r == 0 && color.g == 0 && color.b == 0;
    // Black adds no light in an additive pass, so its rim is left to the body pass.
    if (layer == VedavAuraLayer::Glint && black) return;
    // The rim pulses between 76 and 100 percent of the colour's alpha.
    const float a = (0.12f * std::sin(1.1f * paint->time) + 0.88f) * static_cast<float>(color.a);
    const float share = layer == VedavAuraLayer::Glint ? 0.56f : 0.78f;
    // The rim reaches past the sprite on all sides, and shifting the origin by the same amount
    // keeps the two aligned. A width of 20 with an inset of 0.1 gives 24, with the origin moved by
    // 2.
    const float gx = rim.inset.x * dest.width, gy = rim.inset.y * dest.height;
    const Rectangle grown{dest.x, dest.y, dest.width + 2.0f * gx, dest.height + 2.0f * gy};
    const Color light{color.r, color.g, color.b, static_cast<unsigned char>(std::clamp(share * a, 0.0f, 255.0f))};
    ui::DrawBatchTexturePro(rig.auraAtlas, flipped(rim.source), grown, {origin.x + gx, origin.y + gy}, rotation, light);
}

// Builds the unit from flat quads in a frame that leans with the body. Along is mirrored by the
// facing and across is not, so one set of numbers serves both directions.
void DrawSkinBackUnit(core::Vec2 anchor, bool facingLeft, float bodyAngle, float thrust) {
    const float s = facingLeft ? -1.0f : 1.0f;
    const core::Vec2 centre = anchor + core::Vec2{-8.0f * s, 3.0f};
    const float t = bodyAngle * kRadians;
    const core::Vec2 a{std::cos(t), std::sin(t)};
    const core::Vec2 up{std::sin(t), -std::cos(t)};
    const auto at = [&](float along, float across) { return V(centre + a * (s * along) + up * across); };
    // Each piece keeps one winding whichever way the robot faces.
    const auto quad = [&](float a0, float a1, float p0, float p1, Color color) {
        const Vector2 c00 = at(a0, p0), c10 = at(a1, p0), c11 = at(a1, p1), c01 = at(a0, p1);
        if (facingLeft) {
            ui::DrawBatchTriangle(c00, c11, c10, color);
            ui::DrawBatchTriangle(c00, c01, c11, color);
        } else {
            ui::DrawBatchTriangle(c00, c10, c11, color);
            ui::DrawBatchTriangle(c00, c11, c01, color);
        }
    };
    const Color dark{16, 18, 31, 255}, light{111, 255, 245, 255}, panel{182, 165, 212, 255};
    quad(-4.68f, 4.68f, -6.84f, 7.38f, dark);
    quad(-3.78f, 3.78f, -5.04f, 6.48f, {117, 104, 145, 255});
    quad(-3.06f, -0.81f, -2.79f, 5.76f, panel);
    quad(0.9f, 3.15f, -2.79f, 5.76f, panel);
    quad(-1.26f, 1.26f, -1.62f, 3.51f, dark);
    quad(-0.72f, 0.72f, -0.36f, 2.61f, light);
    for (float c : {-2.07f, 2.07f}) {
        quad(c - 1.44f, c + 1.44f, -7.56f, -5.04f, dark);
        quad(c - 0.99f, c + 0.99f, -6.39f, -5.58f, light);
        // The tip lies at 9.9 to 14.4 below the centre, and thrust above 1 makes the flame no
        // longer.
        if (thrust > 0.0f) {
            const Vector2 b0 = at(c - 1.08f, -7.2f), b1 = at(c + 1.08f, -7.2f);
            const Vector2 tip = at(c, -0.9f * (std::min(thrust, 1.0f) * 5.0f + 11.0f));
            if (facingLeft) {
                ui::DrawBatchTriangle(b0, b1, tip, light);
            } else {
                ui::DrawBatchTriangle(b1, b0, tip, light);
            }
        }
    }
}

// The factors must be set before the mode is switched on, since the custom mode takes them up
// then. Colour is added in proportion to alpha and the target's own alpha stays unchanged. The
// caller ends it with EndBlendMode.
void BeginSkinGlintBlend() {
    rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE, RL_ZERO, RL_ONE, RL_FUNC_ADD, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
}

// Returns false with nothing drawn when the appearance has no rig or the chosen clip has no
// frames, and true once the robot is drawn.
bool DrawSkinPlayer(const RenderPlayer& player, const vedav::Pose& pose, const vedav::Animation* animation,
                    const VedavAuraPaint* paint, double time, bool showcase) {
    const SkinRig* rig = FindSkinRig(player.cosmetics.robotAppearance, paint != nullptr);
    if (rig == nullptr) return false;
    const bool hasWing = rig->wingSlot >= 0;
    bool wingSampling = hasWing && (player.preview ? player.showWings : !showcase);
    // Only a winged rig shown with its wings in a preview turns its launcher
    // onto the aim point; any other preview keeps the plain aim.
    const bool fittingAim = hasWing && player.preview && player.showWings;
    const SkinClipChoice choice = ChooseSkinClip(*rig, player, animation, time, showcase);
    // The signature plays its authored frames; smoothing would blur them, and the wings belong to
    // the clip.
    if (choice.clip == kSkinSignature) wingSampling = false;
    const SkinClip& clip = rig->clips[static_cast<size_t>(choice.clip)];
    if (clip.frames.empty()) return false;
    const SkinFramePair pair = ChooseSkinFrames(clip, choice.time);
    const SkinFrame& a = clip.frames[static_cast<size_t>(pair.first)];
    const SkinFrame& b = clip.frames[static_cast<size_t>(pair.second)];

    Prepared p;
    p.player = &player;
    p.pose = &pose;
    p.rig = rig;
    p.paint = paint;
    p.root = player.position;
    // The showcase robot has no movement of its own, so the clip's offsets lift it through the
    // jump.
    if (showcase && choice.clip == kSkinDoubleJump) {
        p.root = p.root + core::Vec2{Lerp(a.offset.x, b.offset.x, pair.fraction), Lerp(a.offset.y, b.offset.y, pair.fraction)};
    }
    // The showcase faces right whatever the aim is.
    p.left = !showcase && ResolveLookDirection(player).x < 0.0f;
    p.f = p.left ? -1.0f : 1.0f;
    if (!choice.special) p.root.x -= p.f * pose.hurt;

    // Fallback for robots without a kept slot. The wing state may point to it, so it has to live
    // until the last layer is drawn.
    SkinSmoothing fresh;
    const SkinSample* smoothed = nullptr;
    p.time = time;
    p.hasWing = hasWing;
    p.wingMode = player.preview ? player.showWings : hasWing;
    if (hasWing) {
        SkinSmoothing* state = &fresh;
        if (!player.preview && animation != nullptr && player.playerId >= 0 && player.playerId < kSlots) {
            state = &players[static_cast<size_t>(player.playerId)];
        } else if (player.preview && player.showWings && fittingRoomParts != nullptr) {
            state = &fitting;
        }
        p.wingState = state;
        if (wingSampling) {
            const double clock = animation != nullptr ? animation->clock : time;
            // Done before the stamps are read below, because the torso, launcher and item list all
            // take the smoothed sample.
            SmoothSkinSample(*state, SampleSkinBody(a, b, pair.fraction), animation, rig, player.wingKey, clock, p.f);
            state->walkPhase = animation != nullptr ? static_cast<float>(animation->walkPhase) : 0.0f;
            const WingMotionInput input{player.velocity, static_cast<uint8_t>(player.grounded), player.actionFlags,
                                        player.wingKey};
            state->wings = state->motion.Update(input, clock);
            smoothed = &state->sample;
        } else if (state == &fresh) {
            state->wings = state->motion.Update({player.velocity, static_cast<uint8_t>(player.grounded), 0, 0}, time);
            state->facing = p.f;
        }
    }

    // The drawn list: frame A, its body stamps smoothed when sampling.
    p.items = a.stamps;
    if (smoothed != nullptr) {
        int body = 0;
        for (SkinStamp& s : p.items) {
            if (!IsBody(s)) continue;
            if (body < smoothed->count && smoothed->stamps[static_cast<size_t>(body)].sprite == s.sprite) {
                s = smoothed->stamps[static_cast<size_t>(body)];
            }
            ++body;
        }
    } else {
        // Used just without smoothing; the smoothed stamps already contain the blend of the two
        // frames.
        p.previous = &b.stamps;
        p.blend = pair.fraction;
    }
    p.torso = PickStamp(a, b, pair.fraction, kVedavTorso, smoothed);
    SkinStamp launcherStamp = PickStamp(a, b, pair.fraction, kVedavLauncher, smoothed);
    p.wheelAngle = SkinWheelAngle(*rig, player, animation, time, choice.special);

    // The launcher: the skin's own, or the worn appearance's.
    const VedavSprites& robot = GetRenderState().assets.vedav;
    p.launcherSprites = rig;
    VedavRegion launcherRegion = rig->parts[kVedavLauncher];
    Vector2 grip = rig->grip, support = rig->support;
    // A robot worn in the fitting room brings its own launcher sprite together with its grip and
    // support points; taking one without the others would put the hands beside the launcher.
    if (fittingRoomParts != nullptr && fittingRoomParts->hasRobot) {
        if (const SkinRig* other = FindSkinRig(fittingRoomParts->robot)) {
            p.launcherSprites = other;
            launcherRegion = other->parts[kVedavLauncher];
            grip = other->grip;
            support = other->support;
        } else {
            if (robot.loaded) {
                p.launcherSprites = &robot;
                launcherRegion = robot.parts[kVedavLauncher];
            }
            grip = {0.25f, 0.86f};
            support = {0.62f, 0.66f};
        }
    }
    const bool hasTorso = p.torso.sprite == kVedavTorso;
    // Comes before the launcher fallback, which is placed relative to the torso.
    if (!hasTorso) p.torso = SkinStamp{};
    // A frame that stamps no launcher still gives the hands one to hold, in front of the torso.
    if (launcherStamp.sprite != kVedavLauncher) {
        launcherStamp = SkinStamp{};
        launcherStamp.position = {p.torso.position.x + 18.0f, p.torso.position.y - 6.0f};
        launcherStamp.size = 26.0f;
    }
    p.launcherLength = fittingRoomParts != nullptr && fittingRoomParts->compactLauncher ? 32.0f : launcherStamp.size;
    launcherStamp.size = p.launcherLength;

    const VedavRegion& torsoRegion = rig->parts[kVedavTorso];
    p.farShoulder = World(p, SkinOnPart(p.torso, torsoRegion, ToVec(rig->shoulderFar)));
    p.nearShoulder = World(p, SkinOnPart(p.torso, torsoRegion, ToVec(rig->shoulderNear)));

    const core::Vec2 look = ResolveLookDirection(player);
    // In degrees. The recoil term is mirrored by the facing, so the muzzle kicks upward on both
    // sides.
    float aim = std::atan2(look.y, look.x) * 57.2957764f - 3.0f * pose.fireWave * p.f + pose.gestureLauncherTurn;
    const core::Vec2 torsoAt = ToVec(p.torso.position);
    const float lw = launcherRegion.source.width, lh = launcherRegion.source.height;
    const float height = lw > 0.0f ? p.launcherLength * lh / lw : 0.0f;
    // The grip in the launcher's own frame, relative to the torso.
    const core::Vec2 gripAt = SkinOnPart(launcherStamp, launcherRegion, ToVec(grip));
    const float lr = launcherStamp.rotation * kRadians;
    const core::Vec2 rel = gripAt - torsoAt;
    // Turns the grip's offset back by the frame's launcher rotation. Expressed in the launcher's
    // own axes, it can be turned again by the live aim below.
    core::Vec2 local{rel.x * std::cos(lr) + rel.y * std::sin(lr), -rel.x * std::sin(lr) + rel.y * std::cos(lr)};
    // Recoil pulls the grip back along the launcher's axis.
    local.x -= pose.fireWave;
    if (fittingAim) {
        // Fitting room: turn so that the launcher's line, not its axis, meets the aim point.
        const core::Vec2 pivot = World(p, torsoAt) + pose.gestureLauncherOffset;
        const core::Vec2 d = player.position + player.aim - pivot;
        const float dist = std::sqrt(core::LengthSquared(d));
        // The muzzle line runs through the root, off the grip across the launcher.
        const float lat = (local.y - (grip.y - launcherRegion.root.y) * height) * p.f;
        // Fades the correction in over 8 units of distance, so a point close to the pivot cannot
        // spin the launcher. With a lateral offset of 2 it starts at 5 and is halfway at 9.
        const float t = std::min((dist - std::max(5.0f, std::fabs(lat) + 1.0f)) * 0.125f, 1.0f);
        if (t > 0.0f && dist > 0.0f) {
            // The line runs beside the pivot, so the angle is reduced by asin(offset / distance):
            // 5 over 50 is about 5.7 degrees.
            const float goal = (std::atan2(d.y, d.x) - std::asin(std::clamp(lat / dist, -1.0f, 1.0f))) * 57.2957764f;
            aim += AngleStep(aim, goal) * t * t * (3.0f - 2.0f * t);
        }
    }
    // Turned into the frame that faces right, where the local axes are built: an aim of 170 facing
    // left becomes 10. World and the p.f factors mirror the results back.
    const float localAim = (p.left ? 180.0f - aim : aim) * kRadians;
    const core::Vec2 ax{std::cos(localAim), std::sin(localAim)};
    const core::Vec2 ay{-ax.y, ax.x};
    const core::Vec2 handLocal = torsoAt + ax * local.x + ay * local.y;
    const core::Vec2 nearHand = World(p, handLocal) + pose.gestureLauncherOffset;
    // The launcher is placed so that its grip lies in the hand.
    const auto fromGrip = [&](Vector2 point) {
        // Distance from the grip in fractions of the sprite, scaled to the drawn length and
        // height, then laid along the aim's axes. At the grip itself it returns the hand.
        const core::Vec2 o = ax * ((point.x - grip.x) * p.launcherLength) + ay * ((point.y - grip.y) * height);
        return nearHand + core::Vec2{p.f * o.x, o.y};
    };
    p.launcher.pivot = fromGrip(launcherRegion.root);
    p.launcher.direction = {p.f * ax.x, ax.y};
    p.launcher.normal = {p.f * ay.x, ay.y};
    p.launcher.angle = p.left ? 180.0f - localAim * kDegrees : localAim * kDegrees;
    p.launcher.flipped = p.left;
    p.launcher.rearGrip = nearHand;
    p.launcher.frontGrip = fromGrip(support);

    if (player.showLauncher) {
        p.nearHand = nearHand;
        p.farHand = p.launcher.frontGrip;
    } else {
        const float drop = 10.0f - 2.0f * pose.jumpCue;
        // With no launcher to hold, the arms hang and swing against the legs: a foot ahead of its
        // hip sends the paired hand back, by 5 units at most.
        const float farSwing = std::clamp(0.7f * (pose.frontHip.x - pose.frontFoot.x), -5.0f, 5.0f);
        const float nearSwing = std::clamp(0.7f * (pose.backHip.x - pose.backFoot.x), -5.0f, 5.0f);
        p.farHand = {p.farShoulder.x - p.f + farSwing, p.farShoulder.y + drop};
        p.nearHand = {p.nearShoulder.x + p.f + nearSwing, p.nearShoulder.y + drop};
    }
    // The far hand is settled in rising priority: launcher or swing, then the hook, then the
    // gesture, then the victory wave. The last two blend from the result before them, so a weight
    // of 1 replaces it entirely.
    if (player.showHook && player.hookState != 0 && player.hookState != 6) p.farHand = HookBasePoint(player);
    if (pose.gestureWeight > 0.0f) p.farHand = p.farHand + (pose.gestureHand - p.farHand) * pose.gestureWeight;
    if (pose.victoryWave > 0.0f) {
        const core::Vec2 wave{player.position.x - 12.0f * p.f, player.position.y - 25.0f};
        p.farHand = p.farHand + (wave - p.farHand) * pose.victoryWave;
    }
    // Solved after every change to the hands, or the forearms would miss them.
    p.farElbow = SkinElbow(p.farShoulder, p.farHand, rig->hasGrip ? 7.5f : 11.0f, rig->hasGrip ? 8.5f : 13.0f, p.f);
    p.nearElbow = SkinElbow(p.nearShoulder, p.nearHand, rig->hasGrip ? 5.8f : 8.0f, rig->hasGrip ? 6.8f : 9.0f, p.f);

    if (paint != nullptr && player.cosmetics.aura != 0) {
        // Uses the batch's own light mode when it can be had, otherwise switches the blend mode by
        // hand. Each way has its own matching end call below.
        const bool light = ui::TryBeginBatchLight();
        if (!light) BeginSkinGlintBlend();
        DrawLayer(p, VedavAuraLayer::Glint);
        if (light) {
            ui::EndBatchLight();
        } else {
            EndBlendMode();
        }
    }
    DrawLayer(p, VedavAuraLayer::Body);

    if (!showcase && !wingSampling && player.showJumpFlames) {
        // An ordinary jump gives less than half the flame of an air jump: 7.15 units long against
        // 11 at full strength.
        const float w = std::max(0.45f * pose.jumpCue, pose.airJumpCue);
        if (w > 0.0f) {
            for (const core::Vec2& foot : {pose.backFoot, pose.frontFoot}) {
                FillWorldTriangle({foot.x - 1.3f, foot.y + 1.0f}, {foot.x, foot.y + 7.0f * w + 4.0f},
                                  {foot.x + 1.3f, foot.y + 1.0f}, {132, 226, 255, 170});
            }
        }
    }
    return true;
}

void DrawWings(const SkinRig& rig, core::Vec2 origin, const SkinSmoothing& state, bool preview,
               const VedavAuraPaint* paint, VedavAuraLayer layer) {
    // Slots 8 and 9 are the two extra parts; any other value would index outside what the rig
    // holds for wings.
    if (rig.wingSlot != 8 && rig.wingSlot != 9) return;
    const VedavRegion& region = rig.extraParts[static_cast<size_t>(rig.wingSlot - 8)];
    Texture2D texture = rig.texture;
    Rectangle source = region.source;
    // A preview can use a separate image of the wing, read whole. Root and tip are fractions, so
    // they carry over to it.
    if (preview && rig.wingPreview.id != 0 && rig.wingPreview.id != rig.texture.id) {
        texture = rig.wingPreview;
        source = {0.0f, 0.0f, static_cast<float>(texture.width), static_cast<float>(texture.height)};
    }
    if (!(source.width > 0.0f) || !(source.height > 0.0f)) return;
    const Vector2 root = region.root;
    const float spanX = (region.tip.x - root.x) * source.width, spanY = (region.tip.y - root.y) * source.height;
    const float len = std::sqrt(spanX * spanX + spanY * spanY);
    if (!(len > 0.0f)) return;
    // The angle from root to tip within the sprite itself, subtracted later so that the wing's
    // span, not the image's edge, points along the wanted angle.
    const float base = std::atan2(spanY, spanX) * kDegrees;
    const WingMotionOutput& m = state.wings;
    const float flutter = std::fabs(m.tilt) * std::sin(state.walkPhase) * m.fold;
    const float idle = 1.6f * std::sin(3.1f * static_cast<float>(state.clock));
    const float g = 6.0f * std::clamp(m.flapAngle / 78.0f, 0.0f, 1.0f);
    // More slices give the larger preview wing a smoother bend.
    const int segments = preview ? 12 : 4;

    const AttachmentRim& rim = rig.wingSlot == 8 ? rig.rimPart8 : rig.rimPart9;
    Color rimColor{};
    bool rimmed = paint != nullptr && rig.auraAtlas.id != 0 && rim.source.width > 0.0f;
    if (rimmed) {
        const Color c = paint->color;
        const bool black = c.r == 0 && c.g == 0 && c.b == 0;
        const float a = (0.12f * std::sin(1.1f * paint->time) + 0.88f) * static_cast<float>(c.a);
        const float share = layer == VedavAuraLayer::Glint ? 0.56f : 0.78f;
        rimColor = {c.r, c.g, c.b, static_cast<unsigned char>(std::clamp(share * a, 0.0f, 255.0f))};
        rimmed = !(black && layer == VedavAuraLayer::Glint);
    }

    for (const float e : {1.0f, -1.0f}) {
        // Facing right, the first wing has 1 and the second -1: the first is drawn 9 percent
        // shorter and darker, the other longer and lighter. Halfway through a turn both are equal.
        const float f = state.facing * e;
        const float d = m.tilt * e;
        const float length = (1.0f - 0.09f * f) * (16.0f * m.spread + (preview ? 35.0f : 22.0f) + g - 3.0f * d);
        const float angle = 41.0f * m.spread + (preview ? -46.0f : -66.0f) - 7.0f * d + m.flapAngle + idle + 3.5f * e * flutter;
        const float axis = (angle - base) * kRadians, bend = (angle + 90.0f) * kRadians;
        const core::Vec2 along{std::cos(axis), std::sin(axis)};
        const core::Vec2 across{-along.y, along.x};
        const core::Vec2 bendDir{std::cos(bend), std::sin(bend)};
        // The bend grows as the wing's tip lags behind the flap, within 6 units either way.
        const float u = 1.2f + std::clamp(0.105f * (m.flapLagAngle - m.flapAngle), -6.0f, 6.0f) - 2.0f * d;
        const core::Vec2 anchor{origin.x + 2.15f * e, origin.y - 0.75f * f};
        const float scale = length / len;
        const auto map = [&](float x, float y) {
            // Bend share, 0 at the root and 1 at the far edge. Squared below, so the middle of the
            // wing moves a quarter as far as its end.
            const float c = std::clamp((x - root.x) / (1.0f - root.x), 0.0f, 1.0f);
            core::Vec2 o = along * ((x - root.x) * source.width * scale) + across * ((y - root.y) * source.height * scale) +
                           bendDir * (u * c * c);
            // Mirrors the second wing after the bend is applied, so both curve symmetrically.
            o.x *= e;
            return V(anchor + o);
        };
        // Slices of [x0, x1] x [y0, y1] in the wing's fractions; the mirrored
        // wing walks its corners the other way so that both keep one winding.
        const auto slices = [&](Texture2D tex, Rectangle src, float x0, float x1, float y0, float y1, Color tint) {
            for (int i = 0; i < segments; ++i) {
                const float a0 = x0 + (x1 - x0) * static_cast<float>(i) / segments;
                const float a1 = x0 + (x1 - x0) * static_cast<float>(i + 1) / segments;
                const Rectangle slice{src.x + src.width * static_cast<float>(i) / segments, src.y, src.width / segments,
                                      src.height};
                if (e > 0.0f) {
                    const Vector2 corners[4] = {map(a0, y0), map(a0, y1), map(a1, y1), map(a1, y0)};
                    ui::DrawBatchTextureQuad(tex, slice, corners, tint);
                } else {
                    const Rectangle back{slice.x + slice.width, slice.y, -slice.width, slice.height};
                    const Vector2 corners[4] = {map(a1, y0), map(a1, y1), map(a0, y1), map(a0, y0)};
                    ui::DrawBatchTextureQuad(tex, back, corners, tint);
                }
            }
        };
        if (layer == VedavAuraLayer::Body) {
            const auto grey = static_cast<unsigned char>(std::clamp(225.0f - 29.0f * f, 0.0f, 255.0f));
            slices(texture, source, 0.0f, 1.0f, 0.0f, 1.0f, {grey, grey, grey, 255});
        }
        if (rimmed) {
            // The rim goes through the same mapping with its range widened by the inset, so it
            // follows the bend of the wing.
            slices(rig.auraAtlas, rim.source, -rim.inset.x, 1.0f + rim.inset.x, -rim.inset.y, 1.0f + rim.inset.y, rimColor);
        }
    }
}

void DrawFittingRoomWings(const RenderPlayer& player, double time, core::Vec2 origin, const VedavAuraPaint* paint,
                          VedavAuraLayer layer) {
    const SkinRig* rig = FindSkinRig(3, paint != nullptr);
    if (rig == nullptr || rig->wingSlot < 8) return;
    // Each state advances with its own clock; sharing one would make the motion jump between the
    // two robots.
    SkinSmoothing& state = player.preview ? fittingRoomPreview : fittingRoomLocal;
    state.clock = time;
    state.facing = ResolveLookDirection(player).x < 0.0f ? -1.0f : 1.0f;
    const WingMotionInput input{player.velocity, static_cast<uint8_t>(player.grounded), player.actionFlags, player.wingKey};
    state.wings = state.motion.Update(input, time);
    DrawWings(*rig, origin, state, player.preview, paint, layer);
}

// Draws the flying hook head turned along its direction, or returns false with nothing drawn when
// the appearance has no rig.
bool DrawSkinHook(const RenderPlayer& player, core::Vec2 position, core::Vec2 direction) {
    const SkinRig* rig = FindSkinRig(player.cosmetics.robotAppearance);
    if (rig == nullptr) return false;
    DrawVedavPart(*rig, kVedavHook, position, 10.0f, std::atan2(direction.y, direction.x) * kDegrees, false, false, WHITE,
                  player.cosmetics.characterSkin, nullptr);
    return true;
}

}  // namespace infra::render_internal
