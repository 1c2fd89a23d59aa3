// Writes the images the map tools offer as built-in map assets: the editor's
// basic materials and decor under "assets/map_editor", the arena set, and the
// industrial pack under "assets/artpacks/industrial_cc0/ready". Every pixel is
// computed from integer hashes and plain float arithmetic, so each run writes
// the same bytes. Give the output root as the argument (default ".").
//
// The palette is the game's: deep indigo and violet stone, cool grey metal,
// cyan accents and one warm amber for lamps and warnings. Materials tile
// seamlessly; decor sits on a transparent ground.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Mix;
using zm_art::Rgba;
using zm_art::Shade;

// Channels run from 0 to 255 with alpha last. The painters below derive their shades from these
// through Mix and Shade, so a change here recolours each image that uses the entry.
constexpr Rgba kIndigo{46, 40, 92, 255};
constexpr Rgba kViolet{108, 84, 168, 255};
constexpr Rgba kLilac{178, 160, 224, 255};
constexpr Rgba kSteel{120, 128, 142, 255};
constexpr Rgba kSteelDark{58, 62, 74, 255};
constexpr Rgba kCyan{86, 214, 236, 255};
constexpr Rgba kAmber{246, 168, 54, 255};
constexpr Rgba kEarth{104, 78, 62, 255};
constexpr Rgba kMoss{78, 140, 96, 255};
constexpr Rgba kWood{142, 98, 64, 255};
constexpr Rgba kConcrete{150, 148, 144, 255};
constexpr Rgba kInk{20, 18, 34, 255};

// Turns a lattice point and a seed into 32 scrambled bits. The casts to unsigned make negative
// coordinates and overflowing products wrap in a defined way, which keeps the output the same on
// each run. Changing a constant or a shift redraws everything built on Unit or Bricks.
uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Keeps the low 24 bits, which a float holds exactly, and divides by the largest such value, so
// the result covers 0 to 1 with both ends included.
float Unit(int x, int y, uint32_t seed) { return static_cast<float>(Hash(x, y, seed) & 0xffffff) / 16777215.0f; }

// The % operator keeps the sign of its left operand, so the second step lifts negatives into
// range: Wrap(-1, 4) goes from -1 to 3. The period must be above zero.
int Wrap(int v, int period) { return ((v % period) + period) % period; }

// Value noise on a lattice of `cells` per side that wraps, so it tiles.
float Noise(float u, float v, int cells, uint32_t seed) {
    const float x = u * static_cast<float>(cells);
    const float y = v * static_cast<float>(cells);
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    // Eases the fraction so the slope is zero at each lattice point and no creases show along the
    // cell borders; 0.6 becomes 0.36 * 1.8 = 0.648.
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    // Wrapping the corner indices is what makes the noise tile. With 4 cells and u = 0.9, x is
    // 3.6, so the right-hand corner is column 4, which wraps to column 0, the one the left edge
    // starts from.
    auto at = [&](int dx, int dy) { return Unit(Wrap(x0 + dx, cells), Wrap(y0 + dy, cells), seed); };
    const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
    const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

// Sums octaves of Noise, each with twice the cells and half the weight of the one before. Doubling
// keeps the cell count whole, so the sum tiles as Noise does. At least one octave is needed, as
// zero would divide 0 by 0.
float Fbm(float u, float v, int cells, uint32_t seed, int octaves = 4) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed, so the finer layers are not scaled copies of the same
        // lattice values.
        sum += Noise(u, v, cells << o, seed + static_cast<uint32_t>(o) * 101u) * weight;
        total += weight;
        weight *= 0.5f;
    }
    // Four octaves weigh 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that brings the result
    // back to the 0 to 1 range.
    return sum / total;
}

