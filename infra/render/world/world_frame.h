#pragma once

// One in-game frame of the world: the frame's read-only inputs, the fixed
// sequence of steps that draws them (camera, scene preparation, the world
// passes into the world target, the composite, the screen-space layers and
// the present), and the two capture scopes the steps are measured with.
// Main thread only.

#include <cstdint>

#include "core/vec2.h"
#include "infra/rhi/frame_timing.h"

namespace core {
struct GameState;
class GameWorld;
struct Position;
struct Velocity;
struct PlayerStateComponent;
struct CaptureState;
struct Health;
}  // namespace core
namespace application {
struct MapVisual;
}
namespace application::client {
struct HudState;
}

namespace infra::render_internal {

struct RenderState;
struct RenderCaptureState;

// Built on the stack once per frame; the pointers of the local player are
// null without a world, and each may be null on its own.
// What the screens above the world draw in world units in front of the robots
// and the liquids they wade in (the tutorial's markers).
using WorldMarkers = void (*)(const application::client::HudState& hud);

struct WorldFrameContext {
    const core::GameState* game = nullptr;
    const application::MapVisual* visual = nullptr;
    const core::GameWorld* world = nullptr;
    int32_t localPlayer = 0;
    const application::client::HudState* hud = nullptr;
    const core::Vec2* cameraTargetOverride = nullptr;  // the displayed predicted position
    const core::Position* localPosition = nullptr;
    const core::Velocity* localVelocity = nullptr;
    const core::PlayerStateComponent* localState = nullptr;
    const core::CaptureState* localCapture = nullptr;
    const core::Health* localHealth = nullptr;
    float frameStep = 0.0f;  // seconds, at most 0.05
    float sceneTime = 0.0f;  // seconds, the clock of every animated pass
    WorldMarkers worldMarkers = nullptr;  // set by the frame that composes the screens
    // The tutorial guidance card's height in pixels, measured by the screens
    // above the world, for the room the camera makes above the robot.
    float tutorialCardHeight = 0.0f;
};

inline constexpr float kMaxFrameStep = 0.05f;

// Also writes the scene time into the render state.
WorldFrameContext BuildWorldFrameContext(const core::GameState& game, const application::MapVisual& visual,
                                         int localPlayer, const application::client::HudState& hud,
                                         const core::Vec2* cameraTargetOverride, RenderState& state);

// Radial blur strength for a speed in world units per second: nothing up to
// 300, then (speed - 300) / 700, at most 0.025.
float SpeedBlurStrength(float speed);

// 0.1 of the sample and 0.9 of the old value, or the sample while the old
// value is not above 0.
float SmoothMilliseconds(float old, float sample);

// What the gameplay audio listens from: the camera target while spectating or
// without a local position, else the local position.
core::Vec2 ChooseAudioListener(const WorldFrameContext& context, core::Vec2 cameraTarget);

// The capture slots of a frame; the numbers are the observer's contract.
enum RenderCaptureSlotId : uint64_t {
    kCaptureScenePreparation = 0,
    kCaptureBackground = 1,
    kCaptureMapPass = 2,
    kCaptureTerrainLayers = 3,
    kCaptureWorldOverlays = 4,
    kCaptureWorldEffects = 5,
    kCaptureWorldActors = 6,
    kCaptureComposite = 7,
    kCaptureScreenLayers = 8,
    kCapturePresent = 9,  // measured, never reported to the observer
};

// Measures the steps inside it into one capture slot while render capture is
// on, and tells a bound observer about slots below 9.
class RenderCaptureScope {
public:
    RenderCaptureScope(RenderCaptureState& capture, uint64_t slot);
    ~RenderCaptureScope();
    RenderCaptureScope(const RenderCaptureScope&) = delete;
    RenderCaptureScope& operator=(const RenderCaptureScope&) = delete;

    uint64_t frame() const { return frame_; }  // 0 when no observer was told

private:
    RenderCaptureState& capture_;
    uint64_t slot_ = 0;
    RenderCounters start_{};
    int64_t startNs_ = 0;
    uint64_t frame_ = 0;
};

}  // namespace infra::render_internal
