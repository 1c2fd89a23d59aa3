#pragma once

// The wind grid under every wind-deformed sprite: knots laid over the sprite
// and moved by a position function, submitted as quads that merge wherever the
// deformation is affine, and the small swaying patch mesh built on it.

#include <cstddef>
#include <cstdint>

#include "application/wind.h"
#include "core/vec2.h"

namespace infra::render_internal {

constexpr int kWindGridKnots = 19;  // per direction, so at most 18 cells
constexpr int kWindGridCells = kWindGridKnots - 1;
constexpr int kWindPatchVertices = 128;

enum class WindMeshMode : uint8_t {
    Merged = 0,  // neighbouring cells with affine keys become one quad
    Full = 1,    // every enabled cell is its own quad
};

struct WindGrid {
    uint32_t columnKnots = 0;
    uint32_t rowKnots = 0;
    float xs[kWindGridKnots] = {};
    float ys[kWindGridKnots] = {};
    core::Vec2 positions[kWindGridKnots * kWindGridKnots] = {};  // column + 19 x row
    core::Vec2 keys[kWindGridKnots * kWindGridKnots] = {};
    uint8_t enabled[kWindGridCells * kWindGridCells] = {};  // column + 18 x row
};

// One submitted quad in knot indices: corners (x0, y0), (x0, y1), (x1, y1), (x1, y0).
struct WindGridQuad {
    uint8_t x0 = 0;
    uint8_t y0 = 0;
    uint8_t x1 = 0;
    uint8_t y1 = 0;
};

struct WindGridQuads {
    uint32_t count = 0;
    WindGridQuad quads[kWindGridCells * kWindGridCells] = {};
};

// The enabled cells row by row from the top, grown right then down over knots
// whose keys are affine within 1e-6 in Merged mode.
void SubmitGrid(const WindGrid& grid, WindMeshMode mode, WindGridQuads& out);

struct WindRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;   // negative mirrors a source rectangle
    float height = 0.0f;
};

struct WindPatchMesh {
    uint32_t vertexCount = 0;
    bool overflowed = false;
    float vertices[kWindPatchVertices * 4] = {};  // u, v, x, y
};

// 4 columns when the axis has an x part, 8 rows when it has a y part.
void WindPatchShape(const application::WindBinding& binding, int& columns, int& rows);

// A submitted grid with the texture range of its source rectangle (a swaying
// patch, or any grid BuildGrid lays).
struct WindPatchGrid {
    WindGrid grid;
    WindGridQuads quads;
    float ua = 0.0f;
    float ub = 0.0f;
    float va = 0.0f;
    float vb = 0.0f;
};

// Lays the knots of a grid of columns × rows cells, with the edges of a region
// rectangle (in the local unit square) added when one is given; at most 18
// cells a side. All cells start enabled.
void LayGridKnots(int columns, int rows, const WindRect* region, WindGrid& grid);

// The texture range of the source rectangle and the submitted quads of a grid
// whose knots, positions and keys are set.
void FinishGrid(int textureWidth, int textureHeight, WindRect source, WindMeshMode mode, WindPatchGrid& out);

// A grid over a source rectangle of a texture of the given size: knot (x, y)
// of the local unit square goes to position(x, y) and, in Merged mode, has the
// merge key key(x, y); the cells are submitted into out.quads.
template <class Position, class Key>
void BuildGrid(int textureWidth, int textureHeight, WindRect source, int columns, int rows, const WindRect* region,
               WindMeshMode mode, Position&& position, Key&& key, WindPatchGrid& out) {
    WindGrid& grid = out.grid;
    LayGridKnots(columns, rows, region, grid);
    for (uint32_t j = 0; j < grid.rowKnots; ++j) {
        for (uint32_t i = 0; i < grid.columnKnots; ++i) {
            const std::size_t k = i + static_cast<std::size_t>(kWindGridKnots) * j;
            grid.positions[k] = position(grid.xs[i], grid.ys[j]);
            if (mode == WindMeshMode::Merged) grid.keys[k] = key(grid.xs[i], grid.ys[j]);
        }
    }
    FinishGrid(textureWidth, textureHeight, source, mode, out);
}

void BuildWindPatchGrid(const application::WindSettings& wind, int textureWidth, int textureHeight, WindRect source,
                        WindRect destination, const application::WindBinding& binding, float timeSeconds,
                        WindMeshMode mode, WindPatchGrid& out);

// The vertex (u, v, x, y) of the patch grid's knot (column, row).
void WindPatchVertex(const WindPatchGrid& patch, uint32_t column, uint32_t row, float out[4]);

// One swaying rectangle of a texture of the given size: a quad that would not
// fit in the mesh is dropped whole and sets the overflow flag.
void BuildWindPatchMesh(const application::WindSettings& wind, int textureWidth, int textureHeight, WindRect source,
                        WindRect destination, const application::WindBinding& binding, float timeSeconds,
                        WindPatchMesh& mesh, WindMeshMode mode);

}  // namespace infra::render_internal
