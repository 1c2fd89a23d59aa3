// Writes the nine robot appearances under "assets/characters/skins/" below
// the folder given as the first argument (the repository root by default):
// each a "rig.json" with its parts, extra slots and animation clips, and its
// "parts.png" atlas of body parts, aura frames and launcher and hook
// colourways. "astre" carries wings with "wing-preview.png", "silex" rides a
// wheel, "aubier" sheds leaf patches from "motion.png", "nacre" has an
// accessory aura and "mistral" has no signature clip.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr float kPi = 3.14159265f;
constexpr int kAtlasWidth = 1024;
constexpr Rgba kOutline{18, 20, 28, 255};

// The accent of each colour family, for the launcher and hook copies.
constexpr Rgba kColorwayAccents[16] = {
    {47, 233, 243, 255},  {255, 180, 46, 255}, {94, 242, 117, 255},  {190, 112, 255, 255},
    {255, 70, 100, 255},  {255, 123, 112, 255}, {255, 139, 48, 255}, {255, 225, 80, 255},
    {195, 242, 72, 255},  {100, 242, 186, 255}, {35, 196, 177, 255}, {73, 177, 255, 255},
    {87, 120, 255, 255},  {132, 104, 235, 255}, {255, 95, 207, 255}, {227, 238, 248, 255}};

enum class Head { Round, Box, Horned, Target, Crest };

struct Style {
    const char* folder;
    Rgba armor, armorLight, metal, accent;
    Head head;
    bool signature = true;
    bool wings = false;
    bool wheel = false;
    bool patches = false;
    bool aura = false;
};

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

using Dist = std::function<float(float, float)>;
using Paint = std::function<Rgba(float, float)>;

Paint Flat(Rgba c) {
    return [=](float, float) { return c; };
}
Paint Lit(Rgba base, float top, float height) {
    return [=](float, float y) { return zm_art::Shade(base, 1.14f - 0.3f * (y - top) / height); };
}
void Outlined(Canvas& c, const Dist& shape, const Paint& paint) {
    c.Fill([&](float x, float y) { return shape(x, y) - 2.0f; }, Flat(kOutline));
    c.Fill(shape, paint);
}

// One sprite painted on its own canvas, then placed in the atlas.
struct Sprite {
    int x = 0, y = 0, w = 0, h = 0;
    Canvas canvas{1, 1};
};

// Rows of sprites 8 pixels apart, in the order they are added.
class Packer {
public:
    explicit Packer(int width) : width_(width) {}
    void Place(Sprite& s) {
        if (x_ + s.w + 8 > width_) {
            y_ += row_ + 8;
            x_ = 8;
            row_ = 0;
        }
        s.x = x_;
        s.y = y_;
        x_ += s.w + 8;
        row_ = std::max(row_, s.h);
    }
    int Height() const { return y_ + row_ + 8; }

private:
    int width_;
    int x_ = 8, y_ = 8, row_ = 0;
};

void Blit(Canvas& atlas, const Sprite& s) {
    const std::vector<unsigned char> px = s.canvas.Bytes();
    for (int j = 0; j < s.h; ++j) {
        for (int i = 0; i < s.w; ++i) {
            const size_t k = (static_cast<size_t>(j) * s.w + i) * 4;
            if (px[k + 3] == 0) continue;
            atlas.Set(s.x + i, s.y + j, {float(px[k]), float(px[k + 1]), float(px[k + 2]), float(px[k + 3])});
        }
    }
}

Sprite Blank(int w, int h) {
    Sprite s;
    s.w = w;
    s.h = h;
    s.canvas = Canvas(w, h);
    return s;
}

