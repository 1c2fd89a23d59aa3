#pragma once
// Teleport entries, teleport exits and death surfaces marked by small
// animated glows: the markers are found once per map change and drawn every
// frame from the render state. Main thread only.
#include <vector>

#include "infra/render/state/special_tile_markers.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

struct RenderState;

// What the markers of `map` would be scanned from.
SpecialTileCacheKey SpecialTileKeyOf(const core::GameMap& map);

// Refills both lists when the key differs from the map, else leaves all as it
// is. A shape marks its centre, a death shape the top of its bounds; a death
// tile is marked only when one of its four neighbours is empty.
void ScanSpecialTileMarkers(const core::GameMap& map, std::vector<PortalMarker>& portals,
                            std::vector<DeathSurfaceMarker>& deaths, SpecialTileCacheKey& key);

// Inside the world camera. The map is not consulted: the stored markers are drawn.
void DrawTeleporterPortals(const RenderState& state, const core::GameMap& map, const Rectangle& visible, float time);
void DrawDeathMistPass(const RenderState& state, const Rectangle& visible, float time);

// The accent colour of a tile kind (a core::TileType value).
Color TileAccent(uint8_t tileType);

}  // namespace infra::render_internal
