// Writes the flora art pack "assets/artpacks/ziv5_flora_v1/" under the folder
// given as the first argument (the repository root by default): "catalog.json"
// with thirty families over five sheets, the five sheets of 3 x 6 sprites
// (720 x 2160, cells of 240 x 360 with the ground line at y = 280), and
// "dandelion-seeds-v7.png", eight pappus drawings in a 4 x 2 grid.
//
// Sheet 0's rows 0 and 1 are dandelions: white seed discs inside the head
// ellipses the loader cuts along, on dark stems that follow its stem guides.
// Every other sprite is drawn from a few plant shapes with seeded variation.
// The colours are the arena's: deep teal stems, mint and cyan glows, violet
// and amber accents on the dark blue night.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "infra/render/flora/flora_seed_tables.h"
#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;
namespace ri = infra::render_internal;

// Three columns by six rows of these cells make the 720 x 2160 sheet. The ground line leaves 80
// pixels of each cell below the plants' feet.
constexpr int kCellW = 240;
constexpr int kCellH = 360;
constexpr int kSheetW = kCellW * 3;
constexpr int kSheetH = kCellH * 6;
constexpr float kGround = 280.0f;
constexpr float kPi = std::numbers::pi_v<float>;

constexpr Rgba kStemDark{30, 64, 50, 255};      // below 90 in every channel
constexpr Rgba kLeafGreen{72, 150, 86, 255};
constexpr Rgba kSeedWhite{242, 248, 245, 255};
constexpr Rgba kMint{165, 236, 203, 255};
constexpr Rgba kCyan{120, 220, 236, 255};
constexpr Rgba kViolet{176, 140, 232, 255};
constexpr Rgba kAmber{236, 196, 120, 255};
constexpr Rgba kRose{232, 150, 176, 255};
constexpr Rgba kCapBrown{150, 104, 82, 255};

// Scrambles the bits of a seed so that neighbouring seeds give unrelated values. It keeps no
// state: the same input gives the same output, whatever was drawn before. Zero maps to zero.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// The top 24 bits fit a float exactly, so the result runs from 0 up to but never reaching 1.
// Counts such as `5 + int(Unit(x) * 4)` rely on that: they give 5 to 8, never 9.
float Unit(uint32_t x) { return static_cast<float>(Mix(x) >> 8) * (1.0f / 16777216.0f); }

// The ends are round and reach `radius` beyond both points, so consecutive blades sharing a point
// join without a gap.
void Blade(Canvas& c, float x0, float y0, float x1, float y1, float radius, Rgba colour) {
    c.Fill([&](float x, float y) { return zm_art::Capsule(x, y, x0, y0, x1, y1, radius); },
           [&](float, float) { return colour; });
}

// Both radii must be above zero, as each divides.
void Disc(Canvas& c, float cx, float cy, float rx, float ry, Rgba colour) {
    // An ellipse as a scaled circle; the distance is exact enough for a one-pixel edge.
    const float r = std::min(rx, ry);
    // Scaling by the smaller radius keeps the value from exceeding the true distance. With radii
    // 40 and 20, a point 1 unit past the wide end reads 0.5, so the edge is a little softer there.
    c.Fill([&](float x, float y) {
               const float dx = (x - cx) / rx;
               const float dy = (y - cy) / ry;
               return (std::sqrt(dx * dx + dy * dy) - 1.0f) * r;
           },
           [&](float, float) { return colour; });
}

// A rosette of leaves along the ground joining every stem foot.
void Rosette(Canvas& c, float left, float right, uint32_t seed) {
    const int leaves = 5;
    for (int i = 0; i < leaves; ++i) {
        // Feet stand at the middle of five equal shares, not at the ends: from 60 to 180 they fall
        // at 72, 96, 120, 144 and 168.
        const float t = (static_cast<float>(i) + 0.5f) / leaves;
        const float x = left + (right - left) * t;
        const float lean = (Unit(seed + i) - 0.5f) * 26.0f;
        Blade(c, x, kGround + 4.0f, x + lean, kGround - 12.0f - 10.0f * Unit(seed ^ (i * 77u)), 4.0f, kLeafGreen);
    }
    // This bar ties the separate leaves together and reaches the outermost stem feet, which the
    // leaves alone do not.
    Blade(c, left, kGround + 4.0f, right, kGround + 4.0f, 4.5f, kLeafGreen);
}

