#pragma once

// The pixel grid that a stone texture lays over an outline's bounding box.
// The layout is also the one gate deciding whether a material and an outline
// can produce stone at all: anything out of range gives the invalid layout.

#include <cstdint>
#include <vector>

#include "application/map_visual.h"
#include "core/vec2.h"

namespace application {

struct StoneLayout {
    int32_t columns = 0;      // stone cells across
    int32_t rows = 0;         // stone cells down
    int32_t cellPixels = 0;   // level-0 pixels per cell
    int32_t pixelWidth = 0;   // level-0 raster
    int32_t pixelHeight = 0;
    float originX = 0.0f;     // world position of the raster's first corner
    float originY = 0.0f;
    float width = 0.0f;       // world extent of the outline
    float height = 0.0f;
    float worldUnitsPerPixel = 1.0f;
};

// One page of a layout at one level: the padded pixel rectangle in the level's
// raster, the same in world units, and the page's own unpadded world area.
// The invalid page is all zeros.
struct StonePage {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float worldX = 0.0f;
    float worldY = 0.0f;
    float worldWidth = 0.0f;
    float worldHeight = 0.0f;
    float coreX0 = 0.0f;
    float coreY0 = 0.0f;
    float coreX1 = 0.0f;
    float coreY1 = 0.0f;
};

inline constexpr int32_t kMaxStoneCellsAcross = 2048;
inline constexpr int64_t kMaxStoneCells = 65536;
inline constexpr size_t kMinStoneOutlinePoints = 3;
inline constexpr size_t kMaxStoneOutlinePoints = 512;
inline constexpr float kMaxStoneCoordinate = 100000.0f;
inline constexpr int32_t kStonePageSize = 512;
inline constexpr int32_t kMaxStoneLevel = 5;
inline constexpr int64_t kMaxStonePagePixels = 1048576;

// True when stone generation can use the material: every field in its range.
bool StoneMaterialUsable(const TerrainMaterial& material);

// The invalid layout (all zero, one world unit per pixel) when the material
// or the outline is out of range or the grid would be too large.
StoneLayout LayoutStone(const std::vector<core::Vec2>& outline, const TerrainMaterial& material);

// Page `page` (-1 for the whole raster, else a row-major index of the level-0
// 512-pixel pages) at mip `level` 0..5, padded by two cells of that level.
// At level L the 4^L level-0 pages of one level-L block name the same page.
// The invalid page when the arguments are out of range or the padded page
// would exceed 1,048,576 pixels.
StonePage PageStone(const StoneLayout& layout, int page, int level);

}  // namespace application
