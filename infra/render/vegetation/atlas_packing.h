#pragma once

// Shelf packing of tile rectangles into atlas pages of at most 2048 pixels a
// side: the tallest first, each onto the shelf it fills best.

#include <cstdint>
#include <vector>

namespace infra::render_internal {

inline constexpr int32_t kAtlasPageSide = 2048;

struct PackedRectangle {
    int32_t page = 0;
    int32_t x = 0;
    int32_t y = 0;
};

struct PackedPage {
    int32_t width = 0;   // the largest right edge, rounded up to a multiple of 4
    int32_t height = 0;  // the largest bottom edge, likewise
};

enum class NewShelfPage : uint8_t {
    LeastRemainingHeight,  // the page the new shelf fills best
    FirstThatFits,
};

struct ShelfPacking {
    std::vector<PackedRectangle> placements;  // one per rectangle, in input order
    std::vector<PackedPage> pages;
};

// Rectangles (width, height) in pixels, each at most a page.
ShelfPacking PackShelves(const std::vector<std::pair<int32_t, int32_t>>& rectangles, NewShelfPage policy);

}  // namespace infra::render_internal