Sprite PaintHead(const Style& st) {
    Sprite s = Blank(72, 64);
    Canvas& c = s.canvas;
    const float cx = 36, cy = 36;
    if (st.head == Head::Horned) {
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
    const float radius = st.head == Head::Box ? 6.0f : 16.0f;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, cx, cy + 4, 28, 22, radius); },
             Lit(st.armor, 14, 48));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx - 2, cy - 10, 20, 4, 4); }, Flat(st.armorLight));
    if (st.head == Head::Target) {
        for (float r : {15.0f, 11.0f, 7.0f, 3.0f}) {
            const bool dark = static_cast<int>(r) % 8 == 7;
            c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 6, cy + 6, r); },
                   Flat(dark ? kOutline : st.accent));
        }
        return s;
    }
    // The visor looks to the right, the way the robot faces.
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 8, cy + 6, 20, 8, 6); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx + 8, cy + 6, 17, 5, 4); },
           [&](float x, float) { return zm_art::Mix(zm_art::Shade(st.accent, 0.6f), st.accent, std::clamp((x - cx + 9) / 34, 0.0f, 1.0f)); });
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx - 20, cy + 8, 4); }, Flat(st.metal));
    return s;
}

Sprite PaintTorso(const Style& st) {
    Sprite s = Blank(56, 68);
    Canvas& c = s.canvas;
    const float cx = 28;
    const std::vector<float> chest = {cx - 22, 8, cx + 22, 8, cx + 18, 46, cx + 10, 62, cx - 10, 62, cx - 18, 46};
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, chest) - 2.0f; }, Lit(st.armor, 6, 58));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, 14, 17, 3, 3); }, Flat(st.armorLight));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, 50, 10, 8, 4); }, Lit(st.metal, 42, 16));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 2, 30, 8); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx + 2, 30, 6); }, Flat(st.accent));
    return s;
}

Sprite PaintLimb(const Style& st, int w, int h, float radius) {
    Sprite s = Blank(w, h);
    Canvas& c = s.canvas;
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

Sprite PaintLauncher(const Style& st, Rgba accent) {
    Sprite s = Blank(112, 40);
    Canvas& c = s.canvas;
    const float cy = 18;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 64, cy, 42, 8, 4); }, Lit(st.metal, cy - 8, 16));
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 32, cy + 4, 24, 12, 6); }, Lit(st.armor, cy - 8, 26));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 28, cy + 15, 5, 6, 2); }, Flat(st.metal));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 80, cy, 4, 8, 2); }, Flat(accent));
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 104, cy, 2, 6, 1); }, Flat(kOutline));
    return s;
}

Sprite PaintHook(const Style& st, Rgba accent) {
    Sprite s = Blank(36, 36);
    Canvas& c = s.canvas;
    const float cy = 18;
    const std::vector<float> claw = {3, cy - 5, 3, cy + 5, 14, cy + 6, 24, cy + 15, 33, cy + 6, 24, cy + 4, 19, cy,
                                     24, cy - 4, 33, cy - 6, 24, cy - 15, 14, cy - 6};
    Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, claw); }, Lit(st.metal, cy - 15, 30));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, 11, cy, 3.5f); }, Flat(accent));
    return s;
}

// A soft white mask around the half-resolution part with a 32-pixel margin;
// the frames breathe and wander a little so the aura flickers.
Sprite PaintAuraFrame(int partW, int partH, int frame) {
    const int cw = (partW + 1) / 2, ch = (partH + 1) / 2;
    Sprite s = Blank(cw + 64, ch + 64);
    const float cx = (cw + 64) * 0.5f, cy = (ch + 64) * 0.5f;
    const float phase = frame * kPi / 3.0f;
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float d = zm_art::RoundBox(px, py, cx, cy, cw * 0.5f, ch * 0.5f, std::min(cw, ch) * 0.4f);
            const float angle = std::atan2(py - cy, px - cx);
            const float reach = 20.0f + 6.0f * std::sin(3.0f * angle + phase) + 3.0f * std::sin(5.0f * angle - 2.0f * phase);
            const float a = std::clamp(1.0f - std::max(d, 0.0f) / reach, 0.0f, 1.0f);
            if (a > 0.0f) s.canvas.Set(x, y, {255, 255, 255, 255.0f * a * a});
        }
    }
    return s;
}

