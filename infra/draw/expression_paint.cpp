/*
 * Paints rings, sectors and speech bubbles as one shader quad each, with plain raylib shapes as
 * the fallback. The two shape functions reject unusable numbers, try to build the shader, then
 * pack their shape into four floats whose meaning depends on the bubble flag. DrawExpressionQuad
 * uploads these with the colours and emits a quad a little larger than the shape. The cached
 * shader and the attempt flag are shared state: a build needs an open window, and unloading resets
 * both so that a later draw can build again.
 */
#include "infra/draw/expression_paint.h"

#include <algorithm>
#include <cmath>

#include "raylib_core/rlgl.h"

namespace infra::ui {

namespace {

detail::ExpressionPaintShader expressionPaintCache;
// Set when a build is tried with a window open, so a shader that fails to compile is not compiled
// again on every draw.
bool paintAttempted = false;

// Rings, discs, arcs and speech bubbles as signed distances, filled with a
// vertical gradient and bordered inside their outline.
const char kPaintShader[] = R"(#version 330
in vec2 fragTexCoord;
out vec4 finalColor;
uniform vec2 u_extent;
uniform vec4 u_geometry;
uniform float u_bubble;
uniform float u_borderWidth;
uniform vec4 u_top;
uniform vec4 u_bottom;
uniform vec4 u_border;
void main() {
    vec2 p = (fragTexCoord - 0.5) * u_extent;
    float distance;
    if (u_bubble > 0.5) {
        vec2 h = u_geometry.xy * 0.5;
        float r = u_geometry.z;
        vec2 q = abs(p) - h + r;
        float box = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        float tail = max(h.y - 1.0 - p.y, (6.0 * abs(p.x) + 4.0 * (p.y - h.y - 5.0)) / sqrt(52.0));
        distance = min(box, tail);
    } else {
        float outerRadius = u_geometry.x, innerRadius = u_geometry.y, halfSpan = u_geometry.z;
        distance = length(p) - outerRadius;
        if (innerRadius > 0.0) distance = max(distance, innerRadius - length(p));
        if (halfSpan < 3.14) {
            vec2 axis = vec2(cos(u_geometry.w), sin(u_geometry.w));
            vec2 q = vec2(dot(p, axis), abs(dot(p, vec2(-axis.y, axis.x))));
            distance = max(distance, dot(q, vec2(-sin(halfSpan), cos(halfSpan))));
        }
    }
    float aa = max(fwidth(distance) * 0.5, 0.5);
    float outerCover = 1.0 - smoothstep(-aa, aa, distance);
    float innerCover = 1.0 - smoothstep(-aa, aa, distance + u_borderWidth);
    vec4 fill = mix(u_top, u_bottom, clamp(p.y / u_extent.y + 0.5, 0.0, 1.0));
    float fillAlpha = innerCover * fill.a;
    float borderAlpha = max(0.0, outerCover - innerCover) * u_border.a;
    float alpha = fillAlpha + borderAlpha;
    vec3 colour = (fill.rgb * fillAlpha + u_border.rgb * borderAlpha) / max(alpha, 0.00001);
    finalColor = vec4(colour, alpha);
}
)";

// Scales bytes to the 0 to 1 range the shader works in, so 51 becomes 0.2.
void SetColor(int location, Color c) {
    const float v[4] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
    SetShaderValue(expressionPaintCache.shader, location, v, SHADER_UNIFORM_VEC4);
}

}  // namespace

namespace detail {

ExpressionPaintShader& ExpressionPaintCache() { return expressionPaintCache; }

// The shader must already be loaded; both callers check its id first. Geometry is width, height,
// corner radius and an unused zero for a bubble, or outer radius, inner radius, half angle and
// direction for a ring.
void DrawExpressionQuad(Vector2 centre, Vector2 size, const float* geometry, float bubble, ExpressionPaint paint) {
    const float extent[2] = {size.x, size.y};
    SetShaderValue(expressionPaintCache.shader, expressionPaintCache.extent, extent, SHADER_UNIFORM_VEC2);
    SetShaderValue(expressionPaintCache.shader, expressionPaintCache.geometry, geometry, SHADER_UNIFORM_VEC4);
    SetShaderValue(expressionPaintCache.shader, expressionPaintCache.bubble, &bubble, SHADER_UNIFORM_FLOAT);
    // A border with zero alpha still takes its width away from the fill and would leave a clear
    // band at the edge, so its width is made zero.
    const float width = (paint.border.a != 0 && paint.borderWidth > 0.0f) ? paint.borderWidth : 0.0f;
    SetShaderValue(expressionPaintCache.shader, expressionPaintCache.borderWidth, &width, SHADER_UNIFORM_FLOAT);
    SetColor(expressionPaintCache.top, paint.top);
    SetColor(expressionPaintCache.bottom, paint.bottom);
    SetColor(expressionPaintCache.border, paint.border);
    const float x0 = centre.x - size.x * 0.5f, y0 = centre.y - size.y * 0.5f;
    const float x1 = centre.x + size.x * 0.5f, y1 = centre.y + size.y * 0.5f;
    BeginShaderMode(expressionPaintCache.shader);
    rlSetTexture(rlGetTextureIdDefault());
    rlBegin(RL_QUADS);
    rlColor4ub(255, 255, 255, 255);
    // The shader turns these 0 to 1 coordinates into pixel offsets from the centre. On a quad 100
    // wide, 0 becomes -50 and 1 becomes 50.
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
    // Leaving shader mode makes raylib draw the pending quad, so the next call can change the
    // uniforms without altering this one.
    EndShaderMode();
}

}  // namespace detail

