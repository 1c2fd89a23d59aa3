// Writes the menus' artwork under the folder given as the first argument (the
// repository root by default):
//   assets/ui/main_menu/ziv5-home.png      the hub wallpaper, 1672 x 941: a
//                                          ruined stone arena at night, its
//                                          brazier's base at (1568, 647)
//   assets/ui/main_menu/wordmark-v2.png    the brand's word mark
//   assets/ui/main_menu/home-cardinal.png  the home emblem, a compass star
//   assets/ui/achievements/atlas-v2.png    20 medals in 4 x 5 cells of 272 pixels
// The arenas' card artwork is drawn by the world frame itself (make_map_artwork).
// The word mark's letters come from the condensed bold face of the Roboto
// package (the second argument names another file). Every pixel is a function
// of its position and fixed seeds, so each run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

constexpr const char* kDefaultFace = "/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Bold.ttf";
constexpr float kPi = 3.14159265f;

// Smoothstep with zero slope at both ends. The edges may be given in falling order, which turns
// the ramp around: Smooth(40, 7, d) is 1 up to d = 7 and 0 from d = 40. The two edges must differ,
// or the division has a zero divisor.
float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Callers that draw a shape pass 0.5 minus its signed distance in pixels as the amount. A pixel
// centre on the outline then gets half cover, one half a pixel inside gets full cover and one half
// a pixel outside none, so edges are smoothed over one pixel.
Rgba Over(Rgba under, Rgba top, float amount) { return zm_art::Mix(under, top, std::clamp(amount, 0.0f, 1.0f)); }

Rgba Add(Rgba c, Rgba light, float amount) {
    return {std::min(255.0f, c.r + light.r * amount), std::min(255.0f, c.g + light.g * amount),
            std::min(255.0f, c.b + light.b * amount), c.a};
}

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

// Keeps the hash's top 24 bits, which a float holds exactly, so the result stays below 1.
// Converting all 32 bits could round up to 1.0. Hash maps 0 to 0, so Unit(0) is 0.
float Unit(uint32_t v) { return static_cast<float>(Hash(v) >> 8) / 16777216.0f; }

// Smooth value noise on a unit lattice, 0..1; a period above 0 makes it tile.
float Noise(float x, float y, uint32_t seed, int period = 0) {
    // Floor rather than a cast, because a cast rounds towards zero: at x = -0.25 the lattice point
    // must be -1 with a fraction of 0.75, or the noise would fold over at the axes.
    const float fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    const float tx = x - fx, ty = y - fy;
    const float sx = tx * tx * (3.0f - 2.0f * tx), sy = ty * ty * (3.0f - 2.0f * ty);
    // The second modulo brings negative lattice indices into range, since C++ keeps the dividend's
    // sign: with period 4, index -1 gives -1, then 3. Without a period the index passes through
    // unchanged.
    auto wrap = [period](int32_t i) {
        return static_cast<uint32_t>(period > 0 ? ((i % period) + period) % period : i);
    };
    auto at = [&](int32_t a, int32_t b) { return Unit(wrap(a) * 73856093u ^ wrap(b) * 19349663u ^ seed); };
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    // Bilinear blend multiplied out, so each corner is hashed once. At sx = sy = 1 the a, b and c
    // terms cancel and d is left.
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}

// Sums octaves of doubling frequency and halving weight, then divides by the weights' sum so the
// result keeps Noise's 0..1 range. The period doubles along with the coordinates, so each octave
// still tiles over the same distance. At least one octave is needed, or the last division is 0 by
// 0.
float Fbm(float x, float y, uint32_t seed, int octaves, int period = 0) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * Noise(x, y, seed + static_cast<uint32_t>(i) * 1013u, period);
        norm += amp;
        amp *= 0.5f;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
    }
    return sum / norm;
}

// A ridge line: its height above the bottom at x.
float Ridge(float x, float base, float amplitude, float seed) {
    // Five sine layers, each about half as high and twice as fine as the one before. The absolute
    // sine only adds height and has sharp creases where it touches zero, which breaks up the round
    // hills. The seed shifts the phases, so layers with different seeds don't run parallel.
    float h = base, a = amplitude, f = 0.0024f;
    for (int i = 0; i < 5; ++i) {
        h += a * std::sin(x * f + seed * (1.7f + static_cast<float>(i)));
        h += 0.4f * a * std::fabs(std::sin(x * f * 2.3f + seed * 3.1f));
        a *= 0.47f;
        f *= 2.1f;
    }
    return h;
}

// ---- Pieces of the scenes ----

struct Light {
    // The radius is where the light has fallen to half its strength, not where it ends: two radii
    // away a fifth is left, and it never quite reaches zero. Moving or widening a light therefore
    // changes the whole picture a little.
    float x, y, radius;
    Rgba colour;
    float strength;
};

struct Slab {  // a platform or ledge of stone; moss on its top when mossy
    // Centre and half extents in scene pixels. The y axis points down, so the walking surface is
    // at cy - hh.
    float cx, cy, hw, hh;
    bool mossy;
};

struct Pillar {  // a standing column; a broken one has a slanted top
    // The slant is the change in the top's y from the middle to the right edge, and the left edge
    // gets the opposite. With top 400, half 26 and slant 18 the top runs from y = 382 on the left
    // to 418 on the right. PillarDistance divides by half, so it must not be zero.
    float x, top, bottom, half, slant;
};

struct Robot {  // feet at (fx, fy), k pixels a unit, facing dir, launcher arm at arm radians
    // Units have their origin at the feet with y down; the head reaches up to -11.5, so at k = 5.4
    // the figure is about 62 pixels tall. The direction must be +1 or -1, as it multiplies x to
    // mirror the body, and any other size would stretch it.
    float fx, fy, k, dir, arm;
};

