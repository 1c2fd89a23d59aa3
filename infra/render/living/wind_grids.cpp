/*
 * Cuts a rectangle into a grid of knots, covers its enabled cells with quads and turns those quads
 * into textured vertices. BuildWindPatchGrid hands the BuildGrid template one function for
 * positions and one for merge keys; the template lays the knots, fills them in and lets FinishGrid
 * submit the cells. Merging compares keys and not positions, so a merged quad is only as exact as
 * its keys describe the displacement. Quads hold knot indices alone and have to be read against
 * the grid they came from.
 */
#include "infra/render/living/wind_grids.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "infra/render/living/foliage_motion.h"

namespace infra::render_internal {
namespace {

// The row stride is 19 even when the grid uses fewer knots, so column 2 of row 3 is entry 2 + 19 x
// 3 = 59.
size_t Knot(uint32_t column, uint32_t row) { return column + kWindGridKnots * static_cast<size_t>(row); }

// Cells have a stride of 18, one less than knots, so the two indices are not interchangeable: cell
// (2, 3) is entry 56.
size_t CellIndex(uint32_t column, uint32_t row) { return column + kWindGridCells * static_cast<size_t>(row); }

// The plane through one cell's keys: base is the key at (x0, y0), du and dv are its change per
// unit of x and y.
struct AffineFrame {
    core::Vec2 base;
    core::Vec2 du;
    core::Vec2 dv;
    float x0 = 0.0f;
    float y0 = 0.0f;
};

// A true quotient: multiplying by the reciprocal rounds differently and
// turns keys that are affine within the tolerance away at the far knots.
core::Vec2 Slope(core::Vec2 rise, float run) { return {rise.x / run, rise.y / run}; }

// The tolerance is absolute and applies to each component. A NaN key fails both comparisons, so
// its cell is left unmerged.
bool Affine(const WindGrid& grid, const AffineFrame& f, uint32_t i, uint32_t j) {
    const core::Vec2 key = grid.keys[Knot(i, j)];
    const core::Vec2 want = f.base + f.du * (grid.xs[i] - f.x0) + f.dv * (grid.ys[j] - f.y0);
    return std::fabs(key.x - want.x) <= 1e-6f && std::fabs(key.y - want.y) <= 1e-6f;
}

// The texture coordinates of a source rectangle; a negative size mirrors.
void SourceRange(float start, float size, float extent, float& a, float& b) {
    if (size >= 0.0f) {
        // The mirrored branch below swaps the ends: start 32, size -16 and extent 64 give a = 0.75
        // and b = 0.5.
        a = start / extent;
        b = (start + size) / extent;
    } else {
        a = (start - size) / extent;
        b = start / extent;
    }
}

}  // namespace

void SubmitGrid(const WindGrid& grid, WindMeshMode mode, WindGridQuads& out) {
    out.count = 0;
    // Guards the unsigned subtractions below, which would wrap round for an empty grid.
    if (grid.columnKnots < 2 || grid.rowKnots < 2) return;
    const uint32_t columns = grid.columnKnots - 1;
    const uint32_t rows = grid.rowKnots - 1;
    // Marks the cells already inside a submitted quad, so that no two quads overlap.
    bool covered[kWindGridCells * kWindGridCells] = {};
    const auto free = [&](uint32_t c, uint32_t r) {
        return grid.enabled[CellIndex(c, r)] != 0 && !covered[CellIndex(c, r)];
    };
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            if (!free(c, r)) continue;
            uint32_t x1 = c + 1;
            uint32_t y1 = r + 1;
            // Keys are read in Merged mode only, because BuildGrid leaves them unset in Full mode.
            if (mode == WindMeshMode::Merged) {
                AffineFrame f;
                f.base = grid.keys[Knot(c, r)];
                // The slopes divide by the knot spacing, which is why LayGridKnots removes
                // repeated knots.
                f.du = Slope(grid.keys[Knot(c + 1, r)] - f.base, grid.xs[c + 1] - grid.xs[c]);
                f.dv = Slope(grid.keys[Knot(c, r + 1)] - f.base, grid.ys[r + 1] - grid.ys[r]);
                f.x0 = grid.xs[c];
                f.y0 = grid.ys[r];
                // The slopes are taken from three of the corners, so it is the fourth that really
                // decides whether the cell is affine.
                if (Affine(grid, f, c, r) && Affine(grid, f, c + 1, r) && Affine(grid, f, c, r + 1) &&
                    Affine(grid, f, c + 1, r + 1)) {
                    // The left pair of knots has already passed, so each step right tests just the
                    // two new ones.
                    while (x1 < columns && free(x1, r) && Affine(grid, f, x1 + 1, r) && Affine(grid, f, x1 + 1, r + 1)) {
                        ++x1;
                    }
                    while (y1 < rows) {
                        bool fits = true;
                        // A row is added whole or not at all; one cell that is disabled, covered
                        // or off the plane ends the growth downwards.
                        for (uint32_t i = c; i < x1 && fits; ++i) {
                            fits = free(i, y1) && Affine(grid, f, i, y1) && Affine(grid, f, i + 1, y1) &&
                                   Affine(grid, f, i, y1 + 1) && Affine(grid, f, i + 1, y1 + 1);
                        }
                        if (!fits) break;
                        ++y1;
                    }
                }
            }
            for (uint32_t j = r; j < y1; ++j) {
                for (uint32_t i = c; i < x1; ++i) covered[CellIndex(i, j)] = true;
            }
            // Each cell is covered once, so there are at most 18 x 18 quads, and knot indices up
            // to 18 fit in a byte.
            out.quads[out.count++] = {static_cast<uint8_t>(c), static_cast<uint8_t>(r), static_cast<uint8_t>(x1),
                                      static_cast<uint8_t>(y1)};
        }
    }
}

