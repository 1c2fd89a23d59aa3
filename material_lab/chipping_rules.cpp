/*
 * Wears down the blocks of a surface in two independent passes. applyEdges darkens pixels near
 * joints and outer borders and records the joint part in the edge buffer. applyChipping first
 * draws a list of chips for each block, then carves them into height and colour pixel by pixel,
 * and derives the normals last. Both call detach on a buffer before taking a reference to it, and
 * both skip pixels that belong to no block.
 */
#include <algorithm>
#include <cmath>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr int kSideChips = 8;
// The first eight candidates sit on the block's sides and the other four are pits inside it.
constexpr int kChipCandidates = 12;
constexpr int kChipStream = 130;

// The rotation is kept as cosine and sine so that the pixel loop needs no trigonometry per chip.
struct Chip {
    float x = 0.0f;
    float y = 0.0f;
    float size = 0.0f;
    float depth = 0.0f;
    float cosine = 1.0f;
    float sine = 0.0f;
};

float darken(std::uint8_t channel, float factor) { return channelValue(channel) * factor; }

}  // namespace

void applyEdges(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    detach(state.color);
    detach(state.edge);
    std::vector<Pixel>& color = *state.color;
    std::vector<float>& edge = *state.edge;
    NoiseCache widthNoise;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            if (pixel.block < 0) continue;
            // Adding the window offset ties the noise to the whole surface, so a pixel gets the
            // same value whichever window it is computed in.
            const float n = noise(geometry.seed, static_cast<float>(column + geometry.windowX) * 3.0f / geometry.resolution,
                                  static_cast<float>(row + geometry.windowY) * 3.0f / geometry.resolution, 22, widthNoise);
            // p[0] is the base width, varied by noise through p[4] and per block through p[7].
            // With p[0] = 0.1, p[4] = 0.4, n = 1 and p[7] = 0 the width is 1.34 * 0.1 = 0.134.
            const float width = ((n - 0.5f) * p[4] * 1.7f + 1.0f) * p[0] *
                                ((blockRandom(geometry, pixel.block, 29, 0) - 0.5f) * p[7] + 1.0f);
            // Strong noise can push the width to zero or below: n = 0 and p[4] = 1.2 give a first
            // factor of -0.02. The width divides the distances below, so such pixels get no edge
            // and keep their colour.
            if (width <= 0.0f) {
                edge[i] = 0.0f;
                continue;
            }
            const float joint = std::pow(1.0f - smoothstep(pixel.jointDistance / (p[5] * width)), p[3]);
            const float outer = std::pow(1.0f - smoothstep(pixel.outerDistance / width), p[3]);
            edge[i] = joint;
            // The stronger of the two edges counts, not their sum. With joint 0.5, outer 0.8, p[6]
            // = 0.5 and p[1] * p[2] = 0.4 the factor is 1 - 0.5 * 0.4 = 0.8.
            const float factor = 1.0f - std::max(outer * p[6], joint) * p[1] * p[2];
            Pixel& c = color[i];
            c.r = channelByte(darken(c.r, factor));
            c.g = channelByte(darken(c.g, factor));
            c.b = channelByte(darken(c.b, factor));
        }
    }
}

void applyChipping(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    const float frequency = p[0];
    const float size = p[1];
    const float depth = p[2];
    const float pits = p[3];
    const float hardness = p[4];
    // Leaves before any detach, so a rule without effect does not touch the buffers.
    if (depth == 0.0f || (frequency == 0.0f && pits == 0.0f)) return;

    std::vector<std::vector<Chip>> chips(geometry.blockBoxes.size());
    for (std::size_t b = 0; b < geometry.blockBoxes.size(); ++b) {
        SurfaceBlock const& box = geometry.blockBoxes[b];
        const int block = static_cast<int>(b);
        for (int c = 0; c < kChipCandidates; ++c) {
            auto u = [&](int s) { return blockRandom(geometry, block, c + kChipStream, s); };
            const bool side = c < kSideChips;
            if (u(0) >= (side ? frequency : pits)) continue;
            Chip chip;
            // Keeps the centre between 8 and 92 percent of the box; a side chip then has one
            // coordinate moved onto a border.
            chip.x = box.x + (u(1) * 0.84f + 0.08f) * box.width;
            chip.y = box.y + (u(2) * 0.84f + 0.08f) * box.height;
            if (side) {
                // Eight side candidates over four cases give each side two tries.
                switch (c % 4) {
                    case 0: chip.x = box.x; break;
                    case 1: chip.x = box.x + box.width; break;
                    case 2: chip.y = box.y; break;
                    default: chip.y = box.y + box.height; break;
                }
            }
            const float angle = u(3) * kTwoPi;
            chip.cosine = std::cos(angle);
            chip.sine = std::sin(angle);
            chip.size = (u(4) * 1.1f + 0.55f) * size;
            chip.depth = (u(5) * 0.3f + 0.14f) * depth;
            chips[b].push_back(chip);
        }
    }

    detach(state.height);
    detach(state.color);
    std::vector<float>& height = *state.height;
    std::vector<Pixel>& color = *state.color;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            const int block = geometry.pixels[i].block;
            if (block < 0 || static_cast<std::size_t>(block) >= chips.size()) continue;
            const float x = pixelCentreX(geometry, column);
            float carve = 0.0f;
            for (Chip const& chip : chips[block]) {
                // For size 0.2, an offset of 0.1 along the orientation gives m = 0.5, and the same
                // offset across it gives 0.625.
                const float dx = x - chip.x;
                const float dy = y - chip.y;
                // A rhombus, 1.25 times shorter across its orientation.
                const float m = (std::fabs(chip.cosine * dx + chip.sine * dy) +
                                 1.25f * std::fabs(chip.cosine * dy - chip.sine * dx)) / chip.size;
                // Overlapping chips do not add up; the deepest one wins. With size 0, m is
                // infinite or NaN, the test fails and nothing is carved.
                if (m < 1.0f) carve = std::max(carve, std::pow(smoothstep(1.0f - m), hardness) * chip.depth);
            }
            height[i] = clamp01(height[i] - carve);
            const float factor = 1.0f - 0.35f * carve;
            Pixel& c = color[i];
            c.r = channelByte(darken(c.r, factor));
            c.g = channelByte(darken(c.g, factor));
            c.b = channelByte(darken(c.b, factor));
        }
    }
    deriveNormals(state, 1.0f, geometry);
}

}  // namespace material_lab::detail
