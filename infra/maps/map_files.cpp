/*
 * Turns a map document into its byte form and back, and moves those bytes to and from disk.
 * Writing first asks whether a container is needed, then picks the tile or vector layout; the
 * container path calls back into AppendSerializedMap with a stripped document that must come out
 * as a plain version. Reading picks a reader by the magic, and a container runs DeserializeMap
 * again on its inner map before applying the package. Writers and readers each spell out the field
 * order by hand, so a change in one needs the same change in the other.
 */
#include "infra/maps/map_files.h"

#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "application/byte_io.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/unreadable_file.h"
#include "infra/maps/map_container.h"
#include "infra/maps/svg_map_import.h"
#include "infra/maps/visual_package.h"

namespace infra {
namespace {

using application::ByteReader;
using application::ByteWriter;
using application::MapDocument;

// Version 01 header words: only the values written and required matter.
constexpr uint16_t kTileFormatWord = 1;
constexpr uint16_t kTileHeaderWord = 32;
constexpr uint16_t kTileSizeWord = 32;
constexpr uint16_t kTileLayerWord = 1;
// Magic (8), six u16 (12) and four u32 (16) make 36, the offset of the first run.
constexpr size_t kTileHeaderBytes = 36;
constexpr size_t kTileRunBytes = 4;
// A run length is stored in a u16, so a longer stretch of equal tiles is split.
constexpr uint32_t kMaxRunLength = 65535;
constexpr uint32_t kWorldWord = 1;
constexpr size_t kPointBytes = 8;

// Reads eight bytes without a length check, so callers test the size first.
bool MagicIs(const uint8_t* data, const char (&magic)[kMapMagicBytes]) {
    return std::memcmp(data, magic, kMapMagicBytes) == 0;
}

bool SizeInRange(int32_t side) { return side >= 1 && side <= core::kMaxMapSize; }

// A field missing from this comparison or the two like it below would not ask for the package, and
// its changed value would be lost on save.
bool SameSurface(const application::MapSurface& a, const application::MapSurface& b) {
    return a.asset == b.asset && a.scale == b.scale && a.offset == b.offset &&
           a.rotation == b.rotation && a.opacity == b.opacity && a.tint == b.tint &&
           a.enabled == b.enabled;
}

bool SameRimStyle(const application::TerrainRimStyle& a, const application::TerrainRimStyle& b) {
    return a.enabled == b.enabled && a.width == b.width && a.brightness == b.brightness &&
           a.minimumShade == b.minimumShade && a.solidColor == b.solidColor &&
           a.noHookColor == b.noHookColor;
}

// The document a reader fills. A default map holds an empty 500 x 500 grid
// that every reader would build only to replace it (a quarter of a million
// tiles, the main cost of loading a small map); this one starts without it.
MapDocument DocumentWithoutGrid() {
    return MapDocument{.map = core::GameMap{.width = 0, .height = 0, .tiles = {}}};
}

bool SameLayer(const application::DecorLayer& a, const application::DecorLayer& b) {
    return a.id == b.id && a.name == b.name && a.plane == b.plane && a.visible == b.visible &&
           a.auxiliaryFlag == b.auxiliaryFlag && a.hiddenInGame == b.hiddenInGame &&
           a.parallax == b.parallax && a.receivesLight == b.receivesLight &&
           a.lightingDetail == b.lightingDetail && a.lightOpacity == b.lightOpacity &&
           a.lightGain == b.lightGain && a.lightMix == b.lightMix && a.lightColor == b.lightColor;
}

}  // namespace

// The background colours and the ambience density and speed only count
// through `customBackground` and `ambience`, which already ask for the package.
bool NeedsVisualPackage(const MapDocument& doc) {
    // This must answer false for the document AppendInnerMap builds, which holds just the map and
    // fill colours; otherwise AppendSerializedMap and SerializeVisualMap would call each other
    // without end.
    const application::MapEditorData& editor = doc.editor;
    const application::MapVisual& visual = doc.visual;
    if (editor.optionA != true || editor.optionB != false) return true;
    if (!editor.templates.empty() || !visual.assets.empty() || !visual.decor.empty() ||
        !visual.drawings.empty() || !visual.lights.empty()) {
        return true;
    }
    if (visual.customBackground || visual.ambience != 0 || !visual.backgroundImage.empty()) {
        return true;
    }
    const application::ShapeAppearance defaults{};
    // The fill colour is not compared, because the vector versions store it with each shape:
    // recolouring a shape keeps the file plain.
    for (size_t i = 0; i < doc.map.shapes.size(); ++i) {
        const application::ShapeAppearance& look = visual.Shape(i);
        if (!SameSurface(look.surface, defaults.surface) ||
            look.surfaceValue != defaults.surfaceValue || look.stoneLink != defaults.stoneLink ||
            !(look.material == defaults.material)) {
            return true;
        }
    }
    if (!SameRimStyle(visual.rimStyle, application::TerrainRimStyle{})) return true;
    // Layers are compared by position, so the default set in another order also needs the package.
    // The size test keeps the index below in range.
    const std::vector<application::DecorLayer> layers = application::DefaultDecorLayers();
    if (visual.layers.size() != layers.size()) return true;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (!SameLayer(visual.layers[i], layers[i])) return true;
    }
    return false;
}

