/*
 * Paints the eight parts of the default robot onto one shared canvas, each inside its own
 * rectangle of the atlas. PaintAtlas hands every painter its entry of kParts; the painter takes
 * the rectangle's corner as its origin and measures its fills from there, so a part moves when its
 * table entry does. Later fills cover earlier ones, which makes the order inside a painter part of
 * the drawing. Shapes are distance functions, negative inside, and paints are functions of
 * position, both in atlas units. Neighbouring rectangles stand 8 units apart, and each outlined
 * shape keeps its 3 unit border inside its own.
 */
#include "tools/art/vedav_art.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zm_vedav_art {
namespace {

using zm_art::Canvas;
using zm_art::Rgba;

// The same values as kOutline in zm_skin_art; changing one alone would give this robot and the
// skins different outlines.
constexpr Rgba kOutline{18, 20, 28, 255};
constexpr Rgba kArmor{130, 115, 158, 255};
constexpr Rgba kArmorLight{168, 152, 196, 255};
constexpr Rgba kMetal{150, 154, 162, 255};
constexpr Rgba kMetalDark{92, 94, 100, 255};
constexpr Rgba kAccent{47, 233, 243, 255};
constexpr Rgba kAccentDeep{24, 150, 170, 255};
constexpr Rgba kLamp{255, 126, 40, 255};

// Light from above: lighter at the top of a part, darker at its foot.
std::function<Rgba(float, float)> Lit(Rgba base, float top, float height) {
    // The factor falls from 1.12 at `top` to 0.84 at `top + height` and is not clamped, so it
    // keeps changing outside that span. The height must not be zero. Captured by value, since the
    // painter outlives this call's arguments.
    return [=](float, float y) { return zm_art::Shade(base, 1.12f - 0.28f * (y - top) / height); };
}

std::function<Rgba(float, float)> Flat(Rgba c) {
    return [=](float, float) { return c; };
}

using Dist = std::function<float(float, float)>;

// The shape in the outline colour, grown by the outline width, then the shape.
void Outlined(Canvas& c, const Dist& shape, const std::function<Rgba(float, float)>& paint) {
    // Taking 3 from the distance moves the edge 3 units outwards. This fill must come first, or it
    // would cover the part itself.
    c.Fill([&](float x, float y) { return shape(x, y) - 3.0f; }, Flat(kOutline));
    c.Fill(shape, paint);
}

void PaintHead(Canvas& c, const Part& p) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float cx = x0 + p.w * 0.5f;
    // The antenna goes down before the head: its lower end at y0 + 18 lies under the head box,
    // whose top is at y0 + 16, so no seam shows.
    c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, cx + 18, y0 + 6, cx + 14, y0 + 18, 2.0f); },
           Flat(kMetalDark));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 18, y0 + 6, 3.5f); }, Flat(kLamp));
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, cx, y0 + 44, 36, 28, 16); },
             Lit(kArmor, y0 + 16, 56));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, y0 + 30, 30, 6, 5); }, Lit(kArmorLight, y0 + 24, 12));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 4, y0 + 46, 26, 10, 8); }, Flat(kOutline));
    // The visor runs from cx - 19 to cx + 27. The blend is 0 at its left edge and reaches 1 at cx
    // + 21, so the clamp keeps the last 6 units at the plain accent.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 4, y0 + 46, 23, 7, 6); },
           [&](float x, float) { return zm_art::Mix(kAccentDeep, kAccent, std::clamp((x - cx + 19) / 40, 0.0f, 1.0f)); });
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, y0 + 66, 24, 4, 3); }, Flat(kMetal));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx - 30, y0 + 50, 6); }, Flat(kMetal));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx - 30, y0 + 50, 2.5f); }, Flat(kMetalDark));
}

void PaintTorso(Canvas& c, const Part& p) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float cx = x0 + p.w * 0.5f;
    const std::vector<float> chest = {cx - 52, y0 + 18, cx + 52, y0 + 18, cx + 40, y0 + 104, cx + 22, y0 + 126,
                                      cx - 22, y0 + 126, cx - 40, y0 + 104};
    // Taking 4 from the polygon's distance grows it and rounds its corners: the chest then spans
    // y0 + 14 to y0 + 130, the 116 units the light is given. With the outline it reaches 59 units
    // either side of cx, one short of the rectangle's edge.
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, chest) - 4.0f; }, Lit(kArmor, y0 + 14, 116));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, y0 + 28, 40, 6, 5); }, Lit(kArmorLight, y0 + 22, 12));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, y0 + 100, 26, 20, 8); }, Lit(kMetal, y0 + 80, 40));
    for (int i = 0; i < 3; ++i) {
        const float ly = y0 + 92 + i * 8.0f;
        c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, ly, 18, 1.5f, 1.5f); }, Flat(kMetalDark));
    }
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, y0 + 58, 17); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, y0 + 58, 14); },
           [&](float x, float y) {
               // d is 0 at the lamp's centre and 1 at its rim. Up to 0.45, about 6 units out, the
               // accent stays pure; at the rim the blend is 0.55, so the deep colour is never
               // reached in full.
               const float d = std::sqrt((x - cx) * (x - cx) + (y - y0 - 58) * (y - y0 - 58)) / 14.0f;
               return zm_art::Mix(kAccent, kAccentDeep, std::clamp(d - 0.45f, 0.0f, 1.0f));
           });
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx - 46, y0 + 22, 12); }, Lit(kMetal, y0 + 10, 24));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 46, y0 + 22, 12); }, Lit(kMetal, y0 + 10, 24));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 30, y0 + 84, 3); }, Flat(kLamp));
}

