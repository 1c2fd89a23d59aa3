/*
 * Draws the glowing outline frames of the body parts into rectangles already reserved in the
 * atlas. For each part it samples the source at half size into an inside/outside mask, spreads the
 * distance from the outline over a padded grid, and turns that signed distance into a glow
 * strength. A travelling cosine wave then modulates the strength per frame, and the result is
 * stored as the alpha of white pixels. The rectangles must have been packed beforehand at exactly
 * the padded grid's size.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "infra/render/assets/vedav_sprites.h"

namespace infra::render_internal {
namespace {

// Padding in cells on each side of the half-size part. Both sides together make the 64 that
// VedavAuraWidth and VedavAuraHeight add, so a change here must be made there too.
constexpr int kMargin = 32;
// Length of a diagonal step between cells, the square root of 2.
constexpr float kDiagonal = 1.4142f;
// Transparent white instead of black, so texture filtering at the glow's rim does not mix in dark
// colour.
constexpr Color kClearAura{255, 255, 255, 0};

struct AuraShape {
    // Glow units across the part's width. For a head 49 cells wide, one cell is 24.5 / 49 = 0.5
    // units, so an outer halo that ends at 2.45 units reaches about 4.9 cells.
    float scale = 0.0f;
    // Offset of the wave in whole turns, not radians.
    float phase = 0.0f;
};

// The halo's reach and the start of its travelling wave, per body part.
constexpr std::array<AuraShape, kVedavAuraPartCount> kShapes{{
    {24.5f, 0.59f},  // head
    {12.5f, 0.37f},  // torso
    {7.0f, 0.35f},   // upper arm
    {6.0f, 0.19f},   // forearm
    {8.0f, 0.18f},   // thigh
    {10.0f, 0.0f},   // shin
}};

// Two-pass distance transform in place: the first sweep carries distances right and down, the
// second left and up, and together they reach every cell from its nearest seed. From a seed of
// 0.5, the cell three to the right gets 3.5 and the diagonal neighbour about 1.91.
void ChamferPasses(std::vector<float>& dist, int w, int h) {
    auto at = [&](int x, int y) -> float& { return dist[static_cast<size_t>(y) * static_cast<size_t>(w) + x]; };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float d = at(x, y);
            if (x > 0) d = std::min(d, at(x - 1, y) + 1.0f);
            if (y > 0) {
                if (x > 0) d = std::min(d, at(x - 1, y - 1) + kDiagonal);
                d = std::min(d, at(x, y - 1) + 1.0f);
                if (x + 1 < w) d = std::min(d, at(x + 1, y - 1) + kDiagonal);
            }
            at(x, y) = d;
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            float d = at(x, y);
            if (x + 1 < w) d = std::min(d, at(x + 1, y) + 1.0f);
            if (y + 1 < h) {
                if (x + 1 < w) d = std::min(d, at(x + 1, y + 1) + kDiagonal);
                d = std::min(d, at(x, y + 1) + 1.0f);
                if (x > 0) d = std::min(d, at(x - 1, y + 1) + kDiagonal);
            }
            at(x, y) = d;
        }
    }
}

// Both images must hold 8-bit RGBA, since their data is read as an array of Color.
void GeneratePartFrames(Image& atlas, const Image& source, const VedavAtlasImage& layout, int part) {
    const Rectangle& s = layout.parts[static_cast<size_t>(part)].source;
    // Half size rounded up, so a part 101 pixels wide becomes 51 cells.
    const int w2 = (static_cast<int>(s.width) + 1) / 2;
    const int h2 = (static_cast<int>(s.height) + 1) / 2;
    const int gridW = w2 + 2 * kMargin;
    const int gridH = h2 + 2 * kMargin;
    auto* out = static_cast<Color*>(atlas.data);
    const auto* src = static_cast<const Color*>(source.data);

    std::array<Rectangle, kVedavAuraFrameCount> frames{};
    for (int f = 0; f < kVedavAuraFrameCount; ++f) {
        frames[static_cast<size_t>(f)] = layout.auraFrames[static_cast<size_t>(f)][static_cast<size_t>(part)];
        const Rectangle& r = frames[static_cast<size_t>(f)];
        for (int y = 0; y < static_cast<int>(r.height); ++y) {
            Color* row = out + static_cast<size_t>(static_cast<int>(r.y) + y) * static_cast<size_t>(atlas.width) +
                         static_cast<int>(r.x);
            // Cells without glow are skipped further down and keep this clear value.
            std::fill(row, row + static_cast<int>(r.width), kClearAura);
        }
    }

    std::vector<unsigned char> inside(static_cast<size_t>(gridW) * static_cast<size_t>(gridH), 0);
    for (int j = 0; j < h2; ++j) {
        // Samples at the centre of each cell, mapped back to source pixels.
        const int py = static_cast<int>(s.y + (static_cast<float>(j) + 0.5f) * s.height / static_cast<float>(h2));
        for (int i = 0; i < w2; ++i) {
            const int px = static_cast<int>(s.x + (static_cast<float>(i) + 0.5f) * s.width / static_cast<float>(w2));
            // A rectangle cut past the image's edge reads as transparent there rather than out of bounds.
            if (px < 0 || py < 0 || px >= source.width || py >= source.height) continue;
            const Color c = src[static_cast<size_t>(py) * static_cast<size_t>(source.width) + px];
            // A pixel that is at least half opaque counts as inside. The margin stays outside,
            // which gives the halo room to spread.
            inside[static_cast<size_t>(j + kMargin) * static_cast<size_t>(gridW) + (i + kMargin)] = c.a >= 128 ? 1 : 0;
        }
    }
    auto in = [&](int x, int y) { return inside[static_cast<size_t>(y) * static_cast<size_t>(gridW) + x] != 0; };

    // Starts beyond any distance possible in the grid. A part without opaque pixels has no
    // outline, keeps this value everywhere and so ends up with a clear frame.
    std::vector<float> dist(inside.size(), static_cast<float>(gridW + gridH));
    for (int y = 0; y < gridH; ++y) {
        for (int x = 0; x < gridW; ++x) {
            const bool here = in(x, y);
            // The outline runs between two differing cells, so the cells on both sides of it start
            // half a cell away.
            const bool edge = (x > 0 && in(x - 1, y) != here) || (x + 1 < gridW && in(x + 1, y) != here) ||
                              (y > 0 && in(x, y - 1) != here) || (y + 1 < gridH && in(x, y + 1) != here);
            if (edge) dist[static_cast<size_t>(y) * static_cast<size_t>(gridW) + x] = 0.5f;
        }
    }
    ChamferPasses(dist, gridW, gridH);

    const AuraShape shape = kShapes[static_cast<size_t>(part)];
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    for (int y = 0; y < gridH; ++y) {
        for (int x = 0; x < gridW; ++x) {
            const bool here = in(x, y);
            // Signed distance in glow units: positive inside the part, negative outside.
            const float q = (here ? 1.0f : -1.0f) * dist[static_cast<size_t>(y) * static_cast<size_t>(gridW) + x] *
                            shape.scale / static_cast<float>(w2);
            float strength = 0.0f;
            if (!here) {
                // The outer halo rises from 0 at q = -2.45 to its full 0.99 at q = -0.48, bending
                // so that it thins out gently: halfway, a = 0.5 gives 0.99 x 0.5 x 0.65, about
                // 0.32.
                const float a = (q + 2.45f) / 1.97f;
                if (a > 1.0f) {
                    strength = 0.99f;
                } else if (a > 0.0f) {
                    strength = 0.99f * a * (0.7f * a + 0.3f);
                }
            } else {
                // Inside, the glow is full for q from 0.45 to 1.35 and fades to nothing at 3.4, so
                // the middle of a thick part stays clear.
                strength = std::min(1.0f, (0.85f + q) / 1.3f) * std::min(1.0f, (3.4f - q) / 2.05f);
            }
            if (!(strength > 0.0f)) continue;
            const int i = x - kMargin;
            const int j = y - kMargin;
            const float u = static_cast<float>(i) / static_cast<float>(w2);
            const float v = static_cast<float>(j) / static_cast<float>(h2);
            // Wave position in turns. It falls mainly down the part and varies slightly across it,
            // while the sine term makes the crest ripple instead of running straight.
            const float t = shape.phase - 0.55f * v + 0.24f * u + 0.045f * std::sin(14.0f * u + 7.0f * v);
            for (int f = 0; f < kVedavAuraFrameCount; ++f) {
                // Each frame shifts the wave by a sixth of a turn, so six frames close the loop.
                const float p = t - static_cast<float>(f) / 6.0f;
                const float c = 0.5f + 0.5f * std::cos(kTwoPi * p);
                float brightness = 0.0f;
                if (!here) {
                    // The halo swings between 0.14 and 1 and never goes fully dark.
                    brightness = 0.57f + 0.43f * c;
                } else {
                    // A second wave with a different slope, cubed below into narrow glints. The
                    // three inner weights add up to 1.
                    const float d = 0.5f + 0.5f * std::cos(kTwoPi * (p + 0.83f * u + 0.37f * v));
                    brightness = 0.2f + 0.59f * c * c + 0.21f * d * d * d;
                }
                const float alpha = std::clamp(brightness * strength * 255.0f, 0.0f, 255.0f);
                const Rectangle& r = frames[static_cast<size_t>(f)];
                out[static_cast<size_t>(static_cast<int>(r.y) + y) * static_cast<size_t>(atlas.width) +
                    static_cast<int>(r.x) + x] = {255, 255, 255, static_cast<unsigned char>(alpha)};
            }
        }
    }
}

}  // namespace

void GenerateVedavAuraFrames(Image& atlas, const Image& source, const VedavAtlasImage& layout) {
    for (int k = 0; k < kVedavAuraPartCount; ++k) GeneratePartFrames(atlas, source, layout, k);
}

}  // namespace infra::render_internal
