#pragma once

// Where the world camera looks this frame: the spectated player, the local
// player (or the point the client logic shows it at), or its captor; in a
// tutorial kept within the course and raised to leave room for the guidance
// card. No smoothing: the target is the followed position itself.

#include "raylib_core/raylib.h"

namespace application::client {
struct TutorialView;
}

namespace infra::render_internal {

struct RenderState;
struct WorldFrameContext;

// Writes the camera's target and its history; offset and zoom are the
// renderer entry's.
void UpdateGameCamera(RenderState& state, const WorldFrameContext& context);

// The zoom the camera's limits and room are computed with: 1 unless positive.
float CameraZoomOrOne(float zoom);

// The course limit of a tutorial: the target x kept half a screen inside
// [minX, maxX], the middle when the course is narrower than the screen, the
// left limit in stage kinds 3 and 4. Unchanged when the limits are unusable.
float ClampTutorialCameraX(float targetX, const application::client::TutorialView& view, float screenWidth,
                           float zoom);

// How far (in world units) the target rises so that a guidance card of
// cardHeight pixels fits above the anchor with the robot followed at
// followedY: the needed pixels, clamped to [0, max(0, S / 2 - 24 z - 12)],
// over the zoom. The need is measured from the lower of followedY and the
// view's reference height. 0 when an input is unusable.
float TutorialCardShift(const application::client::TutorialView& view, float screenHeight, float zoom,
                        float cardHeight, float followedY);

// The tutorial camera's target y for the robot followed at followedY, which
// last stood on the ground with its centre at standingY: the robot less the
// card's room, then, while it is above where it stood, lowered (a larger y) as
// far as needed to keep that floor on the screen, never so far that the
// robot's top or the card's top would leave it.
float TutorialCameraY(const application::client::TutorialView& view, float screenHeight, float zoom,
                      float cardHeight, float followedY, float standingY);

}  // namespace infra::render_internal
