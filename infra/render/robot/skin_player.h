#pragma once
// A robot that wears one of the robot appearances: its clip chosen from the
// robot's motion (or the showcase loop), two neighbouring frames blended,
// smoothed over time on winged rigs, the wheel of wheeled rigs spun, the
// launcher aimed, hands placed and arms bent, then drawn in the glint and
// body layers. The steps are exposed for the drawing's tests.
#include <array>
#include <cstdint>

#include "core/vec2.h"
#include "infra/render/assets/skin_rigs.h"
#include "infra/render/robot/render_player.h"
#include "infra/render/robot/vedav_parts.h"
#include "infra/render/robot/wing_motion.h"
#include "infra/render/state/player_animation.h"

namespace infra::render_internal {

struct RenderAssets;

// Draws the robot; false (nothing drawn) when its appearance has no loaded rig.
bool DrawSkinPlayer(const RenderPlayer& player, const vedav::Pose& pose, const vedav::Animation* animation,
                    const VedavAuraPaint* paint, double time, bool showcase);

// The glint layer's blend outside a light batch: light added in colour only,
// so the target keeps the alpha the scene below it wrote. Ended with
// EndBlendMode.
void BeginSkinGlintBlend();

// The skin's hook head; false when the appearance has no rig.
bool DrawSkinHook(const RenderPlayer& player, core::Vec2 position, core::Vec2 direction);

struct SkinClipChoice {
    int clip = kSkinIdle;
    float time = 0.0f;     // seconds within the clip
    bool special = false;  // showcase or signature: no wheel spin, no hurt shift
};
SkinClipChoice ChooseSkinClip(const SkinRig& rig, const RenderPlayer& player, const vedav::Animation* animation,
                              double time, bool showcase);

struct SkinFramePair {
    int first = 0;
    int second = 0;
    float fraction = 0.0f;
};
SkinFramePair ChooseSkinFrames(const SkinClip& clip, float clipTime);

// Up to sixteen body stamps of a frame pair.
struct SkinSample {
    std::array<SkinStamp, 16> stamps{};
    int count = 0;
};
SkinSample SampleSkinBody(const SkinFrame& first, const SkinFrame& second, float fraction);

// The smoothed body of one robot from frame to frame, and its wings.
struct SkinSmoothing {
    const vedav::Animation* animation = nullptr;
    const SkinRig* rig = nullptr;
    double clock = 0.0;
    int32_t key = 0;
    SkinSample sample{};
    float facing = 1.0f;
    float walkPhase = 0.0f;
    WingMotion motion{};
    WingMotionOutput wings{};
};
// Moves the state toward the new sample at the clock; true when it reset
// (first use, another record, rig or key, or a clock that went back or
// jumped by more than 0.25 s).
bool SmoothSkinSample(SkinSmoothing& state, const SkinSample& sample, const vedav::Animation* animation,
                      const SkinRig* rig, int32_t key, double clock, float facing);

// Where `point` (fractions of the region) of a sprite placed by the stamp lies.
core::Vec2 SkinOnPart(const SkinStamp& stamp, const VedavRegion& region, core::Vec2 point);

// The wheel angle of the robot in radians; 0 without a wheel or in a special clip.
double SkinWheelAngle(const SkinRig& rig, const RenderPlayer& player, const vedav::Animation* animation, double time,
                      bool special);

// The elbow of a two-segment arm from shoulder to hand.
core::Vec2 SkinElbow(core::Vec2 shoulder, core::Vec2 hand, float upper, float fore, float facing);

// An accessory sprite with its aura rim in one layer.
void DrawSkinAttachment(const SkinRig& rig, Texture2D texture, Rectangle source, const AttachmentRim& rim,
                        Rectangle dest, Vector2 origin, float rotation, bool flipX, bool flipY, Color tint,
                        const VedavAuraPaint* paint, VedavAuraLayer layer);

// Both wings of the rig's wing slot about origin, bent and flapped by the
// state's wing motion; the preview draws its larger picture in finer slices.
void DrawWings(const SkinRig& rig, core::Vec2 origin, const SkinSmoothing& state, bool preview,
               const VedavAuraPaint* paint, VedavAuraLayer layer);

// The wings of "astre" worn as a piece of their own by another robot.
void DrawFittingRoomWings(const RenderPlayer& player, double time, core::Vec2 origin, const VedavAuraPaint* paint,
                          VedavAuraLayer layer);

// The back unit behind the robot: shell, panels, core light and two nozzles
// with their flames for a positive thrust.
void DrawSkinBackUnit(core::Vec2 anchor, bool facingLeft, float bodyAngle, float thrust);

}  // namespace infra::render_internal
