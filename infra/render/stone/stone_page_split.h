#pragma once

// A stone-faced shape is textured page by page, so its terrain mesh is cut
// along the level-0 page borders of its stone layout: each piece is drawn
// with the textures of one page.

#include <array>
#include <cstdint>
#include <vector>

#include "application/stone_layout.h"

namespace infra::render_internal {

// The triangles of one page, three vertices each, no index buffer.
struct StonePageGeometry {
    int32_t page = 0;                // row-major level-0 page of the layout
    std::vector<float> positions;    // x, y, 0 per vertex
    std::vector<float> texcoords;    // u, v over the padded page
    std::vector<uint8_t> colors;     // four bytes per vertex
    std::array<float, 4> bounds{};   // min x, min y, max x, max y of the vertices
};

// `positions` holds x, y and an unread third float per vertex, nine floats a
// triangle; `colors` four bytes per vertex. Parts outside the layout's world
// rectangle are dropped. Pieces come in ascending page order; malformed input
// or an invalid layout gives none.
std::vector<StonePageGeometry> SplitStonePages(const std::vector<float>& positions,
                                               const std::vector<uint8_t>& colors,
                                               const application::StoneLayout& layout);

}  // namespace infra::render_internal