Sprite PaintWing(const Style& st, int w, int h) {
    Sprite s = Blank(w, h);
    Canvas& c = s.canvas;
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

Sprite PaintShell(const Style& st, bool back) {
    Sprite s = Blank(back ? 40 : 44, back ? 48 : 36);
    Canvas& c = s.canvas;
    if (back) {
        const std::vector<float> fin = {6, 44, 20, 4, 34, 44};
        Outlined(c, [&](float x, float y) { return zm_art::Polygon(x, y, fin); }, Lit(st.armorLight, 4, 40));
        c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, 20, 12, 20, 40, 2); }, Flat(st.accent));
    } else {
        for (int k = 0; k < 4; ++k) {
            const float r = 16.0f - 3.5f * k;
            c.Fill([&](float x, float y) { return zm_art::Circle(x, y, 22, 30, r); },
                   Flat(k % 2 == 0 ? st.armorLight : st.accent));
        }
    }
    return s;
}

Sprite PaintHousing(const Style& st) {
    Sprite s = Blank(96, 96);
    Canvas& c = s.canvas;
    Outlined(c, [&](float x, float y) { return zm_art::RoundBox(x, y, 48, 14, 30, 10, 6); }, Lit(st.armor, 4, 20));
    for (float side : {-1.0f, 1.0f}) {
        Outlined(c, [&](float x, float y) { return zm_art::Capsule(x, y, 48 + side * 24, 18, 48 + side * 10, 52, 4); },
                 Flat(st.metal));
    }
    c.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, 48, 12, 18, 3, 2); }, Flat(st.accent));
    return s;
}

Sprite PaintWheel(const Style& st) {
    Sprite s = Blank(96, 96);
    Canvas& c = s.canvas;
    const float cx = 48, cy = 53;
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 40); }, Flat(kOutline));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 36); }, Flat(st.metal));
    c.Fill([&](float x, float y) { return zm_art::Circle(x, y, cx, cy, 28); }, Flat(zm_art::Shade(st.armor, 0.7f)));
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

Sprite PaintLeaf(const Style& st, int k) {
    Sprite s = Blank(24, 16);
    const Rgba green = zm_art::Mix(st.accent, Rgba{236, 170, 60, 255}, 0.3f * k);
    const std::vector<float> leaf = {2, 8, 10, 2, 22, 6, 22, 10, 10, 14};
    s.canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, leaf); }, Flat(green));
    s.canvas.Fill([&](float x, float y) { return zm_art::Capsule(x, y, 3, 8, 20, 8, 0.6f); }, Flat(zm_art::Shade(green, 0.6f)));
    return s;
}

// A blurred silhouette of a sprite grown by the padding on every side.
Sprite PaintRim(const Sprite& sprite, int padding) {
    Sprite s = Blank(sprite.w + 2 * padding, sprite.h + 2 * padding);
    const std::vector<unsigned char> px = sprite.canvas.Bytes();
    const auto alpha = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= sprite.w || y >= sprite.h) return 0.0f;
        return px[(static_cast<size_t>(y) * sprite.w + x) * 4 + 3] / 255.0f;
    };
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            float best = 0.0f;
            for (int dy = -padding; dy <= padding; dy += 2) {
                for (int dx = -padding; dx <= padding; dx += 2) {
                    const float d = std::sqrt(float(dx * dx + dy * dy)) / padding;
                    if (d > 1.0f) continue;
                    best = std::max(best, alpha(x - padding + dx, y - padding + dy) * (1.0f - d));
                }
            }
            if (best > 0.0f) s.canvas.Set(x, y, {255, 255, 255, 255.0f * best});
        }
    }
    return s;
}

std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", v);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string Rect(const Sprite& s) {
    return "[" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.w) + ", " + std::to_string(s.h) + "]";
}

std::string Pt(float x, float y) { return "[" + Num(x) + ", " + Num(y) + "]"; }