namespace {

// All checks run before the first byte is written, so a refusal leaves `out` as it was.
bool AppendTileMap(const core::GameMap& map, std::vector<uint8_t>& out) {
    if (!SizeInRange(map.width) || !SizeInRange(map.height)) return false;
    const size_t tileCount = static_cast<size_t>(map.width) * static_cast<size_t>(map.height);
    if (map.tiles.size() != tileCount) return false;
    // A type the reader refuses would turn a save into a file that never
    // loads again, replacing a good one: refuse the save instead.
    for (const core::MapTile& tile : map.tiles) {
        if (tile.type > core::kMaxTileType) return false;
    }
    // The header holds the run count ahead of the runs, so a first pass counts them. The writing
    // loop must cut runs the same way, or ReadTileMap finds a length that does not match. A
    // uniform 500 x 500 map has 250,000 tiles: three runs of 65,535 and one of 53,395, so 36 + 4 *
    // 4 = 52 bytes.
    size_t runCount = 0;
    for (size_t i = 0; i < tileCount;) {
        size_t end = i + 1;
        while (end < tileCount && end - i < kMaxRunLength && map.tiles[end] == map.tiles[i]) ++end;
        ++runCount;
        i = end;
    }
    out.reserve(out.size() + kTileHeaderBytes + runCount * kTileRunBytes);
    ByteWriter w(out);
    w.Bytes(kMapMagic, kMapMagicBytes);
    w.U16(kTileFormatWord);
    w.U16(kTileHeaderWord);
    w.U16(static_cast<uint16_t>(map.width));
    w.U16(static_cast<uint16_t>(map.height));
    w.U16(kTileSizeWord);
    w.U16(kTileLayerWord);
    w.U32(map.revision);
    w.U32(static_cast<uint32_t>(tileCount));
    w.U32(static_cast<uint32_t>(runCount));
    w.U32(0);
    for (size_t i = 0; i < tileCount;) {
        size_t end = i + 1;
        while (end < tileCount && end - i < kMaxRunLength && map.tiles[end] == map.tiles[i]) ++end;
        w.U16(static_cast<uint16_t>(end - i));
        w.U8(map.tiles[i].type);
        w.U8(map.tiles[i].extra);
        i = end;
    }
    return true;
}

// Checks the counts of all shapes first and writes afterwards, so a refusal appends nothing.
bool AppendVectorMap(const MapDocument& doc, std::vector<uint8_t>& out) {
    const core::GameMap& map = doc.map;
    if (!SizeInRange(map.width) || !SizeInRange(map.height)) return false;
    if (map.shapes.size() > core::kMaxMapShapes) return false;
    size_t totalPoints = 0;
    bool anyRings = false;
    for (const core::MapShape& shape : map.shapes) {
        if (shape.points.size() < core::kMinShapePoints ||
            shape.points.size() > core::kMaxShapePoints) {
            return false;
        }
        totalPoints += shape.points.size();
        anyRings = anyRings || !shape.ringEnds.empty();
    }
    if (totalPoints > core::kMaxMapPoints) return false;

    const bool world = map.world;
    // Ring counts are written for every shape or for none, as one magic covers the whole map. If
    // one shape in ten has rings, the other nine write a count of 0; a world map writes counts
    // even when no shape has rings.
    const bool rings = world || anyRings;
    ByteWriter w(out);
    w.Bytes(world ? kWorldMagic : (rings ? kRegionMagic : kVectorMagic), kMapMagicBytes);
    w.U32(static_cast<uint32_t>(map.width));
    w.U32(static_cast<uint32_t>(map.height));
    w.U32(map.revision);
    w.U32(static_cast<uint32_t>(map.shapes.size()));
    if (world) w.U32(kWorldWord);
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        const core::MapShape& shape = map.shapes[i];
        w.U8(shape.type);
        w.U8(shape.flags);
        w.U16(static_cast<uint16_t>(shape.points.size()));
        // Appearances are matched to shapes by index, so both lists must keep the same order.
        w.U32(doc.visual.Shape(i).fillColor);
        for (const core::Vec2& p : shape.points) {
            w.F32(p.x);
            w.F32(p.y);
        }
        if (rings) {
            w.U16(static_cast<uint16_t>(shape.ringEnds.size()));
            for (uint16_t end : shape.ringEnds) w.U16(end);
        }
    }
    return true;
}