void InitExpressionPaint() {
    // Without a window the flag stays clear, so a call made too early does not use up the one
    // attempt.
    if (paintAttempted || !IsWindowReady()) return;
    paintAttempted = true;
    Shader shader = LoadShaderFromMemory(nullptr, kPaintShader);
    // raylib hands back its default shader when a build fails, so that id counts as failure and
    // the cache stays empty.
    if (shader.id == 0 || shader.id == rlGetShaderIdDefault()) return;
    expressionPaintCache.shader = shader;
    expressionPaintCache.extent = GetShaderLocation(shader, "u_extent");
    expressionPaintCache.geometry = GetShaderLocation(shader, "u_geometry");
    expressionPaintCache.bubble = GetShaderLocation(shader, "u_bubble");
    expressionPaintCache.borderWidth = GetShaderLocation(shader, "u_borderWidth");
    expressionPaintCache.top = GetShaderLocation(shader, "u_top");
    expressionPaintCache.bottom = GetShaderLocation(shader, "u_bottom");
    expressionPaintCache.border = GetShaderLocation(shader, "u_border");
}

bool ExpressionPaintReady() { return expressionPaintCache.shader.id != 0; }

void UnloadExpressionPaint() {
    if (expressionPaintCache.shader.id != 0) UnloadShader(expressionPaintCache.shader);
    expressionPaintCache = detail::ExpressionPaintShader{};
    paintAttempted = false;
}

void DrawExpressionBubble(Rectangle rect, float radius, ExpressionPaint paint) {
    if (!std::isfinite(rect.x) || !std::isfinite(rect.y) || !std::isfinite(rect.width) ||
        !std::isfinite(rect.height) || !std::isfinite(radius)) {
        return;
    }
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) return;
    InitExpressionPaint();
    // The radius cannot pass half the shorter side: 30 on a 100 by 40 box becomes 20.
    const float r = radius < 0.0f ? 0.0f : std::min(radius, std::min(rect.width, rect.height) * 0.5f);
    if (expressionPaintCache.shader.id != 0) {
        const float geometry[4] = {rect.width, rect.height, r, 0.0f};
        // The margins are 2 pixels at each side and 8 above and below. The tail's tip lies 5
        // pixels under the box, so it and its soft edge fit. The gradient runs over the whole
        // quad, margins included.
        detail::DrawExpressionQuad(Vector2{rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f},
                                   Vector2{rect.width + 4.0f, rect.height + 16.0f}, geometry, 1.0f, paint);
        return;
    }
    // raylib wants roundness as a share of half the shorter side: radius 10 on a box 40 high gives
    // 0.5. This fallback has no tail, border or gradient.
    DrawRectangleRounded(rect, 2.0f * r / std::min(rect.width, rect.height), 32, paint.top);
}

// Angles are in radians, and the arc reaches halfAngle to either side of direction. An inner
// radius of 0 gives a disc or a sector.
void DrawExpressionRing(Vector2 centre, float innerRadius, float outerRadius, ExpressionPaint paint, float direction,
                        float halfAngle) {
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(innerRadius) ||
        !std::isfinite(outerRadius) || !std::isfinite(direction) || !std::isfinite(halfAngle)) {
        return;
    }
    if (!(outerRadius > 0.0f) || innerRadius < 0.0f || innerRadius >= outerRadius || !(halfAngle > 0.0f)) return;
    InitExpressionPaint();
    // At PI or more the ring is whole; the shader skips its angular cut from 3.14 upwards, so no
    // seam shows.
    halfAngle = std::fmin(halfAngle, PI);
    if (expressionPaintCache.shader.id != 0) {
        const float side = 2.0f * outerRadius + 4.0f;
        const float geometry[4] = {outerRadius, innerRadius, halfAngle, direction};
        detail::DrawExpressionQuad(centre, Vector2{side, side}, geometry, 0.0f, paint);
        return;
    }
    const float start = (direction - halfAngle) * RAD2DEG, end = (direction + halfAngle) * RAD2DEG;
    if (innerRadius > 0.0f) {
        DrawRing(centre, innerRadius, outerRadius, start, end, 128, paint.top);
    } else {
        DrawCircleSector(centre, outerRadius, start, end, 128, paint.top);
    }
}

}  // namespace infra::ui
