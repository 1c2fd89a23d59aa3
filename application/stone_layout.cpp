/*
 * Turns an outline and a material into a pixel grid, then cuts that grid into padded pages at any
 * mip level. LayoutStone does all the range checks and its result is handed to PageStone, which
 * relies on those limits. Both report failure by returning a default-constructed value, so callers
 * test the sizes rather than catch an error.
 */
#include "application/stone_layout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace application {
namespace {

constexpr size_t kMaxMaterialTextBytes = 256;
constexpr uint32_t kMaxStoneSeed = 1000000;

// Both ends are allowed; NaN and infinities fail.
bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool CleanText(const std::string& text) {
    return text.size() <= kMaxMaterialTextBytes && text.find('\0') == std::string::npos;
}

// Single-precision ceiling; values of 2^23 and more are already whole.
int32_t CeilToInt(float v) {
    if (std::fabs(v) < 8388608.0f) v = std::ceil(v);
    // The value must fit an int32_t. In LayoutStone the largest cell count is 200000 / 8 = 25000,
    // and the cell limits are checked before pixel sizes are computed.
    return static_cast<int32_t>(v);
}

}  // namespace

bool StoneMaterialUsable(const TerrainMaterial& m) {
    // Empty asset names pass, but the lowest byte of the colour must be full.
    return m.kind <= 2 && InRange(m.cellSize, 8.0f, 128.0f) && InRange(m.detailSize, 8.0f, 2048.0f) &&
           InRange(m.detailStrength, 0.0f, 1.0f) && CleanText(m.primaryAsset) &&
           CleanText(m.secondaryAsset) && InRange(m.edgeDepth, 0.0f, 24.0f) &&
           InRange(m.spikeSpacing, 8.0f, 512.0f) && InRange(m.toneA, 0.0f, 1.0f) &&
           InRange(m.toneB, 0.0f, 1.0f) && InRange(m.toneC, 0.0f, 1.0f) &&
           InRange(m.spikeJitter, 0.0f, 1.0f) && m.seed <= kMaxStoneSeed && (m.color & 0xFFu) == 0xFFu;
}

StoneLayout LayoutStone(const std::vector<core::Vec2>& outline, const TerrainMaterial& material) {
    const StoneLayout invalid;
    if (!StoneMaterialUsable(material)) return invalid;
    if (outline.size() < kMinStoneOutlinePoints || outline.size() > kMaxStoneOutlinePoints) return invalid;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    for (size_t i = 0; i < outline.size(); ++i) {
        const core::Vec2 p = outline[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxStoneCoordinate ||
            std::fabs(p.y) > kMaxStoneCoordinate) {
            return invalid;
        }
        // Seeding from the first point keeps the world origin out of the box.
        if (i == 0) {
            minX = maxX = p.x;
            minY = maxY = p.y;
        } else {
            minX = std::fmin(minX, p.x);
            minY = std::fmin(minY, p.y);
            maxX = std::fmax(maxX, p.x);
            maxY = std::fmax(maxY, p.y);
        }
    }
    const float width = maxX - minX;
    const float height = maxY - minY;
    if (!(width > 0.0f) || !(height > 0.0f)) return invalid;
    const float cell = material.cellSize;
    const int32_t columns = CeilToInt(width / cell);
    const int32_t rows = CeilToInt(height / cell);
    // Both limits apply: 2048 by 32 cells is exactly 65536 and passes, 2048 by 33 does not.
    if (columns > kMaxStoneCellsAcross || rows > kMaxStoneCellsAcross ||
        int64_t{columns} * rows > kMaxStoneCells) {
        return invalid;
    }
    StoneLayout layout;
    layout.columns = columns;
    layout.rows = rows;
    // A cell gets whole pixels, so the scale adapts: a cell of 12.5 units takes 13 pixels. A width
    // of 110 is 8.8 cells, giving 9 columns but only 115 pixels, since the raster stops with the
    // outline and not with the last cell.
    layout.cellPixels = CeilToInt(cell);
    const float pixels = static_cast<float>(layout.cellPixels);
    layout.pixelWidth = CeilToInt((width / cell) * pixels);
    layout.pixelHeight = CeilToInt((height / cell) * pixels);
    layout.originX = minX;
    layout.originY = minY;
    layout.width = width;
    layout.height = height;
    layout.worldUnitsPerPixel = cell / pixels;
    return layout;
}

