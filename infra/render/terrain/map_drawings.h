#pragma once

// The map's drawings as GPU meshes: one static mesh per decor layer, or for
// drawing-heavy terrain layers spatial chunks that the decor pass can cull.
// Every mesh is non-indexed triangles with positions and vertex colours.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The triangles of one layer while they are gathered: three floats and four
// colour bytes per vertex.
struct DrawingBatch {
    std::vector<float> positions;
    std::vector<uint8_t> colors;
};

struct DrawingChunk {
    Mesh mesh{};
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    bool boundsValid = false;
    std::vector<uint64_t> drawings;  // indices in the visual's drawing list, ascending
};

struct DrawingChunkState {
    std::map<uint32_t, std::vector<DrawingChunk>> layers;
    uint64_t bytes = 0;  // 16 per chunk vertex: position and colour

    DrawingChunkState() = default;
    DrawingChunkState(const DrawingChunkState&) = delete;
    DrawingChunkState& operator=(const DrawingChunkState&) = delete;
    // With the window gone only the CPU copies are freed.
    ~DrawingChunkState();
};

// The triangles of one drawing: a fan for a closed filled polygon, else a
// stroke of discs and segment quads. `cornerAlphas`, when given, replaces the
// alpha of each of a four-point fan's corners.
void AppendDrawingTriangles(DrawingBatch& batch, const application::MapDrawing& drawing,
                            const std::array<uint8_t, 4>* cornerAlphas);

// Stacked translucent bands of an atmosphere layer blend into one gradient:
// corners shared by two bands get their mean alpha, the outer edges 0. Only
// layers whose drawings are all such bands (two or more) get alphas.
std::map<size_t, std::array<uint8_t, 4>> AtmosphereVertexAlpha(const application::MapVisual& visual);

// A terrain-plane layer moving with the world whose drawings are all closed
// filled polygons, 64 or more of them.
bool IsDrawingChunkLayer(const application::MapVisual& visual, uint32_t layerId);

// Replaces every mesh of `meshes` with one per layer that is not chunked.
void BuildDrawingMeshes(std::map<uint32_t, Mesh>& meshes, const application::MapVisual& visual);

// Builds the chunks of every chunked layer (at most 32 drawings of one
// 256-unit cell and 512 units a side each) and puts them in place of the old
// ones. Throws std::bad_alloc when a chunk's memory cannot be had; the old
// chunks then stay in place.
void BuildDrawingChunks(MapVisualRenderState& state, const application::MapVisual& visual);

// The chunks' vertex memory, 0 without chunks.
uint64_t DrawingChunkBytes(const MapVisualRenderState& state);

// Releases every drawing mesh and the drawing material.
void UnloadDrawingMeshes(MapVisualRenderState& state);

// Where chunk memory comes from; tests hand in one that fails.
using DrawingAllocator = void* (*)(unsigned int size);
void SetDrawingChunkAllocator(DrawingAllocator allocator);

}  // namespace infra::render_internal