struct Hook {  // a grappling line from the robot's hand to its anchor
    // Both ends are scene pixels of their own, not derived from a robot, so moving a robot means
    // moving its line as well.
    float ax, ay, bx, by;
};

struct Brazier {  // an iron bowl on three legs, its flame base at (x, y), s pixels a unit
    float x, y, s;
    bool flame;  // paint the flame too (the menus draw their own over the home artwork)
};

// Works in robot units and scales the result back to pixels at the end, so that the edge stays one
// pixel wide at any k. The smallest of the parts' distances is the distance to their union.
float RobotDistance(const Robot& r, float x, float y) {
    const float lx = (x - r.fx) * r.dir / r.k, ly = (y - r.fy) / r.k;
    float d = zm_art::Circle(lx, ly, 1.0f, -9.2f, 2.3f);
    d = std::min(d, zm_art::RoundBox(lx, ly, 0.4f, -5.2f, 2.0f, 2.4f, 1.2f));
    d = std::min(d, zm_art::Capsule(lx, ly, -0.6f, -2.8f, -1.6f, 0.0f, 0.75f));
    d = std::min(d, zm_art::Capsule(lx, ly, 1.3f, -2.8f, 2.2f, 0.0f, 0.75f));
    // The hand lies 4.2 units from the shoulder at (0.8, -6). The sine is subtracted because y
    // points down, so a positive angle raises the arm: 0.25 puts the hand near (4.9, -7.0). The
    // launcher is a thicker capsule from just behind the hand to 1.8 units beyond it.
    const float ax = 0.8f + 4.2f * std::cos(r.arm), ay = -6.0f - 4.2f * std::sin(r.arm);
    d = std::min(d, zm_art::Capsule(lx, ly, 0.8f, -6.0f, ax, ay, 0.7f));
    d = std::min(d, zm_art::Capsule(lx, ly, ax - 0.6f * std::cos(r.arm), ay + 0.6f * std::sin(r.arm),
                                    ax + 1.8f * std::cos(r.arm), ay - 1.8f * std::sin(r.arm), 1.0f));
    return d * r.k;
}

// Must use the same mapping into robot units as RobotDistance, or the visor would slide off the
// head when a robot is moved, scaled or turned.
float VisorDistance(const Robot& r, float x, float y) {
    const float lx = (x - r.fx) * r.dir / r.k, ly = (y - r.fy) / r.k;
    return zm_art::Capsule(lx, ly, 1.6f, -9.6f, 2.9f, -9.6f, 0.55f) * r.k;
}

float PillarDistance(const Pillar& p, float x, float y) {
    // Each term is negative on the inner side of one edge, and the largest of them is the
    // intersection. This is not the true distance around corners or along a slanted top, but its
    // sign is right, and the smoothing needs only the values close to the edge.
    const float side = std::fabs(x - p.x) - p.half;
    const float top = (p.top + p.slant * (x - p.x) / p.half) - y;
    const float bottom = y - p.bottom;
    // A capital: the top 14 pixels are wider.
    const float capital = std::max(std::fabs(x - p.x) - p.half - 6.0f, std::max(top, y - (p.top + 14.0f)));
    // The capital belongs to whole columns alone. For a slanted top the huge distance drops it out
    // of the minimum.
    return std::min(std::max(side, std::max(top, bottom)), p.slant == 0.0f ? capital : 1e9f);
}

// The flame as a distance: a teardrop leaning with a slow sway, with tongues.
float FlameDistance(float x, float y, float bx, float by, float w, float h, uint32_t seed) {
    const float v = (by - y) / h;  // 0 at the base, 1 at the tip
    if (v < -0.15f || v > 1.1f) return 1e9f;
    const float lean = 0.12f * w * std::sin(v * 3.0f + static_cast<float>(seed % 7u));
    // The width opens from nothing at v = -0.15 to full by about v = 0.16, then narrows to a point
    // at v = 1. The inner maximum matters above the tip, where a negative base under a fractional
    // power would give NaN.
    const float profile = w * 0.5f * std::pow(std::max(0.0f, 1.0f - v), 0.8f) * std::min(1.0f, (v + 0.15f) * 3.2f);
    const float tongue = 0.18f * w * (Noise(x * 0.08f, y * 0.05f, seed, 0) - 0.5f);
    return std::fabs(x - bx - lean) - profile - tongue;
}

// Heat runs from 0 at the flame's edge to 1 in its core. Both branches give the middle colour at
// 0.5, so there is no visible step between them.
Rgba FlameColour(float heat) {
    const Rgba core{255.0f, 246.0f, 214.0f, 255.0f}, mid{255.0f, 178.0f, 70.0f, 255.0f}, edge{214.0f, 70.0f, 28.0f, 255.0f};
    return heat > 0.5f ? zm_art::Mix(mid, core, (heat - 0.5f) * 2.0f) : zm_art::Mix(edge, mid, heat * 2.0f);
}

// Everything Paint needs to know about one picture, in pixels of that picture unless a field is a
// fraction. Within each list later entries are painted over earlier ones, so far things come
// first.
struct Scene {
    int width = 0, height = 0;
    Rgba skyTop, skyMid, skyLow;
    float horizon = 0.62f;  // where the low sky colour is reached, 0..1
    Rgba moon{};
    float moonX = -1000.0f, moonY = 0.0f, moonR = 0.0f;
    float stars = 1.0f;
    struct RidgeLayer {
        // Base and amplitude count pixels up from the picture's bottom edge, unlike the other
        // positions in the scene, which count down from the top.
        float base, amplitude, seed;
        Rgba colour;
    };
    std::vector<RidgeLayer> ridges;
    Rgba pillarStone;
    std::vector<Pillar> pillars;
    Rgba slabStone, moss;
    std::vector<Slab> slabs;
    std::vector<Robot> robots;
    Rgba robotBody, visor;
    std::vector<Hook> hooks;
    std::vector<Brazier> braziers;
    std::vector<Light> lights;
    float shade = 1.0f;     // how much of its own colour a stone surface keeps unlit
    float embers = 0.0f;    // density of embers rising over the braziers
    Rgba fog{};
    float fogAmount = 0.0f;  // low fog over the bottom
    float vignette = 0.5f;
    float vignetteX = 0.5f;
    // Paint adds a different constant to the seed for each use of noise, so that clouds, stone,
    // moss and fog don't show the same pattern.
    uint32_t seed = 1;
};