// Heads, then rosette, then stems: each layer covers the one before. The ellipses come as
// fractions of the cell and are scaled here, while the guides' points are already in cell pixels.
void Dandelion(Canvas& c, int row, int column) {
    for (const ri::FloraSeedEllipse& e : ri::FloraSeedHeadEllipses(row, column)) {
        const float cx = e.cx * kCellW;
        const float cy = e.cy * kCellH;
        // Kept inside the ellipse so every seed pixel lies where the loader looks for heads.
        const float rx = std::min({e.rx * kCellW * 0.82f, cx - 6.0f, kCellW - 6.0f - cx});
        // The width is also cut so the disc ends at least 6 pixels from the cell's sides: a head
        // centred at x = 40 gets at most 34. This needs a centre more than 6 pixels inside.
        Disc(c, cx, cy, rx, e.ry * kCellH * 0.82f, kSeedWhite);
        Disc(c, cx, cy, e.rx * kCellW * 0.18f, e.ry * kCellH * 0.18f, Rgba{214, 226, 200, 255});
    }
    // Stems over the heads and the leaves: the loader keeps dark pixels on a guide with the stem.
    const auto& guides = ri::FloraSeedStemGuides(row, column);
    // Starting from the opposite sides lets the first guide set both bounds. A guide's last point
    // is taken as its foot, so each guide needs at least one point.
    float left = kCellW, right = 0.0f;
    for (const ri::FloraStemGuide& g : guides) {
        left = std::min(left, g.points[g.count - 1].x);
        right = std::max(right, g.points[g.count - 1].x);
    }
    Rosette(c, left - 6.0f, right + 6.0f, 0x5eedu + row * 3u + column);
    for (const ri::FloraStemGuide& g : guides) {
        // A guide of n points gives n - 1 blades; one with a single point draws nothing.
        for (int i = 0; i + 1 < g.count; ++i) {
            Blade(c, g.points[i].x, g.points[i].y, g.points[i + 1].x, g.points[i + 1].y, 2.2f, kStemDark);
        }
    }
}

// Thin blades fanned from one foot.
void Grass(Canvas& c, uint32_t seed, Rgba tip) {
    const float foot = 120.0f + (Unit(seed) - 0.5f) * 20.0f;
    // Five to eight blades, so the division by blades - 1 below is never by zero.
    const int blades = 5 + static_cast<int>(Unit(seed ^ 0x11u) * 4.0f);
    for (int i = 0; i < blades; ++i) {
        const float spread = (static_cast<float>(i) / (blades - 1) - 0.5f) * 150.0f;
        const float height = 120.0f + Unit(seed + i * 31u) * 120.0f;
        // With the foot at 110 to 130, a spread of up to 75 either way and 15 of jitter, tips stay
        // between x = 20 and x = 220.
        const float tipX = foot + spread + (Unit(seed ^ (i * 7u)) - 0.5f) * 30.0f;
        // Half way up, a blade has gone only 35% of its way sideways, so it rises steeply and then
        // bends out. A spread of 75 puts the middle 26 pixels out.
        const float midX = foot + spread * 0.35f;
        Blade(c, foot, kGround, midX, kGround - height * 0.5f, 4.0f, kLeafGreen);
        Blade(c, midX, kGround - height * 0.5f, tipX, kGround - height, 2.5f, zm_art::Mix(kLeafGreen, tip, 0.6f));
    }
    Blade(c, foot - 14.0f, kGround, foot + 14.0f, kGround, 5.0f, kStemDark);
}