// Eases from 0 at a to 1 at b and stays flat outside. The edges may be given in falling order to
// get a ramp down: Smooth(0.03, 0, x) is 1 at x = 0 and 0 from x = 0.03 on. Equal edges would
// divide by zero.
float Smooth(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Paints every pixel from its centre in 0..1 coordinates.
Canvas Paint(int width, int height, const std::function<Rgba(float, float)>& colour) {
    Canvas canvas(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampling at centres keeps both coordinates strictly between 0 and 1: a 256-pixel row
            // runs from about 0.002 to 0.998. The painters can therefore take floor(u * n) as an
            // index below n.
            canvas.Set(x, y, colour((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                    (static_cast<float>(y) + 0.5f) / static_cast<float>(height)));
        }
    }
    return canvas;
}

// Sets alpha to full whatever the mixing and shading before it did to that channel, which keeps
// the materials free of see-through pixels.
Rgba Opaque(Rgba c) { return {c.r, c.g, c.b, 255.0f}; }

// Running-bond bricks or plates: the distance to the nearest joint and the cell's own hash.
struct Cell {
    // Measured in column widths, 0 on a joint and at most 0.5 in the middle of a cell.
    float joint;
    uint32_t id;
};
// Splits the unit square into columns by rows and, with offset set, moves odd rows by half a
// column. The hash seed is fixed, so equal grid positions get the same id in each material.
Cell Bricks(float u, float v, int columns, int rows, bool offset) {
    const float y = v * static_cast<float>(rows);
    const int row = static_cast<int>(std::floor(y));
    const float shift = offset && (row % 2 != 0) ? 0.5f : 0.0f;
    const float x = u * static_cast<float>(columns) + shift;
    // In a shifted row the last half brick lands on index `columns`; wrapping gives it the id of
    // the half brick at the left edge, so the two match when the image repeats. With 2 columns, u
    // = 0.9 in row 1 gives x = 2.3, and column 2 becomes 0.
    const int column = Wrap(static_cast<int>(std::floor(x)), columns);
    const float fx = x - std::floor(x), fy = y - std::floor(y);
    // The vertical distances are scaled by columns / rows so that joints come out equally thick
    // both ways on a square image. With 1 column and 4 rows, the middle of a plank is 0.5 * 0.25 =
    // 0.125 from its joint.
    const float joint = std::min({fx, 1.0f - fx, fy * static_cast<float>(columns) / static_cast<float>(rows),
                                  (1.0f - fy) * static_cast<float>(columns) / static_cast<float>(rows)});
    return {joint, Hash(column, row, 7)};
}

// Materials: seamless, opaque.
Canvas Rock() {
    return Paint(256, 256, [](float u, float v) {
        const float n = Fbm(u, v, 4, 11, 5);
        // Cracks follow the contour where a second noise crosses 0.5: the value is 0 on that line
        // and reaches 1 once the noise is 0.04 away, so they form thin winding lines instead of
        // blotches.
        const float crack = Smooth(0.0f, 0.04f, std::fabs(Fbm(u, v, 3, 12, 3) - 0.5f));
        return Opaque(Shade(Mix(kIndigo, kViolet, n), 0.55f + 0.45f * crack + 0.2f * n));
    });
}

Canvas Metal() {
    return Paint(256, 256, [](float u, float v) {
        const Cell c = Bricks(u, v, 2, 2, false);
        // Squeezing u to a twentieth spans only about 3 lattice cells across but 64 down, which
        // stretches the noise into horizontal brush marks.
        const float brushed = Noise(u * 0.05f, v, 64, 21) * 0.15f;
        // Distance to two rivets per plate, in opposite corners, measured in plate widths. A plate
        // is 128 pixels wide, so the 0.03 limit below gives a radius of nearly 4 pixels.
        const float rivet = std::min({std::hypot(std::fmod(u * 2, 1) - 0.1f, std::fmod(v * 2, 1) - 0.1f),
                                      std::hypot(std::fmod(u * 2, 1) - 0.9f, std::fmod(v * 2, 1) - 0.9f)});
        Rgba base = Shade(kSteel, 0.8f + brushed + (c.id % 5) * 0.03f);
        base = Mix(kSteelDark, base, Smooth(0.0f, 0.02f, c.joint));
        // Comes after the joint blend so the rivet replaces the plate colour; it fades from 1.25
        // at its centre to about 1.01 at its rim.
        if (rivet < 0.03f) base = Shade(kSteel, 1.25f - rivet * 8.0f);
        return Opaque(base);
    });
}

Canvas Wood() {
    return Paint(256, 256, [](float u, float v) {
        const Cell c = Bricks(u, v, 1, 4, false);
        // The sine makes 12 full waves across the image, a whole number, so the grain meets itself
        // at the edges. The noise bends the waves, and the plank's id adds whole half-waves: an
        // odd remainder swaps light and dark, so neighbouring planks can differ.
        const float grain = std::sin((u * 24.0f + Fbm(u, v, 4, 31) * 6.0f + (c.id % 7)) * 3.14159f) * 0.5f + 0.5f;
        return Opaque(Mix(kInk, Shade(kWood, 0.75f + 0.3f * grain), Smooth(0.0f, 0.03f, c.joint)));
    });
}

Canvas Earth() {
    return Paint(256, 256, [](float u, float v) {
        const float n = Fbm(u, v, 6, 41, 5);
        // Only the peaks of a finer noise become pebbles, with a soft rim between 0.72 and 0.76.
        // The blend stops at 0.6, so some earth colour still shows through.
        const float pebble = Smooth(0.72f, 0.76f, Noise(u, v, 24, 42));
        return Opaque(Mix(Shade(kEarth, 0.7f + 0.5f * n), Shade(kConcrete, 0.8f), pebble * 0.6f));
    });
}

Canvas Future() {
    return Paint(256, 256, [](float u, float v) {
        const Cell c = Bricks(u, v, 4, 4, false);
        // The edges are in falling order: full glow on the joint, none from 0.03 of a cell away.
        // Cells are 64 pixels wide, so the line reaches about 2 pixels to each side.
        const float glow = Smooth(0.03f, 0.0f, c.joint);
        const Rgba panel = Shade(kIndigo, 0.9f + (c.id % 3) * 0.08f + Fbm(u, v, 8, 51, 2) * 0.15f);
        return Opaque(Mix(panel, kCyan, glow * 0.8f));
    });
}

// Lilac hatching: the surface the hook does not hold on reads at a glance.
Canvas Hatching() {
    return Paint(256, 256, [](float u, float v) {
        // Eight whole stripes fit along each axis, which lets the diagonals continue across both
        // edges; a fractional count would break them there.
        const float stripe = std::fmod((u + v) * 8.0f, 1.0f);
        // A rising ramp times a falling one gives a band with soft sides: it fades in from 0.42 to
        // 0.5, holds to 0.84 and is gone at 0.92.
        const float line = Smooth(0.42f, 0.5f, stripe) * Smooth(0.92f, 0.84f, stripe);
        return Opaque(Mix(Shade(kViolet, 0.6f + Fbm(u, v, 4, 61, 3) * 0.2f), kLilac, line));
    });
}

Canvas IndigoPanels() {
    return Paint(256, 256, [](float u, float v) {
        const Cell c = Bricks(u, v, 2, 4, true);
        const float bevel = Smooth(0.0f, 0.06f, c.joint);
        // The bevel acts twice, darkening the panel towards its joint and then blending it into
        // ink. The id picks one of four tints, from 0 to 0.36 of the way to violet.
        return Opaque(Mix(kInk, Shade(Mix(kIndigo, kViolet, (c.id % 4) * 0.12f), 0.7f + 0.4f * bevel), bevel));
    });
}

Canvas Rim() {
    return Paint(256, 64, [](float u, float v) {
        // Sixteen whole periods fit the width, so the strip repeats sideways; the v term slants
        // the bars.
        const float hazard = std::fmod(u * 16.0f + v * 2.0f, 1.0f) < 0.5f ? 1.0f : 0.0f;
        const Rgba band = v < 0.3f ? Mix(kAmber, kInk, hazard * 0.85f) : Shade(kSteel, 1.0f - v * 0.6f);
        // The product peaks at v = 0.32 and is zero outside 0.28 to 0.36, laying a dark seam over
        // the change from the striped band to the steel below.
        return Opaque(Mix(band, kSteelDark, Smooth(0.28f, 0.32f, v) * Smooth(0.36f, 0.32f, v)));
    });
}

Canvas ConcreteJpg(uint32_t seed, bool cracked) {
    return Paint(256, 256, [=](float u, float v) {
        const float n = Fbm(u, v, 8, seed, 5);
        // The last term is grain of at most 0.04 either way, one value per pixel. The factor 256
        // has to match the canvas size for that: a larger canvas would show the grain as blocks.
        float shade = 0.75f + 0.35f * n + (Unit(static_cast<int>(u * 256), static_cast<int>(v * 256), seed) - 0.5f) * 0.08f;
        // The cracks use the contour method of Rock, with a shifted seed so that they do not
        // follow the mottling in n.
        if (cracked) shade *= 0.55f + 0.45f * Smooth(0.0f, 0.025f, std::fabs(Fbm(u, v, 3, seed + 9, 4) - 0.5f));
        else shade *= 0.9f + 0.1f * Smooth(0.0f, 0.01f, std::fabs(std::fmod(v * 4.0f, 1.0f) - 0.5f) - 0.48f);
        return Opaque(Shade(kConcrete, shade));
    });
}

Canvas MetalPlates() {
    return Paint(256, 256, [](float u, float v) {
        const Cell c = Bricks(u, v, 2, 3, true);
        // Every other row of treads moves by half a tread, giving a staggered pattern of 8-pixel
        // steps. The bump below peaks at the middle of a tread and falls to zero at 0.35 and 0.65.
        const float tread = std::fmod(u * 32.0f + (std::fmod(v * 32.0f, 2.0f) < 1.0f ? 0.0f : 0.5f), 1.0f);
        const float bump = Smooth(0.35f, 0.5f, tread) * Smooth(0.65f, 0.5f, tread) * 0.15f;
        return Opaque(Mix(kSteelDark, Shade(kSteel, 0.75f + bump + (c.id % 4) * 0.04f), Smooth(0.0f, 0.02f, c.joint)));
    });
}

// Decor: shapes on a transparent ground.
Canvas Plant() {
    return Paint(128, 128, [](float u, float v) {
        float best = 1.0f;
        for (int leaf = 0; leaf < 5; ++leaf) {
            // Fans the leaves from -1.2 to 1.2 radians in steps of 0.6, with 0 pointing straight
            // up: the middle leaf runs from the root at (0.5, 0.95) to a tip at (0.5, 0.2).
            const float angle = -1.2f + 0.6f * static_cast<float>(leaf);
            const float tipX = 0.5f + std::sin(angle) * 0.4f, tipY = 0.95f - std::cos(angle) * 0.75f;
            // Projects the pixel onto the line from root to tip and clamps it to the leaf's
            // length, so t is 0 at the root and 1 at the tip.
            const float t = std::clamp(((u - 0.5f) * (tipX - 0.5f) + (v - 0.95f) * (tipY - 0.95f)) /
                                           ((tipX - 0.5f) * (tipX - 0.5f) + (tipY - 0.95f) * (tipY - 0.95f)),
                                       0.0f, 1.0f);
            const float px = 0.5f + (tipX - 0.5f) * t, py = 0.95f + (tipY - 0.95f) * t;
            // The half width follows a sine, zero at both ends and 0.06 midway, which gives
            // pointed leaves. The smallest distance wins, merging overlapping leaves into one
            // shape with a single dark outline.
            best = std::min(best, std::hypot(u - px, v - py) - 0.06f * std::sin(t * 3.14159f));
        }
        if (best > 0.0f) return Rgba{};
        return best > -0.012f ? Shade(kMoss, 0.5f) : Shade(kMoss, 0.8f + 0.4f * (1.0f - v));
    });
}

Canvas Boulder() {
    return Paint(128, 128, [](float u, float v) {
        // The radius varies with the angle by up to 0.06 either way. Mapping a full turn to 0..1
        // lets the wrapping noise close the outline where atan2 jumps from pi to -pi.
        const float r = 0.42f + (Fbm(std::atan2(v - 0.55f, u - 0.5f) / 6.2832f + 0.5f, 0.0f, 8, 71, 3) - 0.5f) * 0.12f;
        const float d = std::hypot((u - 0.5f) * 1.0f, (v - 0.58f) * 1.3f) - r;
        if (d > 0.0f) return Rgba{};
        // Light comes from the upper left: 0.9 at (0.35, 0.35), while at (0.6, 0.7) the sum is 0.3
        // and the clamp holds it at 0.4 so the far side keeps some colour.
        const float light = std::clamp(0.9f - (u - 0.35f) - (v - 0.35f), 0.4f, 1.2f);
        return d > -0.015f ? kInk : Shade(Mix(kIndigo, kViolet, Fbm(u, v, 4, 72)), light);
    });
}

Canvas Sign() {
    return Paint(128, 128, [](float u, float v) {
        // The post is tested before the board, so it stays visible where the two overlap between v
        // = 0.5 and 0.54.
        if (std::fabs(u - 0.5f) < 0.03f && v > 0.5f) return Shade(kSteelDark, 1.0f);
        const float board = std::max(std::fabs(u - 0.5f) - 0.4f, std::fabs(v - 0.32f) - 0.22f);
        if (board > 0.0f) return Rgba{};
        if (board > -0.03f) return kInk;
        // A diamond centred on u = 0.62, cut off where u leaves 0.25 to 0.75; the larger of the
        // two distances keeps only their common area.
        const float arrow = std::max(std::fabs(v - 0.32f) - (0.16f - std::fabs(u - 0.62f) * 0.9f), std::fabs(u - 0.5f) - 0.25f);
        return arrow < 0.0f ? kInk : kAmber;
    });
}

Canvas Building() {
    return Paint(256, 256, [](float u, float v) {
        const float body = std::max(std::fabs(u - 0.5f) - 0.36f, std::fabs(v - 0.58f) - 0.42f);
        const float roof = std::max(std::fabs(u - 0.5f) - 0.2f, std::fabs(v - 0.12f) - 0.06f);
        // The smaller distance joins both boxes. They overlap from v = 0.16 to 0.18, so no gap
        // opens between them.
        if (std::min(body, roof) > 0.0f) return Rgba{};
        const Cell c = Bricks(u, v, 6, 10, false);
        // Windows keep 0.05 away from the walls and 0.18 of a column from their cell's joints. As
        // the whole cell shares one id, a window is lit or dark as a unit.
        const bool window = body < -0.05f && c.joint > 0.18f && v > 0.22f;
        if (window) return (c.id % 3 == 0) ? kAmber : Shade(kCyan, 0.35f);
        return Shade(kSteelDark, 0.8f + 0.3f * Fbm(u, v, 8, 81, 2));
    });
}

Canvas Pipe() {
    return Paint(256, 64, [](float u, float v) {
        const float d = std::fabs(v - 0.5f) - 0.3f;
        // Collars sit where the quarter-length sections meet. Half a collar falls at each end of
        // the image, so two pipes laid end to end complete it.
        const float collar = std::fabs(std::fmod(u * 4.0f, 1.0f) - 0.5f) > 0.44f ? 0.08f : 0.0f;
        if (d > collar) return Rgba{};
        // The highlight sits at v = 0.4, a little above the axis, to make the pipe look round; the
        // value can drop below zero near the lower rim, hence the max below.
        const float round = 1.0f - std::fabs(v - 0.4f) * 2.2f;
        return Shade(collar > 0.0f && d > 0.0f ? kSteelDark : kSteel, 0.5f + 0.7f * std::max(round, 0.0f));
    });
}

// Draws both crate kinds; `wood` colours the face only when `metal` is false.
Canvas Crate(Rgba wood, bool metal) {
    return Paint(128, 128, [=](float u, float v) {
        const float box = std::max(std::fabs(u - 0.5f), std::fabs(v - 0.5f)) - 0.44f;
        if (box > 0.0f) return Rgba{};
        const float frame = -box < 0.07f ? 1.0f : 0.0f;
        // Marks both diagonals of the square, which cross in the centre.
        const float brace = std::min(std::fabs(u - v), std::fabs(u + v - 1.0f)) < 0.05f ? 1.0f : 0.0f;
        const Rgba face = metal ? Shade(kSteel, 0.7f + Fbm(u, v, 4, 91, 2) * 0.3f)
                                : Shade(wood, 0.75f + 0.25f * std::sin(v * 60.0f + Fbm(u, v, 4, 92) * 5.0f));
        // Must come before the frame test, since the outermost 0.012 also counts as frame and
        // would lose its ink outline.
        if (-box < 0.012f) return kInk;
        return frame + brace > 0.0f ? Shade(metal ? kSteelDark : kAmber, metal ? 1.0f : 0.55f) : face;
    });
}

Canvas Beam() {
    return Paint(256, 64, [](float u, float v) {
        if (std::fabs(v - 0.5f) > 0.36f) return Rgba{};
        const bool flange = std::fabs(v - 0.5f) > 0.26f;
        // Taking the absolute offset from the middle mirrors the rivets, so one expression places
        // a row of eight on each flange, centred at 0.31 from the axis.
        const float rivet = std::hypot(std::fmod(u * 8.0f, 1.0f) - 0.5f, (std::fabs(v - 0.5f) - 0.31f) * 8.0f);
        if (flange && rivet < 0.18f) return Shade(kSteel, 1.3f);
        return Shade(Mix(kSteelDark, kViolet, 0.2f), flange ? 1.1f : 0.8f);
    });
}

Canvas ServicePanel() {
    return Paint(128, 128, [](float u, float v) {
        const float box = std::max(std::fabs(u - 0.5f) - 0.42f, std::fabs(v - 0.5f) - 0.46f);
        if (box > 0.0f) return Rgba{};
        if (box > -0.02f) return kInk;
        // Slots repeat every eighth of the height; in the lower part their centres fall at v =
        // 0.5625, 0.6875, 0.8125 and 0.9375.
        const float slot = std::fabs(std::fmod(v * 8.0f, 1.0f) - 0.5f);
        if (v > 0.55f && std::fabs(u - 0.5f) < 0.3f && slot < 0.12f) return Shade(kSteelDark, 0.6f);
        if (std::hypot(u - 0.3f, v - 0.25f) < 0.06f) return kCyan;
        if (std::hypot(u - 0.5f, v - 0.25f) < 0.06f) return kAmber;
        return Shade(kSteel, 0.8f + 0.15f * Fbm(u, v, 4, 101, 2));
    });
}

Canvas HazardStrip() {
    return Paint(256, 32, [](float u, float v) {
        if (v < 0.1f || v > 0.9f) return kInk;
        // One stripe period is 32 pixels across, and v moves it by one period over the 32-pixel
        // height, so the stripes lean at 45 degrees.
        return std::fmod(u * 8.0f + v * 1.0f, 1.0f) < 0.5f ? kAmber : kInk;
    });
}

Canvas Beacon() {
    return Paint(64, 64, [](float u, float v) {
        const float halo = std::hypot(u - 0.5f, v - 0.42f);
        if (v > 0.7f && std::fabs(u - 0.5f) < 0.22f && v < 0.92f) return Shade(kSteelDark, 1.0f);
        if (halo < 0.2f) return Mix(Rgba{255, 236, 180, 255}, kAmber, halo / 0.2f);
        const float glow = Smooth(0.48f, 0.2f, halo);
        // The colour stays amber and only alpha fades, squared for a softer tail: at distance 0.34
        // glow is 0.5 and alpha is 50.
        return glow > 0.0f ? Rgba{kAmber.r, kAmber.g, kAmber.b, 200.0f * glow * glow} : Rgba{};
    });
}

Canvas Fern() {
    return Paint(128, 128, [](float u, float v) {
        const float stem = std::fabs(u - 0.5f - std::sin(v * 3.0f) * 0.05f);
        if (stem < 0.015f && v > 0.1f) return Shade(kMoss, 0.6f);
        const float side = u < 0.5f ? -1.0f : 1.0f;
        // Multiplying by the side turns the offset into a distance from the middle, so both halves
        // mirror each other and the fronds rise as they go outwards.
        const float frond = std::fabs(std::fmod(v * 10.0f + (u - 0.5f) * side * 6.0f, 1.0f) - 0.5f);
        // Fronds are longest, 0.4, at v = 0.55 and shrink to about 0.08 at v = 0.1 and at the
        // bottom edge.
        const float reach = 0.4f * (1.0f - std::fabs(v - 0.55f) * 1.8f);
        if (v > 0.1f && std::fabs(u - 0.5f) < reach && frond < 0.18f) return Shade(kMoss, 0.8f + 0.3f * (1.0f - v));
        return Rgba{};
    });
}

// Backgrounds: a factory skyline whose distance shows in its haze.
Canvas Factory(float haze, uint32_t seed, bool sky) {
    return Paint(512, 256, [=](float u, float v) {
        const int column = static_cast<int>(u * 16.0f);
        // This is the roof line measured from the top of the image, between 0.35 and 0.75, so a
        // larger value means a lower building.
        const float height = 0.35f + Unit(column, 0, seed) * 0.4f;
        // About three columns in ten get a chimney, a narrow strip in the column's middle that
        // rises 0.25 above the roof.
        const bool chimney = Unit(column, 1, seed) > 0.7f && std::fabs(std::fmod(u * 16.0f, 1.0f) - 0.5f) < 0.12f;
        const float top = chimney ? height - 0.25f : height;
        const Rgba far = Mix(kIndigo, kLilac, haze);
        if (v < top) {
            // Without sky the area above the roofs stays transparent, so a layer behind can show
            // through.
            if (!sky) return Rgba{};
            return Opaque(Mix(Shade(kViolet, 0.7f), Shade(kLilac, 1.05f), v));
        }
        const Cell c = Bricks(u, v, 64, 32, false);
        // Windows start 0.05 below the roof line and stay off chimneys. Cells are 8 pixels square
        // here, and the joint limit leaves windows 4 pixels wide and 6 high.
        const bool window = !chimney && c.joint > 0.2f && c.id % 5 == 0 && v > top + 0.05f;
        const Rgba wall = Mix(Shade(kSteelDark, 0.8f), far, haze);
        // Windows take a little less haze than the wall gets, so they still stand out in the far
        // layer.
        return Opaque(window ? Mix(kAmber, far, haze * 0.8f) : wall);
    });
}

Canvas DistantSupport() {
    return Paint(512, 256, [](float u, float v) {
        const Rgba sky = Mix(Shade(kIndigo, 0.6f), kViolet, v);
        // The opposite signs of the v terms give two sets of slanted lines that cross; the smaller
        // distance draws both as a lattice.
        const float truss = std::min(std::fabs(std::fmod(u * 6.0f + v * 2.0f, 1.0f) - 0.5f),
                                     std::fabs(std::fmod(u * 6.0f - v * 2.0f, 1.0f) - 0.5f));
        const bool girder = (v > 0.55f && v < 0.62f) || (v > 0.55f && truss < 0.04f);
        return Opaque(girder ? Mix(kInk, sky, 0.35f) : sky);
    });
}

// The pack's photographs-to-be are JPEG files: opaque, so the alpha goes.
bool WriteJpg(const std::string& path, const Canvas& canvas) {
    const std::vector<unsigned char> rgba = canvas.Bytes();
    std::vector<unsigned char> rgb;
    rgb.reserve(rgba.size() / 4 * 3);
    // Copies three of each four bytes, dropping alpha without blending, so the canvas should be
    // opaque already.
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return zm_art::WriteRgbJpg(path, canvas.width(), canvas.height(), rgb, 90);
}

struct Output {
    std::string path;
    // Holds plain painters and lambdas with fixed arguments alike; nothing is painted until the
    // loop in main calls it.
    std::function<Canvas()> paint;
    bool jpeg = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string editor = root + "/assets/map_editor";
    const std::string pack = root + "/assets/artpacks/industrial_cc0/ready";
    const Output outputs[] = {
        {editor + "/rock.png", Rock},
        {editor + "/metal.png", Metal},
        {editor + "/wood.png", Wood},
        {editor + "/earth.png", Earth},
        {editor + "/future.png", Future},
        {editor + "/plant.png", Plant},
        {editor + "/boulder.png", Boulder},
        {editor + "/sign.png", Sign},
        {editor + "/building.png", Building},
        {editor + "/pipe.png", Pipe},
        {editor + "/crate.png", [] { return Crate(kWood, false); }},
        {editor + "/graphic_arena/industrial-rim.png", Rim},
        {editor + "/industrial/service-pipes.png", Pipe},
        {editor + "/industrial/supply-crate.png", [] { return Crate(Mix(kWood, kAmber, 0.3f), false); }},
        {editor + "/industrial/industrial-fern.png", Fern},
        {editor + "/graphic_arena/terrain-indigo.png", IndigoPanels},
        {editor + "/graphic_arena/terrain-sans-grappin.png", Hatching},
        {editor + "/graphic_arena/support-lointain.png", DistantSupport},
        {pack + "/materials/wall-cracked.jpg", [] { return ConcreteJpg(111, true); }, true},
        {pack + "/materials/concrete-poured.jpg", [] { return ConcreteJpg(121, false); }, true},
        {pack + "/materials/metal-plates.jpg", MetalPlates, true},
        {pack + "/decor/beam-riveted.png", Beam},
        {pack + "/decor/panel-service.png", ServicePanel},
        {pack + "/decor/crate-metal.png", [] { return Crate(kSteel, true); }},
        {pack + "/decor/hazard-strip.png", HazardStrip},
        {pack + "/decor/beacon-amber.png", Beacon},
        {pack + "/backgrounds/factory-near.png", [] { return Factory(0.0f, 131, false); }},
        {pack + "/backgrounds/factory-middle.png", [] { return Factory(0.35f, 132, false); }},
        {pack + "/backgrounds/factory-far.png", [] { return Factory(0.7f, 133, true); }},
    };
    for (const Output& output : outputs) {
        // Each path contains "/assets/", so rfind finds a slash whatever root was given.
        const std::string folder = output.path.substr(0, output.path.rfind('/'));
        const Canvas canvas = output.paint();
        // The folder has to exist before the file is written, and && skips the write if creating
        // it failed.
        const bool written = zm_art::MakeFolders(folder) &&
                             (output.jpeg ? WriteJpg(output.path, canvas) : zm_art::WritePng(output.path, canvas));
        if (!written) {
            std::fprintf(stderr, "make_map_images: cannot write %s\n", output.path.c_str());
            // Stops at the first failure; images written before it stay on disk.
            return 1;
        }
    }
    return 0;
}
