#pragma once

// The compact flora atlases: every sprite of a sheet trimmed to its measured
// body, scaled into a fixed slot with 32 pixels of ground below it, and
// measured again. Sheet 0's dandelions are cut into a bare stem and their seed
// heads, packed with the eight pappus glyphs into one 256 x 256 seed atlas.

#include <array>
#include <cstdint>
#include <vector>

#include "core/vec2.h"
#include "infra/render/flora/flora_seed_tables.h"
#include "infra/render/flora/gl/flora_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kSeedAtlasSide = 256;
inline constexpr uint64_t kFloraTextureBudget = 16u * 1024u * 1024u;

struct SeedAtlasPacking {
    Image image{};  // 256 x 256 RGBA8
    std::array<int32_t, kSeedAtlasSide> skyline{};
};

// Skyline packing: the lowest floor wins, then the leftmost column. All zeros
// when the image does not fit.
Rectangle PackSeedPaint(SeedAtlasPacking& packing, const Image& image, int padding);

// Reads the eight pappus drawings, shrinks each to 8 x 12 pixels at most and
// packs it. On false the error text says why.
bool PreparePappusGlyphs(FloraRenderState& state, SeedAtlasPacking& packing);

// The head a pixel of a dandelion sprite belongs to, -1 for the stem: a pixel
// inside a head ellipse is seed unless it is green, or stem-coloured on a stem
// guide. `uv` is the pixel centre in the source cell's unit square.
int ClassifyFloraSeedPixel(int row, int column, core::Vec2 uv, Color colour);

// Which pixels of a dandelion sprite stay with the stem: everything connected
// to the root pivot; stray fluff joins the nearest head. `toCell` maps a pixel
// centre (x + 0.5, y + 0.5) to the source cell's unit square as u = x * scale.x
// + offset.x (same for v).
void RootFloraSeedStemMask(std::vector<int32_t>& labels, const std::vector<uint8_t>& alpha, int width, int height,
                           core::Vec2 pivot, int row, int column, core::Vec2 scale, core::Vec2 offset);

// Loads sheet `sheet` (0..4) of the art pack into the state; true when the
// texture was made and the flora textures stay within 16 MiB.
bool LoadCompactAtlas(FloraRenderState& state, uint32_t sheet);

}  // namespace infra::render_internal