// The light falling on a point: the sum of the lights' falloffs, as a colour.
Rgba LightAt(const Scene& s, float x, float y, float& total) {
    Rgba sum{0.0f, 0.0f, 0.0f, 0.0f};
    total = 0.0f;
    for (const Light& l : s.lights) {
        const float d = std::hypot(x - l.x, y - l.y);
        // The same falloff is written out in LightSide. Change both together, or rims would be lit
        // from a side other than the one that gives the most light. A light of strength 1.6 and
        // radius 300 gives 0.8 at 300 pixels.
        const float k = l.strength / (1.0f + (d / l.radius) * (d / l.radius));
        sum.r += l.colour.r * k;
        sum.g += l.colour.g * k;
        sum.b += l.colour.b * k;
        total += k;
    }
    return sum;
}

// A lit solid surface: its albedo, darkened by `shade`, plus the lights' colour.
Rgba Lit(const Scene& s, Rgba albedo, float x, float y, float rim) {
    float total = 0.0f;
    const Rgba light = LightAt(s, x, y, total);
    Rgba c = zm_art::Shade(albedo, s.shade);
    // The first light term is scaled by the albedo, so dark stone stays dark: albedo 58 under a
    // light of 204 gains about 56 without a rim. The second term ignores the albedo and lets a rim
    // catch some of the light's colour even on a nearly black body.
    c.r = std::min(255.0f, c.r + albedo.r * light.r / 255.0f * (1.2f + rim) + light.r * 0.06f * rim);
    c.g = std::min(255.0f, c.g + albedo.g * light.g / 255.0f * (1.2f + rim) + light.g * 0.06f * rim);
    c.b = std::min(255.0f, c.b + albedo.b * light.b / 255.0f * (1.2f + rim) + light.b * 0.06f * rim);
    return c;
}

// Which side the strongest light is on, -1 or +1.
float LightSide(const Scene& s, float x, float y) {
    // Without lights the answer is +1, the right side. On a tie the light listed first wins,
    // because only a greater value replaces it.
    float best = 0.0f, side = 1.0f;
    for (const Light& l : s.lights) {
        const float d = std::hypot(x - l.x, y - l.y);
        const float k = l.strength / (1.0f + (d / l.radius) * (d / l.radius));
        if (k > best) {
            best = k;
            side = l.x >= x ? 1.0f : -1.0f;
        }
    }
    return side;
}

Rgba PaintBrazier(const Scene& s, Rgba c, const Brazier& b, float x, float y) {
    const float lx = (x - b.x) / b.s, ly = (y - b.y) / b.s;
    // Nothing of the brazier is painted outside this box, which spares most pixels the work below.
    // A larger bowl, taller flame or longer leg needs wider limits here, or it is cut off
    // straight.
    if (lx < -120.0f || lx > 120.0f || ly < -110.0f || ly > 62.0f) return c;
    const Rgba iron{46.0f, 40.0f, 42.0f, 255.0f};
    // Three legs down to the floor, then the bowl with its rolled rim.
    float legs = zm_art::Capsule(lx, ly, -40.0f, 26.0f, -70.0f, 56.0f, 5.0f);
    legs = std::min(legs, zm_art::Capsule(lx, ly, 40.0f, 26.0f, 70.0f, 56.0f, 5.0f));
    legs = std::min(legs, zm_art::Capsule(lx, ly, 0.0f, 28.0f, 0.0f, 58.0f, 5.0f));
    legs = std::min(legs, zm_art::RoundBox(lx, ly, 0.0f, 56.0f, 80.0f, 3.0f, 2.0f));
    const std::vector<float> bowl{-96.0f, -10.0f, 96.0f, -10.0f, 62.0f, 26.0f, -62.0f, 26.0f};
    const float body = std::min(zm_art::Polygon(lx, ly, bowl), zm_art::RoundBox(lx, ly, 0.0f, -10.0f, 102.0f, 6.0f, 5.0f));
    // Back from brazier units to pixels, so the edge below is smoothed over one pixel at any
    // scale.
    const float d = std::min(legs, body) * b.s;
    if (d < 1.0f) {
        const float side = LightSide(s, x, y);
        const float band = std::fabs(ly + 2.0f) < 3.0f ? 0.25f : 0.0f;  // a hammered band around the bowl
        Rgba metal = zm_art::Shade(iron, 0.8f + 0.4f * Smooth(26.0f, -10.0f, ly) + band);
        // The fire lights the rim from above.
        const float rim = Smooth(-4.0f, -16.0f, ly) * 1.5f + 0.4f * Smooth(0.0f, 90.0f, lx * side);
        c = Over(c, Lit(s, metal, x, y, rim), 0.5f - d);
    }
    // Coals glowing in the bowl's mouth.
    const float coals = zm_art::RoundBox(lx, ly, 0.0f, -14.0f, 86.0f, 4.0f, 4.0f) * b.s;
    const float ember = Noise(lx * 0.25f, ly * 0.5f, 77u);
    c = Over(c, zm_art::Mix(Rgba{140.0f, 30.0f, 12.0f, 255.0f}, Rgba{255.0f, 170.0f, 60.0f, 255.0f}, ember), 0.5f - coals);
    if (b.flame) {
        const float flame = FlameDistance(lx, ly, 0.0f, -12.0f, 90.0f, 96.0f, 5u) * b.s;
        if (flame < 30.0f) {
            // Heat grows from the outline to 20 units inside it and fades towards the tip, so the
            // pale core sits low in the flame. The glow is added before the flame covers it; at
            // scale 1 it has sunk to under 2 % where the 30-pixel limit cuts it off.
            const float heat = std::clamp(-flame / (20.0f * b.s), 0.0f, 1.0f) * Smooth(-100.0f, -20.0f, ly);
            c = Add(c, Rgba{255.0f, 120.0f, 40.0f, 255.0f}, 0.35f * std::exp(-std::max(flame, 0.0f) / (10.0f * b.s)));
            c = Over(c, FlameColour(heat), 0.5f - flame);
        }
    }
    return c;
}

