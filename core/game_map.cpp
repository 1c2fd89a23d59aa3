#include "core/game_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace core {

namespace {

// Tile maps repeat their border tiles this far beyond every edge; past it lies death.
constexpr int kBorderTiles = 100;
constexpr float kDeathMargin = 3200.0f;  // kBorderTiles tiles in world units
// Tile segment walks longer than this only sample the stretch that can meet blocking
// tiles, so a corrupt or hostile segment cannot cost billions of samples.
constexpr int64_t kMaxUnclippedSamples = 65536;

// The tile holding world coordinate c, or false when that index is no 32-bit int
// (NaN, infinite or extremely far), which reads as death.
bool TileIndex(float c, int& index) {
    const float q = c / kTileSize;
    if (!(q >= -2147483648.0f && q < 2147483648.0f)) {
        return false;
    }
    // floor(q) by truncation and one correction: the same integer as std::floor for every
    // q in range, without the library call that baseline x86-64 makes of it.
    int whole = static_cast<int>(q);
    if (static_cast<float>(whole) > q) {
        --whole;
    }
    index = whole;
    return true;
}

// The samples i = first..last of a long tile segment walk that can reach blocking tiles;
// false when none can.
bool SampleRangeNearGrid(int32_t width, int32_t height, Vec2 from, Vec2 d, int64_t n, int64_t& first,
                         int64_t& last) {
    // Only tiles within the repeated border can block. The range is found in double
    // precision and widened well past the float rounding of the samples, so every sample
    // it leaves out provably lies where the tile test answers death.
    const double count = static_cast<double>(n + 1);
    double tLo = 0.0;
    double tHi = 1.0;
    auto clip = [&](double origin, double delta, double zoneLo, double zoneHi) {
        const double slack = (std::fabs(origin) + std::fabs(delta) + std::fabs(zoneLo) + std::fabs(zoneHi)) * 1e-5 + 64.0;
        zoneLo -= slack;
        zoneHi += slack;
        if (delta == 0.0) {
            return origin >= zoneLo && origin <= zoneHi;
        }
        double a = (zoneLo - origin) / delta;
        double b = (zoneHi - origin) / delta;
        if (a > b) std::swap(a, b);
        tLo = std::max(tLo, a);
        tHi = std::min(tHi, b);
        return tLo <= tHi;
    };
    const double border = static_cast<double>(kBorderTiles) * kTileSize;
    const double w = static_cast<double>(width) * kTileSize;
    const double h = static_cast<double>(height) * kTileSize;
    if (!clip(from.x, d.x, -border, w + border) || !clip(from.y, d.y, -border, h + border)) {
        return false;
    }
    first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(tLo * count)) - 2);
    last = std::min<int64_t>(n + 1, static_cast<int64_t>(std::ceil(tHi * count)) + 2);
    return first <= last;
}

}  // namespace

bool GameMap::SetTile(int x, int y, TileType type, uint8_t extra) {
    if (vectorMode) {
        return false;
    }
    // Unsigned comparison puts negative coordinates outside too.
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(width) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(height)) {
        return false;
    }
    const uint8_t typeByte = static_cast<uint8_t>(type);
    // The map files refuse a type above Spawn, so storing one would make a map that
    // saves but never loads again.
    if (typeByte > kMaxTileType) {
        return false;
    }
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width);
    if (index >= tiles.size()) {
        return false;
    }
    MapTile& tile = tiles[index];
    if (tile.type == typeByte && tile.extra == extra) {
        return false;
    }
    tile.type = typeByte;
    tile.extra = extra;
    ++revision;
    return true;
}

namespace {

// The tile-mode half of TileTypeAt, kept in this file so the point and box tests
// of the movement substeps compile to straight-line code.
uint8_t GridTypeAt(const GameMap& map, int x, int y) {
    const int64_t w = map.width;
    const int64_t h = map.height;
    int64_t cx = x;
    int64_t cy = y;
    if (cx < 0 || cx >= w || cy < 0 || cy >= h) {
        if (cx < -kBorderTiles || cx > w + kBorderTiles - 1 || cy < -kBorderTiles || cy > h + kBorderTiles - 1 ||
            w <= 0 || h <= 0) {
            return static_cast<uint8_t>(TileType::Death);
        }
        cx = std::min(std::max<int64_t>(cx, 0), w - 1);
        cy = std::min(std::max<int64_t>(cy, 0), h - 1);
    }
    const size_t index = static_cast<size_t>(cx + cy * w);
    // A grid that a reader emptied before converting holds no tiles: nothing is there.
    return index < map.tiles.size() ? map.tiles[index].type : 0;
}

bool GridIsSolid(const GameMap& map, float x, float y) {
    int tx = 0;
    int ty = 0;
    if (!TileIndex(x, tx) || !TileIndex(y, ty)) {
        return false;
    }
    return IsBlockingType(GridTypeAt(map, tx, ty));
}

}  // namespace

uint8_t GameMap::TileTypeAt(int x, int y) const {
    if (vectorMode) {
        return TypeAtPoint({(static_cast<float>(x) + 0.5f) * kTileSize, (static_cast<float>(y) + 0.5f) * kTileSize});
    }
    return GridTypeAt(*this, x, y);
}

bool GameMap::IsSolid(float x, float y) const {
    if (vectorMode) {
        PrepareShapeIndex();
        return TestShapeNode(RootNode(), {x, y, x, y});
    }
    return GridIsSolid(*this, x, y);
}

