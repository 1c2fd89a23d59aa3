// Writes the botanical accents' sprite sheet,
//   assets/vegetation/botanical-accents-v3.png  1536 x 1024 RGBA
// under the folder given as the first argument (the repository root by
// default). Eight small plants, each inside its cell of the accent palette
// with its root on the cell's pivot: six standing plants (broad fern, fine
// fern, round creeper, pointed rosette, seed grass, small clover) growing up
// from the root, and two trails (round and pointed leaves) hanging down from
// it. Outside the plants the sheet is transparent. Integer hashes and plain
// float arithmetic only, so each run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

// Plants are drawn as soft-edged shapes in one in-memory sheet, which is copied to a canvas and
// written as a PNG only once all of them are done. Each plant function walks its stems outward
// from the cell's pivot and lays strokes, leaves and discs along them. These shapes all go through
// Sheet::Fill, which clips to the cell and blends over what is already there, so later shapes
// cover earlier ones. Sizes and tints vary through a hash of a salt and an index, with no random
// state kept, so changing a salt or an index formula changes the picture.
constexpr int kWidth = 1536;
constexpr int kHeight = 1024;
constexpr float kPi = 3.14159265f;

// The pivot is in sheet pixels like the corner, not relative to it: the second cell spans x 440 to
// 750 and its pivot x is 586.
struct Cell {
    float x, y, width, height, pivotX, pivotY;
};

// The palette the game reads: cell rectangles and root pivots in sheet pixels.
constexpr Cell kCells[8] = {
    {8, 130, 416, 334, 210, 395},    {440, 144, 310, 320, 586, 400},  {780, 250, 392, 214, 970, 409},
    {1190, 215, 330, 245, 1346, 405}, {45, 580, 345, 370, 207, 897},  {425, 660, 350, 300, 610, 917},
    {880, 540, 220, 455, 976, 566},  {1240, 532, 235, 453, 1357, 554},
};