// Colours one point by painting back to front: sky, clouds, moon, stars, haze, ridges, pillars,
// hooks, slabs, braziers, robots, embers, fog and vignette. Each step covers or brightens what
// came before, so the order of the blocks decides what hides what. It keeps no state between
// points.
Rgba Paint(const Scene& s, float x, float y) {
    const float u = x / static_cast<float>(s.width), v = y / static_cast<float>(s.height);
    // The middle sky colour is reached at 55 % of the way to the horizon. With a horizon of 0.7 on
    // 941 rows that is v = 0.385, near row 362. Below the horizon the low colour simply continues.
    const float h1 = s.horizon * 0.55f;
    Rgba c = v < h1 ? zm_art::Mix(s.skyTop, s.skyMid, Smooth(0.0f, h1, v))
                    : zm_art::Mix(s.skyMid, s.skyLow, Smooth(h1, s.horizon, v));
    // Thin clouds drifting across the upper sky.
    const float cloud = Fbm(x * 0.0022f, y * 0.0075f, s.seed + 5u, 5);
    c = Over(c, zm_art::Shade(s.skyMid, 1.45f), 0.35f * Smooth(0.52f, 0.78f, cloud) * (1.0f - Smooth(0.0f, s.horizon, v)));
    // The moon with its halo.
    const float moon = zm_art::Circle(x, y, s.moonX, s.moonY, s.moonR);
    // The 1 keeps the divisor above zero in a scene that leaves the moon's radius at 0.
    c = Add(c, s.moon, 0.35f * std::exp(-std::max(moon, 0.0f) / (2.2f * s.moonR + 1.0f)));
    c = Over(c, s.moon, 0.5f - moon);
    // Stars in a hashed grid, fewer near the horizon.
    const uint32_t cell = Hash(static_cast<uint32_t>(x / 3.0f) * 7919u + static_cast<uint32_t>(y / 3.0f) * 104729u + s.seed);
    if (cell % 613u == 0u) c = Over(c, Rgba{230.0f, 236.0f, 255.0f, 255.0f}, s.stars * 0.8f * (1.0f - Smooth(0.0f, s.horizon, v)));
    // The lights' haze in the air.
    float total = 0.0f;
    const Rgba haze = LightAt(s, x, y, total);
    // Added before anything solid is painted, so the haze brightens the sky alone; ridges, pillars
    // and slabs cover it.
    c = Add(c, haze, 0.12f);

    for (const Scene::RidgeLayer& r : s.ridges) {
        const float edge = static_cast<float>(s.height) - Ridge(x, r.base, r.amplitude, r.seed);
        const float rock = 0.85f + 0.3f * Fbm(x * 0.01f, y * 0.02f, s.seed + static_cast<uint32_t>(r.seed * 10.0f), 3);
        c = Over(c, zm_art::Shade(r.colour, rock), Smooth(edge - 0.8f, edge + 0.8f, y));
    }

    for (const Pillar& p : s.pillars) {
        const float d = PillarDistance(p, x, y);
        // Cover is already zero half a pixel outside, so this changes no pixel and only skips the
        // noise and light sums. The same test serves slabs and robots.
        if (d > 1.0f) continue;
        const float fluting = 0.9f + 0.1f * std::cos((x - p.x) / p.half * 7.0f);
        // Draws a dark joint 2 pixels high every 46. The 400 keeps the dividend positive above the
        // top, where fmod would turn negative and darken everything, and it also sets the phase:
        // 414 is 9 times 46, so the first joint falls 14 pixels down, right under the capital.
        const float joint = std::fmod(y - p.top + 400.0f, 46.0f) < 2.0f ? 0.7f : 1.0f;
        const float grain = 0.85f + 0.3f * Fbm(x * 0.06f, y * 0.03f, s.seed + 17u, 3);
        const float side = LightSide(s, x, y);
        // The rim is limited to the outer 9 pixels, and the second factor fades it out across the
        // column away from the strongest light.
        const float rim = Smooth(-9.0f, -1.0f, d) * Smooth(0.0f, 1.0f, (x - p.x) * side / p.half + 0.4f) * 2.0f;
        c = Over(c, Lit(s, zm_art::Shade(s.pillarStone, fluting * joint * grain), x, y, rim), 0.5f - d);
    }

    for (const Hook& h : s.hooks) {
        const float line = zm_art::Capsule(x, y, h.ax, h.ay, h.bx, h.by, 1.1f);
        c = Over(c, Rgba{190.0f, 226.0f, 255.0f, 255.0f}, 0.6f * (0.5f - line));
        c = Add(c, Rgba{120.0f, 190.0f, 255.0f, 255.0f}, 0.12f * std::exp(-std::max(line, 0.0f) / 4.0f));
    }

    for (const Slab& p : s.slabs) {
        // The corner radius is held to the half height, so a thin ledge gets round ends instead of
        // a radius larger than itself.
        const float d = zm_art::RoundBox(x, y, p.cx, p.cy, p.hw, p.hh, std::min(10.0f, p.hh));
        if (d > 1.0f) continue;
        const float depth = std::clamp((y - (p.cy - p.hh)) / (2.0f * p.hh), 0.0f, 1.0f);
        // Upright joints every 64 pixels, starting 8 pixels below the top edge. The 4000 keeps
        // fmod's dividend positive left of the centre, and as it leaves 32 over 64, the joints lie
        // 32 pixels either side of the centre and none runs through it.
        const float blocks = std::fmod(x - p.cx + 4000.0f, 64.0f) < 2.0f && y > p.cy - p.hh + 8.0f ? 0.72f : 1.0f;
        const float grain = 0.8f + 0.4f * Fbm(x * 0.05f, y * 0.07f, s.seed + 29u, 3);
        Rgba stone = zm_art::Shade(s.slabStone, (1.1f - 0.45f * depth) * blocks * grain);
        const float rim = Smooth(8.0f, 0.0f, y - (p.cy - p.hh)) * 1.2f;
        stone = Lit(s, stone, x, y, rim);
        c = Over(c, stone, 0.5f - d);
        if (p.mossy) {
            // The noise's y is fixed, so the depth of the moss depends on the column alone: 3 to 7
            // pixels below the slab's top, like hanging tufts.
            const float tuft = p.cy - p.hh + 3.0f + 4.0f * Noise(x * 0.09f, 1.0f, s.seed + 31u);
            const float m = y < tuft ? 1.0f : 0.0f;
            c = Over(c, Lit(s, s.moss, x, y, 0.5f), m * (0.5f - d));
        }
    }

    for (const Brazier& b : s.braziers) c = PaintBrazier(s, c, b, x, y);

    for (const Robot& r : s.robots) {
        const float d = RobotDistance(r, x, y);
        if (d > 1.0f) continue;
        const float side = LightSide(s, x, y);
        // Looks 3 pixels towards the light and a little down; if the body's distance grows there,
        // this point lies on the lit outline. The first test comes first so that the second
        // distance is worked out only near the edge.
        const float rim = d > -3.0f && RobotDistance(r, x + 3.0f * side, y + 1.5f) > d ? 2.2f : 0.0f;
        c = Over(c, Lit(s, s.robotBody, x, y, rim), 0.5f - d);
        // The visor's colour skips Lit, so it glows the same in shadow as beside the fire.
        c = Over(c, s.visor, 0.5f - VisorDistance(r, x, y));
    }

    // Embers rising over the braziers.
    if (s.embers > 0.0f) {
        for (const Brazier& b : s.braziers) {
            const float dx = x - b.x, dy = b.y - y;
            if (dy < 0.0f || dy > 420.0f * b.s || std::fabs(dx) > 180.0f * b.s) continue;
            const uint32_t e = Hash(static_cast<uint32_t>(x / 7.0f) * 2654435761u ^ static_cast<uint32_t>(y / 7.0f) * 40503u);
            // The chance thins out sideways and falls to zero 420 units up; at a density of 1 it
            // starts at 6 % of the cells right above the brazier.
            const float density = s.embers * std::exp(-std::fabs(dx) / (70.0f * b.s)) * (1.0f - dy / (420.0f * b.s));
            if (Unit(e) < density * 0.06f) {
                // The dot is centred in its 7-pixel cell and reaches 1.6 pixels from there, well
                // short of the cell's border at 3.5, so no ember is cut by a neighbouring cell.
                const float ex = std::floor(x / 7.0f) * 7.0f + 3.5f, ey = std::floor(y / 7.0f) * 7.0f + 3.5f;
                c = Over(c, Rgba{255.0f, 196.0f, 110.0f, 255.0f}, 1.6f - std::hypot(x - ex, y - ey));
            }
        }
    }

    c = Over(c, s.fog, s.fogAmount * Smooth(0.7f, 1.0f, v) * (0.6f + 0.4f * Fbm(x * 0.004f, y * 0.01f, s.seed + 41u, 3)));
    // Distances are fractions of the width and height, so the darkening is an oval shaped like the
    // picture. Moving vignetteX towards 1 keeps the right side brighter.
    const float vx = u - s.vignetteX, vy = v - 0.5f;
    return zm_art::Shade(c, 1.0f - s.vignette * Smooth(0.25f, 0.9f, std::sqrt(vx * vx + vy * vy)));
}

