#pragma once

#include <cstdint>
#include <vector>

namespace core {

// A rectangle of tiles, used while a tile grid becomes shapes.
struct GridRectangle {
    int32_t x = 0;  // left tile column
    int32_t y = 0;  // top tile row
    int32_t w = 0;  // width in tiles
    int32_t h = 0;  // height in tiles
    uint16_t tile = 0;  // tile word of the covered tiles: type low byte, extra high byte
};

// Joins neighbouring rectangles of equal height along rows, then of equal width along
// columns, until a round joins nothing more.
void MergeRectangles(std::vector<GridRectangle>& list);

}  // namespace core
