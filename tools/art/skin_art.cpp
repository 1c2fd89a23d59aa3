/*
 * Paints the robot's parts as separate sprites from a Style's colours and flags, then lists where
 * each part goes in one frame. The painters share one pattern: Blank makes a canvas measured in
 * units, Outlined and Fill lay shapes on it from back to front, and Flat or Lit supplies the
 * colour. PaintParts gathers the eight basic sprites in a fixed order, and FrameStamps refers to
 * parts by number, so the two must change together. Coordinates are in units with y pointing down,
 * and scale changes only the pixel density.
 */
#include "tools/art/skin_art.h"

#include <algorithm>
#include <cmath>

namespace zm_skin_art {

// Entries are positional: flags left off the end keep the defaults of Style, so a new field
// belongs after the existing ones or the values here shift.
const std::vector<Style> kStyles = {
    {"mistral", {150, 178, 204, 255}, {206, 226, 240, 255}, {110, 122, 140, 255}, {80, 236, 226, 255}, Head::Round, false},
    {"astre", {46, 52, 98, 255}, {92, 104, 170, 255}, {120, 118, 140, 255}, {255, 208, 92, 255}, Head::Crest, true, true},
    {"nacre", {222, 208, 214, 255}, {246, 238, 242, 255}, {160, 150, 170, 255}, {255, 140, 190, 255}, Head::Round, true, false,
     false, false, true},
    {"silex", {118, 112, 106, 255}, {164, 158, 148, 255}, {84, 82, 80, 255}, {255, 146, 52, 255}, Head::Box, true, false, true},
    {"aubier", {124, 88, 58, 255}, {170, 128, 86, 255}, {96, 84, 70, 255}, {132, 222, 96, 255}, Head::Round, true, false, false,
     true},
    {"calame", {38, 36, 44, 255}, {78, 74, 88, 255}, {110, 108, 118, 255}, {240, 64, 72, 255}, Head::Horned},
    {"mire", {70, 140, 92, 255}, {120, 190, 128, 255}, {90, 100, 96, 255}, {246, 236, 84, 255}, Head::Target},
    {"vepre", {104, 58, 122, 255}, {150, 96, 170, 255}, {96, 84, 110, 255}, {255, 96, 214, 255}, Head::Horned},
    {"tison", {92, 34, 30, 255}, {150, 64, 44, 255}, {70, 60, 58, 255}, {255, 160, 48, 255}, Head::Box},
};

// The colour is captured by value because the returned function outlives the parameter. The
// distance lambdas in the painters can capture by reference, as Fill is done with them before it
// returns.
Paint Flat(Rgba c) {
    return [=](float, float) { return c; };
}
// Shades from 1.14 times the base at top down to 0.84 at top + height. Nothing is clamped here: a
// channel of 246 becomes about 280 at the top and is cut to 255 when the canvas is turned into
// bytes.
Paint Lit(Rgba base, float top, float height) {
    return [=](float, float y) { return zm_art::Shade(base, 1.14f - 0.3f * (y - top) / height); };
}
// Taking 2 from the distance grows the shape by two units on every side. The grown shape goes down
// first in the outline colour, and the shape itself then covers all but that border, so a part
// needs two free units around it or its outline is cut off.
void Outlined(Canvas& c, const Dist& shape, const Paint& paint) {
    c.Fill([&](float x, float y) { return shape(x, y) - 2.0f; }, Flat(kOutline));
    c.Fill(shape, paint);
}

// w and h stay in units while the canvas is sized in pixels, rounded up so that a fractional last
// pixel is kept: 72 units at scale 0.3 are 21.6, hence 22 pixels.
Sprite Blank(int w, int h, float scale) {
    Sprite s;
    s.w = w;
    s.h = h;
    s.canvas = scale == 1.0f ? Canvas(w, h)
                             : Canvas(static_cast<int>(std::ceil(w * scale)), static_cast<int>(std::ceil(h * scale)), scale);
    return s;
}

Sprite PaintHead(const Style& st, float scale) {
    Sprite s = Blank(72, 64, scale);
    Canvas& c = s.canvas;
    const float cx = 36, cy = 36;
    // Horns and crest are painted before the head so that its shell, whose top lies at y 18, hides
    // their lower ends.
    if (st.head == Head::Horned) {
        // Side -1 mirrors the horn about cx. That also reverses the order of its points, which the
        // even-odd rule of Polygon does not mind.
        for (float side : {-1.0f, 1.0f}) {
            const std::vector<float> horn = {cx + side * 14, 20, cx + side * 30, 3, cx + side * 24, 24};
            Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, horn); }, Flat(st.accent));
        }
    }
    if (st.head == Head::Crest) {
        const std::vector<float> star = {cx, 2, cx + 4, 12, cx + 13, 12, cx + 6, 18, cx + 9, 27,
                                         cx, 21, cx - 9, 27, cx - 6, 18, cx - 13, 12, cx - 4, 12};
        Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, star); }, Flat(st.accent));
    }
    // The shell spans y 18 to 62, and its outline reaches 64, exactly the height of the sprite.
    const float radius = st.head == Head::Box ? 6.0f : 16.0f;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, cx, cy + 4, 28, 22, radius); },
             Lit(st.armor, 14, 48));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx - 2, cy - 10, 20, 4, 4); }, Flat(st.armorLight));
    if (st.head == Head::Target) {
        // Largest ring first, since each smaller one is laid over the last. The remainders by 8
        // are 7, 3, 7 and 3, so the colours alternate dark, accent, dark, accent; other radii
        // would need another test.
        for (float r : {15.0f, 11.0f, 7.0f, 3.0f}) {
            const bool dark = static_cast<int>(r) % 8 == 7;
            c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 6, cy + 6, r); },
                   Flat(dark ? kOutline : st.accent));
        }
        // The rings take the place of the visor and the side disc, so this head ends here.
        return s;
    }
    // The visor looks to the right, the way the robot faces.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 8, cy + 6, 20, 8, 6); }, Flat(kOutline));
    // The glass is 3 units smaller than the dark box on each side, which leaves a rim. It runs
    // from x 27 to 61, so (x - 27) / 34 brightens it from 0.6 of the accent to the full colour at
    // the front; the clamp holds the antialiased edge pixels in range.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 8, cy + 6, 17, 5, 4); },
           [&](float x, float) { return zm_art::Mix(zm_art::Shade(st.accent, 0.6f), st.accent, std::clamp((x - cx + 9) / 34, 0.0f, 1.0f)); });
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx - 20, cy + 8, 4); }, Flat(st.metal));
    return s;
}