bool GameMap::CheckPoint(Vec2 p) const { return IsSolid(p.x, p.y); }

bool GameMap::IsDeath(Vec2 p) const { return TypeAtPoint(p) == static_cast<uint8_t>(TileType::Death); }

uint8_t GameMap::TypeAtPoint(Vec2 p) const {
    if (!vectorMode) {
        int tx = 0;
        int ty = 0;
        if (!TileIndex(p.x, tx) || !TileIndex(p.y, ty)) {
            return static_cast<uint8_t>(TileType::Death);
        }
        return TileTypeAt(tx, ty);
    }
    const MapBounds b = DeathBounds();
    // Half-open, unlike every other box test, so the death border is the same on every side.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < b.minX || p.x >= b.maxX || p.y < b.minY ||
        p.y >= b.maxY) {
        return static_cast<uint8_t>(TileType::Death);
    }
    const int s = FindShape(RootNode(), p);
    return s < 0 ? 0 : shapes[s].type;
}

bool GameMap::TestBox(Vec2 centre, Vec2 size) const {
    if (vectorMode) {
        return VectorTestBox(centre, size);
    }
    const float left = centre.x - size.x / 2.0f + 0.5f;
    const float right = centre.x + size.x / 2.0f - 0.5f;
    const float top = centre.y - size.y / 2.0f + 0.5f;
    const float bottom = centre.y + size.y / 2.0f - 0.5f;
    return GridIsSolid(*this, left, top) || GridIsSolid(*this, right, top) || GridIsSolid(*this, left, bottom) ||
           GridIsSolid(*this, right, bottom);
}

MapBounds GameMap::PlayableBounds() const {
    const float w = static_cast<float>(width) * kTileSize;
    const float h = static_cast<float>(height) * kTileSize;
    if (!vectorMode) {
        return {0.0f, 0.0f, w, h};
    }
    PrepareShapeIndex();
    if (world) {
        return hasShapeBounds ? shapeBounds : MapBounds{-512.0f, -512.0f, 512.0f, 512.0f};
    }
    if (!hasShapeBounds) {
        return {0.0f, 0.0f, w, h};
    }
    const MapBounds& c = clippedShapeBounds;
    return {std::min(c.minX, 0.0f), std::min(c.minY, 0.0f), std::max(c.maxX, w), std::max(c.maxY, h)};
}

MapBounds GameMap::DeathBounds() const {
    const float w = static_cast<float>(width) * kTileSize;
    const float h = static_cast<float>(height) * kTileSize;
    const MapBounds tileBox{-kDeathMargin, -kDeathMargin, w + kDeathMargin, h + kDeathMargin};
    if (!vectorMode) {
        return tileBox;
    }
    PrepareShapeIndex();
    auto snapDown = [](float v) { return std::floor(v / kTileSize) * kTileSize - kDeathMargin; };
    auto snapUp = [](float v) { return std::ceil(v / kTileSize) * kTileSize + kDeathMargin; };
    if (world) {
        if (!hasShapeBounds) {
            return {-3712.0f, -3712.0f, 3712.0f, 3712.0f};
        }
        const MapBounds& b = shapeBounds;
        return {snapDown(b.minX), snapDown(b.minY), snapUp(b.maxX), snapUp(b.maxY)};
    }
    if (!hasShapeBounds) {
        return tileBox;
    }
    const MapBounds& c = clippedShapeBounds;
    return {c.minX < 0.0f ? snapDown(c.minX) : -kDeathMargin, c.minY < 0.0f ? snapDown(c.minY) : -kDeathMargin,
            snapUp(std::max(c.maxX, w)), snapUp(std::max(c.maxY, h))};
}

uint8_t GameMap::IntersectLine(Vec2 from, Vec2 to, Vec2* hit, Vec2* before) const {
    if (vectorMode) {
        return VectorIntersectLine(from, to, hit, before, nullptr);
    }
    const Vec2 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length >= 0.0f && length < 2147483648.0f) {
        // Samples less than one unit apart, from `from` (i = 0) to `to` (i = n + 1).
        const int64_t n = static_cast<int64_t>(static_cast<int32_t>(length));
        const float count = static_cast<float>(n + 1);
        int64_t first = 0;
        int64_t last = n + 1;
        if (n > kMaxUnclippedSamples && !SampleRangeNearGrid(width, height, from, d, n, first, last)) {
            first = 1;
            last = 0;  // the whole segment stays where no tile blocks
        }
        for (int64_t i = first; i <= last; ++i) {
            const float t = static_cast<float>(i) / count;
            const Vec2 sample{t * d.x + from.x, t * d.y + from.y};
            int tx = 0;
            int ty = 0;
            if (!TileIndex(sample.x, tx) || !TileIndex(sample.y, ty)) {
                continue;  // reads as death, which does not block
            }
            const uint8_t type = TileTypeAt(tx, ty);
            if (IsBlockingType(type)) {
                Vec2 previous = from;
                if (i > 0) {
                    const float tp = static_cast<float>(i - 1) / count;
                    previous = {tp * d.x + from.x, tp * d.y + from.y};
                }
                if (hit != nullptr) *hit = sample;
                if (before != nullptr) *before = previous;
                return type;
            }
        }
    }
    if (hit != nullptr) *hit = to;
    if (before != nullptr) *before = to;
    return 0;
}

uint8_t GameMap::IntersectLineHook(Vec2 from, Vec2 to, Vec2* hit, Vec2* before) const {
    return IntersectLine(from, to, hit, before);
}

}  // namespace core