// Where each body part's root and tip lie, as fractions of its sprite.
struct Joint {
    float rootX, rootY, tipX, tipY;
};
constexpr Joint kJoints[8] = {{0.5f, 0.92f, 0.5f, 0.1f},  {0.5f, 0.92f, 0.5f, 0.08f}, {0.5f, 0.12f, 0.5f, 0.88f},
                              {0.5f, 0.12f, 0.5f, 0.88f}, {0.5f, 0.12f, 0.5f, 0.88f}, {0.5f, 0.1f, 0.5f, 0.9f},
                              {0.96f, 0.45f, 0.04f, 0.45f}, {0.15f, 0.5f, 0.85f, 0.5f}};

// The body in one frame, before it becomes stamps.
struct Body {
    float x = 0.0f, y = 0.0f, lean = 0.0f;
    float headY = 0.0f, headTilt = 0.0f;
    float farThigh = 4.0f, farKnee = 6.0f, nearThigh = -4.0f, nearKnee = 6.0f;
    float launcherTurn = 0.0f;
    float leafDrift = 0.0f;
};

std::string Stamp(int sprite, float x, float y, float size, float rotation, bool flip, float shade) {
    return "[" + std::to_string(sprite) + ", " + Num(x) + ", " + Num(y) + ", " + Num(size) + ", " + Num(rotation) + ", " +
           (flip ? "1" : "0") + ", " + Num(shade) + "]";
}

// A limb pair from the hip: thigh and shin stamps, the shin at the knee.
void Leg(std::vector<std::string>& out, float hipX, float hipY, float thigh, float knee, float shade) {
    constexpr float kDeg = kPi / 180.0f;
    const float length = 4.0f * 36.0f / 24.0f * 0.76f;
    out.push_back(Stamp(4, hipX, hipY, 4.0f, thigh, false, shade));
    const float kx = hipX - std::sin(thigh * kDeg) * length, ky = hipY + std::cos(thigh * kDeg) * length;
    out.push_back(Stamp(5, kx, ky, 3.4f, thigh + knee, false, shade));
}

std::string Frame(const Style& st, const Body& b, float offsetX, float offsetY) {
    std::vector<std::string> s;
    const float x = b.x, y = b.y;
    if (!st.wheel) Leg(s, x - 1.5f, y + 0.5f, b.farThigh, b.farKnee, 0.72f);
    s.push_back(Stamp(2, x - 2.5f, y - 8.0f, 4.5f, 10.0f, false, 0.74f));
    s.push_back(Stamp(3, x - 3.0f, y - 2.5f, 4.0f, -20.0f, false, 0.74f));
    if (st.aura) s.push_back(Stamp(9, x - 6.5f, y - 5.0f, 7.0f, -18.0f + b.lean, false, 0.9f));
    s.push_back(Stamp(1, x, y + 3.0f, 13.0f, b.lean, false, 1.0f));
    s.push_back(Stamp(0, x + 0.5f, y - 10.0f + b.headY, 17.0f, b.headTilt, false, 1.0f));
    if (!st.wheel) Leg(s, x + 1.5f, y + 0.5f, b.nearThigh, b.nearKnee, 1.0f);
    {
        // The launcher turns about the grip, which stays in the near hand.
        constexpr float kDeg = kPi / 180.0f;
        const float gx = x + 1.5f, gy = y + 0.8f;
        const float ox = (0.96f - 0.25f) * 26.0f, oy = (0.45f - 0.86f) * 26.0f * 40.0f / 112.0f;
        const float c = std::cos(b.launcherTurn * kDeg), sn = std::sin(b.launcherTurn * kDeg);
        s.push_back(Stamp(6, gx + ox * c - oy * sn, gy + ox * sn + oy * c, 26.0f, b.launcherTurn, false, 1.0f));
    }
    s.push_back(Stamp(2, x + 2.0f, y - 8.0f, 4.5f, 0.0f, false, 1.0f));
    s.push_back(Stamp(3, x + 2.0f, y - 2.5f, 4.0f, -40.0f, false, 1.0f));
    if (st.aura) s.push_back(Stamp(8, x + 1.5f, y - 7.5f, 8.0f, b.lean, false, 1.0f));
    if (st.patches) {
        for (int k = 0; k < 3; ++k) {
            const float d = b.leafDrift + 0.33f * k;
            const float fx = x - 7.0f - 4.0f * k - 3.0f * d, fy = y - 16.0f + 9.0f * k + 4.0f * d;
            s.push_back("[" + std::to_string(10 + k) + ", " + Num(fx) + ", " + Num(fy) + "]");
        }
    }
    std::string out = "[" + Pt(offsetX, offsetY) + ", [";
    for (size_t k = 0; k < s.size(); ++k) out += (k ? ", " : "") + s[k];
    return out + "]]";
}

