// 2D shapes drawn through the render batch. Filled shapes are emitted as
// quads textured from one white texel of the shapes texture (by default a
// block inside the default font's atlas), so shapes and text share draw calls.
// Every filled primitive winds counter-clockwise as seen on screen, which is
// the front face under the y-down projection.
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <math.h>
#include <stdlib.h>

namespace {

// Largest gap allowed between a chord and the arc it replaces, in the same units as the radius.
constexpr float kSmoothCircleErrorRate = 0.5f;

// Shared by every textured shape below and changed only by SetShapesTexture. Id 0 stands for
// rlgl's default texture.
Texture2D texShapes = { 0, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 };
Rectangle texShapesRec = { 0.0f, 0.0f, 1.0f, 1.0f };

// Resolved at each use, so the default texture's id is read at draw time and not when this
// variable is initialised.
unsigned int ShapesTextureId() { return texShapes.id != 0 ? texShapes.id : rlGetTextureIdDefault(); }

// Texture coordinates of the shapes texel's corners.
struct ShapeUV { float left, top, right, bottom; };
// Divides the pixel rectangle by the texture size. A source of {2, 2, 4, 4} in a 128 by 128
// texture gives left 2/128 and right 6/128. The initial 1 by 1 values give the full 0..1 range.
ShapeUV ShapesUV() {
    float w = (float)texShapes.width, h = (float)texShapes.height;
    return ShapeUV{ texShapesRec.x / w, texShapesRec.y / h, (texShapesRec.x + texShapesRec.width) / w,
                    (texShapesRec.y + texShapesRec.height) / h };
}

// Opens a run of quads that EndShapeQuads must close. The colour and normal stay current, so they
// apply to every vertex emitted in between.
void BeginShapeQuads(Color color) {
    rlSetTexture(ShapesTextureId());
    rlBegin(RL_QUADS);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlColor4ub(color.r, color.g, color.b, color.a);
}

// Also closes the quads of DrawRectangleGradientEx, which opens its own because its colour changes
// at every corner.
void EndShapeQuads() {
    rlEnd();
    rlSetTexture(0);
}

// One quad, corners in order top-left, bottom-left, bottom-right, top-right.
void EmitQuad(const ShapeUV &uv, Vector2 a, Vector2 b, Vector2 c, Vector2 d) {
    // A vertex takes the texture coordinate that is current when it is emitted, so each coordinate
    // has to precede its vertex.
    rlTexCoord2f(uv.left, uv.top);
    rlVertex2f(a.x, a.y);
    rlTexCoord2f(uv.left, uv.bottom);
    rlVertex2f(b.x, b.y);
    rlTexCoord2f(uv.right, uv.bottom);
    rlVertex2f(c.x, c.y);
    rlTexCoord2f(uv.right, uv.top);
    rlVertex2f(d.x, d.y);
}

// With y pointing down, growing angles run clockwise on screen: 0 is right, 90 is below. For
// centre (100, 100) and radius 10, 90 degrees gives (100, 110).
Vector2 OnCircle(Vector2 center, float radius, float degrees) {
    return Vector2{ center.x + cosf(DEG2RAD * degrees) * radius, center.y + sinf(DEG2RAD * degrees) * radius };
}

// The chord angle that keeps the error of a circle of this radius under the
// error rate; not a number for radii too small to meet it.
float SmoothSegmentAngle(float radius) {
    // The ratio is the cosine of half the segment's angle, since a chord's middle lies radius *
    // cos(half angle) from the centre. The return line doubles the angle with cos(2a) = 2cos²(a) -
    // 1. For radius 50 the ratio is 0.99 and the result about 0.283 radians. Below radius 0.25 the
    // ratio falls under -1 and acosf has no answer.
    float ratio = 1.0f - kSmoothCircleErrorRate / radius;
    return acosf(2.0f * ratio * ratio - 1.0f);
}

// Segments of a sector: the requested count unless it is below one per
// quarter turn, then enough that the chord error stays under the error rate.
int CircleSegments(float radius, float angleRange, int requested) {
    // Rounded up, so 90 degrees needs 1 segment, 100 needs 2 and a full turn needs 4.
    int minSegments = (int)ceilf(angleRange / 90.0f);
    if (requested >= minSegments) return requested;
    // Takes the sector's share of a full smooth circle. At radius 50 a full turn has 23 segments,
    // so 180 degrees gives 11.5, cut to 11.
    float count = angleRange * ceilf(2.0f * PI / SmoothSegmentAngle(radius)) / 360.0f;
    // Comparing with not-a-number is false, so tiny radii end up with the minimum count. A zero
    // angle range has a minimum of 0, which callers must expect.
    return count >= 1.0f ? (int)count : minSegments;
}

// Segments per rounded corner when the caller asks for fewer than 4: a
// quarter of a smooth full circle's.
int CornerSegments(float radius) {
    // Radius 50 gives 23 / 4 = 5.75, cut to 5. A result below 1 or not a number becomes 4.
    float count = ceilf(2.0f * PI / SmoothSegmentAngle(radius)) / 4.0f;
    return count >= 1.0f ? (int)count : 4;
}

// The segments of one sector or rounded corner in quads: two segments per
// quad (centre, then the rim walking back from the far edge), and a last quad
// closing on the centre for an odd count.
void EmitFan(const ShapeUV &uv, Vector2 center, float radius, float angle, float step, int segments) {
    // With 5 segments this loop emits two quads covering four of them, and the odd-count branch
    // adds the fifth.
    for (int i = 0; i < segments / 2; i++) {
        // Angles grow clockwise on screen, so going from the far rim point back to the near one
        // gives the counter-clockwise order that filled shapes need.
        Vector2 far = OnCircle(center, radius, angle + 2.0f * step), mid = OnCircle(center, radius, angle + step);
        Vector2 near = OnCircle(center, radius, angle);
        rlTexCoord2f(uv.left, uv.top);
        rlVertex2f(center.x, center.y);
        rlTexCoord2f(uv.right, uv.top);
        rlVertex2f(far.x, far.y);
        rlTexCoord2f(uv.right, uv.bottom);
        rlVertex2f(mid.x, mid.y);
        rlTexCoord2f(uv.left, uv.bottom);
        rlVertex2f(near.x, near.y);
        angle += 2.0f * step;
    }
    // Repeating the centre as the fourth corner turns the quad into a single visible triangle; its
    // other half has no area.
    if (segments % 2 != 0) {
        Vector2 mid = OnCircle(center, radius, angle + step), near = OnCircle(center, radius, angle);
        rlTexCoord2f(uv.left, uv.top);
        rlVertex2f(center.x, center.y);
        rlTexCoord2f(uv.right, uv.bottom);
        rlVertex2f(mid.x, mid.y);
        rlTexCoord2f(uv.left, uv.bottom);
        rlVertex2f(near.x, near.y);
        rlTexCoord2f(uv.right, uv.top);
        rlVertex2f(center.x, center.y);
    }
}

}  // namespace

