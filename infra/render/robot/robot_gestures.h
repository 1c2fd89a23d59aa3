#pragma once
// The four emote gestures of the robot (victory dance, backflip, splits,
// slide) as key-frame clips of eighteen channels, sampled with a monotone
// cubic, blended per player with a short cross-fade and laid over the pose.
#include "application/expression_messages.h"
#include "infra/render/state/player_animation.h"

namespace infra::vedav {

// Feet at rest, weight 0.
GesturePose NeutralGesturePose();

// The clip's length in seconds; 0 for an emote without a gesture.
double GestureDuration(application::Emote emote);

// The clip at t seconds, mirrored when facing is below 0; the neutral pose
// outside [0, length) and for emotes without a gesture.
GesturePose SampleGesture(application::Emote emote, double t, float facing);

// Advances the player's gesture state for the emote shown since start and
// returns the frame's gesture pose (weight 0 without a gesture).
GesturePose BlendGesture(GestureAnimation& animation, application::Emote emote, double start, double now,
                         float facing);

// Moves the pose by the gesture when its weight is above 0 and solves both
// knees again.
Pose& ApplyGesture(Pose& pose, const Motion& motion, const GesturePose& gesture, float unused = 0.0f);

}  // namespace infra::vedav
