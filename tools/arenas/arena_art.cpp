/*
 * Paints the arenas' decorative pictures in code, each onto a fresh Canvas from a size, and in
 * most cases a palette and a seed. Shapes are distance functions, negative inside, which Solid,
 * Disc, Stroke and Leaf hand to the canvas with a colour; soft pictures set their pixels one by
 * one. Two sources of variation are used: Random gives a running sequence, so adding or moving a
 * draw alters everything drawn after it, while Noise and Fractal depend only on position and salt.
 * Y grows downwards, and later paint lies over earlier paint.
 */
#include "tools/arenas/arena_art.h"

#include <algorithm>
#include <cmath>

namespace zm_tools::arena_art {
namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr float kPi = 3.14159265358979f;

// xorshift: small, portable and the same on every machine.
class Random {
public:
    // Zero is replaced because xorshift maps zero to zero and would return it forever.
    explicit Random(uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Gives steps of 1/100000 from 0 up to 0.99999, never 1, so Range can return lo but stays just
    // short of hi.
    float Unit() { return static_cast<float>(Next() % 100000u) / 100000.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t state_;
};

// Keeps no state: the same lattice point and salt give the same value in any order of calls.
// Casting to unsigned makes negative coordinates wrap in a defined way, and separate multipliers
// keep (x, y) and (y, x) apart.
uint32_t Hash(int x, int y, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^ salt * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Eases from 0 to 1 with a flat slope at both ends, for example 0.25 to 0.156. It does not clamp,
// so t must already lie in 0..1.
float Smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// Value noise on a lattice of `cell` pixels, 0..1.
float Noise(float x, float y, float cell, uint32_t salt) {
    const float fx = x / cell, fy = y / cell;
    // Floor, not a plain cast: at fx = -0.5 it gives cell -1 and fraction 0.5, where truncation
    // would give cell 0 and fraction -0.5.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = Smooth(fx - static_cast<float>(ix)), ty = Smooth(fy - static_cast<float>(iy));
    // The upper 24 bits fit a float exactly; divided by 2^24 they stay below 1.
    auto at = [&](int a, int b) { return static_cast<float>(Hash(a, b, salt) >> 8) / 16777216.0f; };
    // Neighbouring cells hash the same shared corners, so the blend runs on without a seam.
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// The weights add up to 1, which keeps the sum in 0..1. Each finer layer takes its own salt so the
// layers do not repeat one pattern; a call therefore uses up salt to salt + 2.
float Fractal(float x, float y, float cell, uint32_t salt) {
    return 0.55f * Noise(x, y, cell, salt) + 0.3f * Noise(x, y, cell * 0.5f, salt + 1) +
           0.15f * Noise(x, y, cell * 0.25f, salt + 2);
}

Rgba WithAlpha(Rgba c, float a) { return {c.r, c.g, c.b, a}; }

// A shape's distance painted with one colour, looking only inside its box.
template <typename Distance>
void Solid(Canvas& canvas, float x0, float y0, float x1, float y1, Distance distance, Rgba colour) {
    // The box must enclose the whole shape, since whatever lies outside is not painted. Two extra
    // pixels on each side leave room for the edge.
    canvas.FillWithin(static_cast<int>(std::floor(x0)) - 2, static_cast<int>(std::floor(y0)) - 2,
                      static_cast<int>(std::ceil(x1)) + 2, static_cast<int>(std::ceil(y1)) + 2, distance,
                      [colour](float, float) { return colour; });
}

void Disc(Canvas& canvas, float cx, float cy, float r, Rgba colour) {
    Solid(canvas, cx - r, cy - r, cx + r, cy + r,
          [=](float x, float y) { return zm_art::Circle(x, y, cx, cy, r); }, colour);
}

void Stroke(Canvas& canvas, float ax, float ay, float bx, float by, float r, Rgba colour) {
    // The ends may come in any order, so min and max find the box. The radius r is half the line's
    // thickness.
    Solid(canvas, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r,
          [=](float x, float y) { return zm_art::Capsule(x, y, ax, ay, bx, by, r); }, colour);
}

// An almond leaf from its stem along `angle` (radians, 0 = right).
void Leaf(Canvas& canvas, float x, float y, float angle, float length, float width, Rgba colour) {
    const float c = std::cos(angle), s = std::sin(angle);
    std::vector<float> points;
    // Thirteen points run along one side from stem to tip, pushed out at right angles by a sine
    // that is widest halfway. The way back takes only points 11 to 1, because both sides meet at
    // the two ends, giving 24 points in all.
    for (int i = 0; i <= 12; ++i) {
        const float t = static_cast<float>(i) / 12.0f;
        const float half = width * std::sin(t * kPi) * 0.5f;
        points.push_back(x + c * t * length - s * half);
        points.push_back(y + s * t * length + c * half);
    }
    for (int i = 11; i >= 1; --i) {
        const float t = static_cast<float>(i) / 12.0f;
        const float half = width * std::sin(t * kPi) * 0.5f;
        points.push_back(x + c * t * length + s * half);
        points.push_back(y + s * t * length - c * half);
    }
    // The box is measured from the outline itself, as a turned leaf reaches in different
    // directions.
    float minX = x, maxX = x, minY = y, maxY = y;
    for (size_t i = 0; i < points.size(); i += 2) {
        minX = std::min(minX, points[i]);
        maxX = std::max(maxX, points[i]);
        minY = std::min(minY, points[i + 1]);
        maxY = std::max(maxY, points[i + 1]);
    }
    // The points are captured by reference, so the distance function must not outlive this call.
    Solid(canvas, minX, minY, maxX, maxY, [&points](float px, float py) { return zm_art::Polygon(px, py, points); },
          colour);
}

}  // namespace

// The colours are matched to Palette's fields by position, here and in the two palettes below.
// Reordering those fields would recolour the pictures without any compile error.
Palette MoonlitRuin() {
    return Palette{{150, 162, 186, 255}, {58, 66, 88, 255},   {22, 30, 52, 255},   {84, 128, 70, 255},
                   {38, 70, 44, 255},    {246, 170, 204, 255}, {214, 96, 150, 255}, {70, 50, 46, 255},
                   {226, 232, 240, 255}};
}

Palette EmberDusk() {
    return Palette{{196, 150, 120, 255}, {92, 58, 52, 255},    {48, 26, 34, 255},   {120, 128, 60, 255},
                   {60, 66, 30, 255},    {250, 196, 150, 255}, {226, 120, 90, 255}, {64, 40, 34, 255},
                   {255, 196, 140, 255}};
}

Palette PaleMorning() {
    return Palette{{206, 214, 222, 255}, {112, 124, 142, 255}, {96, 118, 146, 255}, {110, 160, 90, 255},
                   {58, 102, 60, 255},   {250, 210, 226, 255}, {230, 140, 180, 255}, {96, 74, 60, 255},
                   {255, 250, 236, 255}};
}

Canvas Orb(int side, const Palette& palette, uint32_t seed) {
    Canvas canvas(side, side);
    const float c = static_cast<float>(side) * 0.5f;
    // The disc takes about half the width, leaving the rest for the glow: at side 200 the radius
    // is 52 and the glow has 48 pixels to fade in.
    const float r = static_cast<float>(side) * 0.26f;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Pixels of the disc are left clear here because the disc is painted over them next.
            if (d <= r) continue;
            // Falls from 1 at the disc's rim to 0 at the middle of each side. Corners lie farther
            // out, and the clamp keeps them at 0, since a negative base would make pow return NaN.
            // Halfway out the factor is 0.5^2.2 = 0.22, an alpha of about 24.
            const float glow = std::pow(std::clamp(1.0f - (d - r) / (c - r), 0.0f, 1.0f), 2.2f);
            canvas.Set(x, y, WithAlpha(palette.sky, 110.0f * glow));
        }
    }
    canvas.Fill([=](float x, float y) { return zm_art::Circle(x, y, c, c, r); },
                [&](float x, float y) {
                    // Maria: a darker, bluer mottle; the limb a little darker too.
                    const float m = Fractal(x, y, static_cast<float>(side) * 0.16f, seed);
                    const float limb = std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) / r;
                    // The mottle sets in where the noise passes 0.42 and is full from about 0.75.
                    // At its darkest, on the limb, the shade is 1 - 0.22 - 0.12 = 0.66.
                    const float shade = 1.0f - 0.22f * Smooth(std::clamp((m - 0.42f) * 3.0f, 0.0f, 1.0f)) -
                                        0.12f * limb * limb;
                    // Shade can reach 1, so a sky blue above about 245 would exceed 255 after the
                    // added 0.04.
                    return Rgba{palette.sky.r * shade, palette.sky.g * shade, palette.sky.b * (shade + 0.04f), 255};
                });
    Random random(seed);
    for (int i = 0; i < 7; ++i) {
        // A spot's centre lies within 0.75 r and its radius within 0.16 r, so it ends by 0.91 r
        // and does not spill off the disc.
        const float a = random.Range(0.0f, 2.0f * kPi), d = random.Range(0.0f, 0.75f) * r;
        const float cr = random.Range(0.04f, 0.1f) * r * 1.6f;
        Disc(canvas, c + std::cos(a) * d, c + std::sin(a) * d, cr, Rgba{0, 0, 20, 34});
    }
    return canvas;
}

Canvas RuinSkyline(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    Random random(seed);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const Rgba ink = palette.silhouette;
    // A broken wall along the bottom, its top edge worn.
    canvas.Fill(
        [&](float x, float y) {
            // The wall's top wanders between 54% and 62% of the height. Only x feeds the noise, so
            // each column has one edge.
            const float top = h * (0.62f - 0.08f * Fractal(x, 0.0f, w * 0.08f, seed));
            return top - y;
        },
        [&](float, float) { return ink; });
    // Arcades: pairs of piers under round arches, some fallen.
    float x = random.Range(0.0f, w * 0.05f);
    // Each step moves on by at least a twentieth of the width, which ends the loop.
    while (x < w) {
        const float span = random.Range(w * 0.05f, w * 0.09f);
        const float pier = span * 0.22f;
        const float top = h * random.Range(0.12f, 0.34f);
        const bool fallen = random.Unit() < 0.3f;
        // A fallen pier starts lower, at half height at the latest, and so still shows as a stump
        // above the wall. It also takes one more random number, shifting the values of every
        // arcade after it.
        const float cut = fallen ? random.Range(top, h * 0.5f) : top;
        Solid(canvas, x, cut, x + pier, h, [=](float px, float py) { return zm_art::RoundBox(px, py, x + pier * 0.5f, (cut + h) * 0.5f, pier * 0.5f, (h - cut) * 0.5f, 0.0f); }, ink);
        // The arch is drawn only where the next pier, starting at x + span, still fits on the
        // canvas.
        if (!fallen && x + span + pier < w) {
            const float cx = x + pier + (span - pier) * 0.5f, rr = (span - pier) * 0.5f;
            // The arch: a band over the opening, the opening itself left clear.
            Solid(canvas, x, top - rr * 0.6f, x + span + pier, top + rr,
                  [=](float px, float py) {
                      const float outer = zm_art::RoundBox(px, py, cx, top + rr * 0.2f, rr + pier, rr * 0.8f, 0.0f);
                      // Below the springing line at top + 0.4 rr the opening has straight sides;
                      // above it is a half circle of the same width, so the two meet without a
                      // step.
                      const float opening = py > top + rr * 0.4f ? zm_art::RoundBox(px, py, cx, top + rr * 2.0f, rr, rr * 1.6f, 0.0f)
                                                                  : zm_art::Circle(px, py, cx, top + rr * 0.4f, rr);
                      // Taking the larger of the box and the negated opening cuts the opening out
                      // of the box.
                      return std::max(outer, -opening);
                  },
                  ink);
        }
        x += span;
    }
    // A faint rim of light along the upper edges, as if lit from above.
    return canvas;
}

Canvas BrokenColumn(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // This is half the shaft's width: the shaft covers the middle 60% of the canvas.
    const float shaft = w * 0.3f;
    const float cx = w * 0.5f;
    const float capital = h * 0.16f;
    auto stone = [&](float x, float y) {
        // Flutes: stripes across the shaft, lit from the left.
        const float u = (x - (cx - shaft)) / (2.0f * shaft);
        // Runs through five full waves as u goes from 0 to 1 across the shaft.
        const float flute = 0.5f + 0.5f * std::cos(u * kPi * 10.0f);
        const float light = 1.0f - 0.55f * u;
        const float grain = Fractal(x, y, 24.0f, seed);
        // The plinths reuse this shading and are wider than the shaft, where u runs from about
        // -0.27 to 1.27, so the result needs clamping before the mix.
        const float t = std::clamp(light * (0.8f + 0.2f * flute) * (0.85f + 0.3f * grain), 0.0f, 1.0f);
        Rgba c = zm_art::Mix(palette.stoneDark, palette.stoneLight, t);
        c.a = 255;
        return c;
    };
    // The broken top: a jagged line across the shaft.
    auto breakLine = [&](float x) { return capital * 0.6f + h * 0.04f * Fractal(x, 0.0f, 9.0f, seed + 7); };
    // The break uses salt seed + 7, clear of the salts seed to seed + 2 that the stone's grain
    // takes, so the edge does not follow the grain.
    canvas.Fill(
        [&](float x, float y) {
            // The maximum of the three distances keeps only what lies inside all of them: between
            // the shaft's sides, below the break and above the base. The shaft ends at 92% of the
            // height, just below the upper plinth's top at 91.5%, so no gap shows.
            return std::max(std::fabs(x - cx) - shaft, std::max(breakLine(x) - y, y - (h - capital * 0.5f)));
        },
        stone);
    // Base: two plinth steps.
    canvas.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, h - capital * 0.35f, w * 0.46f, capital * 0.18f, 2.0f); }, stone);
    canvas.Fill([&](float x, float y) { return zm_art::RoundBox(x, y, cx, h - capital * 0.08f, w * 0.5f, capital * 0.1f, 2.0f); }, stone);
    // Cracks: a few dark seams across the drum joints.
    Random random(seed);
    for (int i = 1; i < 5; ++i) {
        // Four seams near each fifth of the height. Their jitter is in pixels and does not grow
        // with the canvas.
        const float y = h * static_cast<float>(i) / 5.0f + random.Range(-6.0f, 6.0f);
        Stroke(canvas, cx - shaft, y, cx + shaft, y + random.Range(-4.0f, 4.0f), 0.9f, WithAlpha(palette.stoneDark, 200));
    }
    return canvas;
}

