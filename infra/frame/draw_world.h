#pragma once
// The whole in-game frame: the world, then the screens over it (the HUD, the
// replay overlay and the tutorial's layers), from BeginDrawing to EndDrawing.
#include <chrono>

#include "core/vec2.h"

namespace core {
struct GameState;
}
namespace application {
struct MapVisual;
}
namespace application::client {
struct HudState;
struct TutorialView;
}

namespace infra::render_internal {

struct RenderState;

// What a frame draws over the world just before the present.
using WorldFrameOverlay = void (*)(void* context);

// A paused game's frame: the world goes on under the overlay, but the match is
// not heard and its screens (the HUD, the replay overlay, the tutorial's card
// and transition) are not drawn, the overlay covers the frame in their place.
// The frame's time counts from `start`; `beforePresent` is filled just before
// EndDrawing.
struct PausedWorldFrame {
    WorldFrameOverlay overlay = nullptr;
    void* context = nullptr;
    std::chrono::steady_clock::time_point start{};
    std::chrono::steady_clock::time_point beforePresent{};
};

// One whole frame, from BeginDrawing to EndDrawing; a paused one with `paused`.
void DrawWorld(const core::GameState& game, const application::MapVisual& visual, int localPlayer,
               const application::client::HudState& hud, const core::Vec2* cameraTargetOverride,
               RenderState& state, PausedWorldFrame* paused = nullptr);

// What the screens draw in world units inside the world scene: the tutorial's
// markers. Every frame that renders the world scene sets it on its context.
void DrawScreensInWorld(const application::client::HudState& hud);

// The guidance card's height in pixels at this screen size, measured as the
// card that comes while one is coming and none is shown; the camera makes
// room for it.
float GuidanceCardHeight(const application::client::TutorialView& view, float screenWidth, float screenHeight);

}  // namespace infra::render_internal
