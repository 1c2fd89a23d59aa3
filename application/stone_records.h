#pragma once

// The value records that carry one stone page bake from the planner to the
// generator and back. They hold no references into live map data, so they
// cross threads freely; footprint, interior field and source image are shared
// read-only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "application/stone_layout.h"
#include "core/vec2.h"

namespace application {

// RGBA8, row 0 first. Usable: sides 1..4096 and exactly width x height x 4
// bytes; all zero with no pixels is the empty image.
struct StoneImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

inline constexpr int32_t kMaxStoneImageSide = 4096;

// One straight segment from (x0, y0) to (x1, y1).
struct StoneBoundary {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// By x0, then y0, x1, y1, each with plain less-than.
bool operator<(const StoneBoundary& a, const StoneBoundary& b);

// A linked stone region: its closed outline (inside by crossing parity), the
// straight seams inside it along which blocks are cut, and its bounds.
struct StoneFootprint {
    std::vector<StoneBoundary> outline;
    std::vector<StoneBoundary> seams;
    std::array<float, 4> bounds{};  // min x, min y, max x, max y
};

// The contour interior darkening is measured from; range and strength stand
// in for the material's darkening range and strength.
struct StoneInteriorField {
    std::vector<StoneBoundary> segments;
    float range = 128.0f;
    float strength = 1.0f;
};

// Everything that shapes one page. Requests travel by move; a moved-from
// request holds empty vectors and texts and null pointers.
struct StoneRequest {
    std::vector<core::Vec2> outline;
    // Empty for one ring, else the exclusive end of each ring, the last equal
    // to the outline's point count.
    std::vector<uint16_t> ringBreaks;
    TerrainMaterial material;
    int32_t level = 0;
    int32_t pageIndex = -1;  // -1: the whole layout as one page
    StoneImage sourceImage;
    // Used in place of `sourceImage` when set.
    std::shared_ptr<const StoneImage> sharedSourceImage;
    std::shared_ptr<const StoneInteriorField> interiorField;
    std::shared_ptr<const StoneFootprint> footprint;
};

struct StoneBake {
    bool ok = false;
    std::string error;  // French, when ok is false
    StoneImage color;
    StoneImage normal;  // alpha holds the interior darkening weight
    int32_t blockCount = 0;
    // World rectangles x0, y0, x1, y1; a bake read back from disk has none.
    std::vector<std::array<float, 4>> blocks;
};

// Binds `footprint` to the request: the outline becomes its bounds rectangle
// and the ring breaks are cleared. A null footprint only unbinds.
void ApplyStoneFootprint(StoneRequest& request, std::shared_ptr<const StoneFootprint> footprint);

}  // namespace application