void PaintLimb(Canvas& c, const Part& p, float radius, float stripe) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float cx = x0 + p.w * 0.5f;
    // The ends sit radius + 4 inside the rectangle, so the round cap stops 4 units from the edge
    // and its outline 1 unit. The part's width must likewise hold twice radius + 3: the upper arm
    // needs 38 of its 44.
    const float top = y0 + radius + 4, bottom = y0 + p.h - radius - 4;
    Outlined(c, [&](float x, float y) { return zm_art::Capsule(x, y, cx, top, cx, bottom, radius); },
             Lit(kArmor, y0, static_cast<float>(p.h)));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx - radius * 0.35f, (top + bottom) * 0.5f, 3, (bottom - top) * 0.35f, 3); },
           Flat(kArmorLight));
    // `stripe` is the fraction of the part's height at which the accent mark is centred: 0.6 on
    // the 92 high forearm puts it 55.2 below the top.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + radius * 0.3f, y0 + p.h * stripe, 3.5f, 12, 3); },
           Flat(kAccent));
    for (float jy : {top, bottom}) {
        c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, jy, radius * 0.62f); }, Flat(kOutline));
        // The light's span ends at the joint's centre, so the lower half of the disc goes on
        // darkening below 0.84, down to 0.70 at its foot.
        c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, jy, radius * 0.5f); }, Lit(kMetal, jy - radius, radius));
        c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, jy, radius * 0.2f); }, Flat(kMetalDark));
    }
}

void PaintLauncher(Canvas& c, const Part& p) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float cy = y0 + p.h * 0.5f;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, x0 + 84, cy - 2, 60, 14, 7); }, Lit(kMetal, cy - 16, 28));
    // The body is painted after the barrel and hides its rear end, outline included.
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, x0 + 46, cy + 4, 36, 20, 10); }, Lit(kArmor, cy - 16, 40));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, x0 + 46, cy - 8, 28, 4, 3); }, Flat(kArmorLight));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, x0 + 104, cy - 2, 5, 13, 2); }, Flat(kAccent));
    // The dark muzzle ends at x0 + 144, where the barrel does. The part's root, 0.98 of 150
    // across, lies at x0 + 147 on the barrel's axis, so moving the barrel means moving the root
    // too.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, x0 + 141, cy - 2, 3, 9, 2); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, x0 + 30, cy + 8, 4); }, Flat(kLamp));
}

void PaintHook(Canvas& c, const Part& p) {
    const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
    const float cy = y0 + p.h * 0.5f;
    // The claw opens along +x: the chain meets its stem on the left.
    const std::vector<float> claw = {x0 + 4, cy - 6, x0 + 4, cy + 6, x0 + 18, cy + 8, x0 + 30, cy + 18, x0 + 40, cy + 8,
                                     x0 + 30, cy + 6, x0 + 24, cy, x0 + 30, cy - 6, x0 + 40, cy - 8, x0 + 30, cy - 18,
                                     x0 + 18, cy - 8};
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, claw); }, Lit(kMetal, cy - 18, 36));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, x0 + 14, cy, 4); }, Flat(kAccent));
}
}  // namespace

// The root is the point the robot drawing places: the head sits on its chin,
// the torso stands on its foot, the launcher is held at its muzzle and the
// hook at its stem; limbs run from root to tip.
const std::vector<Part> kParts = {
    {"head", 8, 8, 88, 80, 0.5f, 0.9f, 0.5f, 0.1f},
    {"torso", 104, 8, 120, 140, 0.5f, 0.9f, 0.5f, 0.13f},
    {"upper_arm", 232, 8, 44, 92, 0.5f, 0.1f, 0.5f, 0.9f},
    {"forearm", 284, 8, 40, 92, 0.5f, 0.1f, 0.5f, 0.9f},
    {"thigh", 332, 8, 52, 108, 0.5f, 0.1f, 0.5f, 0.9f},
    {"shin", 392, 8, 48, 116, 0.5f, 0.1f, 0.5f, 0.92f},
    {"launcher", 448, 8, 150, 56, 0.98f, 0.46f, 0.06f, 0.46f},
    {"hook", 606, 8, 44, 44, 0.15f, 0.5f, 0.85f, 0.5f},
};

void PaintAtlas(Canvas& canvas) {
    // The indices are tied to the order of kParts, so a reordered table would put parts in the
    // wrong rectangles.
    PaintHead(canvas, kParts[0]);
    PaintTorso(canvas, kParts[1]);
    PaintLimb(canvas, kParts[2], 16, 0.5f);
    PaintLimb(canvas, kParts[3], 14, 0.6f);
    PaintLimb(canvas, kParts[4], 19, 0.45f);
    PaintLimb(canvas, kParts[5], 17, 0.55f);
    PaintLauncher(canvas, kParts[6]);
    PaintHook(canvas, kParts[7]);
}

}  // namespace zm_vedav_art
