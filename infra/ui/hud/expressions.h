#pragma once
// Expressions over the players: emote bubbles, typing indicators and the
// local player's emote wheel, with the emote icon atlas and the emote paint
// shader behind their rings and bubbles. Both resources are made once (at
// renderer start or on first use) and made again only after their unload.
// Main thread only.
#include <array>

#include "application/client/view/hud_state.h"
#include "infra/draw/expression_paint.h"
#include "infra/draw/hud_text.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui {

inline constexpr int kExpressionIconCount = 12;
inline constexpr int kExpressionAtlasWidth = 432;
inline constexpr int kExpressionAtlasHeight = 576;

void InitExpressionIcons();
bool ExpressionIconsReady();
void UnloadExpressionIcons();
void DrawExpressionIcon(application::Emote emote, Vector2 centre, float size, float alpha);

// camera: the world camera the frame was drawn with.
void DrawPlayerExpressions(const core::GameState& state, int localPlayer,
                           const application::client::ExpressionsView& view, const Camera2D& camera);

namespace detail {

// The emote's 128-pixel square in the atlas; emote 1 to 12.
Rectangle ExpressionIconCell(application::Emote emote);
// Which emotes were rasterised into the atlas, emote 1 first.
std::array<bool, kExpressionIconCount> ExpressionIconReadyFlags();
// The folder the icons are read from ("assets/ui/emotes" until set).
void SetExpressionIconFolder(const char* folder);

// How an emote bubble shows at time now: its alpha, pop and scale.
struct EmoteBubbleLook {
    float alpha = 0.0f;
    float pop = 0.0f;
    float scale = 0.75f;
};
EmoteBubbleLook LookOfEmoteBubble(double start, double end, double now);

// Whether anything of the expressions is to be drawn at all this frame.
bool ExpressionsLive(const application::client::ExpressionsView& view);

// The wheel's centre: the player's screen point kept 123 and 144 pixels
// inside the screen (or at its middle on a smaller one).
Vector2 EmoteWheelCentre(Vector2 player, float screenWidth, float screenHeight);

}  // namespace detail

}  // namespace infra::ui
