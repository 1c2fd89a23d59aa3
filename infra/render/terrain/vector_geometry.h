#pragma once

// The vector terrain drawn chunk by chunk with the terrain program: the plain
// path beside the terrain batch, and the reference its pixels are held to.

#include <array>
#include <cstdint>
#include <string>

#include "infra/render/terrain/point_light_tiles.h"
#include "infra/render/terrain/point_lights.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// What one chunk sets in the terrain program: the material values of its
// shape and the textures it samples. The terrain batch packs the same values.
struct TerrainChunkMaterial {
    std::array<float, 4> effects{};  // bevel, wear, normal strength, variation; zeros without a material
    int32_t recipe = 0;              // 1 stone, 2 procedural spikes, 0 otherwise
    float depth = 0.0f;  // the material's repeat along the outline: sizes the spike sockets
    float interiorStrength = 0.0f;
    int32_t surface = 0;  // continuous surface
    float scale = 0.0f;
    int32_t seed = 0;
    float rotation = 0.0f;  // radians
    Texture2D texture{};
    int32_t textureMode = 0;  // 0 none, 1 repeats, 2 clamped
    Texture2D normalMap{};
    int32_t normalMode = 0;  // 0 none, 1 repeats, 2 clamped
    // Chunks whose run key agrees draw as one range.
    uint64_t materialKey = 0;
    float keyRotation = 0.0f;
};

TerrainChunkMaterial ChunkMaterialValues(VectorMapRenderState& state, MapVisualRenderState& visual,
                                         const VectorMapChunk& chunk);

// Zoom-dependent rim feather: three quarters of a screen pixel in world units.
float RimFeather(float zoom);

// The frame's point lights and their screen tiles into a program with these
// locations (the terrain program or a batch program); the program must be
// enabled.
void SetPointLightUniforms(const TerrainLightLocations& locations, const PointLightData& lights,
                           const PointLightTiles& tiles);

// Where the daylight map lies in the world: (x, y, width, height) of its
// texels' outer edges, all zero without a daylight map.
std::array<float, 4> DaylightBounds(const VectorMapRenderState& state);

// The inputs a frame of terrain draws goes without (TerrainFold bits), from
// the values it sets: they are absent exactly when the program's own tests
// would switch their code off.
unsigned TerrainFrameFolds(const VectorMapRenderState& state, int lightCount, int scorchCount);

// Draws the terrain inside `view` through the terrain batch when it can,
// otherwise chunk by chunk: fills, then the backing rims, the material
// bands and the rims on top. `drawEdges` draws rims and bands, `skipFills`
// leaves the fills out, `featherEdges` anti-aliases rim edges, and a coverage
// pass writes white with the terrain's opacity and no lights.
void DrawVectorGeometry(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                        const Matrix* transform, MapVisualRenderState* visual, bool drawEdges, bool skipFills,
                        bool featherEdges, bool coveragePass);

// Each pass normally draws with a copy of the terrain program whose uniforms
// that hold for the whole pass are folded into constants; off, every pass
// uses the terrain program itself (the reference the copies are held to).
void UseTerrainPassVariants(bool enabled);

// Releases the pass variants derived from a terrain program.
void ReleaseTerrainVariants(unsigned int terrainProgram);

}  // namespace infra::render_internal