// Unsigned arithmetic wraps modulo 2^32, which the mixing relies on; with signed integers the
// overflow would be undefined.
uint32_t Hash(uint32_t a, uint32_t b) {
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Dropping the low 8 bits leaves 24, which a float holds exactly, so the result lies in [0, 1):
// the largest is 16777215 / 16777216. Converting all 32 bits could round up to 1.
float Unit(uint32_t a, uint32_t b) { return static_cast<float>(Hash(a, b) >> 8) / 16777216.0f; }

// A sheet painted shape by shape, each shape only over its box and its cell.
class Sheet {
public:
    Sheet() : px_(static_cast<size_t>(kWidth) * kHeight) {}

    // `distance` takes a pixel centre and returns how far it lies outside the shape, in pixels,
    // negative inside. The box must hold the whole shape, since pixels beyond it and its small
    // margin are not visited.
    template <typename Distance>
    void Fill(const Cell& cell, float x0, float y0, float x1, float y1, Rgba colour, Distance distance) {
        // The bounds are widened by one pixel because the soft edge reaches half a pixel past the
        // shape, then held within the sheet so that the index below stays in range. A box well
        // outside the cell gives an empty loop.
        const int ax = std::max(static_cast<int>(std::floor(std::max(x0, cell.x))) - 1, 0);
        const int ay = std::max(static_cast<int>(std::floor(std::max(y0, cell.y))) - 1, 0);
        const int bx = std::min(static_cast<int>(std::ceil(std::min(x1, cell.x + cell.width))) + 1, kWidth);
        const int by = std::min(static_cast<int>(std::ceil(std::min(y1, cell.y + cell.height))) + 1, kHeight);
        for (int y = ay; y < by; ++y) {
            for (int x = ax; x < bx; ++x) {
                const float px = static_cast<float>(x) + 0.5f;
                const float py = static_cast<float>(y) + 0.5f;
                // Two pixels of margin keep filtering inside the cell.
                if (px < cell.x + 2 || py < cell.y + 2 || px > cell.x + cell.width - 2 ||
                    py > cell.y + cell.height - 2) {
                    continue;
                }
                // The edge is one pixel wide: a distance of -0.5 or less covers fully, 0 covers
                // half, and 0.5 or more leaves the pixel untouched.
                const float cover = std::clamp(0.5f - distance(px, py), 0.0f, 1.0f);
                if (cover <= 0.0f) continue;
                Rgba c = colour;
                c.a *= cover;
                Over(px_[static_cast<size_t>(y) * kWidth + x], c);
            }
        }
    }

    // A stroke from a to b tapering from radius ra to rb.
    void Stroke(const Cell& cell, float ax, float ay, float bx, float by, float ra, float rb, Rgba colour) {
        // The larger radius pads the box at both ends, so the wider end is not cut whichever way
        // the stroke tapers.
        const float r = std::max(ra, rb);
        Fill(cell, std::min(ax, bx) - r, std::min(ay, by) - r, std::max(ax, bx) + r, std::max(ay, by) + r, colour,
             [=](float px, float py) {
                 const float dx = bx - ax, dy = by - ay;
                 // The floor keeps the division below defined when both ends coincide; the stroke
                 // then becomes a disc of radius ra.
                 const float len2 = std::max(dx * dx + dy * dy, 1e-6f);
                 // t is the nearest point's place along the segment, clamped so that the ends are
                 // round. The radius follows it: from 3 to 1, the middle has t = 0.5 and radius 2.
                 const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f);
                 const float qx = ax + dx * t - px, qy = ay + dy * t - py;
                 return std::sqrt(qx * qx + qy * qy) - (ra + (rb - ra) * t);
             });
    }

    // A leaf: an ellipse of half-length a and half-width b along `angle`, its base at (x, y);
    // `pointed` sharpens both ends.
    void Leaf(const Cell& cell, float x, float y, float angle, float a, float b, bool pointed, Rgba colour) {
        const float c = std::cos(angle), s = std::sin(angle);
        // The centre lies one half-length from the base, so (x, y) is the leaf's near end. The
        // square box of half-side a holds the leaf at any angle only while b is no larger than a,
        // as it is for the callers here.
        const float cx = x + c * a, cy = y + s * a;
        Fill(cell, cx - a - 1, cy - a - 1, cx + a + 1, cy + a + 1, colour, [=](float px, float py) {
            // u runs along the leaf and v across it, both scaled so that the outline lies within
            // -1 to 1.
            const float u = ((px - cx) * c + (py - cy) * s) / a;
            const float v = (-(px - cx) * s + (py - cy) * c) / b;
            // This is the half-width at u as a share of b. At u = 0.6 the round leaf still has 0.8
            // of it, the pointed one 0.4, because its sides are straight lines.
            const float width = pointed ? std::max(1.0f - std::fabs(u), 0.0f) : std::sqrt(std::max(1.0f - u * u, 0.0f));
            // Past the ends the width is zero, so a pixel on the axis would get distance 0 and
            // half cover, drawing a line beyond the tip. Returning at least 0.5 leaves it
            // unpainted.
            if (std::fabs(u) >= 1.0f) return (std::fabs(u) - 1.0f) * a + 0.5f;
            return (std::fabs(v) - width) * b;
        });
        // The midrib, a shade darker.
        Stroke(cell, x, y, x + c * a * 1.7f, y + s * a * 1.7f, 0.9f, 0.4f, zm_art::Shade(colour, 0.72f));
    }

    void Disc(const Cell& cell, float x, float y, float r, Rgba colour) {
        Fill(cell, x - r, y - r, x + r, y + r, colour,
             [=](float px, float py) { return std::sqrt((px - x) * (px - x) + (py - y) * (py - y)) - r; });
    }

    void CopyInto(zm_art::Canvas& canvas) const {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) canvas.Set(x, y, px_[static_cast<size_t>(y) * kWidth + x]);
        }
    }

