#pragma once
// The whole in-game frame: the world, then the screens over it (the HUD, the
// replay overlay and the tutorial's layers), from BeginDrawing to EndDrawing.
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

// What a frame draws over its screen layers just before the present.
using WorldFrameOverlay = void (*)(void* context);

// One whole frame, from BeginDrawing to EndDrawing.
void DrawWorld(const core::GameState& game, const application::MapVisual& visual, int localPlayer,
               const application::client::HudState& hud, const core::Vec2* cameraTargetOverride,
               RenderState& state, WorldFrameOverlay overlay = nullptr, void* overlayContext = nullptr);

// What the screens draw in world units inside the world scene: the tutorial's
// markers. Every frame that renders the world scene sets it on its context.
void DrawScreensInWorld(const application::client::HudState& hud);

// The guidance card's height in pixels at this screen size, measured as the
// card that comes while one is coming and none is shown; the camera makes
// room for it.
float GuidanceCardHeight(const application::client::TutorialView& view, float screenWidth, float screenHeight);

}  // namespace infra::render_internal