zm_art::Canvas Render(const Scene& s) {
    zm_art::Canvas canvas(s.width, s.height);
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            // Samples at pixel centres, which the half-pixel edges of the shapes count on. Alpha
            // is then set to full, whatever the blending left in it.
            Rgba c = Paint(s, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            c.a = 255.0f;
            canvas.Set(x, y, c);
        }
    }
    return canvas;
}

// ---- The three pictures of the arena world ----

Scene HomeScene() {
    Scene s;
    s.width = 1672;
    s.height = 941;
    s.seed = 7;
    s.skyTop = {7, 11, 22, 255};
    s.skyMid = {19, 30, 47, 255};
    s.skyLow = {44, 50, 66, 255};
    s.horizon = 0.7f;
    s.moon = {214, 226, 236, 255};
    s.moonX = 560.0f;
    s.moonY = 150.0f;
    s.moonR = 40.0f;
    s.ridges = {{330.0f, 60.0f, 1.1f, {36, 46, 64, 255}}, {250.0f, 55.0f, 2.6f, {25, 33, 48, 255}},
                {170.0f, 40.0f, 4.2f, {16, 22, 33, 255}}};
    s.pillarStone = {58, 62, 74, 255};
    // The columns' feet are set lower than the tops of the slabs in front of them, which hide the
    // ends because slabs are painted later. The floor's top is at 905 - 70 = 835 against feet at
    // 850, and the right ledge's is at 705 against 720.
    s.pillars = {{820.0f, 400.0f, 850.0f, 26.0f, 18.0f},  {960.0f, 330.0f, 850.0f, 30.0f, 0.0f},
                 {1110.0f, 360.0f, 850.0f, 30.0f, -22.0f}, {1262.0f, 300.0f, 850.0f, 32.0f, 0.0f},
                 {1420.0f, 250.0f, 720.0f, 34.0f, 0.0f}};
    s.slabStone = {64, 66, 78, 255};
    s.moss = {54, 88, 62, 255};
    s.slabs = {{1540.0f, 770.0f, 250.0f, 65.0f, false}, {1000.0f, 486.0f, 150.0f, 17.0f, true},
               {600.0f, 600.0f, 120.0f, 15.0f, true},   {1235.0f, 262.0f, 86.0f, 12.0f, false},
               {836.0f, 905.0f, 900.0f, 70.0f, true}};
    s.robotBody = {30, 34, 46, 255};
    s.visor = {137, 214, 255, 255};
    // The first robot stands on the mossy ledge: 486 - 17 = 469 is the y of its feet. Moving that
    // slab means moving the robot too.
    s.robots = {{980.0f, 469.0f, 5.4f, 1.0f, 0.25f}, {690.0f, 330.0f, 5.0f, 1.0f, 1.1f}};
    s.hooks = {{711.0f, 296.0f, 830.0f, 40.0f}};
    s.braziers = {{1568.0f, 647.0f, 1.0f, false}};
    // The first light hangs 57 pixels above the brazier's base and stands for the fire, which is
    // not painted here. The second sits on the moon's centre. Neither follows the brazier or moon
    // when those are moved.
    s.lights = {{1568.0f, 590.0f, 300.0f, {255, 138, 58, 255}, 1.6f}, {560.0f, 150.0f, 900.0f, {90, 120, 160, 255}, 0.25f}};
    s.shade = 0.55f;
    s.embers = 1.0f;
    s.fog = {22, 30, 44, 255};
    s.fogAmount = 0.45f;
    s.vignette = 0.55f;
    s.vignetteX = 0.6f;
    return s;
}