private:
    // Blends src over dst with alpha kept separate from colour, hence the division by oa. A
    // half-covered pixel over a transparent one gets alpha 0.5 and the full source colour, so
    // edges against the empty sheet do not darken.
    static void Over(Rgba& dst, Rgba src) {
        const float sa = src.a / 255.0f;
        const float da = dst.a / 255.0f;
        const float oa = sa + da * (1.0f - sa);
        // With both alphas zero there is no colour to recover, and the divisions below would be by
        // zero.
        if (oa <= 0.0f) {
            dst = {};
            return;
        }
        dst.r = (src.r * sa + dst.r * da * (1.0f - sa)) / oa;
        dst.g = (src.g * sa + dst.g * da * (1.0f - sa)) / oa;
        dst.b = (src.b * sa + dst.b * da * (1.0f - sa)) / oa;
        dst.a = oa * 255.0f;
    }
    std::vector<Rgba> px_;
};

const Rgba kStem{78, 104, 46, 255};
const Rgba kLeaf{92, 148, 60, 255};
const Rgba kLight{132, 178, 74, 255};
const Rgba kDeep{54, 98, 44, 255};
const Rgba kSeed{196, 176, 112, 255};
const Rgba kClover{104, 156, 82, 255};

// The two draws use salts 7 apart so that they vary independently; a caller's other salts should
// not fall on salt + 7. The second weight stays below 0.35.
Rgba LeafColour(uint32_t salt, uint32_t i) {
    return zm_art::Mix(zm_art::Mix(kDeep, kLeaf, Unit(salt, i)), kLight, 0.35f * Unit(salt + 7, i));
}

// A curved frond from the root: `steps` segments turning by `bend` each, leaflets on both sides.
void Frond(Sheet& sheet, const Cell& cell, uint32_t salt, float angle, float length, float bend, float leaflet,
           float width, bool pointed, int steps) {
    float x = cell.pivotX, y = cell.pivotY;
    const float step = length / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(steps);
        const float nx = x + std::cos(angle) * step, ny = y + std::sin(angle) * step;
        // The end radius uses the next segment's t, so neighbouring segments meet at equal width.
        // The stem tapers to 40% of `width` at the tip.
        sheet.Stroke(cell, x, y, nx, ny, width * (1.0f - 0.6f * t), width * (1.0f - 0.6f * (t + 1.0f / steps)), kStem);
        const float size = leaflet * (1.0f - 0.75f * t) * (0.8f + 0.4f * Unit(salt, static_cast<uint32_t>(i)));
        // The first node stays bare, leaving a short stalk above the root.
        if (i > 0 && size > 2.0f) {
            const uint32_t k = static_cast<uint32_t>(i);
            sheet.Leaf(cell, nx, ny, angle - 1.05f, size, size * 0.34f, pointed, LeafColour(salt, 2 * k));
            sheet.Leaf(cell, nx, ny, angle + 1.05f, size, size * 0.34f, pointed, LeafColour(salt, 2 * k + 1));
        }
        x = nx;
        y = ny;
        angle += bend;
    }
    // Index 99 lies beyond the 2k + 1 used above, at most 31 with 16 steps, so the end leaf has
    // its own tint.
    sheet.Leaf(cell, x, y, angle, leaflet * 0.35f, leaflet * 0.14f, pointed, LeafColour(salt, 99));
}

void BroadFern(Sheet& s, const Cell& c) {
    for (int i = 0; i < 7; ++i) {
        const float spread = (static_cast<float>(i) - 3.0f) / 3.0f;
        // y grows downward, so -kPi / 2 points up. The bend has the sign of the spread, so fronds
        // curl outward: the leftmost turns 12 times by -0.06, 0.72 radians in all.
        Frond(s, c, 10u + static_cast<uint32_t>(i), -kPi / 2 + spread * 1.15f, 200.0f - 40.0f * std::fabs(spread),
              spread * 0.06f, 34.0f, 3.2f, false, 12);
    }
}

