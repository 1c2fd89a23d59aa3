#pragma once

// Where the terrain is opaque as the player sees it, for the light passes
// that render it into a square single-channel target and threshold it: the
// coverage draw, the pixels of such a target the terrain can reach, the
// square world area of an occupancy grid, and the key that tells whether a
// coverage image is still current.

#include <cstdint>
#include <utility>

#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// Draws the terrain of `area` as coverage: white with the terrain's opacity.
// The caller sets the target, projection and blending.
void DrawTerrainCoverage(VectorMapRenderState& state, Camera2D camera, Rectangle area);

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The pixels of a `size` x `size` target showing `area` with y up that the
// terrain chunks can reach, with an 8-pixel margin; empty when none reaches
// the area, the whole target when the scale or a chunk's bounds are out of range.
PixelRect TerrainCoverageArea(const VectorMapRenderState& state, Rectangle area, int size);

// A square on the 256-unit grid around `r` with a spare cell on every side.
Rectangle ExpandedBounds(Rectangle r);

struct CoverageKey {
    uint64_t signature = 0;
    bool complete = true;  // false when a stone page of the area is not resident
};

// A key of everything that decides the coverage image of `area`.
CoverageKey CoverageSignature(const VectorMapRenderState& state, Rectangle area, bool requireResident);

struct ContentKey;
// Feeds what the chunks meeting `area` draw with (stone pages, material
// images) into `key`: the part of the coverage key that the halo masks
// share with a base key of their own.
CoverageKey KeyCoverageChunks(ContentKey& key, const VectorMapRenderState& state, Rectangle area,
                              bool requireResident);

}  // namespace infra::render_internal
