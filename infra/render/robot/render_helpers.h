#pragma once
// Small world-space drawing helpers of the robot and its effects, through the
// sprite batch.
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderAssets;

// Radians to the degrees the drawing calls take.
inline constexpr float kDegrees = 57.295776f;

inline Vector2 V(core::Vec2 p) { return {p.x, p.y}; }

// Segments of a world circle of that radius at the camera zoom (floored at
// 0.01): enough to keep each chord within a quarter pixel of the arc, 6..36.
int WorldCircleSegments(float radius, float zoom);

// A filled circle at the render state's camera zoom.
void DrawWorldCircle(Vector2 centre, float radius, Color color);
// The same circle's outline.
void DrawWorldCircleLines(Vector2 centre, float radius, Color color);

// A filled triangle given in either winding, turned to the one the drawing
// library keeps.
void FillWorldTriangle(Vector2 a, Vector2 b, Vector2 c, Color color);

// Text in the assets' UI font, or the drawing library's default font while
// none is loaded, with letters spaced by 0.06 of the size.
Font UiFont(const RenderAssets& assets);
void DrawUiText(const RenderAssets& assets, const char* text, Vector2 position, float size, Color color);
Vector2 MeasureUiText(const RenderAssets& assets, const char* text, float size);

}  // namespace infra::render_internal