void FineFern(Sheet& s, const Cell& c) {
    for (int i = 0; i < 6; ++i) {
        // With six fronds the centre falls between two of them, at spreads -0.2 and 0.2, so none
        // stands exactly upright.
        const float spread = (static_cast<float>(i) - 2.5f) / 2.5f;
        Frond(s, c, 30u + static_cast<uint32_t>(i), -kPi / 2 + spread * 0.8f, 225.0f - 50.0f * std::fabs(spread),
              spread * 0.05f, 22.0f, 2.2f, true, 16);
    }
}

void RoundCreeper(Sheet& s, const Cell& c) {
    for (int i = 0; i < 9; ++i) {
        const float spread = (static_cast<float>(i) - 4.0f) / 4.0f;
        const float angle = -kPi / 2 + spread * 1.35f;
        const float length = 120.0f + 40.0f * Unit(50, static_cast<uint32_t>(i));
        float x = c.pivotX, y = c.pivotY;
        for (int k = 0; k < 6; ++k) {
            const float nx = x + std::cos(angle + 0.12f * static_cast<float>(k) * spread) * length / 6.0f;
            // Only the vertical step is scaled by 0.55, which keeps the creeper low and wide.
            const float ny = y + std::sin(angle + 0.12f * static_cast<float>(k) * spread) * length / 6.0f * 0.55f;
            s.Stroke(c, x, y, nx, ny, 2.4f, 2.0f, kStem);
            // i * 8 + k is unique because k stays below 8; raising the inner count past 8 would
            // repeat sizes and tints between runners.
            s.Disc(c, nx, ny, 13.0f + 6.0f * Unit(51, static_cast<uint32_t>(i * 8 + k)),
                   LeafColour(52, static_cast<uint32_t>(i * 8 + k)));
            x = nx;
            y = ny;
        }
    }
}

void PointedRosette(Sheet& s, const Cell& c) {
    for (int i = 0; i < 11; ++i) {
        const float spread = (static_cast<float>(i) - 5.0f) / 5.0f;
        // The middle leaves are longest: 74 to 82 at spread 0, against 42 to 50 at the outer ones.
        const float length = 42.0f + 32.0f * (1.0f - std::fabs(spread)) + 8.0f * Unit(60, static_cast<uint32_t>(i));
        s.Leaf(c, c.pivotX, c.pivotY - 4.0f, -kPi / 2 + spread * 1.4f, length, length * 0.3f, true,
               LeafColour(61, static_cast<uint32_t>(i)));
    }
}

void SeedGrass(Sheet& s, const Cell& c) {
    for (int i = 0; i < 14; ++i) {
        const float spread = (static_cast<float>(i) - 6.5f) / 6.5f;
        const float length = 220.0f + 70.0f * Unit(70, static_cast<uint32_t>(i));
        const float angle = -kPi / 2 + spread * 0.55f;
        const float bend = spread * 0.025f;
        float x = c.pivotX, y = c.pivotY, a = angle;
        for (int k = 0; k < 10; ++k) {
            const float nx = x + std::cos(a) * length / 10.0f, ny = y + std::sin(a) * length / 10.0f;
            // Each segment ends at the radius where the next begins, from 3 at the root to 0.5 at
            // the tip after ten segments. More than twelve would make it negative.
            s.Stroke(c, x, y, nx, ny, 3.0f - 0.25f * static_cast<float>(k), 2.75f - 0.25f * static_cast<float>(k),
                     LeafColour(71, static_cast<uint32_t>(i)));
            x = nx;
            y = ny;
            a += bend;
        }
        // Every third blade, five of the fourteen, carries seeds, set back from the tip in 8-pixel
        // steps and tilted to alternate sides.
        if (i % 3 == 0) {
            for (int k = 0; k < 5; ++k) {
                s.Leaf(c, x - std::cos(a) * 8.0f * static_cast<float>(k), y - std::sin(a) * 8.0f * static_cast<float>(k),
                       a + (k % 2 == 0 ? 0.5f : -0.5f), 7.0f, 3.0f, false, kSeed);
            }
        }
    }
}