Sprite PaintTorso(const Style& st, float scale) {
    Sprite s = Blank(56, 68, scale);
    Canvas& c = s.canvas;
    const float cx = 28;
    const std::vector<float> chest = {cx - 22, 8, cx + 22, 8, cx + 18, 46, cx + 10, 62, cx - 10, 62, cx - 18, 46};
    // The extra 2 rounds the corners and grows the chest to y 6 to 64, the range Lit shades.
    // Outlined adds 2 more, so the painted edge lies 4 units outside these points.
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, chest) - 2.0f; }, Lit(st.armor, 6, 58));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, 14, 17, 3, 3); }, Flat(st.armorLight));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, 50, 10, 8, 4); }, Lit(st.metal, 42, 16));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 2, 30, 8); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 2, 30, 6); }, Flat(st.accent));
    return s;
}

Sprite PaintLimb(const Style& st, int w, int h, float radius, float scale) {
    Sprite s = Blank(w, h, scale);
    Canvas& c = s.canvas;
    // The 3 units left at each end hold the outline and one spare unit. With h 40 and radius 6 the
    // joints lie at 9 and 31 and the limb fills 3 to 37. h must exceed 2 * radius + 6: at equality
    // both ends meet and Capsule divides zero by zero.
    const float cx = w * 0.5f, top = radius + 3, bottom = h - radius - 3;
    Outlined(c, [&](float x, float y) { return zm_art::Capsule(x, y, cx, top, cx, bottom, radius); },
             Lit(st.armor, 0, static_cast<float>(h)));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx - radius * 0.3f, (top + bottom) * 0.5f, 1.5f,
                                                          (bottom - top) * 0.3f, 1.5f); },
           Flat(st.armorLight));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, top, radius * 0.5f); }, Flat(st.metal));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, bottom, radius * 0.45f); }, Flat(st.accent));
    return s;
}