// A stem with petals around a glowing centre, one to three heads.
void Flower(Canvas& c, uint32_t seed, Rgba petal) {
    const float foot = 120.0f;
    const int heads = 1 + static_cast<int>(Unit(seed) * 3.0f);
    for (int h = 0; h < heads; ++h) {
        // Heads are spaced evenly about the foot: one stands at 120, three at 64, 120 and 176,
        // each moved by up to 8.
        const float hx = foot + (h - (heads - 1) * 0.5f) * 56.0f + (Unit(seed ^ (h * 5u)) - 0.5f) * 16.0f;
        const float hy = kGround - 130.0f - Unit(seed + h * 13u) * 100.0f;
        // The bend lies 20 pixels below the straight line's middle. For a head at (176, 100) it is
        // (148, 210), so the stem rises 70 to the bend and 110 after it. The next blade must use
        // the same point.
        Blade(c, foot, kGround, (foot + hx) * 0.5f, (kGround + hy) * 0.5f + 20.0f, 3.5f, kStemDark);
        Blade(c, (foot + hx) * 0.5f, (kGround + hy) * 0.5f + 20.0f, hx, hy, 3.0f, kStemDark);
        Blade(c, (foot + hx) * 0.5f, (kGround + hy) * 0.5f + 30.0f, (foot + hx) * 0.5f + 26.0f,
              (kGround + hy) * 0.5f + 10.0f, 5.0f, kLeafGreen);
        // The count depends on the seed alone, so all heads of one plant have the same number of
        // petals, 5 to 7.
        const int petals = 5 + static_cast<int>(Unit(seed ^ 0x77u) * 3.0f);
        const float r = 14.0f + Unit(seed ^ (h * 17u)) * 10.0f;
        for (int p = 0; p < petals; ++p) {
            const float a = 2.0f * kPi * p / petals + Unit(seed + h) * kPi;
            // Petals sit at distance r and are 1.24r across. Even with five, neighbours are only
            // 1.18r apart, so the ring stays closed.
            Disc(c, hx + std::cos(a) * r, hy + std::sin(a) * r, r * 0.62f, r * 0.62f, petal);
        }
        // Painted last: the petals begin 0.38r from the middle, and this disc of 0.5r covers their
        // inner edges.
        Disc(c, hx, hy, r * 0.5f, r * 0.5f, kAmber);
    }
    Blade(c, foot - 12.0f, kGround, foot + 12.0f, kGround, 5.0f, kStemDark);
}

// A curled fern: a stem with paired leaflets shrinking to the tip.
void Fern(Canvas& c, uint32_t seed, Rgba tint) {
    const float foot = 120.0f;
    const float height = 170.0f + Unit(seed) * 60.0f;
    const float lean = (Unit(seed ^ 3u) - 0.5f) * 60.0f;
    const int pairs = 7;
    // Seven pairs need eight stem pieces; the last one carries the stem to its full height.
    for (int i = 0; i <= pairs; ++i) {
        const float t0 = static_cast<float>(i) / (pairs + 1);
        const float t1 = static_cast<float>(i + 1) / (pairs + 1);
        // Squaring t keeps the stem upright at the foot and bends it near the tip: a lean of 30
        // has moved it 7.5 at half height.
        const float x0 = foot + lean * t0 * t0, y0 = kGround - height * t0;
        const float x1 = foot + lean * t1 * t1, y1 = kGround - height * t1;
        Blade(c, x0, y0, x1, y1, 3.5f * (1.0f - 0.6f * t0), kStemDark);
        // The first piece starts at the ground and stays bare.
        if (i == 0) continue;
        // Leaflets shrink from 59 pixels at the lowest pair to 17 at the highest.
        const float len = 56.0f * (1.0f - t0) + 10.0f;
        const Rgba leaf = zm_art::Mix(kLeafGreen, tint, t0 * 0.7f);
        Blade(c, x0, y0, x0 - len, y0 - len * 0.35f, 4.5f * (1.0f - 0.5f * t0), leaf);
        Blade(c, x0, y0, x0 + len, y0 - len * 0.35f, 4.5f * (1.0f - 0.5f * t0), leaf);
    }
}