extern "C" {

// An id of 0 or an empty source restores the default texture and its full rectangle together, so
// the two never mismatch. The texture is stored by handle and not freed when replaced, so the
// caller must keep it loaded while shapes use it.
void SetShapesTexture(Texture2D texture, Rectangle source) {
    if (texture.id == 0 || source.width == 0.0f || source.height == 0.0f) {
        texShapes = Texture2D{ 0, 1, 1, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 };
        texShapesRec = Rectangle{ 0.0f, 0.0f, 1.0f, 1.0f };
    } else {
        texShapes = texture;
        texShapesRec = source;
    }
}

// Reports the id that drawing really uses, so callers do not see the internal 0 that stands for
// the default.
Texture2D GetShapesTexture(void) {
    Texture2D t = texShapes;
    if (t.id == 0) t.id = rlGetTextureIdDefault();
    return t;
}

Rectangle GetShapesTextureRectangle(void) { return texShapesRec; }

void DrawPixel(int posX, int posY, Color color) { DrawPixelV(Vector2{ (float)posX, (float)posY }, color); }

// A pixel is a 1 by 1 filled quad, which lets it share a draw call with the other filled shapes.
void DrawPixelV(Vector2 position, Color color) {
    DrawRectangleRec(Rectangle{ position.x, position.y, 1.0f, 1.0f }, color);
}

void DrawLine(int startPosX, int startPosY, int endPosX, int endPosY, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    // Pixel centres, so one-pixel lines land on whole pixels.
    rlVertex2f((float)startPosX + 0.5f, (float)startPosY + 0.5f);
    rlVertex2f((float)endPosX + 0.5f, (float)endPosY + 0.5f);
    rlEnd();
}

// Unlike DrawLine, coordinates are used as given, with no half-pixel shift.
void DrawLineV(Vector2 startPos, Vector2 endPos, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    rlVertex2f(startPos.x, startPos.y);
    rlVertex2f(endPos.x, endPos.y);
    rlEnd();
}

// Each segment is a separate pair of vertices, so inner points are emitted twice: 4 points make 3
// lines and 6 vertices. Fewer than 2 points draw nothing.
void DrawLineStrip(const Vector2 *points, int pointCount, Color color) {
    if (points == nullptr || pointCount < 2) return;
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    for (int i = 0; i < pointCount - 1; i++) {
        rlVertex2f(points[i].x, points[i].y);
        rlVertex2f(points[i + 1].x, points[i + 1].y);
    }
    rlEnd();
}

void DrawLineEx(Vector2 startPos, Vector2 endPos, float thick, Color color) {
    Vector2 delta = { endPos.x - startPos.x, endPos.y - startPos.y };
    float length = sqrtf(delta.x * delta.x + delta.y * delta.y);
    // Guards the division by length below; a line whose ends coincide draws nothing.
    if (length > 0.0f && thick > 0.0f) {
        // Scales the perpendicular of the line to half the thickness. From (0, 0) to (10, 0) with
        // thickness 4, scale is 4 / 20 = 0.2 and the offset is (0, 2), so the corners lie 2 above
        // and 2 below the line.
        float scale = thick / (2.0f * length);
        Vector2 radius = { -scale * delta.y, scale * delta.x };
        Vector2 strip[4] = {
            { startPos.x - radius.x, startPos.y - radius.y },
            { startPos.x + radius.x, startPos.y + radius.y },
            { endPos.x - radius.x, endPos.y - radius.y },
            { endPos.x + radius.x, endPos.y + radius.y },
        };
        // The corners alternate between the two sides of the line, start pair first, which is the
        // zigzag order a strip needs for the right winding.
        DrawTriangleStrip(strip, 4, color);
    }
}

void DrawCircle(int centerX, int centerY, float radius, Color color) {
    DrawCircleV(Vector2{ (float)centerX, (float)centerY }, radius, color);
}

// 36 is above the minimum of 4 for a full turn, so the circle always has 10-degree segments,
// whatever its radius, and is emitted as 18 quads.
void DrawCircleV(Vector2 center, float radius, Color color) { DrawCircleSector(center, radius, 0.0f, 360.0f, 36, color); }

void DrawCircleSector(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color) {
    // A zero or negative radius still draws a tiny dot, and the segment calculation never divides
    // by zero.
    if (radius <= 0.0f) radius = 0.1f;
    // Ordering the angles keeps the step positive; a negative step would reverse the winding of
    // every quad.
    if (endAngle < startAngle) {
        float tmp = startAngle;
        startAngle = endAngle;
        endAngle = tmp;
    }
    segments = CircleSegments(radius, endAngle - startAngle, segments);
    // An empty angle range with no positive segment request yields 0, which must stop here before
    // the division below.
    if (segments <= 0) return;
    float step = (endAngle - startAngle) / (float)segments;
    BeginShapeQuads(color);
    EmitFan(ShapesUV(), center, radius, startAngle, step, segments);
    EndShapeQuads();
}

void DrawCircleSectorLines(Vector2 center, float radius, float startAngle, float endAngle, int segments, Color color) {
    if (radius <= 0.0f) radius = 0.1f;
    if (endAngle < startAngle) {
        float tmp = startAngle;
        startAngle = endAngle;
        endAngle = tmp;
    }
    segments = CircleSegments(radius, endAngle - startAngle, segments);
    float step = (endAngle - startAngle) / (float)segments;
    float angle = startAngle;
    // Full turns have no straight edges, so the two radii are left out for 360 or 720 degrees but
    // drawn for 90.
    bool showCapLines = fmodf(endAngle - startAngle, 360.0f) != 0.0f;
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    if (showCapLines) {
        Vector2 p = OnCircle(center, radius, angle);
        rlVertex2f(center.x, center.y);
        rlVertex2f(p.x, p.y);
    }
    for (int i = 0; i < segments; i++) {
        Vector2 a = OnCircle(center, radius, angle), b = OnCircle(center, radius, angle + step);
        rlVertex2f(a.x, a.y);
        rlVertex2f(b.x, b.y);
        angle += step;
    }
    if (showCapLines) {
        // By now the loop has advanced angle to the end of the arc, so this radius closes the far
        // side.
        Vector2 p = OnCircle(center, radius, angle);
        rlVertex2f(center.x, center.y);
        rlVertex2f(p.x, p.y);
    }
    rlEnd();
}

// The inner colour is set at the centre and the outer one on the rim, and interpolation across
// each of the 36 triangles makes the gradient. The rim goes from i + 10 back to i to keep the
// filled-shape winding.
void DrawCircleGradient(int centerX, int centerY, float radius, Color inner, Color outer) {
    rlBegin(RL_TRIANGLES);
    for (int i = 0; i < 360; i += 10) {
        rlColor4ub(inner.r, inner.g, inner.b, inner.a);
        rlVertex2f((float)centerX, (float)centerY);
        rlColor4ub(outer.r, outer.g, outer.b, outer.a);
        rlVertex2f((float)centerX + cosf(DEG2RAD * (float)(i + 10)) * radius, (float)centerY + sinf(DEG2RAD * (float)(i + 10)) * radius);
        rlColor4ub(outer.r, outer.g, outer.b, outer.a);
        rlVertex2f((float)centerX + cosf(DEG2RAD * (float)i) * radius, (float)centerY + sinf(DEG2RAD * (float)i) * radius);
    }
    rlEnd();
}

void DrawCircleLines(int centerX, int centerY, float radius, Color color) {
    DrawCircleLinesV(Vector2{ (float)centerX, (float)centerY }, radius, color);
}

// The outline is always 36 chords of 10 degrees, so large circles show flatter sides than small
// ones.
void DrawCircleLinesV(Vector2 center, float radius, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    for (int i = 0; i < 360; i += 10) {
        rlVertex2f(center.x + cosf(DEG2RAD * (float)i) * radius, center.y + sinf(DEG2RAD * (float)i) * radius);
        rlVertex2f(center.x + cosf(DEG2RAD * (float)(i + 10)) * radius, center.y + sinf(DEG2RAD * (float)(i + 10)) * radius);
    }
    rlEnd();
}

// Filled shapes are all shape quads (a triangle as a quad with one corner
// twice): a run of circles, rectangles, lines and ellipses, as a burst's
// sparks or a splash's droplets draw, stays one draw call, where each switch
// between quads and triangles started a new one.
void DrawEllipse(int centerX, int centerY, float radiusH, float radiusV, Color color) {
    const Vector2 center{ (float)centerX, (float)centerY };
    // Scales cosine and sine by separate radii. The angle is the parameter of the ellipse, so
    // points are not evenly spaced along a stretched rim.
    auto at = [&](int degrees) {
        return Vector2{ center.x + cosf(DEG2RAD * (float)degrees) * radiusH, center.y + sinf(DEG2RAD * (float)degrees) * radiusV };
    };
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    // Doubling the far rim point makes each quad one triangle: centre, far, near.
    for (int i = 0; i < 360; i += 10) EmitQuad(uv, center, at(i + 10), at(i + 10), at(i));
    EndShapeQuads();
}

void DrawEllipseLines(int centerX, int centerY, float radiusH, float radiusV, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    for (int i = 0; i < 360; i += 10) {
        rlVertex2f((float)centerX + cosf(DEG2RAD * (float)(i + 10)) * radiusH, (float)centerY + sinf(DEG2RAD * (float)(i + 10)) * radiusV);
        rlVertex2f((float)centerX + cosf(DEG2RAD * (float)i) * radiusH, (float)centerY + sinf(DEG2RAD * (float)i) * radiusV);
    }
    rlEnd();
}

void DrawRing(Vector2 center, float innerRadius, float outerRadius, float startAngle, float endAngle, int segments, Color color) {
    // Equal angles would leave a zero step, so nothing is drawn.
    if (startAngle == endAngle) return;
    // Swapping keeps the outer radius the larger one, which the winding of the quads below depends
    // on.
    if (outerRadius < innerRadius) {
        float tmp = outerRadius;
        outerRadius = innerRadius;
        innerRadius = tmp;
    }
    if (outerRadius <= 0.0f) outerRadius = 0.1f;
    if (endAngle < startAngle) {
        float tmp = startAngle;
        startAngle = endAngle;
        endAngle = tmp;
    }
    // Counted from the outer radius, where a chord strays furthest from its arc; the inner edge is
    // then at least as smooth.
    segments = CircleSegments(outerRadius, endAngle - startAngle, segments);
    // Without a hole the ring is a plain sector, and a fan from the centre replaces quads whose
    // inner edge would collapse to a point.
    if (innerRadius <= 0.0f) {
        DrawCircleSector(center, outerRadius, startAngle, endAngle, segments, color);
        return;
    }
    float step = (endAngle - startAngle) / (float)segments;
    float angle = startAngle;
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    for (int i = 0; i < segments; i++) {
        // Each quad spans both rims: outer, inner, then inner and outer one step further, which is
        // counter-clockwise on screen.
        EmitQuad(uv, OnCircle(center, outerRadius, angle), OnCircle(center, innerRadius, angle),
                 OnCircle(center, innerRadius, angle + step), OnCircle(center, outerRadius, angle + step));
        angle += step;
    }
    EndShapeQuads();
}

void DrawRectangle(int posX, int posY, int width, int height, Color color) {
    DrawRectangleV(Vector2{ (float)posX, (float)posY }, Vector2{ (float)width, (float)height }, color);
}

// Unrotated rectangles all go through DrawRectanglePro with a zero origin, so one function decides
// corner order and texturing.
void DrawRectangleV(Vector2 position, Vector2 size, Color color) {
    DrawRectanglePro(Rectangle{ position.x, position.y, size.x, size.y }, Vector2{ 0.0f, 0.0f }, 0.0f, color);
}

void DrawRectangleRec(Rectangle rec, Color color) { DrawRectanglePro(rec, Vector2{ 0.0f, 0.0f }, 0.0f, color); }

// The origin is measured from the rectangle's top-left corner, and that point is placed at (rec.x,
// rec.y). For {100, 100, 40, 20} with origin (20, 10) and no rotation, the top-left lands on (80,
// 90) and the centre on (100, 100).
void DrawRectanglePro(Rectangle rec, Vector2 origin, float rotation, Color color) {
    Vector2 topLeft, topRight, bottomLeft, bottomRight;
    // Skips the trigonometry in the common case.
    if (rotation == 0.0f) {
        float x = rec.x - origin.x, y = rec.y - origin.y;
        topLeft = Vector2{ x, y };
        topRight = Vector2{ x + rec.width, y };
        bottomLeft = Vector2{ x, y + rec.height };
        bottomRight = Vector2{ x + rec.width, y + rec.height };
    } else {
        // Rotate about the origin point, which sits at (rec.x, rec.y) on screen.
        float s = sinf(rotation * DEG2RAD), c = cosf(rotation * DEG2RAD);
        float x = rec.x, y = rec.y, dx = -origin.x, dy = -origin.y;
        // dx and dy are the top-left corner relative to the pivot; the other corners add the width
        // or height before turning. Positive angles turn clockwise on screen: in the example
        // above, 90 degrees moves the top-left corner to (110, 80).
        topLeft = Vector2{ x + dx * c - dy * s, y + dx * s + dy * c };
        topRight = Vector2{ x + (dx + rec.width) * c - dy * s, y + (dx + rec.width) * s + dy * c };
        bottomLeft = Vector2{ x + dx * c - (dy + rec.height) * s, y + dx * s + (dy + rec.height) * c };
        bottomRight = Vector2{ x + (dx + rec.width) * c - (dy + rec.height) * s, y + (dx + rec.width) * s + (dy + rec.height) * c };
    }
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    EmitQuad(uv, topLeft, bottomLeft, bottomRight, topRight);
    EndShapeQuads();
}

void DrawRectangleGradientV(int posX, int posY, int width, int height, Color top, Color bottom) {
    // The colours follow the parameter order top-left, bottom-left, top-right, bottom-right, so
    // top and bottom alternate.
    DrawRectangleGradientEx(Rectangle{ (float)posX, (float)posY, (float)width, (float)height }, top, bottom, top, bottom);
}

void DrawRectangleGradientH(int posX, int posY, int width, int height, Color left, Color right) {
    DrawRectangleGradientEx(Rectangle{ (float)posX, (float)posY, (float)width, (float)height }, left, left, right, right);
}

// Sets a colour before each vertex, which is why it does not use BeginShapeQuads with its single
// colour. The corner colours blend across the quad.
void DrawRectangleGradientEx(Rectangle rec, Color topLeft, Color bottomLeft, Color topRight, Color bottomRight) {
    ShapeUV uv = ShapesUV();
    rlSetTexture(ShapesTextureId());
    rlBegin(RL_QUADS);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    rlColor4ub(topLeft.r, topLeft.g, topLeft.b, topLeft.a);
    rlTexCoord2f(uv.left, uv.top);
    rlVertex2f(rec.x, rec.y);
    rlColor4ub(bottomLeft.r, bottomLeft.g, bottomLeft.b, bottomLeft.a);
    rlTexCoord2f(uv.left, uv.bottom);
    rlVertex2f(rec.x, rec.y + rec.height);
    // Vertices run around the rectangle, so the bottom-right corner comes before the top-right
    // one, the reverse of the parameter order.
    rlColor4ub(bottomRight.r, bottomRight.g, bottomRight.b, bottomRight.a);
    rlTexCoord2f(uv.right, uv.bottom);
    rlVertex2f(rec.x + rec.width, rec.y + rec.height);
    rlColor4ub(topRight.r, topRight.g, topRight.b, topRight.a);
    rlTexCoord2f(uv.right, uv.top);
    rlVertex2f(rec.x + rec.width, rec.y);
    EndShapeQuads();
}

void DrawRectangleLines(int posX, int posY, int width, int height, Color color) {
    DrawRectangleLinesEx(Rectangle{ (float)posX, (float)posY, (float)width, (float)height }, 1.0f, color);
}

void DrawRectangleLinesEx(Rectangle rec, float lineThick, Color color) {
    // A stroke thicker than a side is cut to half the shorter side. A 10 by 4 rectangle with
    // thickness 6 gets 2, so the top and bottom bands meet and fill it.
    if (lineThick > rec.width || lineThick > rec.height) {
        lineThick = (rec.width >= rec.height) ? rec.height / 2.0f : rec.width / 2.0f;
    }
    // Four bands that do not overlap, so translucent outlines stay even.
    DrawRectangleRec(Rectangle{ rec.x, rec.y, rec.width, lineThick }, color);
    DrawRectangleRec(Rectangle{ rec.x, rec.y - lineThick + rec.height, rec.width, lineThick }, color);
    // The side bands start under the top band and stop above the bottom one: for height 50 and
    // thickness 2 they are 46 tall.
    DrawRectangleRec(Rectangle{ rec.x, rec.y + lineThick, lineThick, rec.height - lineThick * 2.0f }, color);
    DrawRectangleRec(Rectangle{ rec.x - lineThick + rec.width, rec.y + lineThick, lineThick, rec.height - lineThick * 2.0f }, color);
}

void DrawRectangleRounded(Rectangle rec, float roundness, int segments, Color color) {
    // Square corners and rectangles under one unit in either direction take the plain path.
    if (roundness <= 0.0f || rec.width < 1.0f || rec.height < 1.0f) {
        DrawRectangleRec(rec, color);
        return;
    }
    if (roundness >= 1.0f) roundness = 1.0f;
    // Roundness is a share of half the shorter side: 200 by 100 at 0.5 gives radius 25, and at 1.0
    // the short ends become half circles.
    float radius = (rec.width > rec.height) ? (rec.height * roundness) / 2.0f : (rec.width * roundness) / 2.0f;
    if (radius <= 0.0f) return;
    if (segments < 4) segments = CornerSegments(radius);
    float step = 90.0f / (float)segments;
    const float x = rec.x, y = rec.y, w = rec.width, h = rec.height, r = radius;
    // The corner centres, clockwise from the top left, and where each corner's arc starts.
    const Vector2 centers[4] = { { x + r, y + r }, { x + w - r, y + r }, { x + w - r, y + h - r }, { x + r, y + h - r } };
    // Each arc covers 90 degrees clockwise from its start, so the top-left corner runs from 180
    // (left) to 270 (up).
    const float angles[4] = { 180.0f, 270.0f, 0.0f, 90.0f };
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    // The four corners and five rectangles share one run of quads and meet without overlapping, so
    // a translucent colour stays even.
    for (int k = 0; k < 4; k++) EmitFan(uv, centers[k], r, angles[k], step, segments);
    // Upper, right, bottom, left and middle rectangles, each top-left, bottom-left, bottom-right, top-right.
    EmitQuad(uv, Vector2{ x + r, y }, centers[0], centers[1], Vector2{ x + w - r, y });
    EmitQuad(uv, centers[1], centers[2], Vector2{ x + w, y + h - r }, Vector2{ x + w, y + r });
    EmitQuad(uv, centers[3], Vector2{ x + r, y + h }, Vector2{ x + w - r, y + h }, centers[2]);
    EmitQuad(uv, Vector2{ x, y + r }, Vector2{ x, y + h - r }, centers[3], centers[0]);
    // The corner centres are stored clockwise, so they are taken as 0, 3, 2, 1 to wind
    // counter-clockwise.
    EmitQuad(uv, centers[0], centers[3], centers[2], centers[1]);
    EndShapeQuads();
}

void DrawRectangleRoundedLines(Rectangle rec, float roundness, int segments, Color color) {
    DrawRectangleRoundedLinesEx(rec, roundness, segments, 1.0f, color);
}

void DrawRectangleRoundedLinesEx(Rectangle rec, float roundness, int segments, float lineThick, Color color) {
    // A negative thickness would pull the outer edge inside the rectangle, so it counts as zero.
    if (lineThick < 0.0f) lineThick = 0.0f;
    // The stroke lies outside the rectangle.
    if (roundness <= 0.0f) {
        // DrawRectangleLinesEx strokes inward, so the rectangle is first grown by the thickness on
        // every side: 100 by 50 with thickness 2 becomes 104 by 54.
        DrawRectangleLinesEx(Rectangle{ rec.x - lineThick, rec.y - lineThick, rec.width + 2.0f * lineThick, rec.height + 2.0f * lineThick },
                             lineThick, color);
        return;
    }
    if (roundness >= 1.0f) roundness = 1.0f;
    // The radius belongs to the inner edge of the stroke; the outer edge uses radius plus
    // thickness around the same centres.
    float radius = (rec.width > rec.height) ? (rec.height * roundness) / 2.0f : (rec.width * roundness) / 2.0f;
    if (radius <= 0.0f) return;
    if (segments < 4) segments = CornerSegments(radius);
    float step = 90.0f / (float)segments;
    const float x = rec.x, y = rec.y, w = rec.width, h = rec.height, r = radius, t = lineThick;
    const Vector2 centers[4] = { { x + r, y + r }, { x + w - r, y + r }, { x + w - r, y + h - r }, { x + r, y + h - r } };
    const float angles[4] = { 180.0f, 270.0f, 0.0f, 90.0f };
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    for (int k = 0; k < 4; k++) {
        Vector2 c = centers[k];
        float angle = angles[k];
        for (int i = 0; i < segments; i++) {
            // Each corner is a quarter ring, emitted in the same corner order as DrawRing.
            EmitQuad(uv, OnCircle(c, r + t, angle), OnCircle(c, r, angle), OnCircle(c, r, angle + step), OnCircle(c, r + t, angle + step));
            angle += step;
        }
    }
    // Upper, right, bottom and left bands between the corners.
    EmitQuad(uv, Vector2{ x + r, y - t }, Vector2{ x + r, y }, Vector2{ x + w - r, y }, Vector2{ x + w - r, y - t });
    // The straight bands begin and end level with the corner centres, exactly where the arcs stop,
    // so the stroke has no gaps or double coverage.
    EmitQuad(uv, Vector2{ x + w, y + r }, Vector2{ x + w, y + h - r }, Vector2{ x + w + t, y + h - r }, Vector2{ x + w + t, y + r });
    EmitQuad(uv, Vector2{ x + r, y + h }, Vector2{ x + r, y + h + t }, Vector2{ x + w - r, y + h + t }, Vector2{ x + w - r, y + h });
    EmitQuad(uv, Vector2{ x - t, y + r }, Vector2{ x - t, y + h - r }, Vector2{ x, y + h - r }, Vector2{ x, y + r });
    EndShapeQuads();
}

// Vertices must be given counter-clockwise as seen on screen, since they are passed on in the
// caller's order.
void DrawTriangle(Vector2 v1, Vector2 v2, Vector2 v3, Color color) {
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    // Repeating v2 gives the quad one empty half and leaves v1, v2, v3 as the visible triangle.
    EmitQuad(uv, v1, v2, v2, v3);
    EndShapeQuads();
}

// Each corner appears twice because every edge is its own pair of vertices.
void DrawTriangleLines(Vector2 v1, Vector2 v2, Vector2 v3, Color color) {
    rlBegin(RL_LINES);
    rlColor4ub(color.r, color.g, color.b, color.a);
    rlVertex2f(v1.x, v1.y);
    rlVertex2f(v2.x, v2.y);
    rlVertex2f(v2.x, v2.y);
    rlVertex2f(v3.x, v3.y);
    rlVertex2f(v3.x, v3.y);
    rlVertex2f(v1.x, v1.y);
    rlEnd();
}

// The first point is shared by all triangles, so 5 points make 3. The rest must run
// counter-clockwise around it.
void DrawTriangleFan(const Vector2 *points, int pointCount, Color color) {
    if (points == nullptr || pointCount < 3) return;
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    for (int i = 1; i < pointCount - 1; i++) EmitQuad(uv, points[0], points[i], points[i + 1], points[i + 1]);
    EndShapeQuads();
}

// Each point after the second forms a triangle with the two before it, so 4 points make 2.
void DrawTriangleStrip(const Vector2 *points, int pointCount, Color color) {
    if (points == nullptr || pointCount < 3) return;
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    // Alternate the order so every triangle of the strip keeps one winding.
    for (int i = 2; i < pointCount; i++) {
        // Point 2 gives the triangle 2, 0, 1 and point 3 gives 3, 2, 1. Without the swap on odd
        // points, every second triangle would wind the other way.
        const Vector2 &a = points[i], &b = points[i % 2 == 0 ? i - 2 : i - 1], &c = points[i % 2 == 0 ? i - 1 : i - 2];
        EmitQuad(uv, a, b, b, c);
    }
    EndShapeQuads();
}

void DrawPoly(Vector2 center, int sides, float radius, float rotation, Color color) {
    // Fewer than three sides becomes a triangle, which also keeps the step's division away from
    // zero.
    if (sides < 3) sides = 3;
    // The rotation is where the first corner sits: 4 sides at 0 degrees give a diamond with
    // corners right, below, left and above.
    float angle = rotation;
    float step = 360.0f / (float)sides;
    ShapeUV uv = ShapesUV();
    BeginShapeQuads(color);
    for (int i = 0; i < sides; i++) {
        // The later rim point comes first to keep the winding, and the repeated centre leaves one
        // visible triangle per side.
        EmitQuad(uv, center, OnCircle(center, radius, angle + step), OnCircle(center, radius, angle), center);
        angle += step;
    }
    EndShapeQuads();
}

// ---------------------------------------------------------------- collisions

bool CheckCollisionRecs(Rectangle a, Rectangle b) {
    // Strict comparisons mean that rectangles sharing only an edge do not collide: {0, 0, 10, 10}
    // and {10, 0, 5, 5} give false.
    return a.x < b.x + b.width && a.x + a.width > b.x && a.y < b.y + b.height && a.y + a.height > b.y;
}

bool CheckCollisionCircles(Vector2 c1, float r1, Vector2 c2, float r2) {
    float dx = c2.x - c1.x, dy = c2.y - c1.y;
    // Comparing squares avoids a square root. Touching circles collide: centres 10 apart with
    // radii 4 and 6 give 100 <= 100.
    return dx * dx + dy * dy <= (r1 + r2) * (r1 + r2);
}

bool CheckCollisionCircleRec(Vector2 center, float radius, Rectangle rec) {
    // Clamping the centre to the rectangle finds its nearest point. A centre inside clamps to
    // itself, so the distance is zero and the test passes. For {0, 0, 10, 10} and a circle at (15,
    // 5) with radius 5, the nearest point is (10, 5) and 25 <= 25 counts as a hit.
    float nearestX = fmaxf(rec.x, fminf(center.x, rec.x + rec.width));
    float nearestY = fmaxf(rec.y, fminf(center.y, rec.y + rec.height));
    float dx = center.x - nearestX, dy = center.y - nearestY;
    return dx * dx + dy * dy <= radius * radius;
}

bool CheckCollisionPointRec(Vector2 point, Rectangle rec) {
    // The left and top edges belong to the rectangle and the right and bottom ones do not, so a
    // point on the border of two adjoining rectangles hits only one of them.
    return point.x >= rec.x && point.x < rec.x + rec.width && point.y >= rec.y && point.y < rec.y + rec.height;
}

bool CheckCollisionPointCircle(Vector2 point, Vector2 center, float radius) {
    // The point is treated as a circle of radius zero, so a point exactly on the rim counts as
    // inside.
    return CheckCollisionCircles(point, 0.0f, center, radius);
}

Rectangle GetCollisionRec(Rectangle a, Rectangle b) {
    Rectangle r = { 0.0f, 0.0f, 0.0f, 0.0f };
    // The overlap runs from the larger of the two starts to the smaller of the two ends on each
    // axis.
    float left = fmaxf(a.x, b.x), right = fminf(a.x + a.width, b.x + b.width);
    float top = fmaxf(a.y, b.y), bottom = fminf(a.y + a.height, b.y + b.height);
    // Touching or separate rectangles keep the all-zero result, in line with the strict test of
    // CheckCollisionRecs. {0, 0, 10, 10} and {6, 4, 10, 10} give {6, 4, 4, 6}.
    if (left < right && top < bottom) r = Rectangle{ left, top, right - left, bottom - top };
    return r;
}

}  // extern "C"