// Fills the map's tiles from `runCount` runs; the map's tiles change only on success.
bool DecodeRuns(core::GameMap& map, ByteReader& reader, uint32_t runCount, uint64_t tileCount) {
    if (runCount == 0) return false;
    // The size is bounded here: ReadTileMap has checked both sides and that their product equals
    // the tile count.
    std::vector<core::MapTile> tiles(static_cast<size_t>(tileCount));
    uint64_t filled = 0;
    for (uint32_t run = 0; run < runCount; ++run) {
        const uint16_t length = reader.U16();
        const uint8_t type = reader.U8();
        const uint8_t extra = reader.U8();
        // The 64-bit sum is tested before anything is stored, so no run writes past the grid. With
        // 8 of 10 tiles filled, a run of 3 gives 11 > 10 and ends the read.
        if (!reader.Ok() || length == 0 || filled + length > tileCount ||
            type > core::kMaxTileType) {
            return false;
        }
        for (uint64_t i = filled; i < filled + length; ++i) tiles[i] = core::MapTile{type, extra};
        filled += length;
    }
    // Runs that stop short are refused too: 4 and 5 in a grid of 10 leave one tile unset.
    if (filled != tileCount) return false;
    map.tiles = std::move(tiles);
    return true;
}

bool ReadTileMap(MapDocument& doc, ByteReader& r) {
    const uint16_t format = r.U16();
    const uint16_t headerWord = r.U16();
    const uint16_t width = r.U16();
    const uint16_t height = r.U16();
    const uint16_t tileSize = r.U16();
    const uint16_t layer = r.U16();
    const uint32_t revision = r.U32();
    const uint32_t tileCount = r.U32();
    const uint32_t runCount = r.U32();
    r.U32();  // reserved
    // The header word is a minimum, while the format, tile size and layer words must match
    // exactly.
    if (!r.Ok() || format != kTileFormatWord || headerWord < kTileHeaderWord ||
        !SizeInRange(width) || !SizeInRange(height) || tileSize != kTileSizeWord ||
        layer != kTileLayerWord) {
        return false;
    }
    if (tileCount != static_cast<uint32_t>(width) * height) return false;
    // The runs must fill exactly the rest of the bytes, so trailing data is refused. The product
    // is 64-bit because a count of 0x40000000 times 4 would wrap to 0 in 32 bits.
    if (r.Remaining() != static_cast<uint64_t>(runCount) * kTileRunBytes) return false;

    MapDocument fresh = DocumentWithoutGrid();
    fresh.map.width = width;
    fresh.map.height = height;
    // A stored revision of 0 is raised to 1, here and in ReadVectorMap, so neither reader yields a
    // map with revision 0.
    fresh.map.revision = revision == 0 ? 1 : revision;
    if (!DecodeRuns(fresh.map, r, runCount, tileCount)) return false;
    doc = std::move(fresh);
    return true;
}

enum class VectorVersion { Plain, Regions, World };