// The accent is passed apart from the style, so a launcher can be recoloured without a new Style.
Sprite PaintLauncher(const Style& st, Rgba accent, float scale) {
    Sprite s = Blank(112, 40, scale);
    Canvas& c = s.canvas;
    const float cy = 18;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 64, cy, 42, 8, 4); }, Lit(st.metal, cy - 8, 16));
    // The body is painted over the rear of the barrel, hiding where it starts.
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 32, cy + 4, 24, 12, 6); }, Lit(st.armor, cy - 8, 26));
    // The grip is centred on (28, 33) of the 112 x 40 sprite. FrameStamps turns the launcher about
    // a point close to it, given as fractions of the size, so moving the grip means changing those
    // too.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 28, cy + 15, 5, 6, 2); }, Flat(st.metal));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 80, cy, 4, 8, 2); }, Flat(accent));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 104, cy, 2, 6, 1); }, Flat(kOutline));
    return s;
}

Sprite PaintHook(const Style& st, Rgba accent, float scale) {
    Sprite s = Blank(36, 36, scale);
    Canvas& c = s.canvas;
    const float cy = 18;
    // The concave outline opens to the right, its two tips at x 33 and the bottom of the notch at
    // x 19.
    const std::vector<float> claw = {3, cy - 5, 3, cy + 5, 14, cy + 6, 24, cy + 15, 33, cy + 6, 24, cy + 4, 19, cy,
                                     24, cy - 4, 33, cy - 6, 24, cy - 15, 14, cy - 6};
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, claw); }, Lit(st.metal, cy - 15, 30));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, 11, cy, 3.5f); }, Flat(accent));
    return s;
}

Sprite PaintWing(const Style& st, int w, int h, float scale) {
    Sprite s = Blank(w, h, scale);
    Canvas& c = s.canvas;
    // The wing is drawn for 96 x 56 units and stretched to w x h. At 48 x 56, sx is 0.5 and sy is
    // 1, so the point (91, 8) lands on (45.5, 8). The outline keeps its two units whatever the
    // size.
    const float sx = w / 96.0f, sy = h / 56.0f;
    const auto scaled = [&](std::vector<float> xy) {
        for (size_t k = 0; k < xy.size(); k += 2) {
            xy[k] *= sx;
            xy[k + 1] *= sy;
        }
        return xy;
    };
    const Rgba feather = zm_art::Mix(st.armorLight, Rgba{250, 246, 232, 255}, 0.8f);
    // The root lies on the left, the tip on the right; the trailing edge is
    // scalloped into five long feathers below the leading edge.
    const std::vector<float> membrane = scaled({6, 20, 30, 11, 60, 5, 91, 8, 90, 14, 84, 22, 80, 20, 72, 31, 66, 28,
                                                58, 39, 50, 36, 42, 46, 34, 42, 24, 50, 18, 44, 8, 40});
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, membrane); }, Lit(feather, 6 * sy, 44 * sy));
    // Four ribs part the five feathers, at t 0.2 to 0.8: before stretching, the first runs from
    // (24, 15.8) to (31.2, 41.6). Their upper ends disappear under the leading edge, which must
    // therefore be painted after them.
    for (int k = 0; k < 4; ++k) {
        const float t = (k + 1) / 5.0f;
        const float ax = (8 + 80 * t) * sx, ay = (18 - 11 * t) * sy;
        const float bx = (20 + 56 * t) * sx, by = (46 - 22 * t) * sy;
        c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, ax, ay, bx, by, 0.8f * sx); },
               Flat(zm_art::Shade(feather, 0.62f)));
    }
    c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, 8 * sx, 19 * sy, 88 * sx, 9 * sy, 2.6f * sy); },
           Flat(st.accent));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, 9 * sx, 24 * sy, 4.5f * sx); }, Flat(st.armor));
    return s;
}