// Where the axis has no part in a direction, the merge key does not change that way and one cell
// is enough.
void WindPatchShape(const application::WindBinding& binding, int& columns, int& rows) {
    columns = binding.axis.x != 0.0f ? 4 : 1;
    rows = binding.axis.y != 0.0f ? 8 : 1;
}

void LayGridKnots(int columns, int rows, const WindRect* region, WindGrid& grid) {
    columns = std::clamp(columns, 1, kWindGridCells);
    rows = std::clamp(rows, 1, kWindGridCells);
    // Two spare places take the region's edges on top of the 19 regular knots.
    float xs[kWindGridKnots + 2] = {};
    float ys[kWindGridKnots + 2] = {};
    int nx = 0;
    int ny = 0;
    for (int i = 0; i <= columns; ++i) xs[nx++] = static_cast<float>(i) / static_cast<float>(columns);
    for (int j = 0; j <= rows; ++j) ys[ny++] = static_cast<float>(j) / static_cast<float>(rows);
    if (region != nullptr) {
        xs[nx++] = region->x;
        xs[nx++] = region->x + region->width;
        ys[ny++] = region->y;
        ys[ny++] = region->y + region->height;
        // An edge may fall on a regular knot and would leave a cell of no width: 4 columns with a
        // region from 0.25 to 0.75 still end with five knots.
        std::sort(xs, xs + nx);
        std::sort(ys, ys + ny);
        nx = static_cast<int>(std::unique(xs, xs + nx) - xs);
        ny = static_cast<int>(std::unique(ys, ys + ny) - ys);
    }
    // A grid holds 19 knots a side; the region's edges never push it past.
    nx = std::min(nx, kWindGridKnots);
    ny = std::min(ny, kWindGridKnots);
    grid.columnKnots = static_cast<uint32_t>(nx);
    grid.rowKnots = static_cast<uint32_t>(ny);
    std::copy(xs, xs + nx, grid.xs);
    std::copy(ys, ys + ny, grid.ys);
    // A caller that switches cells off has to do so after this call and before the cells are
    // submitted.
    std::fill(std::begin(grid.enabled), std::end(grid.enabled), uint8_t{1});
}

