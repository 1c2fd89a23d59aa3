/*
 * Stateless one-call wrappers that narrow the toolkit's gradient boxes, polygons and text to a
 * single flat colour, so they can be called in any order.
 */
#pragma once
// Small drawing helpers shared by the tutorial's card, controls and
// illustrations, all in screen pixels through the UI toolkit.
#include <cmath>

#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "raylib_core/raylib.h"

namespace infra::ui::tutorial_paint {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
inline float R(float v) { return std::round(v); }

inline void Fill(Rectangle rect, Color colour, float radius) {
    Modifier m;
    m.fill = colour;
    m.fillEnd = colour;
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(rect, m, false);
}

inline void Line(Vector2 from, Vector2 to, float width, Color colour) { DrawUiLine(from, to, width, colour); }

inline void Triangle(Vector2 a, Vector2 b, Vector2 c, Color colour) {
    const Vector2 points[3] = {a, b, c};
    // Passing the colour twice makes the gradient flat, and the zero border width leaves the fill
    // alone.
    DrawUiPolygon(points, 3, colour, colour, Color{}, 0.0f);
}

inline float TextWidth(const char* text, float size) { return MeasureUiText(text, size).x; }

inline void Text(const char* text, float x, float y, float size, Color colour) {
    DrawUiText(text, Vector2{x, y}, size, colour);
}

inline Color WithAlpha(Color c, unsigned char a) { return Color{c.r, c.g, c.b, a}; }

}  // namespace infra::ui::tutorial_paint