Sprite PaintShell(const Style& st, bool back, float scale) {
    Sprite s = Blank(back ? 40 : 44, back ? 48 : 36, scale);
    Canvas& c = s.canvas;
    if (back) {
        const std::vector<float> fin = {6, 44, 20, 4, 34, 44};
        Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, fin); }, Lit(st.armorLight, 4, 40));
        c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, 20, 12, 20, 40, 2); }, Flat(st.accent));
    } else {
        // Discs of radius 16, 12.5, 9 and 5.5 share the centre (22, 30), largest first. The outer
        // ones reach below the sprite's 36 units, and the canvas edge cuts them into a fan of
        // bands.
        for (int k = 0; k < 4; ++k) {
            const float r = 16.0f - 3.5f * k;
            c.Fill([&](float x, float y) { return zm_art::Circle(x, y, 22, 30, r); },
                   Flat(k % 2 == 0 ? st.armorLight : st.accent));
        }
    }
    return s;
}

Sprite PaintHousing(const Style& st, float scale) {
    Sprite s = Blank(96, 96, scale);
    Canvas& c = s.canvas;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 48, 14, 30, 10, 6); }, Lit(st.armor, 4, 20));
    // The struts lean inward from the bar and end at y 52, next to the wheel centre (48, 53) in
    // PaintWheel. Both sprites are 96 x 96, so they line up when laid on one another unmoved.
    for (float side : {-1.0f, 1.0f}) {
        Outlined(c, [&](float x, float y) { return zm_art::Capsule(x, y, 48 + side * 24, 18, 48 + side * 10, 52, 4); },
                 Flat(st.metal));
    }
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 48, 12, 18, 3, 2); }, Flat(st.accent));
    return s;
}

Sprite PaintWheel(const Style& st, float scale) {
    Sprite s = Blank(96, 96, scale);
    Canvas& c = s.canvas;
    // The hub lies 5 units below the middle of the sprite, so a turning wheel must turn about (48,
    // 53) or it wobbles.
    const float cx = 48, cy = 53;
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 40); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 36); }, Flat(st.metal));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 28); }, Flat(zm_art::Shade(st.armor, 0.7f)));
    // Each capsule is a whole diameter, so four of them, 45 degrees apart, make eight spokes. The
    // single accent one makes a turn visible, and the hub painted last covers the middle of the
    // crossing.
    for (int k = 0; k < 4; ++k) {
        const float a = k * kPi / 4.0f;
        c.Fill([&](float x, float y) {
            return zm_art::Capsule(x, y, cx - 26 * std::cos(a), cy - 26 * std::sin(a), cx + 26 * std::cos(a),
                                   cy + 26 * std::sin(a), 3);
        }, Flat(k == 0 ? st.accent : st.armorLight));
    }
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 7); }, Flat(st.accent));
    return s;
}

Sprite PaintLeaf(const Style& st, int k, float scale) {
    Sprite s = Blank(24, 16, scale);
    // k moves the leaf from the accent towards orange: 0, 0.3 and 0.6 for k 0 to 2. Above 3 the
    // mix would overshoot the orange.
    const Rgba green = zm_art::Mix(st.accent, Rgba{236, 170, 60, 255}, 0.3f * k);
    const std::vector<float> leaf = {2, 8, 10, 2, 22, 6, 22, 10, 10, 14};
    s.canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, leaf); }, Flat(green));
    s.canvas.Fill([&](float x, float y) { return zm_art::Capsule(x, y, 3, 8, 20, 8, 0.6f); }, Flat(zm_art::Shade(green, 0.6f)));
    return s;
}

// The position in this list is the part number used by FrameStamps: 0 head, 1 torso, 2 and 3 arm,
// 4 and 5 leg, 6 launcher, 7 hook.
std::vector<Sprite> PaintParts(const Style& st, float scale) {
    return {PaintHead(st, scale),
            PaintTorso(st, scale),
            PaintLimb(st, 20, 40, 6.0f, scale),
            PaintLimb(st, 18, 40, 5.5f, scale),
            PaintLimb(st, 24, 36, 7.5f, scale),
            PaintLimb(st, 22, 40, 6.5f, scale),
            PaintLauncher(st, st.accent, scale),
            PaintHook(st, st.accent, scale)};
}