// A stalk under a domed cap with glowing gills.
void Fungus(Canvas& c, uint32_t seed, Rgba glow) {
    // One or two caps come up about 40% of the time each, three about 20%, because the range stops
    // at 2.5.
    const int caps = 1 + static_cast<int>(Unit(seed) * 2.5f);
    for (int k = 0; k < caps; ++k) {
        const float x = 120.0f + (k - (caps - 1) * 0.5f) * 70.0f;
        const float h = 70.0f + Unit(seed + k * 9u) * 90.0f;
        const float w = 34.0f + Unit(seed ^ (k * 21u)) * 26.0f;
        Blade(c, x, kGround, x + (Unit(seed + k) - 0.5f) * 10.0f, kGround - h, 7.0f, Rgba{206, 214, 196, 255});
        Disc(c, x, kGround - h - 2.0f, w, w * 0.55f, kCapBrown);
        // The glow is centred 8 pixels below the cap's centre and painted over it, so it shows as
        // a band on the underside. It has to follow the cap to be seen.
        Disc(c, x, kGround - h + 6.0f, w * 0.8f, w * 0.22f, glow);
    }
    // A fixed width serves every count: with its round ends it spans 55 to 185 and still touches
    // the outer stalks of three, whose feet are at 50 and 190.
    Blade(c, 60.0f, kGround, 180.0f, kGround, 5.0f, kStemDark);
}

// A giant stem with broad leaves, filling most of its cell.
void Giant(Canvas& c, uint32_t seed, Rgba glow) {
    const float foot = 120.0f;
    const float top = 40.0f;
    Blade(c, foot, kGround, foot + 10.0f, top + 40.0f, 9.0f, kStemDark);
    for (int i = 0; i < 5; ++i) {
        const float y = kGround - 40.0f - i * 42.0f;
        const float side = i % 2 == 0 ? 1.0f : -1.0f;
        // Leaves alternate right and left and shorten upwards, from 70 to 82 pixels at the bottom
        // to 46 to 58 at the top. This is the seed's only use here, so the three columns differ
        // just in leaf length.
        const float len = 70.0f - i * 6.0f + Unit(seed + i) * 12.0f;
        Blade(c, foot + 4.0f, y, foot + side * len, y - 36.0f, 8.0f, kLeafGreen);
    }
    // The glow is painted after the stem and leaves to hide the stem's end and the root of the
    // highest leaf.
    Disc(c, foot + 10.0f, top + 24.0f, 30.0f, 30.0f, glow);
    Disc(c, foot + 10.0f, top + 24.0f, 12.0f, 12.0f, kSeedWhite);
}

// One plant family: everything but `paint` goes into the catalog, and `colour` is also handed to
// the painter. An entry's index fixes its place, sheet i / 6 and row i % 6, so reordering the
// table moves art and catalog together.
struct Family {
    const char* id;
    float height;
    float weight;
    float emission;
    Rgba colour;
    bool seedHead;
    bool fungus;
    bool giant;
    void (*paint)(Canvas&, uint32_t, Rgba);
};

// WriteSheet takes its own branch for the first two families and never calls this. The dandelions
// must therefore stay at indices 0 and 1; elsewhere their cells would come out blank.
void PaintDandelion(Canvas&, uint32_t, Rgba) {}  // drawn from the seed tables

