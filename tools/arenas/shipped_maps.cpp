#include "tools/arenas/shipped_maps.h"

#include <utility>
#include <vector>

#include "core/game_map.h"
#include "core/map_shape.h"
#include "core/tile_type.h"
#include "infra/maps/map_files.h"
#include "tools/arenas/arena_dressing.h"

namespace zm_tools {
namespace {

using core::TileType;

// Shapes of one half of a mirror-symmetric arena; Mirrored() adds the other.
class Arena {
public:
    Arena(int widthTiles, int heightTiles)
        : width_(static_cast<float>(widthTiles) * core::kTileSize), widthTiles_(widthTiles),
          heightTiles_(heightTiles) {}

    float Width() const { return width_; }

    // An axis-aligned box, given by its corners.
    void Box(float minX, float minY, float maxX, float maxY, TileType type) {
        Add(type, {{minX, minY}, {maxX, minY}, {maxX, maxY}, {minX, maxY}});
    }
    // A box and its mirror image; one box when it straddles the middle.
    void Pair(float minX, float minY, float maxX, float maxY, TileType type) {
        Box(minX, minY, maxX, maxY, type);
        if (minX != width_ - maxX) Box(width_ - maxX, minY, width_ - minX, maxY, type);
    }
    // A polygon and its mirror image.
    void PairPolygon(std::vector<core::Vec2> points, TileType type) {
        std::vector<core::Vec2> mirror;
        for (auto it = points.rbegin(); it != points.rend(); ++it) mirror.push_back({width_ - it->x, it->y});
        Add(type, std::move(points));
        Add(type, std::move(mirror));
    }
    // A spawn standing on the surface whose top is at `surfaceTop`, and its
    // mirror image: the robot appears just above the surface and lands.
    void SpawnPair(float x, float surfaceTop) {
        Box(x - 16.0f, surfaceTop - 52.0f, x + 16.0f, surfaceTop - 20.0f, TileType::Spawn);
        Box(width_ - x - 16.0f, surfaceTop - 52.0f, width_ - x + 16.0f, surfaceTop - 20.0f, TileType::Spawn);
    }

    bool Build(application::MapDocument& document) {
        document = application::MapDocument{};
        document.map.width = widthTiles_;
        document.map.height = heightTiles_;
        document.map.tiles.assign(static_cast<size_t>(widthTiles_) * static_cast<size_t>(heightTiles_),
                                  core::MapTile{});
        if (!document.map.ConvertToVector()) return false;
        for (core::MapShape& shape : shapes_) {
            if (!document.AddShape(std::move(shape), {})) return false;
        }
        shapes_.clear();
        return true;
    }

private:
    void Add(TileType type, std::vector<core::Vec2> points) {
        core::MapShape shape;
        shape.type = static_cast<uint8_t>(type);
        shape.points = std::move(points);
        shapes_.push_back(std::move(shape));
    }