namespace {

// A limb pair from the hip: thigh and shin stamps, the shin at the knee.
void Leg(std::vector<Stamp>& out, float hipX, float hipY, float thigh, float knee, float shade) {
    constexpr float kDeg = kPi / 180.0f;
    // Thigh length from its stamp width 4: the 24 x 36 sprite makes it 6 high, and the knee lies
    // 0.76 of the way down, at 4.56. Changing the width or the size of part 4 means changing this
    // too.
    const float length = 4.0f * 36.0f / 24.0f * 0.76f;
    out.push_back({4, hipX, hipY, 4.0f, thigh, false, shade});
    // A positive thigh angle swings the knee backwards: at 30 degrees it lies 2.28 behind the hip
    // and 3.95 below it. The shin's angle adds the knee's bend to the thigh's.
    const float kx = hipX - std::sin(thigh * kDeg) * length, ky = hipY + std::cos(thigh * kDeg) * length;
    out.push_back({5, kx, ky, 3.4f, thigh + knee, false, shade});
}

}  // namespace

// The list runs from back to front: the far limbs come first and darker, the near arm after the
// launcher it holds. Numbers from 8 up lie beyond the eight sprites of PaintParts, so styles with
// aura or patches need further parts. A wheel style gets no legs, and no wheel is stamped here
// either.
std::vector<Stamp> FrameStamps(const Style& st, const Body& b) {
    std::vector<Stamp> s;
    const float x = b.x, y = b.y;
    if (!st.wheel) Leg(s, x - 1.5f, y + 0.5f, b.farThigh, b.farKnee, 0.72f);
    s.push_back({2, x - 2.5f, y - 8.0f, 4.5f, 10.0f, false, 0.74f});
    s.push_back({3, x - 3.0f, y - 2.5f, 4.0f, -20.0f, false, 0.74f});
    if (st.aura) s.push_back({9, x - 6.5f, y - 5.0f, 7.0f, -18.0f + b.lean, false, 0.9f});
    // Lean turns this stamp but shifts no other part; the head follows only through headTilt and
    // headY.
    s.push_back({1, x, y + 3.0f, 13.0f, b.lean, false, 1.0f});
    s.push_back({0, x + 0.5f, y - 10.0f + b.headY, 17.0f, b.headTilt, false, 1.0f});
    if (!st.wheel) Leg(s, x + 1.5f, y + 0.5f, b.nearThigh, b.nearKnee, 1.0f);
    {
        // The launcher turns about the grip, which stays in the near hand.
        constexpr float kDeg = kPi / 180.0f;
        const float gx = x + 1.5f, gy = y + 0.8f;
        // The offset from the grip, at 0.25 across and 0.86 down the part, to the front end at
        // 0.96 and 0.45. The width is 26 and 40 / 112 gives the matching height, so the offset is
        // about (18.5, -3.8).
        const float ox = (0.96f - 0.25f) * 26.0f, oy = (0.45f - 0.86f) * 26.0f * 40.0f / 112.0f;
        const float c = std::cos(b.launcherTurn * kDeg), sn = std::sin(b.launcherTurn * kDeg);
        // The offset is turned with the launcher, which keeps the grip in place: at 90 degrees it
        // becomes about (3.8, 18.5), with the front end pointing down.
        s.push_back({6, gx + ox * c - oy * sn, gy + ox * sn + oy * c, 26.0f, b.launcherTurn, false, 1.0f});
    }
    s.push_back({2, x + 2.0f, y - 8.0f, 4.5f, 0.0f, false, 1.0f});
    s.push_back({3, x + 2.0f, y - 2.5f, 4.0f, -40.0f, false, 1.0f});
    if (st.aura) s.push_back({8, x + 1.5f, y - 7.5f, 8.0f, b.lean, false, 1.0f});
    if (st.patches) {
        for (int k = 0; k < 3; ++k) {
            // Each leaf is a third of a step ahead of the one before, so they do not move in
            // unison. One whole unit of drift carries a leaf 3 back and 4 down: the first goes
            // from (-7, -16) to (-10, -12) relative to the body.
            const float d = b.leafDrift + 0.33f * k;
            const float fx = x - 7.0f - 4.0f * k - 3.0f * d, fy = y - 16.0f + 9.0f * k + 4.0f * d;
            s.push_back({10 + k, fx, fy, 0.0f, 0.0f, false, 1.0f});
        }
    }
    return s;
}

}  // namespace zm_skin_art