struct Keyed {
    Body body;
    float offsetX = 0.0f, offsetY = 0.0f;
};

std::string Clip(const Style& st, const char* name, float duration, const std::vector<Keyed>& frames, bool last) {
    std::string out = "    \"" + std::string(name) + "\": {\"duration\": " + Num(duration) + ", \"frames\": [\n";
    for (size_t k = 0; k < frames.size(); ++k) {
        out += "      " + Frame(st, frames[k].body, frames[k].offsetX, frames[k].offsetY) + (k + 1 < frames.size() ? ",\n" : "\n");
    }
    return out + "    ]}" + (last ? "\n" : ",\n");
}

std::string Clips(const Style& st, int index) {
    const float v = 0.15f * static_cast<float>(index % 3);  // a little character per skin
    std::vector<Keyed> idle(2), run(4), jump(3), dbl(4), aim(3), edge(3), sig(6);
    idle[1].body.y = 0.5f;
    idle[1].body.headY = 0.3f;
    idle[1].body.leafDrift = 0.5f;
    for (int k = 0; k < 4; ++k) {
        const float ph = k * kPi / 2.0f;
        Body& b = run[k].body;
        b.lean = 8.0f + 6.0f * v;
        b.farThigh = 28.0f * std::sin(ph);
        b.nearThigh = -28.0f * std::sin(ph);
        b.farKnee = 20.0f + 25.0f * std::max(0.0f, std::cos(ph));
        b.nearKnee = 20.0f + 25.0f * std::max(0.0f, -std::cos(ph));
        b.y = -0.6f * std::fabs(std::cos(ph));
        b.leafDrift = 0.25f * k;
    }
    for (int k = 0; k < 3; ++k) {
        Body& b = jump[k].body;
        b.y = -1.0f + 0.5f * k;
        b.farThigh = -35.0f + 8.0f * k;
        b.nearThigh = -20.0f + 8.0f * k;
        b.farKnee = 45.0f - 10.0f * k;
        b.nearKnee = 50.0f - 12.0f * k;
        b.headTilt = -4.0f;
    }
    const float spin[4] = {0.0f, -25.0f, -12.0f, 0.0f};
    const float lift[4] = {0.0f, -3.0f, -5.0f, -2.0f};
    for (int k = 0; k < 4; ++k) {
        Body& b = dbl[k].body;
        b.lean = spin[k];
        b.farThigh = -40.0f;
        b.nearThigh = -25.0f;
        b.farKnee = 60.0f;
        b.nearKnee = 55.0f;
        dbl[k].offsetY = lift[k];
    }
    for (int k = 0; k < 3; ++k) {
        aim[k].body.launcherTurn = -10.0f - 10.0f * (k == 1);
        aim[k].body.headTilt = -3.0f;
        aim[k].body.nearThigh = -10.0f;
        aim[k].body.farThigh = 10.0f;
    }
    const float teeter[3] = {-10.0f, 12.0f, -6.0f};
    for (int k = 0; k < 3; ++k) {
        edge[k].body.lean = teeter[k];
        edge[k].body.headTilt = -teeter[k];
        edge[k].body.nearThigh = -30.0f;
        edge[k].body.nearKnee = 40.0f;
    }
    const float hop[6] = {0.0f, -2.0f, -4.0f, -2.0f, 0.0f, 0.0f};
    const float nod[6] = {0.0f, 15.0f, -15.0f, 15.0f, 0.0f, 0.0f};
    for (int k = 0; k < 6; ++k) {
        Body& b = sig[k].body;
        b.y = hop[k];
        b.headTilt = nod[k] * (1.0f + v);
        b.launcherTurn = -40.0f * (k > 0 && k < 5);
        b.lean = -0.4f * nod[k];
        b.leafDrift = k / 6.0f;
    }
    std::string out = "  \"clips\": {\n";
    out += Clip(st, "idle", 1.2f, idle, false);
    out += Clip(st, "run", 0.56f, run, false);
    out += Clip(st, "jump", 0.9f, jump, false);
    out += Clip(st, "double-jump", 0.6f, dbl, false);
    out += Clip(st, "aim", 0.8f, aim, false);
    out += Clip(st, "edge", 0.9f, edge, !st.signature);
    if (st.signature) out += Clip(st, "signature", 1.6f + 0.1f * index, sig, true);
    return out + "  }\n";
}

