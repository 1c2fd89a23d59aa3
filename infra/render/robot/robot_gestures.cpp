/*
 * Plays emote gestures as key-framed channels laid over a solved pose. BlendGesture is the
 * per-frame entry: it notices a new emote or start time, samples the clip through SampleGesture
 * and cross-fades from what the previous call returned. ApplyGesture then adds the result to the
 * pose and solves the knees again. The GestureAnimation record carries the last output between
 * calls, so each robot needs its own, passed in every frame, for the spin and the fades to stay
 * continuous.
 */
#include "infra/render/robot/robot_gestures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "infra/render/robot/robot_joints.h"

namespace infra::vedav {

namespace clips {

// Each key frame: the time in seconds, then the channels c0..c17.
using KeyFrame = std::array<float, 1 + kGestureChannels>;

// The clips share one shape: key times rise strictly, since spans are divided by, and the first
// and last key have weight c0 = 0 with the neutral feet, so a gesture enters and leaves without a
// step.
constexpr std::array<KeyFrame, 11> Victory{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
    {0.12f, 1, 0, 0, 0, 2, 8, -8, 0, 0.5f, 10, -2, 2, -9, 6, -5, 10.5f, 5, 10.5f},
    {0.27f, 1, 0, 0, 0, -1, -10, -8, 0, -1, -12, -1, -1, -11, -18, -6, 10.5f, 5, 9},
    {0.43f, 1, 0, 0, 0, -1.5f, -5, -2, 0, 0, -10, 0, 0, -10, -23, -6, 10.5f, 5, 9},
    {0.57f, 1, 0, 0, 0, -0.2f, 4, 6, 0, 0.5f, 0, 0, 0, -8, -21, -6, 10.5f, 6, 10.5f},
    {0.7f, 1, 0, 0, 0, -1, -6, -4, 0, -0.5f, -8, 0, 0, -12, -24, -4, 10.5f, 4, 10.5f},
    {0.87f, 1, 0, 0, 0, 0, 3, 5, 0, 0.5f, 0, 0, 0, -9, -21, -4, 10.5f, 4, 10.5f},
    {1.04f, 1, 0, 0, 0, -0.8f, -3, -3, 0, -0.3f, -7, 0, 0, -12, -24, -4, 10.5f, 4, 10.5f},
    {1.2f, 1, 0, 0, 0, 0, 1, 2, 0, 0.5f, 0, 0, 0, -10, -20, -4, 10.5f, 4, 10.5f},
    {1.42f, 1, 0, 0, 0, 0.8f, 7, 4, 0, 0.8f, 5, 1, 1, -9, 1, -4, 10.5f, 4, 10.5f},
    {1.65f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
}};

// c1, the spin, ends at -360 and does not go back to 0, which would unwind the flip as the weight
// fades.
constexpr std::array<KeyFrame, 12> Backflip{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
    {0.1f, 1, 0, 0, 0, 3, 10, -6, 0, 0.5f, -8, -1, 1, -10, 8, -5, 10.5f, 5, 10.5f},
    {0.2f, 1, 0, 0, 0, 5, 18, -12, 0, 0.8f, -12, -2, 2, -14, 9, -5, 10.5f, 5, 10.5f},
    {0.29f, 1, -14, -4, 0, -1, -10, -8, 0, -2, -30, -3, -3, -9, -16, -5, 11, 4, 8},
    {0.42f, 1, -75, -15, 0, -1, -12, -5, 0, 1, -58, -6, 0, -6, 0, -7, 4, 5, 0},
    {0.58f, 1, -180, -20, 0, 0, 0, 8, 0, 2, -65, -7, 0, -5, 1, -6, -3, 5, -5},
    {0.72f, 1, -280, -13, 0, 1, 8, 10, 0, 1, -50, -6, 0, -6, 2, -6, 1, 5, 4},
    {0.86f, 1, -350, -3, 0, 1, 5, 8, 0, 0, -18, -2, 1, -10, 2, -5, 8, 6, 10.5f},
    {0.97f, 1, -360, 0, 0, 5.5f, 12, 10, 0, 1.5f, 8, 0, 3, -11, 5, -6, 10.5f, 5, 10.5f},
    {1.1f, 1, -360, 0, 0, -1.3f, -4, -5, 0, -1, -6, 0, -1, -11, -8, -4, 10.5f, 4, 10.5f},
    {1.3f, 1, -360, 0, 0, 0.7f, 2, 2, 0, 0.8f, 2, 0, 0, -8, 2, -4, 10.5f, 4, 10.5f},
    {1.58f, 0, -360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
}};

constexpr std::array<KeyFrame, 11> Splits{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
    {0.12f, 1, 0, 0, 0, 3, -8, 5, 0, 0.5f, -8, -3, 2, -13, 4, -5, 10.5f, 5, 10.5f},
    {0.27f, 1, 0, 0, 0, 4, 6, -6, 0, 0, -5, -2, 2, -14, -5, -9, 10.5f, 6, 10.5f},
    {0.44f, 1, 0, 0, 0, 5.5f, 0, -4, 0, 0.8f, -8, -2, 2, -18, -8, -14, 10.5f, 14, 10.5f},
    {0.6f, 1, 0, 0, 0, 5.5f, -8, 7, 0, 0.2f, -12, -2, 2, -17, -12, -14, 10.5f, 14, 10.5f},
    {0.78f, 1, 0, 0, 0, 5.5f, 5, -7, 1, 0, 3, -1, 2, -19, -4, -14, 10.5f, 14, 10.5f},
    {0.96f, 1, 0, 0, 0, 5.5f, -4, 5, 0, 0.8f, -6, -2, 2, -18, -9, -14, 10.5f, 14, 10.5f},
    {1.1f, 1, 0, 0, 0, 5, 3, 0, 0, 0.5f, 0, -1, 1, -16, -6, -12, 10.5f, 13, 10.5f},
    {1.24f, 1, 0, 0, 0, 3, 8, 4, 0, 1, 4, 0, 1, -11, 8, -8, 10.5f, 10, 10.5f},
    {1.4f, 1, 0, 0, 0, 1, -5, -3, 0, -0.5f, -4, 0, 0, -9, 3, -5, 10.5f, 5, 10.5f},
    {1.62f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
}};

constexpr std::array<KeyFrame, 9> Slide{{
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
    {0.12f, 1, 0, 0, 0, 3, 10, -5, 0, 0, 0, -1, 1, -11, 8, -4, 10.5f, 4, 10.5f},
    {0.25f, 1, 0, 0, 2, 5.5f, -28, -15, -2, -1, -14, -1, 2, -10, 9, -5, 8, 13, 10.5f},
    {0.46f, 1, 0, 0, 4, 6, -35, -18, -2, 0, -10, -2, 1, -13, 10, -5, 7, 14, 11},
    {0.66f, 1, 0, 0, 3, 5.8f, -31, -10, -1, 1, -6, -2, 1, -12, 10, -6, 7, 13, 11},
    {0.87f, 1, 0, 0, 1, 5, -20, 0, 0, 1, 0, -1, 1, -11, 7, -5, 9, 11, 10.5f},
    {1.05f, 1, 0, 0, 0, 3, 14, 8, 0, 1, 5, 0, 1, -9, 6, -4, 10.5f, 8, 10.5f},
    {1.23f, 1, 0, 0, 0, -0.8f, -6, -4, 0, -1, -5, 0, -1, -8, 0, -4, 10.5f, 4, 10.5f},
    {1.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4, 10.5f, 4, 10.5f},
}};

}  // namespace clips

namespace {

constexpr float kThigh = 5.5f;
constexpr float kShin = 6.0f;
constexpr double kCrossFadeSeconds = 0.1;

// Channels that change sign when the robot faces left.
constexpr std::array<bool, kGestureChannels> kMirrored{false, true,  false, true,  false, true,  true,  true, false,
                                                       true,  true,  false, true,  false, true,  false, true,  false};

std::span<const clips::KeyFrame> ClipOf(application::Emote emote) {
    switch (emote) {
        case 9: return clips::Victory;
        case 10: return clips::Backflip;
        case 11: return clips::Splits;
        case 12: return clips::Slide;
        default: return {};
    }
}

// The shape-preserving slope at key frame j of a channel: 0 at both ends and
// at a local extremum, so the curve never overshoots its key values.
double KnotSlope(std::span<const clips::KeyFrame> clip, size_t j, size_t channel) {
    if (j == 0 || j + 1 >= clip.size()) return 0.0;
    const double hBefore = static_cast<double>(clip[j][0]) - clip[j - 1][0];
    const double hAfter = static_cast<double>(clip[j + 1][0]) - clip[j][0];
    const double before = (static_cast<double>(clip[j][channel]) - clip[j - 1][channel]) / hBefore;
    const double after = (static_cast<double>(clip[j + 1][channel]) - clip[j][channel]) / hAfter;
    // Slopes of opposite sign mark a peak or a dip, and a zero one a flat stretch; returning here
    // also keeps zeros out of the divisions below.
    if (before * after <= 0.0) return 0.0;
    const double w1 = 2.0 * hAfter + hBefore;
    const double w2 = hAfter + 2.0 * hBefore;
    // The weighted harmonic mean stays near the gentler side: with equal spans of 0.1 and slopes
    // 10 and 30 it is 0.6 / 0.04 = 15, where the plain average would be 20.
    return (w1 + w2) / (w1 / before + w2 / after);
}

float SideOf(float footChannel) { return footChannel < 0.0f ? -1.0f : 1.0f; }

}  // namespace

GesturePose NeutralGesturePose() {
    GesturePose pose;
    pose.c[14] = -4.0f;
    pose.c[15] = 10.5f;
    pose.c[16] = 4.0f;
    pose.c[17] = 10.5f;
    return pose;
}

double GestureDuration(application::Emote emote) {
    const std::span<const clips::KeyFrame> clip = ClipOf(emote);
    return clip.empty() ? 0.0 : static_cast<double>(clip.back()[0]);
}

GesturePose SampleGesture(application::Emote emote, double t, float facing) {
    const std::span<const clips::KeyFrame> clip = ClipOf(emote);
    // Before the start, from the last key on, and for a time that is not finite the answer is
    // neutral, so the search below only sees times within the clip.
    if (clip.empty() || !std::isfinite(t) || t < 0.0 || t >= static_cast<double>(clip.back()[0])) {
        return NeutralGesturePose();
    }
    // k ends on the first key at or after t. In Victory, t = 0.2 gives k = 2, between 0.12 and
    // 0.27, with h = 0.15 and s near 0.53.
    size_t k = 1;
    while (k + 1 < clip.size() && static_cast<double>(clip[k][0]) < t) ++k;
    const double t0 = clip[k - 1][0];
    const double h = static_cast<double>(clip[k][0]) - t0;
    const double s = std::clamp((t - t0) / h, 0.0, 1.0);
    const double s2 = s * s, s3 = s2 * s;
    GesturePose out;
    for (size_t ch = 0; ch < static_cast<size_t>(kGestureChannels); ++ch) {
        const size_t column = ch + 1;
        const double y0 = clip[k - 1][column], y1 = clip[k][column];
        const double m0 = KnotSlope(clip, k - 1, column), m1 = KnotSlope(clip, k, column);
        // A cubic Hermite curve through both keys. The slopes are per second, so they are
        // multiplied by h to fit s, which runs from 0 to 1.
        const double value = y0 * (2 * s3 - 3 * s2 + 1) + y1 * (3 * s2 - 2 * s3) + h * m0 * (s3 - 2 * s2 + s) +
                             h * m1 * (s3 - s2);
        out.c[ch] = static_cast<float>(value);
        if (facing < 0.0f && kMirrored[ch]) out.c[ch] = -out.c[ch];
    }
    return out;
}

GesturePose BlendGesture(GestureAnimation& animation, application::Emote emote, double start, double now,
                         float facing) {
    if (emote == 0 && animation.emote == 0) return NeutralGesturePose();
    // The start time is compared too, so repeating the same emote counts as a new gesture.
    const bool same = emote != 0 && emote == animation.emote && start == animation.start;
    if (!same) {
        // The fade starts from the last output returned, so a new gesture that interrupts another
        // halfway causes no jump.
        animation.from = animation.last;
        animation.emote = emote;
        animation.start = start;
        animation.blendStart = now;
        animation.facing = facing < 0.0f ? -1.0f : 1.0f;
    }
    GesturePose sample = SampleGesture(animation.emote, now - animation.start, facing);
    // The spin keeps the direction it had when the gesture started.
    if ((facing < 0.0f ? -1.0f : 1.0f) != animation.facing) sample.c[1] = -sample.c[1];
    const float previousSpin = animation.last.c[1];
    // The spin moves to the nearest equal angle: after -350, a sample of 0 becomes -360, ten
    // degrees on and not most of a turn back.
    sample.c[1] = previousSpin + std::remainder(sample.c[1] - previousSpin, 360.0f);
    GesturePose out = sample;
    if (animation.from.c[0] > 0.0f) {
        const double p = std::clamp((now - animation.blendStart) / kCrossFadeSeconds, 0.0, 1.0);
        // A quintic ease with no speed at either end: a fifth of the way through the fade q is
        // about 0.06, and at half it is 0.5.
        const float q = static_cast<float>(p * p * p * (p * (6.0 * p - 15.0) + 10.0));
        for (size_t ch = 0; ch < static_cast<size_t>(kGestureChannels); ++ch) {
            const float from = animation.from.c[ch];
            // c1 fades along the shorter way round; the other channels fade straight.
            out.c[ch] = ch == 1 ? from + q * std::remainder(sample.c[1] - from, 360.0f) : from + (sample.c[ch] - from) * q;
        }
    }
    animation.last = out;
    return out;
}

Pose& ApplyGesture(Pose& pose, const Motion& motion, const GesturePose& g, float) {
    const auto& c = g.c;
    if (!(c[0] > 0.0f)) return pose;  // a weight that is not a number leaves the pose as no weight does
    // These offsets are added in full, not scaled by the weight, since the clips bring them to
    // zero at both ends themselves. They move the hips, so this comes before the knees are solved.
    for (core::Vec2* point : {&pose.pelvis, &pose.chest, &pose.backHip, &pose.frontHip}) point->y += c[4];
    pose.chest = pose.chest + core::Vec2{c[7], c[8]};
    pose.lean += c[5];
    pose.headTilt += c[6];
    // The hand is placed from the player's position, not from the moved pelvis;
    // ResolveVedavArmReach blends the back hand towards it by gestureWeight.
    pose.gestureHand = motion.position + core::Vec2{c[12], c[13]};
    pose.gestureLauncherOffset = {c[10], c[11]};
    pose.gestureWeight = c[0];
    pose.gestureLauncherTurn = c[9];
    const core::Vec2 backTarget = motion.position + core::Vec2{c[14], c[15]};
    const core::Vec2 frontTarget = motion.position + core::Vec2{c[16], c[17]};
    pose.backFoot = pose.backFoot + (backTarget - pose.backFoot) * c[0];
    pose.frontFoot = pose.frontFoot + (frontTarget - pose.frontFoot) * c[0];
    // Hips and feet have both moved, so the old knees no longer fit. Each bends to the side its
    // foot target lies on.
    pose.backKnee = SolveTwoBoneJoint(pose.backHip, pose.backFoot, kThigh, kShin, SideOf(c[14]));
    pose.frontKnee = SolveTwoBoneJoint(pose.frontHip, pose.frontFoot, kThigh, kShin, SideOf(c[16]));
    return pose;
}

}  // namespace infra::vedav
