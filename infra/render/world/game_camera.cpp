#include "infra/render/world/game_camera.h"

#include <algorithm>
#include <cmath>

#include "application/client/view/hud_state.h"
#include "core/game_world.h"
#include "core/player_movement.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/world_frame.h"

namespace infra::render_internal {
namespace {

constexpr float kCardMargin = 12.0f;          // pixels between the card and the anchor
constexpr float kCardTopReserve = 24.0f;      // zoomed world units kept above the robot
constexpr float kRobotTop = 24.0f;            // world units the drawn robot reaches above its centre
constexpr float kFloorMargin = 8.0f;         // pixels kept between the floor and the window's edge
constexpr uint8_t kPinnedStageFirst = 3;
constexpr uint8_t kPinnedStageLast = 4;

bool Finite(float v) { return std::isfinite(v); }

// The followed point, or false when nothing is followed this frame.
bool FollowedPoint(const WorldFrameContext& context, Vector2* out) {
    const application::client::HudState& hud = *context.hud;
    if (context.world != nullptr && hud.spectating && hud.spectatedSlot >= 0) {
        const core::Position* spectated = context.world->TryGetPlayerPosition(hud.spectatedSlot);
        if (spectated == nullptr) return false;
        *out = {spectated->value.x, spectated->value.y};
        return true;
    }
    if (context.localPosition == nullptr || context.localState == nullptr) return false;
    const bool exact = hud.tutorial.active && hud.tutorial.exactFollow;
    core::Vec2 followed = context.localPosition->value;
    if (!exact && context.cameraTargetOverride != nullptr) followed = *context.cameraTargetOverride;
    const core::CaptureState* capture = context.localCapture;
    if (capture != nullptr && capture->isCaptured && capture->capturedBy >= 0 && context.world != nullptr) {
        if (const core::Position* captor = context.world->TryGetPlayerPosition(capture->capturedBy)) {
            followed = captor->value;
        }
    }
    *out = {followed.x, followed.y};
    return true;
}

}  // namespace

float CameraZoomOrOne(float zoom) { return zoom > 0.0f ? zoom : 1.0f; }

float ClampTutorialCameraX(float targetX, const application::client::TutorialView& view, float screenWidth,
                           float zoom) {
    const float z = CameraZoomOrOne(zoom);
    const float half = screenWidth * 0.5f / z;
    if (!Finite(half) || half <= 0.0f || !Finite(view.courseMinX) || !Finite(view.courseMaxX) ||
        view.courseMinX >= view.courseMaxX) {
        return targetX;
    }
    const float lo = view.courseMinX + half;
    const float hi = view.courseMaxX - half;
    if (lo > hi) return (view.courseMinX + view.courseMaxX) * 0.5f;
    const bool pinned = view.kind >= kPinnedStageFirst && view.kind <= kPinnedStageLast;
    if (pinned || targetX < lo) return lo;
    return std::min(hi, targetX);
}

float TutorialCardShift(const application::client::TutorialView& view, float screenHeight, float zoom,
                        float cardHeight, float followedY) {
    const float z = CameraZoomOrOne(zoom);
    if (!Finite(screenHeight) || screenHeight <= 0.0f || !Finite(z) || !Finite(cardHeight) || cardHeight <= 0.0f ||
        !Finite(view.cardAnchor.y) || !Finite(view.referenceY)) {
        return 0.0f;
    }
    // A robot dropping into a pit below the reference would carry the card off the top: the view holds instead.
    const float standing = Finite(followedY) ? std::max(view.referenceY, followedY) : view.referenceY;
    const float room = std::max(0.0f, screenHeight * 0.5f - kCardTopReserve * z - kCardMargin);
    const float need = cardHeight + kCardMargin - ((view.cardAnchor.y - standing) * z + screenHeight * 0.5f);
    return std::clamp(need, 0.0f, room) / z;
}

float TutorialCameraY(const application::client::TutorialView& view, float screenHeight, float zoom,
                      float cardHeight, float followedY, float standingY) {
    const float z = CameraZoomOrOne(zoom);
    const float followed = followedY - TutorialCardShift(view, screenHeight, z, cardHeight, followedY);
    if (!Finite(followed) || !Finite(screenHeight) || screenHeight <= 0.0f || !Finite(z) || !Finite(standingY) ||
        followedY >= standingY) {
        return followed;
    }
    // The room the card makes lifts the view by a large part of a small
    // window (a third of 540 pixels): following a jump then carried the
    // floor below the bottom edge at its height.
    const float half = screenHeight * 0.5f;
    const float floorY = standingY + 0.5f * core::kPlayerBoxSize.y;  // under the feet where it stood
    const float floorShown = floorY - (half - kFloorMargin) / z;
    float highest = followedY - kRobotTop + (half - kFloorMargin) / z;  // the robot's top stays
    if (Finite(cardHeight) && cardHeight > 0.0f && Finite(view.cardAnchor.y)) {
        highest = std::min(highest, view.cardAnchor.y + (half - cardHeight) / z);  // the card's top stays
    }
    return std::max(followed, std::min(floorShown, highest));
}

void UpdateGameCamera(RenderState& state, const WorldFrameContext& context) {
    Vector2 target = state.camera.target;
    Vector2 followed{};
    if (FollowedPoint(context, &followed)) target = followed;

    const application::client::TutorialView& tutorial = context.hud->tutorial;
    if (tutorial.active) {
        const float screenW = static_cast<float>(GetScreenWidth());
        const float screenH = static_cast<float>(GetScreenHeight());
        target.x = ClampTutorialCameraX(target.x, tutorial, screenW, state.camera.zoom);
        CameraHistory& kept = state.cameraHistory;
        const bool grounded = context.localState != nullptr && context.localState->grounded;
        if (grounded || !kept.standingKnown) {
            kept.standingY = target.y;
            kept.standingKnown = true;
        }
        target.y = TutorialCameraY(tutorial, screenH, state.camera.zoom, context.tutorialCardHeight, target.y,
                                   kept.standingY);
    }

    state.camera.target = target;
    CameraHistory& history = state.cameraHistory;
    history.previous = history.valid ? history.current : target;
    history.current = target;
    history.valid = true;
}

}  // namespace infra::render_internal