StonePage PageStone(const StoneLayout& layout, int page, int level) {
    const StonePage invalid;
    // As unsigned, a negative level becomes huge, so one comparison covers both ends.
    if (layout.columns <= 0 || layout.rows <= 0 || layout.cellPixels <= 0 || page < -1 ||
        static_cast<unsigned>(level) > static_cast<unsigned>(kMaxStoneLevel)) {
        return invalid;
    }
    const auto divUp = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
    const int64_t across = divUp(layout.pixelWidth, kStonePageSize);
    const int64_t down = divUp(layout.pixelHeight, kStonePageSize);
    // The index counts level-0 pages at every level; -1 passes and keeps the full raster set
    // below.
    if (page >= across * down) return invalid;
    const int64_t s = int64_t{1} << level;
    const int64_t lw = divUp(layout.pixelWidth, s);
    const int64_t lh = divUp(layout.pixelHeight, s);
    int64_t x0 = 0, y0 = 0, x1 = lw, y1 = lh;
    if (page >= 0) {
        const int64_t column = page % across;
        const int64_t row = page / across;
        // Dividing by s merges pages: with 4 pages across at level 1, pages 0, 1, 4 and 5 all
        // start at pixel 0, while page 7 starts at (512, 0).
        x0 = (column / s) * kStonePageSize;
        y0 = (row / s) * kStonePageSize;
        x1 = std::min<int64_t>(x0 + kStonePageSize, lw);
        y1 = std::min<int64_t>(y0 + kStonePageSize, lh);
    }
    // Rounded up so the padding never falls short of two cells: 13-pixel cells at level 2 give 26
    // / 4 = 6.5, so 7 pixels. It is cut off at the raster's edges.
    const int64_t pad = CeilToInt(2.0f * static_cast<float>(layout.cellPixels) / static_cast<float>(s));
    const int64_t px0 = std::max<int64_t>(x0 - pad, 0);
    const int64_t py0 = std::max<int64_t>(y0 - pad, 0);
    const int64_t px1 = std::min(x1 + pad, lw);
    const int64_t py1 = std::min(y1 + pad, lh);
    const int64_t width = px1 - px0;
    const int64_t height = py1 - py0;
    // With the largest cell of 128 pixels a page spans at most 512 + 2 * 256 = 1024 each way,
    // exactly the limit, so for a layout from LayoutStone only page -1 can be refused here.
    if (width * height > kMaxStonePagePixels) return invalid;
    const float k = static_cast<float>(s) * layout.worldUnitsPerPixel;
    StonePage result;
    result.x = static_cast<int32_t>(px0);
    result.y = static_cast<int32_t>(py0);
    result.width = static_cast<int32_t>(width);
    result.height = static_cast<int32_t>(height);
    result.worldX = static_cast<float>(px0) * k + layout.originX;
    result.worldY = static_cast<float>(py0) * k + layout.originY;
    result.worldWidth = static_cast<float>(width) * k;
    result.worldHeight = static_cast<float>(height) * k;
    result.coreX0 = static_cast<float>(x0) * k + layout.originX;
    result.coreY0 = static_cast<float>(y0) * k + layout.originY;
    // The last pixel may overshoot the outline, as 115 pixels of 12.5 / 13 units reach about 110.6
    // for a width of 110, so the core area is cut back to it.
    result.coreX1 = std::min(static_cast<float>(x1) * k + layout.originX, layout.originX + layout.width);
    result.coreY1 = std::min(static_cast<float>(y1) * k + layout.originY, layout.originY + layout.height);
    return result;
}

}  // namespace application
