#pragma once

// Shapes and hand-written map files for the map file tests.

#include <cmath>
#include <cstdint>
#include <vector>

#include "application/byte_io.h"
#include "application/map_document.h"
#include "infra/maps/map_files.h"

namespace map_fixtures {

inline core::MapShape Box(float x, float y, float w, float h, uint8_t type = 1) {
    core::MapShape shape;
    shape.type = type;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    return shape;
}

// A convex polygon of `count` points: large enough that no point is degenerate.
inline core::MapShape Circle(size_t count, float cx = 0.0f, float cy = 0.0f, float radius = 1000.0f) {
    core::MapShape shape;
    shape.type = 1;
    for (size_t i = 0; i < count; ++i) {
        const double angle = 2.0 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(count);
        shape.points.push_back({static_cast<float>(cx + radius * std::cos(angle)),
                                static_cast<float>(cy + radius * std::sin(angle))});
    }
    return shape;
}

// A square with a square hole: two rings.
inline core::MapShape Frame(float x, float y) {
    core::MapShape shape;
    shape.type = 2;
    shape.points = {{x, y},           {x + 96, y},      {x + 96, y + 96}, {x, y + 96},
                    {x + 32, y + 32}, {x + 32, y + 64}, {x + 64, y + 64}, {x + 64, y + 32}};
    shape.ringEnds = {4, 8};
    return shape;
}

// An empty default-sized vector map. The empty grid it converts from has no
// shapes, so it is converted at size 0 and then given its size: the same map,
// shape index included, without building and scanning a quarter of a million
// empty tiles for each of the many tests that start from it.
inline application::MapDocument VectorDocument() {
    application::MapDocument doc{.map = core::GameMap{.width = 0, .height = 0, .tiles = {}}};
    if (!doc.map.ConvertToVector()) return application::MapDocument{};
    doc.map.width = core::kDefaultMapSize;
    doc.map.height = core::kDefaultMapSize;
    doc.map.PrepareShapeIndex();
    return doc;
}

struct RawShape {
    uint8_t type = 1;
    uint8_t flags = 0;
    std::vector<core::Vec2> points;
    uint32_t fill = 0;
    std::vector<uint16_t> rings;
    // Overrides the written point count when not 0 (for lying records).
    uint16_t statedPoints = 0;
};

inline RawShape Raw(const core::MapShape& shape, uint32_t fill = 0) {
    RawShape raw;
    raw.type = shape.type;
    raw.flags = shape.flags;
    raw.points = shape.points;
    raw.fill = fill;
    raw.rings = shape.ringEnds;
    return raw;
}

// A vector file written field by field, independent of the writer under test.
struct VectorFile {
    const char* magic = infra::kVectorMagic;
    uint32_t width = 20;
    uint32_t height = 10;
    uint32_t revision = 5;
    uint32_t worldWord = 1;
    std::vector<RawShape> shapes;
    // Overrides the written shape count when set.
    int64_t statedShapes = -1;

    std::vector<uint8_t> Bytes() const {
        const bool world = magic == infra::kWorldMagic;
        const bool rings = world || magic == infra::kRegionMagic;
        std::vector<uint8_t> out;
        application::ByteWriter w(out);
        w.Bytes(magic, infra::kMapMagicBytes);
        w.U32(width);
        w.U32(height);
        w.U32(revision);
        w.U32(statedShapes >= 0 ? static_cast<uint32_t>(statedShapes)
                                : static_cast<uint32_t>(shapes.size()));
        if (world) w.U32(worldWord);
        for (const RawShape& s : shapes) {
            w.U8(s.type);
            w.U8(s.flags);
            w.U16(s.statedPoints ? s.statedPoints : static_cast<uint16_t>(s.points.size()));
            w.U32(s.fill);
            for (const core::Vec2& p : s.points) {
                w.F32(p.x);
                w.F32(p.y);
            }
            if (rings) {
                w.U16(static_cast<uint16_t>(s.rings.size()));
                for (uint16_t end : s.rings) w.U16(end);
            }
        }
        return out;
    }
};

struct Run {
    uint16_t length;
    uint8_t type;
    uint8_t extra;
};

// A version 01 file written field by field.
struct TileFile {
    uint16_t format = 1;
    uint16_t headerWord = 32;
    uint16_t width = 3;
    uint16_t height = 2;
    uint16_t tileSize = 32;
    uint16_t layer = 1;
    uint32_t revision = 9;
    int64_t statedTiles = -1;
    int64_t statedRuns = -1;
    std::vector<Run> runs = {{2, 1, 0}, {1, 4, 7}, {3, 0, 0}};

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        application::ByteWriter w(out);
        w.Bytes(infra::kMapMagic, infra::kMapMagicBytes);
        w.U16(format);
        w.U16(headerWord);
        w.U16(width);
        w.U16(height);
        w.U16(tileSize);
        w.U16(layer);
        w.U32(revision);
        w.U32(statedTiles >= 0 ? static_cast<uint32_t>(statedTiles) : uint32_t{width} * height);
        w.U32(statedRuns >= 0 ? static_cast<uint32_t>(statedRuns) : static_cast<uint32_t>(runs.size()));
        w.U32(0);
        for (const Run& run : runs) {
            w.U16(run.length);
            w.U8(run.type);
            w.U8(run.extra);
        }
        return out;
    }
};

// A document nobody would load by accident, to see that a failed read left it alone.
// Built once: a default document holds a 500 x 500 tile grid, and the
// truncation tests ask for a fresh sentinel thousands of times.
inline application::MapDocument Sentinel() {
    static const application::MapDocument sentinel = [] {
        application::MapDocument doc;
        doc.map.width = 7;
        doc.map.height = 3;
        doc.map.revision = 4242;
        doc.map.tiles.assign(21, core::MapTile{1, 0});
        doc.visual.backgroundTop = 0x12345678u;
        doc.editor.optionB = true;
        return doc;
    }();
    return sentinel;
}

inline bool IsSentinel(const application::MapDocument& doc) {
    return doc.map.width == 7 && doc.map.height == 3 && doc.map.revision == 4242 &&
           doc.map.tiles.size() == 21 && !doc.map.vectorMode &&
           doc.visual.backgroundTop == 0x12345678u && doc.editor.optionB;
}

}  // namespace map_fixtures