Canvas MistBand(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            // Zero on the middle row and 1 at the top and bottom, so the body fades out towards
            // both.
            const float v = std::fabs(py / h - 0.5f) * 2.0f;
            // Reaches 1 at 18% of the width from either side, which makes the band's ends fade
            // out.
            const float edge = std::min(px, w - px) / (w * 0.18f);
            const float body = (1.0f - v * v) * std::clamp(edge, 0.0f, 1.0f);
            // Tripling y squeezes the noise vertically, which draws the wisps out sideways.
            const float wisps = Fractal(px, py * 3.0f, w * 0.12f, seed);
            // Noise below 0.1875 leaves the mist fully clear, and above 0.8125 only the body
            // limits it.
            const float a = std::clamp(body * (wisps * 1.6f - 0.3f), 0.0f, 1.0f);
            canvas.Set(x, y, WithAlpha(palette.sky, 150.0f * a));
        }
    }
    return canvas;
}

Canvas Brazier(int width, int height, uint32_t seed) {
    Canvas canvas(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float cx = w * 0.5f;
    const float rim = h * 0.38f;
    const Rgba dark{46, 30, 22, 255};
    const Rgba bronze{150, 96, 52, 255};
    const Rgba hot{236, 150, 70, 255};
    auto metal = [&](float x, float y) {
        const float u = std::clamp((x - cx) / (w * 0.3f), -1.0f, 1.0f);
        // Brightness falls from 1.0 at the bowl's left edge to 0.1 at its right, before the grain
        // adds up to 0.1.
        const float t = 0.55f - 0.45f * u + 0.1f * Fractal(x, y, 6.0f, seed);
        Rgba c = zm_art::Mix(dark, bronze, std::clamp(t, 0.0f, 1.0f));
        c.a = 255;
        return c;
    };
    // Legs: three splayed rods from under the bowl to the floor.
    const float legTop = rim + h * 0.2f;
    // The tops stand at 35% of the feet's spread, which splays the legs. They go down before the
    // bowl so that it overlaps their upper ends.
    for (const float spread : {-0.22f, 0.0f, 0.22f}) {
        Stroke(canvas, cx + spread * w * 0.35f, legTop, cx + spread * w, h - 3.0f, h * 0.028f, dark);
    }
    Stroke(canvas, cx - w * 0.16f, h * 0.8f, cx + w * 0.16f, h * 0.8f, h * 0.018f, dark);
    // The bowl: a shallow half ellipse under its rim.
    canvas.FillWithin(0, static_cast<int>(rim) - 4, width, static_cast<int>(legTop) + 4,
                      [&](float x, float y) {
                          const float ex = (x - cx) / (w * 0.3f), ey = (y - rim) / (h * 0.22f);
                          // The ellipse gives a ratio, so it is multiplied by 0.2 h to come near a
                          // distance in pixels. The second term cuts away the half above the rim.
                          return std::max((std::sqrt(ex * ex + ey * ey) - 1.0f) * h * 0.2f, rim - y);
                      },
                      metal);
    // The rim lip and the glow of the coals inside it.
    Stroke(canvas, cx - w * 0.31f, rim, cx + w * 0.31f, rim, h * 0.025f, bronze);
    // Painted after the lip, shorter and slightly higher, so bronze still shows below it and at
    // both ends.
    Stroke(canvas, cx - w * 0.24f, rim - h * 0.01f, cx + w * 0.24f, rim - h * 0.01f, h * 0.02f, hot);
    // Studs along the bowl.
    for (int i = -3; i <= 3; ++i) {
        Disc(canvas, cx + static_cast<float>(i) * w * 0.07f, rim + h * 0.08f, h * 0.012f, Rgba{200, 140, 80, 255});
    }
    return canvas;
}

Canvas CherryTree(int side, const Palette& palette, uint32_t seed) {
    Canvas canvas(side, side);
    Random random(seed);
    const float s = static_cast<float>(side);
    // The trunk and its limbs, as tapering strokes; each limb ends in a crown point.
    struct Limb {
        // One radius serves the whole stroke; the taper comes from thinner strokes further out,
        // 0.045, then 0.026, then 0.014 of the side.
        float ax, ay, bx, by, r;
    };
    std::vector<Limb> limbs;
    std::vector<std::pair<float, float>> crowns;
    const float baseX = s * 0.5f, baseY = s;
    limbs.push_back({baseX, baseY, baseX - s * 0.02f, s * 0.62f, s * 0.045f});
    const float forkX = baseX - s * 0.02f, forkY = s * 0.62f;
    // Limb tips as fractions of the side, from left to right.
    const float ends[][2] = {{0.22f, 0.32f}, {0.36f, 0.18f}, {0.56f, 0.12f}, {0.72f, 0.24f}, {0.84f, 0.38f}};
    for (const auto& e : ends) {
        const float ex = s * e[0] + random.Range(-8.0f, 8.0f), ey = s * e[1] + random.Range(-8.0f, 8.0f);
        // The bend sits near the middle of fork and tip, lowered by 5% of the side because y grows
        // downwards, so the limb bows.
        const float mx = (forkX + ex) * 0.5f + random.Range(-s * 0.04f, s * 0.04f), my = (forkY + ey) * 0.5f + s * 0.05f;
        limbs.push_back({forkX, forkY, mx, my, s * 0.026f});
        limbs.push_back({mx, my, ex, ey, s * 0.014f});
        crowns.push_back({ex, ey});
        // The bend carries blossom as well as the tip, which makes ten crown points for five
        // limbs.
        crowns.push_back({mx, my});
    }
    for (const Limb& l : limbs) {
        Stroke(canvas, l.ax, l.ay, l.bx, l.by, l.r, palette.bark);
        // A thin highlight shifted left by 0.4 of the radius. It reaches 0.75 of the radius and so
        // stays within the bark.
        Stroke(canvas, l.ax - l.r * 0.4f, l.ay, l.bx - l.r * 0.4f, l.by, l.r * 0.35f, zm_art::Shade(palette.bark, 1.4f));
    }
    // Roots flaring into the ground.
    for (const float dx : {-0.08f, 0.07f}) Stroke(canvas, baseX, baseY - s * 0.05f, baseX + dx * s, baseY - 1.0f, s * 0.02f, palette.bark);
    // Blossom clusters: deep pink underneath, pale on top, thickest around the crown points.
    for (int pass = 0; pass < 3; ++pass) {
        const Rgba colour = pass == 0 ? palette.blossomDeep : pass == 1 ? zm_art::Mix(palette.blossomDeep, palette.blossom, 0.5f) : palette.blossom;
        for (const auto& [cx, cy] : crowns) {
            // Each crown gets 14, then 11, then 8 discs. Fewer, smaller and slightly raised ones
            // in the later passes leave the deeper colour showing underneath.
            const int count = 14 - pass * 3;
            for (int i = 0; i < count; ++i) {
                const float a = random.Range(0.0f, 2.0f * kPi);
                // Distance is drawn evenly along the radius, not over the area, so the discs crowd
                // towards the crown point.
                const float d = random.Range(0.0f, s * 0.11f);
                const float r = random.Range(s * 0.022f, s * 0.045f) * (1.0f - 0.2f * static_cast<float>(pass));
                Disc(canvas, cx + std::cos(a) * d, cy + std::sin(a) * d - static_cast<float>(pass) * s * 0.012f, r, colour);
            }
        }
    }
    // Single flowers sprinkled over the crown edge.
    for (int i = 0; i < 90; ++i) {
        // The remainder needs at least one crown point, which the limb loop above has supplied.
        const auto& [cx, cy] = crowns[random.Next() % crowns.size()];
        const float a = random.Range(0.0f, 2.0f * kPi), d = random.Range(s * 0.08f, s * 0.16f);
        Disc(canvas, cx + std::cos(a) * d, cy + std::sin(a) * d, s * 0.008f, palette.blossom);
    }
    return canvas;
}

Canvas HangingVine(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    Random random(seed);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    float x = w * 0.5f, y = 0.0f;
    // Each segment drops 5% of the height; the last one starts at 90% and ends at 95%, after 19
    // segments.
    while (y < h * 0.92f) {
        // The clamp keeps the wandering stem in the middle 40% of the width, leaving room for
        // leaves on both sides.
        const float nx = std::clamp(x + random.Range(-w * 0.08f, w * 0.08f), w * 0.3f, w * 0.7f);
        const float ny = y + h * 0.05f;
        Stroke(canvas, x, y, nx, ny, w * 0.03f, palette.leafDark);
        const float side = random.Unit() < 0.5f ? -1.0f : 1.0f;
        // Half pi points straight down. Turning 0.6 to 1.2 radians away from it sends the leaf
        // right for side 1 and left for side -1, still sloping down.
        const float angle = kPi * 0.5f - side * random.Range(0.6f, 1.2f);
        Leaf(canvas, nx, ny, angle, w * random.Range(0.28f, 0.4f), w * 0.18f,
             zm_art::Mix(palette.leafDark, palette.leaf, random.Range(0.4f, 1.0f)));
        x = nx;
        y = ny;
    }
    return canvas;
}

Canvas FernTuft(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    Random random(seed);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int frond = 0; frond < 9; ++frond) {
        const float baseX = w * random.Range(0.3f, 0.7f);
        const float lean = random.Range(-1.0f, 1.0f);
        const float length = h * random.Range(0.6f, 0.95f);
        const Rgba colour = zm_art::Mix(palette.leafDark, palette.leaf, random.Range(0.3f, 1.0f));
        float px = baseX, py = h;
        for (int i = 1; i <= 10; ++i) {
            const float t = static_cast<float>(i) / 10.0f;
            // Height grows evenly with t but the sideways lean with its square: halfway up, a
            // frond has made only a quarter of its lean, so it bends mostly near the tip.
            const float nx = baseX + lean * w * 0.35f * t * t, ny = h - length * t;
            Stroke(canvas, px, py, nx, ny, 1.2f, colour);
            // Leaflets shrink towards the tip, from 93% of the full length on the first step to
            // 30% on the last.
            const float pinna = w * 0.07f * (1.0f - t * 0.7f);
            // The direction of the latest piece of stem, so each leaflet pair opens 1.1 radians to
            // either side of it even where the frond curves.
            const float dir = std::atan2(ny - py, nx - px);
            Leaf(canvas, nx, ny, dir - 1.1f, pinna, pinna * 0.45f, colour);
            Leaf(canvas, nx, ny, dir + 1.1f, pinna, pinna * 0.45f, colour);
            px = nx;
            py = ny;
        }
    }
    return canvas;
}