// ---- The word mark ----

// The signed distance to the letters (pixels, negative inside) sampled on a grid.
struct DistanceField {
    int width = 0, height = 0;
    std::vector<float> d;
    float At(float x, float y) const {
        // The index stops at the last but one column and row, because the blend reads the next
        // ones too; the field must be at least 2 by 2. Points outside take the value at the
        // nearest edge.
        const int ix = std::clamp(static_cast<int>(std::floor(x)), 0, width - 2);
        const int iy = std::clamp(static_cast<int>(std::floor(y)), 0, height - 2);
        const float tx = std::clamp(x - static_cast<float>(ix), 0.0f, 1.0f), ty = std::clamp(y - static_cast<float>(iy), 0.0f, 1.0f);
        const size_t i = static_cast<size_t>(iy) * width + ix;
        const float a = d[i], b = d[i + 1], c = d[i + width], e = d[i + width + 1];
        return (a + (b - a) * tx) + ((c + (e - c) * tx) - (a + (b - a) * tx)) * ty;
    }
};

bool LettersField(const std::string& facePath, const char* text, int pixelHeight, int margin, DistanceField& out) {
    std::ifstream in(facePath, std::ios::binary);
    const std::vector<unsigned char> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo font;
    // An unreadable file gives an empty buffer and ends here as well. The font structure keeps
    // pointing into the buffer, so the buffer must live as long as the font is used.
    if (face.empty() || !stbtt_InitFont(&font, face.data(), stbtt_GetFontOffsetForIndex(face.data(), 0))) return false;
    const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(pixelHeight));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &gap);
    const float tracking = 0.04f * static_cast<float>(pixelHeight);
    float pen = 0.0f;
    std::vector<float> pens;
    for (const char* p = text; *p != '\0'; ++p) {
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font, *p, &advance, &bearing);
        pens.push_back(pen);
        pen += static_cast<float>(advance) * scale + tracking;
        if (p[1] != '\0') pen += static_cast<float>(stbtt_GetCodepointKernAdvance(&font, p[0], p[1])) * scale;
    }
    // Takes back the spacing added after the last letter, so that the margins on both sides are
    // equal.
    pen -= tracking;
    out.width = static_cast<int>(std::ceil(pen)) + 2 * margin;
    out.height = static_cast<int>(std::ceil(static_cast<float>(ascent - descent) * scale)) + 2 * margin;
    const float far = static_cast<float>(margin);
    // Pixels no letter reaches keep the margin as their distance. Letters can only lower it,
    // through the minimum below.
    out.d.assign(static_cast<size_t>(out.width) * out.height, far);
    const int padding = margin;
    const float perPixel = 4.0f;  // SDF units a pixel
    for (size_t i = 0; text[i] != '\0'; ++i) {
        int w = 0, h = 0, ox = 0, oy = 0;
        // A byte of 128 marks the outline, and each pixel inwards adds 4: 148 decodes below to -5.
        // Outwards the bytes run out after 32 pixels, so the padding of 30 still fits; a much
        // larger margin would need fewer units a pixel.
        unsigned char* sdf = stbtt_GetCodepointSDF(&font, scale, text[i], padding, 128, perPixel, &w, &h, &ox, &oy);
        // A glyph without an outline, such as a space, has no field. Its advance is already in the
        // pens, so the gap remains.
        if (sdf == nullptr) continue;
        const int x0 = margin + static_cast<int>(std::lround(pens[i])) + ox;
        const int y0 = margin + static_cast<int>(std::lround(static_cast<float>(ascent) * scale)) + oy;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int tx = x0 + x, ty = y0 + y;
                if (tx < 0 || ty < 0 || tx >= out.width || ty >= out.height) continue;
                const float d = (128.0f - static_cast<float>(sdf[y * w + x])) / perPixel;
                float& slot = out.d[static_cast<size_t>(ty) * out.width + tx];
                // Neighbouring letters' padded boxes overlap. Keeping the smaller distance joins
                // them, while overwriting would cut a letter's edge with the next one's empty
                // border.
                slot = std::min(slot, d);
            }
        }
        stbtt_FreeSDF(sdf, nullptr);
    }
    return true;
}

