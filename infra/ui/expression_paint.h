#pragma once
// The emote paint shader's record and its quad painter, shared by the emote
// rings and bubbles. The shader is built by the expression paint's start-up;
// until then the rings draw with raylib's shapes.
#include "infra/ui/hud_text.h"
#include "raylib_core/raylib.h"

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