Canvas MossCushion(int width, int height, const Palette& palette, uint32_t seed) {
    Canvas canvas(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // The corner radius of 0.34 h almost equals the half height of 0.36 h, which rounds the ends
    // nearly into half circles.
    canvas.Fill([=](float x, float y) { return zm_art::RoundBox(x, y, w * 0.5f, h * 0.62f, w * 0.48f, h * 0.36f, h * 0.34f); },
                [&](float x, float y) {
                    // Lighter towards the top. The grain only adds: at half height t runs from 0.5
                    // to 0.9.
                    const float t = std::clamp(1.0f - y / h + 0.4f * Fractal(x, y, 5.0f, seed), 0.0f, 1.0f);
                    Rgba c = zm_art::Mix(palette.leafDark, palette.leaf, t);
                    c.a = 255;
                    return c;
                });
    return canvas;
}

Canvas Clear(int side) { return Canvas(side, side); }

Canvas LightShaft(int width, int height, const Palette& palette) {
    Canvas canvas(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float v = (static_cast<float>(y) + 0.5f) / h;
            // The beam slants from 35% to 65% of the width while its half width grows from 12% to
            // 32%, so at the bottom it reaches 97% and stays on the canvas.
            const float centre = w * (0.35f + 0.3f * v);
            const float half = w * (0.12f + 0.2f * v);
            const float u = std::fabs(static_cast<float>(x) + 0.5f - centre) / half;
            // Needed for more than speed: Smooth turns negative well beyond 1, and at u = 2 the
            // first factor below would be 5 instead of 0.
            if (u >= 1.0f) continue;
            // Fades to the sides, towards the bottom, and in over the top sixth from 30% strength.
            // On the centre line at v = 1/6 the alpha is 90 * 5/6 = 75.
            const float a = (1.0f - Smooth(u)) * (1.0f - v) * (0.3f + 0.7f * Smooth(std::min(v * 6.0f, 1.0f)));
            canvas.Set(x, y, WithAlpha(palette.sky, 90.0f * a));
        }
    }
    return canvas;
}

}  // namespace zm_tools::arena_art