zm_art::Canvas Wordmark(const DistanceField& f) {
    constexpr float kShear = 0.14f;  // the letters lean forward
    const int extra = static_cast<int>(std::ceil(kShear * static_cast<float>(f.height)));
    zm_art::Canvas canvas(f.width + extra, f.height);
    const Rgba top{255, 222, 160, 255}, bottom{255, 140, 52, 255}, ink{22, 16, 24, 255};
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const float py = static_cast<float>(y) + 0.5f;
            // Maps a canvas pixel back to the upright letters. The bottom row hardly moves and the
            // top row shifts right by 0.14 of the height, about 32 pixels for a field of 228 rows,
            // which is what the extra width makes room for.
            const float px = static_cast<float>(x) + 0.5f - kShear * (static_cast<float>(f.height) - py);
            const float d = f.At(px, py);
            const float v = py / static_cast<float>(f.height);
            Rgba c{0, 0, 0, 0};
            // A soft amber glow, then the dark outline, then the face with a bevelled top light.
            const float glow = 0.55f * std::exp(-std::max(d - 7.0f, 0.0f) / 9.0f);
            c = Rgba{255, 150, 60, 255.0f * glow * Smooth(40.0f, 7.0f, d)};
            const float outline = std::clamp(7.5f - d, 0.0f, 1.0f);
            // The outline covers everything up to 6.5 pixels from the letters, the inside
            // included, and fades out by 7.5. Alpha is then raised to at least the cover, as the
            // glow under it is partly clear.
            c = zm_art::Mix(c, ink, outline);
            c.a = std::max(c.a, 255.0f * outline);
            const float face = std::clamp(0.5f - d, 0.0f, 1.0f);
            Rgba fill = zm_art::Mix(top, bottom, Smooth(0.25f, 0.85f, v));
            const float bevel = Smooth(-5.0f, -0.5f, d) * Smooth(0.2f, -0.1f, f.At(px, py - 3.0f) - d);
            fill = Add(fill, Rgba{255, 255, 255, 255}, 0.25f * bevel);
            const float inner = Smooth(-2.5f, -0.5f, d);  // a thin darker line inside the outline
            fill = zm_art::Shade(fill, 1.0f - 0.25f * inner);
            fill.a = 255.0f;
            c = zm_art::Mix(c, fill, face);
            c.a = std::max(c.a, 255.0f * face);
            canvas.Set(x, y, c);
        }
    }
    return canvas;
}

// ---- The home emblem ----

zm_art::Canvas Cardinal() {
    constexpr int kSize = 256;
    zm_art::Canvas canvas(kSize, kSize);
    const float c0 = kSize / 2.0f;
    std::vector<float> star;
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * kPi / 8.0f - kPi / 2.0f;
        // Sixteen corners, alternating between tips and notches at radius 30: the four main points
        // reach 118 and the four diagonal ones 66. The angle starts a quarter turn back, so the
        // first point faces up.
        const float r = i % 4 == 0 ? 118.0f : (i % 2 == 0 ? 66.0f : 30.0f);
        star.push_back(c0 + r * std::cos(a));
        star.push_back(c0 + r * std::sin(a));
    }
    // The absolute value turns the disc into a ring: 10 pixels wide, centred on radius 84.
    canvas.Fill([&](float x, float y) { return std::fabs(zm_art::Circle(x, y, c0, c0, 84.0f)) - 5.0f; },
                [](float, float) { return Rgba{137, 200, 255, 230}; });
    // Subtracting 4 grows the star by 4 pixels for a dark outline. It must be painted before the
    // star itself, which leaves just that border showing.
    canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, star) - 4.0f; },
                [](float, float) { return Rgba{22, 16, 24, 255}; });
    canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, star); },
                [&](float x, float y) {
                    // Each point is split into a lit and a shaded half.
                    const float a = std::atan2(y - c0, x - c0) + kPi / 2.0f;
                    // Tips lie every 45 degrees and a is 0 at the upper one. The eighth of a turn
                    // of pi added here puts each tip in the middle of its period, so the half
                    // before it clockwise is lit and the half after it shaded. The 4 pi keep the
                    // dividend positive.
                    const float facet = std::fmod(a + 4.0f * kPi + kPi / 8.0f, kPi / 4.0f) < kPi / 8.0f ? 1.0f : 0.72f;
                    return zm_art::Shade(Rgba{255, 186, 92, 255}, facet);
                });
    canvas.Fill([&](float x, float y) { return zm_art::Circle(x, y, c0, c0, 14.0f); },
                [](float, float) { return Rgba{255, 242, 220, 255}; });
    return canvas;
}

// ---- The achievement medals ----