bool WriteSkin(const std::string& root, const Style& st, int index) {
    const std::string dir = root + "/assets/characters/skins/" + st.folder;
    if (!zm_art::MakeFolders(dir)) return false;
    Packer pack(kAtlasWidth);
    std::vector<Sprite> parts = {PaintHead(st),
                                 PaintTorso(st),
                                 PaintLimb(st, 20, 40, 6.0f),
                                 PaintLimb(st, 18, 40, 5.5f),
                                 PaintLimb(st, 24, 36, 7.5f),
                                 PaintLimb(st, 22, 40, 6.5f),
                                 PaintLauncher(st, st.accent),
                                 PaintHook(st, st.accent)};
    for (Sprite& s : parts) pack.Place(s);
    std::vector<std::vector<Sprite>> aura(6);
    for (int p = 0; p < 6; ++p) {
        for (int f = 0; f < 6; ++f) {
            aura[p].push_back(PaintAuraFrame(parts[p].w, parts[p].h, f));
            pack.Place(aura[p].back());
        }
    }
    std::vector<std::vector<Sprite>> colors(2);
    for (int c = 1; c < 16; ++c) {
        colors[0].push_back(PaintLauncher(st, kColorwayAccents[c]));
        colors[1].push_back(PaintHook(st, kColorwayAccents[c]));
        pack.Place(colors[0].back());
        pack.Place(colors[1].back());
    }
    std::vector<Sprite> extras;
    if (st.wings) extras.push_back(PaintWing(st, 96, 56));
    if (st.aura) {
        extras.push_back(PaintShell(st, false));
        extras.push_back(PaintShell(st, true));
    }
    if (st.wheel) {
        extras.push_back(PaintHousing(st));
        extras.push_back(PaintWheel(st));
    }
    for (Sprite& s : extras) pack.Place(s);

    Canvas atlas(kAtlasWidth, pack.Height());
    for (const Sprite& s : parts) Blit(atlas, s);
    for (const auto& frames : aura) {
        for (const Sprite& s : frames) Blit(atlas, s);
    }
    for (const auto& list : colors) {
        for (const Sprite& s : list) Blit(atlas, s);
    }
    for (const Sprite& s : extras) Blit(atlas, s);
    if (!zm_art::WritePng(dir + "/parts.png", atlas)) return false;

    std::string json = "{\n  \"version\": 5,\n  \"parts\": [\n";
    for (int p = 0; p < 8; ++p) {
        const Joint& j = kJoints[p];
        json += "    {\"slot\": " + std::to_string(p) + ", \"rect\": " + Rect(parts[p]) + ", \"root\": " + Pt(j.rootX, j.rootY) +
                ", \"tip\": " + Pt(j.tipX, j.tipY);
        if (p < 6) {
            json += ",\n     \"aura\": [";
            for (int f = 0; f < 6; ++f) json += (f ? ", " : "") + Rect(aura[p][f]);
            json += "]";
        }
        if (p == 1) {
            json += ",\n     \"shoulders\": {\"near\": " + Pt(0.64f, 0.22f) + ", \"far\": " + Pt(0.36f, 0.22f) + "}";
            if (st.wheel || st.wings) json += ", \"accessoryMount\": " + Pt(0.5f, st.wheel ? 0.8f : 0.3f);
        }
        if (p >= 6) {
            json += ",\n     \"colors\": [";
            for (int c = 0; c < 15; ++c) json += (c ? ", " : "") + Rect(colors[p - 6][c]);
            json += "]";
            if (p == 6) json += ", \"grip\": " + Pt(0.25f, 0.86f) + ", \"support\": " + Pt(0.6f, 0.62f);
        }
        json += "},\n";
    }
    if (st.wings) {
        json += "    {\"slot\": 8, \"name\": \"wing\", \"rect\": " + Rect(extras[0]) + ", \"root\": " + Pt(0.06f, 0.45f) +
                ", \"tip\": " + Pt(0.95f, 0.18f) + "}\n";
    } else if (st.aura) {
        json += "    {\"slot\": 8, \"name\": \"shell\", \"rect\": " + Rect(extras[0]) + ", \"root\": " + Pt(0.5f, 0.5f) +
                ", \"tip\": " + Pt(0.5f, 0.1f) + "},\n";
        json += "    {\"slot\": 9, \"name\": \"fin\", \"rect\": " + Rect(extras[1]) + ", \"root\": " + Pt(0.5f, 0.9f) +
                ", \"tip\": " + Pt(0.5f, 0.1f) + "}\n";
    } else {
        json.erase(json.size() - 2, 1);  // the last part's comma
    }
    json += "  ],\n";
    if (st.wheel) {
        json += "  \"wheel\": {\"width\": 10, \"center\": " + Pt(0.5f, 0.552f) + ", \"rects\": [" + Rect(extras[0]) + ", " +
                Rect(extras[1]) + "]},\n";
    }
    if (st.patches) {
        Packer motion(128);
        std::vector<Sprite> leaves;
        for (int k = 0; k < 3; ++k) leaves.push_back(PaintLeaf(st, k));
        for (Sprite& s : leaves) motion.Place(s);
        Canvas sheet(128, motion.Height());
        for (const Sprite& s : leaves) Blit(sheet, s);
        if (!zm_art::WritePng(dir + "/motion.png", sheet)) return false;
        json += "  \"patches\": [";
        for (size_t k = 0; k < leaves.size(); ++k) json += (k ? ", " : "") + Rect(leaves[k]);
        json += "],\n";
    } else {
        json += "  \"patches\": [],\n";
    }
    json += Clips(st, index) + "}\n";
    if (!zm_art::WriteText(dir + "/rig.json", json)) return false;

    if (st.wings) {
        Sprite preview = PaintWing(st, 192, 112);
        if (!zm_art::WritePng(dir + "/wing-preview.png", preview.canvas)) return false;
    }
    if (st.aura) {
        Packer rims(256);
        std::vector<Sprite> list = {PaintRim(extras[0], 8), PaintRim(extras[1], 8)};
        for (Sprite& s : list) rims.Place(s);
        Canvas sheet(256, rims.Height());
        for (const Sprite& s : list) Blit(sheet, s);
        if (!zm_art::WritePng(dir + "/attachment-aura.png", sheet)) return false;
        const std::string text = "{\n  \"part8\": [" + Rect(list[0]).substr(1, Rect(list[0]).size() - 2) + ", 8],\n  \"part9\": [" +
                                 Rect(list[1]).substr(1, Rect(list[1]).size() - 2) + ", 8]\n}\n";
        if (!zm_art::WriteText(dir + "/attachment-aura.json", text)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    for (size_t k = 0; k < kStyles.size(); ++k) {
        if (!WriteSkin(root, kStyles[k], static_cast<int>(k))) {
            std::fprintf(stderr, "make_skins: cannot write %s under %s\n", kStyles[k].folder, root.c_str());
            return 1;
        }
    }
    return 0;
}