// One per sheet row, sheet by sheet.
const Family kFamilies[30] = {
    {"dandelion-globe", 11.0f, 1.6f, 0.06f, kSeedWhite, true, false, false, PaintDandelion},
    {"dandelion-cluster", 12.0f, 1.4f, 0.06f, kSeedWhite, true, false, false, PaintDandelion},
    {"mint-bells", 9.0f, 1.0f, 0.12f, kMint, false, false, false, Flower},
    {"night-sedge", 8.0f, 2.0f, 0.0f, kLeafGreen, false, false, false, Grass},
    {"glow-clover", 6.0f, 1.5f, 0.1f, kCyan, false, false, false, Flower},
    {"curl-fern", 10.0f, 1.2f, 0.04f, kMint, false, false, false, Fern},
    {"cyan-starflower", 10.0f, 1.0f, 0.16f, kCyan, false, false, false, Flower},
    {"violet-lamp", 11.0f, 0.8f, 0.2f, kViolet, false, false, false, Flower},
    {"dune-grass", 9.0f, 2.2f, 0.0f, kAmber, false, false, false, Grass},
    {"silver-fern", 12.0f, 1.0f, 0.05f, kSeedWhite, false, false, false, Fern},
    {"ember-daisy", 8.0f, 1.2f, 0.14f, kAmber, false, false, false, Flower},
    {"reed-tuft", 14.0f, 1.4f, 0.0f, kMint, false, false, false, Grass},
    {"rose-lantern", 13.0f, 0.7f, 0.22f, kRose, false, false, false, Flower},
    {"moss-spire", 7.0f, 1.6f, 0.03f, kLeafGreen, false, false, false, Fern},
    {"teal-brush", 10.0f, 1.3f, 0.08f, kCyan, false, false, false, Grass},
    {"pale-umbel", 15.0f, 0.9f, 0.1f, kSeedWhite, false, false, false, Flower},
    {"ground-fern", 9.0f, 1.3f, 0.02f, kLeafGreen, false, false, false, Fern},
    {"wisp-grass", 11.0f, 1.8f, 0.06f, kViolet, false, false, false, Grass},
    {"lantern-cap", 7.0f, 1.2f, 0.18f, kMint, false, true, false, Fungus},
    {"ember-cap", 6.0f, 1.0f, 0.15f, kAmber, false, true, false, Fungus},
    {"violet-cap", 8.0f, 0.9f, 0.2f, kViolet, false, true, false, Fungus},
    {"cyan-cap", 6.0f, 1.1f, 0.17f, kCyan, false, true, false, Fungus},
    {"rose-cap", 9.0f, 0.8f, 0.16f, kRose, false, true, false, Fungus},
    {"pale-cap", 5.0f, 1.4f, 0.1f, kSeedWhite, false, true, false, Fungus},
    {"tall-reed", 20.0f, 0.8f, 0.02f, kMint, false, false, false, Grass},
    {"crown-fern", 22.0f, 0.7f, 0.05f, kCyan, false, false, false, Fern},
    {"torch-lily", 24.0f, 0.6f, 0.2f, kAmber, false, false, false, Flower},
    {"sky-plume", 18.0f, 0.7f, 0.08f, kViolet, false, false, false, Grass},
    {"moon-stalk", 60.0f, 1.0f, 0.25f, kCyan, false, false, true, Giant},
    {"dawn-stalk", 64.0f, 1.0f, 0.25f, kAmber, false, false, true, Giant},
};