float MedalSymbol(int theme, float x, float y) {
    // Distances are in pixels from the medal's centre, with y down and negative values inside. A
    // minimum joins two shapes, and a maximum with a negated shape cuts that shape out.
    switch (theme) {
        case 0: {  // a grappling hook
            float d = zm_art::Capsule(x, y, 0.0f, -60.0f, 0.0f, 30.0f, 9.0f);
            // A ring of which only the lower half is left: above y = 14 the added height outgrows
            // the ring's 8-pixel half width, so the ring soon ends and forms the hook's curve.
            d = std::min(d, std::fabs(zm_art::Circle(x, y, 0.0f, 14.0f, 36.0f)) - 8.0f + std::max(0.0f, -y + 14.0f));
            d = std::min(d, zm_art::Circle(x, y, 0.0f, -64.0f, 15.0f));
            return d;
        }
        case 1: {  // a grenade
            float d = zm_art::Circle(x, y, 0.0f, 12.0f, 44.0f);
            d = std::min(d, zm_art::RoundBox(x, y, 0.0f, -40.0f, 18.0f, 12.0f, 4.0f));
            d = std::min(d, std::fabs(zm_art::Circle(x, y, 24.0f, -58.0f, 14.0f)) - 4.0f);
            // Cuts a groove 6 pixels high through the body around y = 12.
            return std::max(d, -(std::fabs(y - 12.0f) - 3.0f));
        }
        case 2: {  // a crown
            const std::vector<float> crown{-56.0f, 40.0f, 56.0f, 40.0f, 62.0f, -40.0f, 30.0f, -6.0f, 0.0f, -52.0f,
                                           -30.0f, -6.0f, -62.0f, -40.0f};
            return zm_art::Polygon(x, y, crown);
        }
        case 3: {  // a skull
            float d = std::min(zm_art::Circle(x, y, 0.0f, -12.0f, 48.0f), zm_art::RoundBox(x, y, 0.0f, 36.0f, 28.0f, 20.0f, 6.0f));
            d = std::max(d, -zm_art::Circle(x, y, -18.0f, -10.0f, 12.0f));
            d = std::max(d, -zm_art::Circle(x, y, 18.0f, -10.0f, 12.0f));
            return std::max(d, -(std::fabs(x) - 3.0f + std::max(0.0f, std::fabs(y - 42.0f) - 12.0f)));
        }
        default: {  // a five-point star
            std::vector<float> star;
            for (int i = 0; i < 10; ++i) {
                const float a = static_cast<float>(i) * kPi / 5.0f - kPi / 2.0f;
                const float r = i % 2 == 0 ? 64.0f : 27.0f;
                star.push_back(r * std::cos(a));
                // A star reaches less far down than up from its centre, about 52 against 64, so it
                // is lowered by 4 to look centred.
                star.push_back(r * std::sin(a) + 4.0f);
            }
            return zm_art::Polygon(x, y, star);
        }
    }
}

zm_art::Canvas Achievements() {
    constexpr int kCell = 272, kArt = 256, kInset = 8;
    zm_art::Canvas canvas(4 * kCell, 5 * kCell);
    const Rgba tiers[4] = {{214, 134, 70, 255}, {206, 216, 228, 255}, {255, 204, 92, 255}, {137, 210, 255, 255}};
    for (int i = 0; i < 20; ++i) {
        // Columns are tiers and rows are symbols. Medal 6 is in column 2 and row 1: the third
        // metal with the grenade, centred at 544 + 8 + 128 = 680 across and 272 + 8 + 128 = 408
        // down. The inset keeps a clear border between cells.
        const float cx = static_cast<float>(kCell * (i % 4) + kInset) + kArt / 2.0f;
        const float cy = static_cast<float>(kCell * (i / 4) + kInset) + kArt / 2.0f;
        const Rgba metal = tiers[i % 4];
        const int theme = i / 4;
        std::vector<float> hexagon;
        for (int k = 0; k < 6; ++k) {
            const float a = static_cast<float>(k) * kPi / 3.0f + kPi / 6.0f;
            hexagon.push_back(cx + 120.0f * std::cos(a));
            hexagon.push_back(cy + 120.0f * std::sin(a));
        }
        canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hexagon); },
                    [&](float, float y) { return zm_art::Shade(metal, 0.55f + 0.35f * (cy + 120.0f - y) / 240.0f); });
        // Adding 12 shrinks the hexagon, so the dark plate leaves a metal rim 12 pixels wide. Its
        // tips end about 106 pixels from the centre, which keeps the gradient's amount below
        // within 0..1.
        canvas.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hexagon) + 12.0f; },
                    [&](float, float y) {
                        return zm_art::Mix(Rgba{36, 43, 62, 255}, Rgba{17, 20, 33, 255}, (y - cy + 110.0f) / 220.0f);
                    });
        canvas.Fill([&](float x, float y) { return MedalSymbol(theme, x - cx, y - cy) - 5.0f; },
                    [](float, float) { return Rgba{10, 12, 20, 200}; });
        canvas.Fill([&](float x, float y) { return MedalSymbol(theme, x - cx, y - cy); },
                    [&](float, float y) { return zm_art::Shade(metal, 0.8f + 0.35f * (cy - y) / 80.0f); });
    }
    return canvas;
}

bool Write(const std::string& root, const std::string& relative, const zm_art::Canvas& canvas, bool opaque) {
    const std::string path = root + "/" + relative;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // The folder comes first because the file is opened inside it. Opaque pictures go out as plain
    // RGB, the others with their alpha.
    if (!zm_art::MakeFolders(folder) || !(opaque ? zm_art::WriteRgbPng(path, canvas) : zm_art::WritePng(path, canvas))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string face = argc > 2 ? argv[2] : kDefaultFace;
    DistanceField letters;
    // Read before anything is written, so a missing face ends the run with no picture changed. The
    // margin of 30 is the room the outline and glow have around the letters.
    if (!LettersField(face, "ZELMORAN", 168, 30, letters)) {
        std::fprintf(stderr, "cannot read the face %s\n", face.c_str());
        return 1;
    }
    bool ok = Write(root, "assets/ui/main_menu/ziv5-home.png", Render(HomeScene()), true);
    // The call stands before the flag, so that a failed picture does not stop the next ones from
    // being written; the other way round, && would skip them. One failure is enough for exit code
    // 1.
    ok = Write(root, "assets/ui/main_menu/wordmark-v2.png", Wordmark(letters), false) && ok;
    ok = Write(root, "assets/ui/main_menu/home-cardinal.png", Cardinal(), false) && ok;
    ok = Write(root, "assets/ui/achievements/atlas-v2.png", Achievements(), false) && ok;
    return ok ? 0 : 1;
}
