#pragma once

// Per-frame preparation of the vector map's GPU products, each under its own
// content key so that a frame in which nothing changed costs a few
// comparisons, and their release.

#include <string>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

// Brings the fill, rim and material meshes and the terrain program up to date
// for the map and its visual layer. Main thread; a tile map leaves the state alone.
void PrepareVectorMap(VectorMapRenderState& state, const core::GameMap& map, const application::MapVisual& visual);

// The derived normal maps, the material band mesh and the rim mesh, in that order.
void PrepareTerrainRims(VectorMapRenderState& state, const core::GameMap& map,
                        const application::TerrainRimStyle& style);

// Before a new arena is prepared: every product's change hints (shape-list
// address, revision) are dropped, so a new map that happens to reuse the old
// storage and revision is judged by its content keys.
void ForgetVectorMapHints(VectorMapRenderState& state);

// Gives every GPU object back and leaves a state equal to a new one.
void UnloadVectorMap(VectorMapRenderState& state);

// The 64-bit content signature of the fill geometry.
uint64_t VectorMapContentSignature(const core::GameMap& map, const application::MapVisual& visual);

// Read once per process from "assets/config/platform-shading.json".
const PlatformShading& DefaultPlatformShading();
// The same rules over a given file, for tests and tools; `warning` gets the
// log line when the file is invalid.
PlatformShading ReadPlatformShading(const std::string& path, std::string* warning);

}  // namespace infra::render_internal
