#include "application/stone_layout.h"

#include <cmath>
#include <string>

namespace application {
namespace {

constexpr size_t kMaxMaterialTextBytes = 256;
constexpr uint32_t kMaxStoneSeed = 1000000;

bool InRange(float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; }

bool CleanText(const std::string& text) {
    return text.size() <= kMaxMaterialTextBytes && text.find('\0') == std::string::npos;
}

// Single-precision ceiling; values of 2^23 and more are already whole.
int32_t CeilToInt(float v) {
    if (std::fabs(v) < 8388608.0f) v = std::ceil(v);
    return static_cast<int32_t>(v);
}

}  // namespace

bool StoneMaterialUsable(const TerrainMaterial& m) {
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
    if (columns > kMaxStoneCellsAcross || rows > kMaxStoneCellsAcross ||
        int64_t{columns} * rows > kMaxStoneCells) {
        return invalid;
    }
    StoneLayout layout;
    layout.columns = columns;
    layout.rows = rows;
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

}  // namespace application
