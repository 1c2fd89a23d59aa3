#pragma once
// Small shared helpers of the HUD and the match pages: fitted texts, the dark
// HUD surface, the match clock, a centred menu text, the aim reticle and the
// emote paint behind rings and bubbles.
#include <string>
#include <string_view>

#include "application/expression_messages.h"
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// The emote paint: a vertical fill from top to bottom, a border inside the outline.
struct ExpressionPaint {
    Color top{};
    Color bottom{};
    Color border{};
    float borderWidth = 0.0f;
};

// The text, or its longest prefix of whole code points followed by "…", that
// fits maxWidth in UI text of that size; "" when not even "…" fits.
std::string FitHudText(std::string_view text, float size, float maxWidth);
// Player names and chat lines arrive from the network: a line feed or another
// control character would break a drawn line over other rows and makes the
// HUD batch refuse the text, so each is shown as a space.
std::string HudDisplayText(std::string_view text);
void DrawHudTextIn(std::string_view text, Rectangle box, float size, Color color, bool alignRight);
void DrawHudSurface(Rectangle rect, unsigned char alpha);
// "mm:ss" below an hour, "h:mm:ss" from then on.
std::string MatchClock(unsigned long long milliseconds);
// Menu text centred in the box, shrunk to its width (never enlarged).
void MatchCentered(const char* text, Rectangle box, float size, Color color, bool bold);
void DrawAimReticle(core::Vec2 screenPosition);
// Links the reticle's program ahead of the first frame that draws it.
void WarmAimReticle();
void UnloadAimReticle();
const char* ExpressionName(application::Emote emote);

void DrawExpressionRing(Vector2 centre, float innerRadius, float outerRadius, ExpressionPaint paint, float direction,
                        float halfAngle);

}  // namespace infra::ui