// Reads three layouts: Regions and World add a ring list after each shape's points, and World also
// has one fixed word before the first shape.
bool ReadVectorMap(MapDocument& doc, ByteReader& r, VectorVersion version) {
    const uint32_t width = r.U32();
    const uint32_t height = r.U32();
    const uint32_t revision = r.U32();
    const uint32_t shapeCount = r.U32();
    if (!r.Ok() || width < 1 || width > core::kMaxMapSize || height < 1 ||
        height > core::kMaxMapSize || shapeCount > core::kMaxMapShapes) {
        return false;
    }
    // An empty grid converts to a vector map without shapes. Converting it at
    // size 0 gives the same map without a scan of up to 250,000 empty cells;
    // the shape index notices the new size and rebuilds on the first query.
    MapDocument fresh = DocumentWithoutGrid();
    if (!fresh.map.ConvertToVector()) return false;
    fresh.map.width = static_cast<int32_t>(width);
    fresh.map.height = static_cast<int32_t>(height);
    // Size and world flag are set before the first AddShape, so shapes are added to a map already
    // of its final size and kind.
    if (version == VectorVersion::World) {
        if (r.U32() != kWorldWord || !r.Ok()) return false;
        fresh.map.world = true;
    }
    const bool rings = version != VectorVersion::Plain;
    uint64_t totalPoints = 0;
    for (uint32_t s = 0; s < shapeCount; ++s) {
        const uint8_t type = r.U8();
        const uint8_t flags = r.U8();
        const uint16_t pointCount = r.U16();
        const uint32_t fillColor = r.U32();
        if (!r.Ok() || type > core::kMaxTileType || pointCount < core::kMinShapePoints ||
            pointCount > core::kMaxShapePoints) {
            return false;
        }
        totalPoints += pointCount;
        if (totalPoints > core::kMaxMapPoints) return false;
        // The bytes must be present before the point list is sized, so memory use follows the data
        // and not a claimed count.
        if (!r.Has(static_cast<uint64_t>(pointCount) * kPointBytes)) return false;
        core::MapShape shape;
        shape.type = type;
        shape.flags = flags;
        shape.points.resize(pointCount);
        for (core::Vec2& p : shape.points) {
            p.x = r.F32();
            p.y = r.F32();
            // Four bytes can encode NaN or infinity; such a point ends the read before AddShape
            // sees it.
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        }
        if (rings) {
            const uint16_t ringCount = r.U16();
            // Allows one ring end per three points, rounded down: 10 points take at most 3. Zero
            // is valid and leaves the list empty.
            if (!r.Ok() || ringCount > pointCount / 3) return false;
            shape.ringEnds.resize(ringCount);
            for (uint16_t& end : shape.ringEnds) end = r.U16();
            if (!r.Ok()) return false;
        }
        application::ShapeAppearance look;
        look.fillColor = fillColor;
        // One refused shape ends the whole read, with the caller's document still untouched.
        if (!fresh.AddShape(std::move(shape), std::move(look))) return false;
    }
    if (!r.AtEnd()) return false;
    // Set after the conversion and the added shapes, so the stored revision stands whatever those
    // calls did to it.
    fresh.map.revision = revision == 0 ? 1 : revision;
    doc = std::move(fresh);
    return true;
}

bool ReadContainer(MapDocument& doc, const uint8_t* data, size_t size) {
    MapContainerParts parts;
    if (!SplitMapContainer(data, size, parts)) return false;
    MapDocument fresh = DocumentWithoutGrid();
    // The recursion is one level deep, because SplitMapContainer refuses an inner map that is
    // itself a container. The inner map is read first, since the package is applied to the
    // document it yields.
    if (!DeserializeMap(fresh, parts.inner, parts.innerSize)) return false;
    // The package may touch the map (legacy drawing removal); the revision
    // stays the one the inner map stored.
    const uint32_t revision = fresh.map.revision;
    if (!ReadVisualPackage(fresh, parts.package, parts.packageSize)) return false;
    fresh.map.revision = revision;
    doc = std::move(fresh);
    return true;
}

}  // namespace

bool AppendSerializedMap(const MapDocument& document, std::vector<uint8_t>& out) {
    if (NeedsVisualPackage(document)) return SerializeVisualMap(document, out);
    if (!document.map.vectorMode) return AppendTileMap(document.map, out);
    return AppendVectorMap(document, out);
}

// After a failure `out` is empty; its earlier content is not kept.
bool SerializeMap(const MapDocument& document, std::vector<uint8_t>& out) {
    out.clear();
    return AppendSerializedMap(document, out);
}

