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

inline constexpr int32_t kMaxStoneCellsAcross = 2048;
inline constexpr int64_t kMaxStoneCells = 65536;
inline constexpr size_t kMinStoneOutlinePoints = 3;
inline constexpr size_t kMaxStoneOutlinePoints = 512;
inline constexpr float kMaxStoneCoordinate = 100000.0f;

// True when stone generation can use the material: every field in its range.
bool StoneMaterialUsable(const TerrainMaterial& material);

// The invalid layout (all zero, one world unit per pixel) when the material
// or the outline is out of range or the grid would be too large.
StoneLayout LayoutStone(const std::vector<core::Vec2>& outline, const TerrainMaterial& material);

}  // namespace application