void SmallClover(Sheet& s, const Cell& c) {
    for (int i = 0; i < 8; ++i) {
        const float spread = (static_cast<float>(i) - 3.5f) / 3.5f;
        const float angle = -kPi / 2 + spread * 0.8f;
        const float length = 110.0f + 60.0f * Unit(80, static_cast<uint32_t>(i));
        const float tx = c.pivotX + std::cos(angle) * length, ty = c.pivotY + std::sin(angle) * length;
        s.Stroke(c, c.pivotX, c.pivotY, tx, ty, 2.2f, 1.6f, kStem);
        for (int k = 0; k < 3; ++k) {
            // 2.1 radians is about 120 degrees, so the three leaflets spread evenly. Their radius
            // of 14 exceeds the 12 from the stem's end, so they overlap there and hide it.
            const float a = -kPi / 2 + (static_cast<float>(k) - 1.0f) * 2.1f + spread * 0.3f;
            const float x = tx + std::cos(a) * 12.0f, y = ty + std::sin(a) * 12.0f;
            s.Disc(c, x, y, 14.0f, zm_art::Mix(kClover, kLight, 0.3f * Unit(81, static_cast<uint32_t>(i * 3 + k))));
        }
    }
}

// Vines hanging from the root at the top of the cell.
void Trail(Sheet& s, const Cell& c, bool pointed, uint32_t salt) {
    for (int i = 0; i < 5; ++i) {
        const float spread = (static_cast<float>(i) - 2.0f) / 2.0f;
        const float length = 330.0f + 60.0f * Unit(salt, static_cast<uint32_t>(i));
        float x = c.pivotX, y = c.pivotY;
        const int steps = 18;
        for (int k = 0; k < steps; ++k) {
            const float t = static_cast<float>(k) / steps;
            // x is computed from the pivot rather than accumulated: the first sine bows the outer
            // vines up to 55 pixels out and partly back, the second adds a ripple of up to 12.
            // Only y adds up step by step.
            const float nx = c.pivotX + spread * 55.0f * std::sin(t * kPi * 0.9f) + 12.0f * std::sin(t * 9.0f + spread);
            const float ny = y + length / steps;
            s.Stroke(c, x, y, nx, ny, 2.6f - 1.2f * t, 2.6f - 1.2f * (t + 1.0f / steps), kStem);
            const uint32_t n = static_cast<uint32_t>(i * 32 + k);
            const float side = k % 2 == 0 ? -1.0f : 1.0f;
            if (pointed) {
                s.Leaf(c, nx, ny, kPi / 2 + side * 0.9f, 16.0f - 6.0f * t, 5.0f, true, LeafColour(salt + 1, n));
            } else {
                s.Disc(c, nx + side * 9.0f, ny + 3.0f, 10.0f - 3.0f * t, LeafColour(salt + 1, n));
            }
            x = nx;
            y = ny;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/vegetation";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    Sheet sheet;
    BroadFern(sheet, kCells[0]);
    FineFern(sheet, kCells[1]);
    RoundCreeper(sheet, kCells[2]);
    PointedRosette(sheet, kCells[3]);
    SeedGrass(sheet, kCells[4]);
    SmallClover(sheet, kCells[5]);
    // The salts are 5 apart because each trail uses salt, salt + 1 and, through the leaf colour,
    // salt + 8: 90, 91, 98 and 95, 96, 103 do not meet.
    Trail(sheet, kCells[6], false, 90u);
    Trail(sheet, kCells[7], true, 95u);
    zm_art::Canvas canvas(kWidth, kHeight);
    sheet.CopyInto(canvas);
    const std::string path = folder + "/botanical-accents-v3.png";
    if (!zm_art::WritePng(path, canvas)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