bool DeserializeMap(MapDocument& document, const uint8_t* data, size_t size) {
    if (data == nullptr || size < kMapMagicBytes) return false;
    // The container reader gets the bytes with the magic, which SplitMapContainer checks again;
    // the other readers start just after it.
    if (MagicIs(data, kContainerMagic)) return ReadContainer(document, data, size);
    ByteReader r(data + kMapMagicBytes, size - kMapMagicBytes);
    if (MagicIs(data, kMapMagic)) return ReadTileMap(document, r);
    if (MagicIs(data, kVectorMagic)) return ReadVectorMap(document, r, VectorVersion::Plain);
    if (MagicIs(data, kRegionMagic)) return ReadVectorMap(document, r, VectorVersion::Regions);
    if (MagicIs(data, kWorldMagic)) return ReadVectorMap(document, r, VectorVersion::World);
    return false;
}

// The comparison is case-sensitive and only the last dotted part counts: "arena.v2" and
// "arena.ZMMAP" both become "arena.zmmap".
std::filesystem::path NormalizeMapPath(const std::filesystem::path& path) {
    const std::filesystem::path extension = path.extension();
    if (extension == storage_internal::MAP_FILE_EXTENSION || extension == ".svg") return path;
    std::filesystem::path normalized = path;
    normalized.replace_extension(storage_internal::MAP_FILE_EXTENSION);
    return normalized;
}

bool SaveMapToFile(const MapDocument& document, const std::filesystem::path& path) {
    std::filesystem::path target = NormalizeMapPath(path);
    // NormalizeMapPath keeps ".svg", so the extension is set again: saving under "arena.svg"
    // writes "arena.zmmap" and does not overwrite the drawing.
    target.replace_extension(storage_internal::MAP_FILE_EXTENSION);
    if (target.filename().empty()) return false;
    std::error_code ec;
    // A bare file name has no parent folder to create, so it is anchored to the current one.
    if (!target.has_parent_path()) {
        const std::filesystem::path here = std::filesystem::current_path(ec);
        if (ec) return false;
        target = here / target;
    }
    std::filesystem::create_directories(target.parent_path(), ec);
    // The error code is tested and not the return value, which is also false when the folder
    // already exists.
    if (ec) return false;
    std::vector<uint8_t> bytes;
    // The bytes are complete before the target is touched, so a document that cannot be written
    // leaves the old file in place.
    if (!AppendSerializedMap(document, bytes)) return false;
    return WriteFileAtomically(target, bytes);
}

bool LoadMapFromFile(MapDocument& document, const std::filesystem::path& path) {
    std::string problem;
    return LoadMapFromFile(document, path, problem);
}

bool LoadMapFromFile(MapDocument& document, const std::filesystem::path& path, std::string& problem) {
    std::filesystem::path source = path;
    std::error_code ec;
    // If neither path exists, `source` stays the caller's path, and the read below reports the
    // failure for that one.
    if (!std::filesystem::exists(source, ec)) {
        const std::filesystem::path normalized = NormalizeMapPath(path);
        if (std::filesystem::exists(normalized, ec)) source = normalized;
    }
    // Decided from the path actually chosen; it sets both the size limit and the parser.
    const bool drawing = source.extension() == ".svg";
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(source, drawing ? kMaxSvgMapBytes : kMaxMapFileBytes, bytes);
    if (status != FileReadStatus::Ok) {
        problem = ReadFailureReason(source, status);
        return false;
    }
    if (drawing) {
        // The importer's words quote the drawing's own ids: the log keeps to its own.
        std::string ignored;
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (ImportSvgMap(document, text, ignored)) return true;
        problem = "the drawing in it does not make a map";
        return false;
    }
    if (DeserializeMap(document, bytes.data(), bytes.size())) return true;
    // This only chooses the wording of the failure. A new magic in DeserializeMap belongs here
    // too, or a damaged map of that version is reported as no map at all.
    const bool mapHeader = bytes.size() >= kMapMagicBytes &&
                           (MagicIs(bytes.data(), kMapMagic) || MagicIs(bytes.data(), kVectorMagic) ||
                            MagicIs(bytes.data(), kRegionMagic) || MagicIs(bytes.data(), kWorldMagic) ||
                            MagicIs(bytes.data(), kContainerMagic));
    problem = mapHeader ? "the map in it is damaged or cut short" : "it does not start as a map file does";
    return false;
}

}  // namespace infra
