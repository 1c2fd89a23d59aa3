#pragma once
// The emote paint: the shader behind the emote rings and bubbles, its record
// and its quad painter. The shader is built by the expression paint's start-up;
// until then the rings draw with raylib's shapes.
#include "infra/draw/hud_text.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

void InitExpressionPaint();
bool ExpressionPaintReady();
void UnloadExpressionPaint();
// A rounded box with a speech tail under its lower edge.
void DrawExpressionBubble(Rectangle rect, float radius, ExpressionPaint paint);

}  // namespace infra::ui

namespace infra::ui::detail {

struct ExpressionPaintShader {
    Shader shader{};
    int extent = -1;
    int geometry = -1;
    int bubble = -1;
    int borderWidth = -1;
    int top = -1;
    int bottom = -1;
    int border = -1;
};

ExpressionPaintShader& ExpressionPaintCache();

// One emote-paint quad of the given size centred on centre; geometry is four floats.
void DrawExpressionQuad(Vector2 centre, Vector2 size, const float* geometry, float bubble, ExpressionPaint paint);

}  // namespace infra::ui::detail
