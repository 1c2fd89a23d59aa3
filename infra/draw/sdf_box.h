#pragma once
// Boxes and UI shapes drawn analytically by the UI surface shader: one quad
// per box or shape, antialiased at any scale. Without the shader, boxes fall
// back to raylib's rounded rectangles and shapes to a software triangulation
// with feathered edges.
#include <array>

#include "raylib_core/raylib.h"

namespace infra::ui {

struct Modifier {
    Color fill{};
    Color fillEnd{};
    float gradientAngle = 0.0f;  // degrees; 0 top to bottom, 90 left to right
    Color borderTop{};
    Color borderRight{};
    Color borderBottom{};
    Color borderLeft{};
    std::array<float, 4> borderWidths{};  // top, right, bottom, left
    std::array<float, 4> radii{};         // top-left, top-right, bottom-right, bottom-left
    Color shadow{};
    float shadowRadius = 0.0f;
    Vector2 shadowOffset{};
    float blur = 0.0f;  // above 0: frosted backdrop
};

// menuEffect marks a shadow and backdrop that SetMenuEffectsEnabled(false) turns off.
void DrawSdfBox(Rectangle rect, const Modifier& modifier, bool menuEffect);
void DrawUiPolygon(const Vector2* points, int count, Color fill, Color fillEnd, Color border, float borderWidth);
void DrawUiPolyline(const Vector2* points, int count, float width, Color color);
void DrawUiLine(Vector2 from, Vector2 to, float width, Color color);
void DrawUiChevron(Rectangle rect, bool pointsRight, Color color, float width);
void DrawUiTexturedPolygon(const Vector2* points, int count, Texture texture, Rectangle source, Color tint);

void SetBlurTexture(Texture texture);
void ClearBlurTexture();
// The texture frosted backdrops sample now (id 0 for none).
Texture CurrentBlurTexture();
void SetMenuEffectsEnabled(bool enabled);

namespace detail {

// One local unit per screen pixel under rlgl's current modelview.
float PixelSize();

// The colour of a software-polygon vertex: gradient along x between g0 and
// g1, feathered outer edge of width `feather`, border band of width
// `borderWidth`, composited as the surface shader does.
struct FallbackPolygon {
    float g0 = 0.0f;
    float g1 = 0.0f;
    Color fill{};
    Color fillEnd{};
    float feather = 0.0f;
    float borderWidth = 0.0f;
    Color border{};
    // x: the vertex's projection; s: its signed distance inside the outline.
    Color VertexColor(float x, float s) const;
};

struct PathVertex {
    Vector2 position{};
    Color color{};
};

// Emits one triangle into rlgl's immediate triangles, reordered so every
// triangle faces the viewer whichever way its outline ran.
void PathTriangle(PathVertex a, PathVertex b, PathVertex c);

}  // namespace detail

}  // namespace infra::ui
