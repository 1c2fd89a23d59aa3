/*
 * Paints one shader-driven quad per emote shape and falls back to plain raylib shapes for rings
 * while no shader is loaded. The shader and its uniform locations sit in one file-wide record,
 * which other code reaches and can change through a reference. The ring painter checks its input
 * and that record, then hands over to the quad painter, which does not test the shader itself, so
 * its callers must.
 */
#include "infra/ui/expression_paint.h"

#include <cmath>

#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

detail::ExpressionPaintShader cache;

void SetColor(int location, Color c) {
    const float v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    SetShaderValue(cache.shader, location, v, SHADER_UNIFORM_VEC4);
}

}  // namespace

namespace detail {

ExpressionPaintShader& ExpressionPaintCache() { return cache; }

void DrawExpressionQuad(Vector2 centre, Vector2 size, const float* geometry, float bubble, ExpressionPaint paint) {
    const float extent[2] = {size.x, size.y};
    SetShaderValue(cache.shader, cache.extent, extent, SHADER_UNIFORM_VEC2);
    SetShaderValue(cache.shader, cache.geometry, geometry, SHADER_UNIFORM_VEC4);
    SetShaderValue(cache.shader, cache.bubble, &bubble, SHADER_UNIFORM_FLOAT);
    // A fully transparent border gets width 0, so the shader is never given a width for a border
    // that has no colour.
    const float width = (paint.border.a != 0 && paint.borderWidth > 0.0f) ? paint.borderWidth : 0.0f;
    SetShaderValue(cache.shader, cache.borderWidth, &width, SHADER_UNIFORM_FLOAT);
    SetColor(cache.top, paint.top);
    SetColor(cache.bottom, paint.bottom);
    SetColor(cache.border, paint.border);
    const float x0 = centre.x - size.x * 0.5f, y0 = centre.y - size.y * 0.5f;
    const float x1 = centre.x + size.x * 0.5f, y1 = centre.y + size.y * 0.5f;
    // Entering and leaving shader mode flushes raylib's batch, so this quad is drawn with the
    // uniforms set above and not with those of the next call.
    BeginShaderMode(cache.shader);
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    // Corners go top left, bottom left, bottom right, top right, the winding that raylib's
    // back-face culling keeps.
    rlTexCoord2f(0.0f, 0.0f);
    rlVertex2f(x0, y0);
    rlTexCoord2f(0.0f, 1.0f);
    rlVertex2f(x0, y1);
    rlTexCoord2f(1.0f, 1.0f);
    rlVertex2f(x1, y1);
    rlTexCoord2f(1.0f, 0.0f);
    rlVertex2f(x1, y0);
    rlEnd();
    rlSetTexture(0);
    EndShaderMode();
}

}  // namespace detail

void DrawExpressionRing(Vector2 centre, float innerRadius, float outerRadius, ExpressionPaint paint, float direction,
                        float halfAngle) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(innerRadius) ||
        !std::isfinite(outerRadius) || !std::isfinite(direction) || !std::isfinite(halfAngle)) {
        return;
    }
    if (!(outerRadius > 0.0f) || innerRadius < 0.0f || innerRadius >= outerRadius || !(halfAngle > 0.0f)) return;
    halfAngle = std::fmin(halfAngle, PI);
    if (cache.shader.id != 0) {
        // Leaves 2 pixels beyond the radius on each side: an outer radius of 20 gives a 44-pixel
        // quad.
        const float side = 2.0f * outerRadius + 4.0f;
        const float geometry[4] = {outerRadius, innerRadius, halfAngle, direction};
        detail::DrawExpressionQuad(centre, Vector2{side, side}, geometry, 0.0f, paint);
        return;
    }
    // The fallback takes degrees and only the top colour; direction 0 with a half angle of PI/4
    // spans -45 to 45.
    const float start = (direction - halfAngle) * RAD2DEG, end = (direction + halfAngle) * RAD2DEG;
    if (innerRadius > 0.0f) {
        DrawRing(centre, innerRadius, outerRadius, start, end, 128, paint.top);
    } else {
        DrawCircleSector(centre, outerRadius, start, end, 128, paint.top);
    }
}

}  // namespace infra::ui
