#pragma once
// What each pass of the world frame has drawn on the current map: decor per
// plane and on atmosphere layers, wind-bound decor, stone pages, static
// lights and halos, point lights, braziers, flora, moss, liquids, petals,
// dust and ambience. Sums since the map's visual state was made, or the
// pass's current figure where the pass keeps no sum. Read on the main thread
// between frames; with ZELMORAN_WORLD_CENSUS naming a file, the world frame
// rewrites it as JSON about once a second.
#include <cstdint>
#include <string>

#include "application/map_visual.h"
#include "core/game_state.h"

namespace infra::render_internal {

struct RenderState;

struct WorldCensus {
    uint64_t frames = 0;
    uint64_t decorBackground = 0;
    uint64_t decorTerrain = 0;
    uint64_t decorForeground = 0;
    uint64_t atmosphere = 0;  // of those, on atmosphere layers
    uint64_t windDecor = 0;
    uint64_t stonePages = 0;  // pages the stone cache holds
    uint64_t stoneBytes = 0;
    uint64_t staticLights = 0;  // in the applied light field
    uint64_t halos = 0;         // of those, halo lights
    uint64_t haloDraws = 0;     // the exact halo's composition draws, last frame
    uint64_t pointLights = 0;
    uint64_t braziers = 0;
    uint64_t brazierFires = 0;
    uint64_t floraPlants = 0;  // plants drawn, last frame
    uint64_t mossSupports = 0;
    uint64_t vegetationTiles = 0;  // cache tiles drawn, last frame
    uint64_t liquidBasins = 0;
    uint64_t liquidDrips = 0;
    uint64_t petals = 0;  // petals drawn, last frame
    uint64_t carpetPages = 0;
    uint64_t dust = 0;  // motes alive over the three planes
    uint64_t ambience = 0;
    // The camera of the last frame, to find world points on its screen.
    float cameraX = 0.0f, cameraY = 0.0f, offsetX = 0.0f, offsetY = 0.0f, zoom = 1.0f;
};

// `visual` is the map's own visual layer; the census reads the one the frame drew.
WorldCensus ReadWorldCensus(const RenderState& state, const application::MapVisual& visual);
std::string WorldCensusJson(const WorldCensus& census);
// Rewrites the census file when ZELMORAN_WORLD_CENSUS is set and a second has
// passed since the last write; does nothing otherwise.
void LogWorldCensus(const RenderState& state, const application::MapVisual& visual);

// With ZELMORAN_SHOT_TRACE naming a file, each world frame appends one line
// of what it drew of the shots: "frameStep cameraX cameraY offsetX offsetY
// zoom", then "P x y vx vy" for each projectile drawn, "M x y" for each explosion
// marker of the drawn state and "E x y age" for each explosion being drawn,
// in world units. Window tests follow a grenade frame by frame with it.
void LogShotTrace(const core::GameState& game, const RenderState& state);

}  // namespace infra::render_internal