void FinishGrid(int textureWidth, int textureHeight, WindRect source, WindMeshMode mode, WindPatchGrid& out) {
    SourceRange(source.x, source.width, static_cast<float>(textureWidth), out.ua, out.ub);
    SourceRange(source.y, source.height, static_cast<float>(textureHeight), out.va, out.vb);
    SubmitGrid(out.grid, mode, out.quads);
}

void BuildWindPatchGrid(const application::WindSettings& wind, int textureWidth, int textureHeight, WindRect source,
                        WindRect destination, const application::WindBinding& binding, float timeSeconds,
                        WindMeshMode mode, WindPatchGrid& out) {
    // One motion serves the whole patch, so its knots differ only by their place relative to the
    // binding.
    const FoliageMotion motion = Motion(wind, binding, timeSeconds, true);
    int columns = 1;
    int rows = 1;
    WindPatchShape(binding, columns, rows);
    const auto rest = [&](float x, float y) {
        return core::Vec2{destination.x + x * destination.width, destination.y + y * destination.height};
    };
    BuildGrid(
        textureWidth, textureHeight, source, columns, rows, nullptr, mode,
        [&](float x, float y) { return KnotDisplacement(rest(x, y), binding, motion); },
        [&](float x, float y) {
            // The displacement is affine in (weight, τ − stiffness), so quads merged over this key are exact.
            const float proj = core::Dot(rest(x, y) - binding.anchor, binding.axis);
            // A reach below 1 is not divided by; tau is then a plain distance instead of a share
            // of the reach.
            const float tau = binding.reach < 1.0f ? proj : proj / binding.reach;
            // The floor of 0.01 keeps the quotient finite as stiffness nears 1. With stiffness
            // 0.2, tau 0.6 gives e = 0.4 / 0.8 = 0.5.
            const float e = (tau - binding.stiffness) / std::max(0.01f, 1.0f - binding.stiffness);
            // Knots below the stiff limit share a zero key, so that part of the patch can merge
            // into one quad.
            return e < 0.0f ? core::Vec2{} : core::Vec2{SmoothWeight(e), tau - binding.stiffness};
        },
        out);
}

void WindPatchVertex(const WindPatchGrid& patch, uint32_t column, uint32_t row, float out[4]) {
    const core::Vec2 p = patch.grid.positions[Knot(column, row)];
    // Interpolating from ua to ub also covers mirrored sources, where ub is the smaller.
    out[0] = patch.ua + patch.grid.xs[column] * (patch.ub - patch.ua);
    out[1] = patch.va + patch.grid.ys[row] * (patch.vb - patch.va);
    out[2] = p.x;
    out[3] = p.y;
}

void BuildWindPatchMesh(const application::WindSettings& wind, int textureWidth, int textureHeight, WindRect source,
                        WindRect destination, const application::WindBinding& binding, float timeSeconds,
                        WindPatchMesh& mesh, WindMeshMode mode) {
    mesh.vertexCount = 0;
    mesh.overflowed = false;
    WindPatchGrid patch;
    BuildWindPatchGrid(wind, textureWidth, textureHeight, source, destination, binding, timeSeconds, mode, patch);
    for (uint32_t q = 0; q < patch.quads.count; ++q) {
        // The largest patch shape, 4 x 8 cells, makes 32 quads or 128 vertices and so just fits.
        if (mesh.vertexCount + 4 > static_cast<uint32_t>(kWindPatchVertices)) {
            mesh.overflowed = true;
            continue;
        }
        const WindGridQuad& quad = patch.quads.quads[q];
        const uint8_t corners[4][2] = {{quad.x0, quad.y0}, {quad.x0, quad.y1}, {quad.x1, quad.y1}, {quad.x1, quad.y0}};
        for (const auto& corner : corners) {
            WindPatchVertex(patch, corner[0], corner[1], &mesh.vertices[static_cast<size_t>(mesh.vertexCount) * 4]);
            ++mesh.vertexCount;
        }
    }
}

}  // namespace infra::render_internal