// Packs red, green, blue and a full alpha from the high byte down, whatever alpha the colour
// holds. kMint becomes 0xA5ECCBFF, written in the catalog as 2783759359.
uint32_t Word(Rgba c) {
    auto b = [](float v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    return b(c.r) << 24 | b(c.g) << 16 | b(c.b) << 8 | 0xFFu;
}

// Overwrites the sheet's pixels, alpha included, without blending. The cell must fit at (x0, y0),
// as nothing is clipped: a row too wide would run on into the sheet's next line.
void Blit(std::vector<unsigned char>& sheet, int sheetWidth, const Canvas& cell, int x0, int y0) {
    const std::vector<unsigned char> bytes = cell.Bytes();
    for (int y = 0; y < cell.height(); ++y) {
        std::copy_n(bytes.begin() + static_cast<long>(y) * cell.width() * 4, cell.width() * 4,
                    sheet.begin() + (static_cast<long>(y0 + y) * sheetWidth + x0) * 4);
    }
}

bool WriteSheet(const std::string& path, int sheet) {
    std::vector<unsigned char> bytes(static_cast<size_t>(kSheetW) * kSheetH * 4, 0);
    for (int row = 0; row < 6; ++row) {
        const Family& f = kFamilies[sheet * 6 + row];
        for (int column = 0; column < 3; ++column) {
            // Each sprite has its own canvas, so only its 240 x 360 pixels are copied and a wide
            // shape cannot spill into its neighbours.
            Canvas cell(kCellW, kCellH);
            if (sheet == 0 && row <= 1) {
                Dandelion(cell, row, column);
            } else {
                // Row and column add at most 99, less than the 131 between sheets, so every cell
                // gets its own seed. The last one is 524 + 85 + 14 + 1 = 624.
                f.paint(cell, static_cast<uint32_t>(sheet * 131 + row * 17 + column * 7 + 1), f.colour);
            }
            Blit(bytes, kSheetW, cell, column * kCellW, row * kCellH);
        }
    }
    return stbi_write_png(path.c_str(), kSheetW, kSheetH, 4, bytes.data(), kSheetW * 4) != 0;
}

// A seed with a stalk and a fan of filaments, inside its 32 x 32 cell with a wide gutter.
bool WriteSeeds(const std::string& path) {
    constexpr int kGlyph = 32;
    Canvas canvas(kGlyph * 4, kGlyph * 2);
    for (int g = 0; g < 8; ++g) {
        // The remainder is taken before the multiplication: glyph 6 starts at x = 64, y = 32.
        const float ox = static_cast<float>(g % 4 * kGlyph);
        const float oy = static_cast<float>(g / 4 * kGlyph);
        const float lean = (Unit(0x5eed0u + g) - 0.5f) * 6.0f;
        const float cx = ox + 16.0f + lean;
        const float top = oy + 9.0f;
        Blade(canvas, ox + 16.0f, oy + 25.0f, cx, top + 4.0f, 0.7f, Rgba{220, 232, 224, 255});
        const int filaments = 7 + g % 3;
        for (int i = 0; i < filaments; ++i) {
            // Angles run from 1.1 to 1.9 pi. As y grows downwards, the negative sines point the
            // fan up, and 7 to 9 filaments keep the divisor above zero.
            const float a = kPi * (1.1f + 0.8f * static_cast<float>(i) / (filaments - 1));
            Blade(canvas, cx, top + 4.0f, cx + std::cos(a) * 8.0f, top + 4.0f + std::sin(a) * 5.0f, 0.55f,
                  Rgba{245, 250, 247, 230});
        }
        Disc(canvas, ox + 16.0f, oy + 24.0f, 1.6f, 2.6f, Rgba{150, 128, 96, 255});
    }
    return zm_art::WritePng(path, canvas);
}

// Builds the JSON by hand. Ids go in unescaped, so they must hold no quotes or backslashes.
std::string CatalogText() {
    std::string text = "{\n  \"version\": 1,\n  \"columns\": 3,\n  \"rows\": 6,\n  \"gutter\": 0.03,\n  \"atlases\": [";
    // These names must match the files main writes. The separator precedes every name but the
    // first.
    for (int s = 0; s < 5; ++s) text += (s ? ", " : "") + std::string("\"flora-sheet-") + std::to_string(s) + ".png\"";
    text += "],\n  \"families\": [\n";
    for (int i = 0; i < 30; ++i) {
        const Family& f = kFamilies[i];
        char line[512];
        // Heights and weights keep one decimal and emission two, so finer values in the table are
        // rounded. Index 7 gives atlas 1, row 1. The last family gets no comma, which JSON would
        // reject.
        std::snprintf(line, sizeof line,
                      "    {\"id\": \"%s\", \"atlas\": %d, \"row\": %d, \"height\": %.1f, \"weight\": %.1f, "
                      "\"emission\": %.2f, \"color\": %u, \"seedHead\": %s, \"fungus\": %s, \"giant\": %s}%s\n",
                      f.id, i / 6, i % 6, f.height, f.weight, f.emission, Word(f.colour), f.seedHead ? "true" : "false",
                      f.fungus ? "true" : "false", f.giant ? "true" : "false", i < 29 ? "," : "");
        text += line;
    }
    text += "  ]\n}\n";
    return text;
}

}  // namespace

// Creates the folder first, since every write goes into it, and returns 1 if any step fails.
int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/artpacks/ziv5_flora_v1/";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    bool ok = zm_art::WriteText(folder + "catalog.json", CatalogText());
    // The call stands left of `&& ok`, so a failed sheet does not stop the later ones from being
    // written, yet the failure is remembered.
    for (int s = 0; s < 5; ++s) ok = WriteSheet(folder + "flora-sheet-" + std::to_string(s) + ".png", s) && ok;
    ok = WriteSeeds(folder + "dandelion-seeds-v7.png") && ok;
    if (!ok) {
        std::fprintf(stderr, "cannot write the flora art pack under %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