    float width_;
    int widthTiles_;
    int heightTiles_;
    std::vector<core::MapShape> shapes_;
};

}  // namespace

bool BuildBareClassicArena(application::MapDocument& document) {
    Arena a(120, 60);
    const float w = a.Width();
    constexpr float kFloorTop = 1792.0f;
    // The shell: a ceiling to hook anywhere, side walls, the floor on both
    // sides of a pit whose bottom kills.
    a.Box(0, 0, w, 64, TileType::Solid);
    a.Pair(0, 64, 64, 1920, TileType::Solid);
    a.Pair(64, kFloorTop, 1664, 1920, TileType::Solid);
    a.Box(1664, 1856, w - 1664, 1920, TileType::Death);
    // A bridge over the pit, out of a single jump's reach.
    a.Box(1760, 1536, w - 1760, 1568, TileType::Solid);
    // Corner ledges with a ramp down to the floor.
    a.Pair(64, 1664, 320, kFloorTop, TileType::Solid);
    a.PairPolygon({{320, 1664}, {512, kFloorTop}, {320, kFloorTop}}, TileType::Solid);
    // Low cover on the floor.
    a.Pair(1184, 1728, 1248, kFloorTop, TileType::Solid);
    // Four tiers of platforms.
    a.Pair(448, 1472, 960, 1504, TileType::Solid);
    a.Pair(64, 1152, 448, 1184, TileType::Solid);
    a.Pair(1088, 1216, 1472, 1248, TileType::Solid);
    a.Pair(320, 832, 832, 864, TileType::Solid);
    a.PairPolygon({{1024, 576}, {1408, 576}, {1376, 608}, {1056, 608}}, TileType::Solid);
    // The centre: a pillar from the ceiling the hook slides off, carrying a
    // crossbar to stand on and swing from, and a platform below it.
    a.Box(1888, 64, w - 1888, 416, TileType::NoHook);
    a.Box(1664, 416, w - 1664, 448, TileType::Solid);
    a.Box(1728, 1024, w - 1728, 1056, TileType::Solid);
    // Pillars hanging from the ceiling to swing around.
    a.Pair(704, 64, 768, 448, TileType::Solid);
    a.Pair(1504, 64, 1568, 352, TileType::Solid);
    // Wall stubs that break the long side walls.
    a.Pair(64, 512, 192, 544, TileType::NoHook);
    // Sixteen spawns, eight a side, on every tier.
    a.SpawnPair(192, 1664);
    a.SpawnPair(1000, kFloorTop);
    a.SpawnPair(1450, kFloorTop);
    a.SpawnPair(704, 1472);
    a.SpawnPair(256, 1152);
    a.SpawnPair(1280, 1216);
    a.SpawnPair(576, 832);
    a.SpawnPair(1216, 576);
    return a.Build(document);
}

bool BuildBareDuelArena(application::MapDocument& document) {
    Arena a(80, 40);
    const float w = a.Width();
    constexpr float kFloorTop = 1152.0f;
    a.Box(0, 0, w, 64, TileType::Solid);
    a.Pair(0, 64, 64, 1280, TileType::Solid);
    // Two floors across a pit: the crossing is the fight.
    a.Pair(64, kFloorTop, 832, 1280, TileType::Solid);
    a.Box(832, 1216, w - 832, 1280, TileType::Death);
    // Ramps in the corners behind the spawns.
    a.PairPolygon({{64, 960}, {256, kFloorTop}, {64, kFloorTop}}, TileType::Solid);
    // Cover on each floor and a raised platform above it.
    a.Pair(576, 1088, 640, kFloorTop, TileType::Solid);
    a.Pair(256, 832, 640, 864, TileType::Solid);
    // The island in the middle, reached with a double jump or the hook.
    a.Box(1088, 896, w - 1088, 928, TileType::Solid);
    // Beams to swing across from, and a slippery one in the middle.
    a.Pair(960, 64, 1024, 576, TileType::Solid);
    a.Box(1248, 64, w - 1248, 320, TileType::NoHook);
    a.SpawnPair(352, kFloorTop);
    return a.Build(document);
}

bool BuildClassicArena(application::MapDocument& document) {
    return BuildBareClassicArena(document) && DressClassicArena(document);
}

bool BuildDuelArena(application::MapDocument& document) {
    return BuildBareDuelArena(document) && DressDuelArena(document);
}

bool WriteShippedMaps(const std::filesystem::path& root, bool bare) {
    const std::pair<const char*, bool (*)(application::MapDocument&)> maps[] = {
        {kClassicMapFile, bare ? &BuildBareClassicArena : &BuildClassicArena},
        {kDuelMapFile, bare ? &BuildBareDuelArena : &BuildDuelArena},
    };
    for (const auto& [file, build] : maps) {
        application::MapDocument document;
        if (!build(document) || !infra::SaveMapToFile(document, root / "maps" / file)) return false;
    }
    return true;
}

}  // namespace zm_tools
