/*
 * Paints a square ornament around the middle of an area, either by stretching a tier's image or by
 * stacking polygons, lines and rounded boxes. DrawRankFrame centres the largest square in the
 * area, keeps it as a Canvas and picks the painter by index. The painters place their shapes in
 * fractions of that square, and the small helpers turn these into pixels at the moment of drawing.
 * Later shapes cover earlier ones, so the order of calls within a painter is its layering.
 * RankedTierAccent stands apart and just reads a fixed colour table.
 */
#include "infra/ui/toolkit/rank_frame.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "infra/draw/sdf_box.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/hub_art.h"

namespace infra::ui {
namespace {

// Shapes are given in fractions of the square's side.
struct Canvas {
    // Top left corner and side in pixels: with x = 100 and s = 200, u = 0.5 lands on pixel 200.
    float x = 0.0f, y = 0.0f, s = 0.0f;
    Vector2 At(float u, float v) const { return Vector2{x + u * s, y + v * s}; }
    // A stroke stays at least one pixel wide: 0.005 of a 100 pixel side would be 0.5 and is raised
    // to 1.
    float Line(float fraction) const { return std::max(fraction * s, 1.0f); }
};

constexpr Color Rgb(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    return Color{r, g, b, a};
}

// The corners are mapped into a fixed array of eight, so a list must not hold more; the calls here
// pass three or four.
void Poly(const Canvas& c, std::initializer_list<Vector2> uv, Color from, Color to) {
    std::array<Vector2, 8> points{};
    int n = 0;
    for (const Vector2& p : uv) points[(size_t)n++] = c.At(p.x, p.y);
    DrawUiPolygon(points.data(), n, from, to, Color{0, 0, 0, 0}, 0.0f);
}

void Line(const Canvas& c, Vector2 a, Vector2 b, float width, Color color) {
    DrawUiLine(c.At(a.x, a.y), c.At(b.x, b.y), c.Line(width), color);
}

// Two thin diamonds crossing at (u, v): half-length `reach`, half-width `waist`.
void Star(const Canvas& c, float u, float v, float reach, float waist, Color color) {
    Poly(c, {{u - reach, v}, {u, v - waist}, {u + reach, v}, {u, v + waist}}, color, color);
    Poly(c, {{u, v - reach}, {u + waist, v}, {u, v + reach}, {u - waist, v}}, color, color);
}

// The light comes from the top left: facets facing it get the brighter shades, those on the right
// and bottom the darker ones.
void DrawObsidianFrame(const Canvas& c) {
    // (cx, cy) is a corner of the square from 0.1 to 0.9, and (dx, dy) points from it towards the
    // centre, so one set of offsets serves four mirrored spikes.
    struct Corner { float cx, cy, dx, dy; };
    constexpr std::array<Corner, 4> corners{{{0.1f, 0.1f, 1, 1}, {0.9f, 0.1f, -1, 1}, {0.9f, 0.9f, -1, -1},
                                             {0.1f, 0.9f, 1, -1}}};
    for (size_t i = 0; i < corners.size(); ++i) {
        const Corner& k = corners[i];
        const bool lit = i == 0;
        // The tip lies outside the corner and mid inside it: at the top left 0.1 - 0.065 = 0.035
        // and 0.1 + 0.03 = 0.13 on both axes.
        const Vector2 tip{k.cx - 0.065f * k.dx, k.cy - 0.065f * k.dy};
        const Vector2 mid{k.cx + 0.03f * k.dx, k.cy + 0.03f * k.dy};
        // Two facets share the edge from tip to mid. Their outer ends reach 0.1 + 0.07 = 0.17,
        // where the cut corner of the ring begins, so a change to 0.07 must follow the ring.
        Poly(c, {tip, {k.cx + 0.07f * k.dx, k.cy}, mid}, lit ? Rgb(82, 86, 102) : Rgb(30, 31, 40), Rgb(18, 18, 25));
        Poly(c, {tip, mid, {k.cx, k.cy + 0.07f * k.dy}}, Rgb(14, 14, 20), lit ? Rgb(58, 61, 76) : Rgb(22, 22, 30));
    }
    // Four trapezoids form the ring between the outer edge at 0.1 and 0.9 and the opening from
    // 0.225 to 0.775.
    Poly(c, {{0.17f, 0.1f}, {0.83f, 0.1f}, {0.775f, 0.225f}, {0.225f, 0.225f}}, Rgb(74, 77, 92), Rgb(40, 42, 54));
    Poly(c, {{0.1f, 0.17f}, {0.225f, 0.225f}, {0.225f, 0.775f}, {0.1f, 0.83f}}, Rgb(52, 54, 68), Rgb(28, 29, 38));
    Poly(c, {{0.775f, 0.225f}, {0.9f, 0.17f}, {0.9f, 0.83f}, {0.775f, 0.775f}}, Rgb(20, 20, 27), Rgb(33, 34, 44));
    Poly(c, {{0.225f, 0.775f}, {0.775f, 0.775f}, {0.83f, 0.9f}, {0.17f, 0.9f}}, Rgb(16, 16, 22), Rgb(12, 12, 17));
    // These triangles close the cut corners and reuse the trapezoids' end points, which leaves no
    // gap between them.
    Poly(c, {{0.1f, 0.17f}, {0.17f, 0.1f}, {0.225f, 0.225f}}, Rgb(96, 100, 118), Rgb(70, 73, 88));
    Poly(c, {{0.83f, 0.1f}, {0.9f, 0.17f}, {0.775f, 0.225f}}, Rgb(44, 46, 58), Rgb(26, 27, 35));
    Poly(c, {{0.9f, 0.83f}, {0.83f, 0.9f}, {0.775f, 0.775f}}, Rgb(14, 14, 19), Rgb(20, 20, 27));
    Poly(c, {{0.17f, 0.9f}, {0.1f, 0.83f}, {0.225f, 0.775f}}, Rgb(30, 31, 40), Rgb(18, 18, 24));
    // Translucent glints, so they have to come after the top and left bevels they brighten.
    Poly(c, {{0.24f, 0.112f}, {0.44f, 0.112f}, {0.4f, 0.17f}, {0.21f, 0.17f}}, Rgb(255, 255, 255, 70),
         Rgb(255, 255, 255, 8));
    Poly(c, {{0.112f, 0.26f}, {0.165f, 0.3f}, {0.165f, 0.46f}, {0.112f, 0.42f}}, Rgb(255, 255, 255, 46),
         Rgb(255, 255, 255, 10));
    struct Crest { float tip, base, shoulder; };
    // The second crest mirrors the first around v = 0.5: 0.005 becomes 0.995, 0.175 becomes 0.825
    // and 0.1 becomes 0.9.
    for (const Crest& k : {Crest{0.005f, 0.175f, 0.1f}, Crest{0.995f, 0.825f, 0.9f}}) {
        Poly(c, {{0.5f, k.tip}, {0.5f, k.base}, {0.43f, k.shoulder}}, Rgb(120, 124, 142), Rgb(58, 60, 74));
        Poly(c, {{0.5f, k.tip}, {0.57f, k.shoulder}, {0.5f, k.base}}, Rgb(26, 27, 36), Rgb(14, 14, 20));
        Line(c, {0.5f, k.tip}, {0.43f, k.shoulder}, 0.005f, Rgb(226, 230, 240, 170));
        Star(c, 0.5f, k.shoulder, 0.032f, 0.00576f, Rgb(246, 248, 255, 235));
    }
    Poly(c, {{0.04f, 0.5f}, {0.1f, 0.45f}, {0.135f, 0.5f}, {0.1f, 0.55f}}, Rgb(92, 96, 114), Rgb(18, 18, 25));
    Poly(c, {{0.96f, 0.5f}, {0.9f, 0.45f}, {0.865f, 0.5f}, {0.9f, 0.55f}}, Rgb(24, 24, 32), Rgb(18, 18, 25));
    // Clockwise from the top left; side i runs from point i to the next, and the remainder joins
    // point 7 back to point 0.
    constexpr std::array<Vector2, 8> outer{{{0.17f, 0.1f}, {0.83f, 0.1f}, {0.9f, 0.17f}, {0.9f, 0.83f},
                                            {0.83f, 0.9f}, {0.17f, 0.9f}, {0.1f, 0.83f}, {0.1f, 0.17f}}};
    for (size_t i = 0; i < outer.size(); ++i) {
        const bool bright = i == 0 || i == 1 || i == 7;  // top edge and the two upper diagonals
        Line(c, outer[i], outer[(i + 1) % outer.size()], 0.007f, bright ? Rgb(196, 202, 216) : Rgb(120, 125, 140));
    }
    // Around the opening the shading turns over, dark at the top and left and light at the right
    // and bottom, which makes it look sunken.
    Line(c, {0.225f, 0.225f}, {0.775f, 0.225f}, 0.006f, Rgb(12, 12, 16));
    Line(c, {0.225f, 0.225f}, {0.225f, 0.775f}, 0.006f, Rgb(12, 12, 16));
    Line(c, {0.779f, 0.221f}, {0.779f, 0.779f}, 0.005f, Rgb(170, 176, 192, 200));
    Line(c, {0.221f, 0.779f}, {0.779f, 0.779f}, 0.005f, Rgb(150, 156, 172, 190));
    Star(c, 0.145f, 0.145f, 0.038f, 0.00684f, Rgb(255, 255, 255, 220));
}

// The order matters, because callers fill it with unnamed braces.
struct Sides { Color top, right, bottom, left; };

// Position and side are fractions, but width and radius are already pixels, so callers scale those
// themselves or through Canvas::Line.
void Box(const Canvas& c, float u, float v, float side, Color fill, Color fillEnd, Sides border, float width,
         float radius) {
    Modifier m;
    m.fill = fill;
    m.fillEnd = fillEnd;
    m.borderTop = border.top;
    m.borderRight = border.right;
    m.borderBottom = border.bottom;
    m.borderLeft = border.left;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(Rectangle{c.x + u * c.s, c.y + v * c.s, side * c.s, side * c.s}, m, false);
}

// A box whose radius is half its side is a circle. On a 200 pixel canvas a diameter of 0.136 gives
// a 27.2 pixel box with radius 13.6.
void Disc(const Canvas& c, float cu, float cv, float diameter, Color fill, Color fillEnd, Color border,
          float width) {
    Box(c, cu - 0.5f * diameter, cv - 0.5f * diameter, diameter, fill, fillEnd, {border, border, border, border},
        width, 0.5f * diameter * c.s);
}

constexpr Color kClear{0, 0, 0, 0};

// The inner disc reverses the dark and light ends of the body's gradient, which gives the rim its
// depth; gem adds a dark centre.
void Pearl(const Canvas& c, float cu, float cv, float d, bool gem) {
    Disc(c, cu, cv, d, Rgb(252, 250, 246), Rgb(206, 199, 188), Rgb(112, 106, 100), c.Line(0.006f));
    Disc(c, cu, cv, 0.58f * d, Rgb(214, 208, 198), Rgb(250, 248, 243), Rgb(150, 144, 136), c.Line(0.004f));
    if (gem) Disc(c, cu, cv, 0.28f * d, Rgb(58, 62, 72), Rgb(22, 24, 30), kClear, 0.0f);
    // The offsets name the highlight's top left corner, and half of h moves them to the centre
    // that Disc expects.
    const float h = 0.16f * d;
    Disc(c, cu - 0.275f * d + 0.5f * h, cv - 0.31f * d + 0.5f * h, h, Rgb(255, 255, 255, 235),
         Rgb(255, 255, 255, 235), kClear, 0.0f);
}

void DrawPorcelainFrame(const Canvas& c) {
    const float s = c.s;
    // A clear fill leaves the portrait visible through the middle. To stay centred a box needs an
    // offset of (1 - side) / 2, here (1 - 0.78) / 2 = 0.11.
    Box(c, 0.11f, 0.11f, 0.78f, kClear, kClear,
        {Rgb(250, 248, 243), Rgb(214, 208, 198), Rgb(198, 191, 180), Rgb(238, 234, 226)}, 0.115f * s, 0.1f * s);
    const Color ink = Rgb(112, 106, 100);
    Box(c, 0.11f, 0.11f, 0.78f, kClear, kClear, {ink, ink, ink, ink}, c.Line(0.007f), 0.1f * s);
    // The inner lip swaps the outer border's shading, with its darker sides at the top and left.
    Box(c, 0.211f, 0.211f, 0.578f, kClear, kClear,
        {Rgb(176, 170, 160), Rgb(240, 237, 230), Rgb(248, 246, 240), Rgb(186, 180, 170)}, 0.014f * s, 0.02f * s);
    const Color inner = Rgb(96, 92, 88);
    Box(c, 0.222f, 0.222f, 0.556f, kClear, kClear, {inner, inner, inner, inner}, c.Line(0.005f), 0.016f * s);
    Line(c, {0.24f, 0.135f}, {0.62f, 0.135f}, 0.011f, Rgb(255, 255, 255, 220));
    Line(c, {0.135f, 0.26f}, {0.135f, 0.5f}, 0.009f, Rgb(255, 255, 255, 170));
    Line(c, {0.66f, 0.135f}, {0.7f, 0.135f}, 0.009f, Rgb(255, 255, 255, 150));
    for (const Vector2 p : {Vector2{0.135f, 0.135f}, Vector2{0.865f, 0.135f}, Vector2{0.865f, 0.865f},
                            Vector2{0.135f, 0.865f}}) {
        Pearl(c, p.x, p.y, 0.136f, false);
    }
    // The sign mirrors one wing around u = 0.5, with tips at 0.355 and 0.645. The edge from a to b
    // gets no ink because the large pearl drawn afterwards covers it.
    for (const float k : {-1.0f, 1.0f}) {
        const Vector2 a{0.5f + 0.05f * k, 0.085f}, tip{0.5f + 0.145f * k, 0.118f}, b{0.5f + 0.05f * k, 0.152f};
        Poly(c, {a, tip, b}, Rgb(246, 243, 236), Rgb(214, 208, 198));
        Line(c, a, tip, 0.005f, ink);
        Line(c, tip, b, 0.005f, ink);
    }
    Pearl(c, 0.5f, 0.115f, 0.17f, true);
    Pearl(c, 0.5f, 0.89f, 0.11f, false);
    Pearl(c, 0.11f, 0.5f, 0.08f, false);
    Pearl(c, 0.89f, 0.5f, 0.08f, false);
}

}  // namespace

void DrawRankFrame(Rectangle area, int index) {
    // Written as negations so that a NaN size is turned away too.
    if (!(area.width > 0.0f) || !(area.height > 0.0f)) return;
    const float side = std::min(area.width, area.height);
    // A 300 by 200 area at the origin gives a side of 200 starting at x = 50, y = 0.
    const Canvas c{area.x + (area.width - side) * 0.5f, area.y + (area.height - side) * 0.5f, side};
    if (index == 10) {
        DrawObsidianFrame(c);
        return;
    }
    if (index == 11) {
        DrawPorcelainFrame(c);
        return;
    }
    if (index >= 0 && index < render_internal::kRankTierCount) {
        const Texture2D t = render_internal::GetRenderState().assets.rankFrames.frames[(size_t)index];
        // A texture id of 0 means no image, and control falls through to the outline below.
        if (t.id != 0) {
            DrawTexturePro(t, Rectangle{0.0f, 0.0f, (float)t.width, (float)t.height},
                           Rectangle{c.x, c.y, side, side}, Vector2{0.0f, 0.0f}, 0.0f, WHITE);
            return;
        }
    }
    DrawAngledPanel(Rectangle{c.x + 0.2f * side, c.y + 0.2f * side, 0.6f * side, 0.6f * side}, 0.07f * side, kClear,
                    kClear, Rgb(144, 159, 180), c.Line(0.025f), 0);
}

Color RankedTierAccent(int index) {
    static constexpr std::array<Color, 12> kAccents{{Rgb(142, 157, 171), Rgb(214, 154, 120), Rgb(95, 197, 181),
                                                    Rgb(237, 136, 108), Rgb(228, 186, 120), Rgb(242, 210, 140),
                                                    Rgb(154, 227, 233), Rgb(122, 175, 255), Rgb(195, 204, 218),
                                                    Rgb(255, 255, 255), Rgb(176, 182, 200), Rgb(244, 238, 226)}};
    // The fallback is the same grey-blue as the plain outline, so an unknown index looks alike in
    // both functions.
    if (index < 0 || index >= (int)kAccents.size()) return Rgb(144, 159, 180);
    return kAccents[(size_t)index];
}

}  // namespace infra::ui
