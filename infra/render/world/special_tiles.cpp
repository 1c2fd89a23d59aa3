/*
 * Turns teleporters and death surfaces into lists of marker points, then draws pulsing glows at
 * those points. The scan compares a key built from the map with the caller's stored key and
 * refills the lists only when they differ. The two draw passes read the lists from the render
 * state, so a scan must have filled them first. They keep no animation state: each glow is
 * computed from the time passed in, and for the mist also from the marker's position.
 */
#include "infra/render/world/special_tiles.h"

#include <cmath>
#include <cstddef>

#include "core/game_map.h"
#include "infra/render/robot/player_renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/world_scene.h"

namespace infra::render_internal {
namespace {

constexpr float kTeleporterReach = 48.0f;
// Larger than the mist can spread: a puff drifts at most 6 units sideways and 10 up, with a radius
// of up to 14, so it ends within 24 units of its marker.
constexpr float kMistReach = 40.0f;
constexpr Color kEntryGlow{102, 236, 255, 255};
constexpr Color kExitGlow{132, 255, 206, 255};

bool IsTeleporter(uint8_t kind) {
    return kind == static_cast<uint8_t>(core::TileType::TeleIn) ||
           kind == static_cast<uint8_t>(core::TileType::TeleOut);
}

constexpr uint8_t kDeath = static_cast<uint8_t>(core::TileType::Death);
constexpr uint8_t kEmpty = static_cast<uint8_t>(core::TileType::Empty);

// A death tile buried in solid or death tiles shows no mist.
bool HasEmptyNeighbour(const core::GameMap& map, int x, int y) {
    return map.TileTypeAt(x, y - 1) == kEmpty || map.TileTypeAt(x, y + 1) == kEmpty ||
           map.TileTypeAt(x - 1, y) == kEmpty || map.TileTypeAt(x + 1, y) == kEmpty;
}

// The fraction is cut off, so 60 * 0.6 gives 36. Callers must keep alpha within 0 to 255.
Color WithAlpha(Color c, float alpha) {
    c.a = static_cast<unsigned char>(static_cast<int>(alpha));
    return c;
}

}  // namespace

SpecialTileCacheKey SpecialTileKeyOf(const core::GameMap& map) {
    SpecialTileCacheKey key;
    key.map = &map;
    // Points at the storage the scan will read, so replaced shapes or tiles alter the key. An edit
    // in place keeps the pointer and needs a new revision to be noticed.
    key.storage = map.vectorMode ? static_cast<const void*>(map.shapes.data())
                                 : static_cast<const void*>(map.tiles.data());
    key.revision = map.revision;
    key.width = map.width;
    key.height = map.height;
    key.vector = map.vectorMode;
    key.valid = true;
    return key;
}

void ScanSpecialTileMarkers(const core::GameMap& map, std::vector<PortalMarker>& portals,
                            std::vector<DeathSurfaceMarker>& deaths, SpecialTileCacheKey& key) {
    const SpecialTileCacheKey current = SpecialTileKeyOf(map);
    if (key == current) return;
    // Stored before the scan, so a map that yields no markers or ends the scan early is not
    // scanned again each frame.
    key = current;
    portals.clear();
    deaths.clear();
    if (map.vectorMode) {
        for (const core::MapShape& shape : map.shapes) {
            if (IsTeleporter(shape.type)) {
                portals.push_back({shape.Center(), shape.type});
            } else if (shape.type == kDeath) {
                deaths.push_back({{shape.Center().x, shape.bounds.minY}});
            }
        }
        return;
    }
    if (map.width <= 0 || map.height <= 0) return;
    const size_t width = static_cast<size_t>(map.width);
    for (int y = 0; y < map.height; ++y) {
        for (int x = 0; x < map.width; ++x) {
            // Widened before multiplying, so a large map cannot overflow int.
            const size_t index = static_cast<size_t>(y) * width + static_cast<size_t>(x);
            // Indices only grow in this row order, so once one is past the end the rest are too.
            // Markers already found are kept.
            if (index >= map.tiles.size()) return;
            const uint8_t kind = map.tiles[index].type;
            const core::Vec2 centre{(static_cast<float>(x) + 0.5f) * core::kTileSize,
                                    (static_cast<float>(y) + 0.5f) * core::kTileSize};
            if (IsTeleporter(kind)) {
                portals.push_back({centre, kind});
            } else if (kind == kDeath && HasEmptyNeighbour(map, x, y)) {
                deaths.push_back({centre});
            }
        }
    }
}

void DrawTeleporterPortals(const RenderState& state, const core::GameMap& /*map*/, const Rectangle& visible,
                           float time) {
    // Swings between 0.2 and 1, so the innermost glow's alpha runs from 40 to 200.
    const float c = 0.6f + 0.4f * std::sin(3.0f * time);
    for (const PortalMarker& marker : state.portalMarkers) {
        if (!IsVisiblePoint(visible, {marker.position.x, marker.position.y}, kTeleporterReach)) continue;
        const Color tint = marker.kind == static_cast<uint8_t>(core::TileType::TeleIn) ? kEntryGlow : kExitGlow;
        DrawGlowCircle(state.assets, marker.position, 18.0f, WithAlpha(tint, 60.0f * c));
        DrawGlowCircle(state.assets, marker.position, 11.0f, WithAlpha(tint, 120.0f * c));
        DrawGlowCircle(state.assets, marker.position, 5.0f, WithAlpha(tint, 200.0f * c));
    }
}

void DrawDeathMistPass(const RenderState& state, const Rectangle& visible, float time) {
    for (const DeathSurfaceMarker& marker : state.deathSurfaceMarkers) {
        const float x = marker.position.x;
        const float y = marker.position.y;
        if (!IsVisiblePoint(visible, {x, y}, kMistReach)) continue;
        for (int i = 0; i < 3; ++i) {
            // The position terms put neighbouring markers out of step, and 2.09 is about a third
            // of a full turn, which spreads the three puffs evenly around the sideways sway.
            const float d = 0.1f * x + 0.07f * y + 2.09f * static_cast<float>(i);
            const core::Vec2 centre{x + 6.0f * std::sin(1.2f * time + d), y - 6.0f + 4.0f * std::cos(1.3f * d + 0.8f * time)};
            const float radius = 10.0f + 4.0f * std::sin(1.5f * time + d);
            const float alpha = 25.0f + 15.0f * std::sin(2.0f * time + d);
            DrawGlowCircle(state.assets, centre, radius, Color{255, 40, 40, static_cast<unsigned char>(static_cast<int>(alpha))});
        }
    }
}

Color TileAccent(uint8_t tileType) {
    switch (static_cast<core::TileType>(tileType)) {
        case core::TileType::NoHook: return Color{255, 120, 148, 220};
        case core::TileType::Death: return Color{255, 98, 98, 220};
        // Both teleporter accents repeat the RGB of the entry and exit glows above; change them
        // together.
        case core::TileType::TeleIn: return Color{102, 236, 255, 220};
        case core::TileType::TeleOut: return Color{132, 255, 206, 220};
        case core::TileType::Spawn: return Color{255, 214, 96, 220};
        default: return Color{92, 224, 255, 220};
    }
}

}  // namespace infra::render_internal
