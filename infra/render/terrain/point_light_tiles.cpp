/*
 * Inverts the current camera into a window-to-world mapping, lays square tiles over the viewport
 * and tests the world box of each tile against the disk of each light, packing the hits two tiles
 * to a word. Building a mapping and building tiles depend only on their arguments and one shared
 * on/off switch; a last function feeds them from the live GL and rlgl state. Whenever a step
 * cannot give a sound answer, the result keeps zero columns, which readers take as every light
 * everywhere.
 */
#include "infra/render/terrain/point_light_tiles.h"

#include <algorithm>
#include <cmath>

#include "infra/render/terrain/gpu_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

namespace infra::render_internal {
namespace {

// The programs' own floor under a radius.
constexpr double kMinRadius = 0.0001;
// Relative slack on the radius and on world coordinates: the fragment's
// interpolated world point and its distance carry float rounding.
constexpr double kRadiusSlack = 1e-4;
constexpr double kCoordinateSlack = 1e-5;

// Checked in BuildPointLightTiles as well as CurrentPointLightTiles, so a direct build also comes
// back without a grid while it is off.
bool gTilesEnabled = true;

double Length(const double v[2]) { return std::hypot(v[0], v[1]); }

}  // namespace

uint16_t PointLightTiles::Mask(int column, int row) const {
    // With no grid the column count is 0, so this answers every query with all 16 lights; it also
    // keeps the index below in range.
    if (column < 0 || row < 0 || column >= grid[2] || row >= grid[3]) return 0xffff;
    const int tile = row * grid[2] + column;
    // Even tiles use the low half of a word, odd tiles the high half: tile 5 is the upper 16 bits
    // of word 2. The unsigned cast matters because light 15 in an odd tile sets the sign bit.
    const uint32_t word = static_cast<uint32_t>(masks[static_cast<size_t>(tile >> 1)]);
    return static_cast<uint16_t>(word >> ((tile & 1) * 16));
}

PointLightTileMapping PointLightTileMappingOf(const Matrix& m, const int viewport[4]) {
    PointLightTileMapping out;
    // A plane camera keeps w at m15 everywhere; anything else is no affine map.
    if (m.m3 != 0.0f || m.m7 != 0.0f || !(m.m15 != 0.0f) || viewport[2] <= 0 || viewport[3] <= 0) return out;
    const double w = m.m15;
    // Half the viewport per clip unit: 800 pixels wide with w = 1 and m0 = 0.0025 gives 1 pixel
    // per world unit.
    const double sx = 0.5 * viewport[2] / w;
    const double sy = 0.5 * viewport[3] / w;
    // window = A * world + b
    const double a00 = sx * m.m0, a01 = sx * m.m4, a10 = sy * m.m1, a11 = sy * m.m5;
    const double b0 = viewport[0] + 0.5 * viewport[2] + sx * m.m12;
    const double b1 = viewport[1] + 0.5 * viewport[3] + sy * m.m13;
    const double det = a00 * a11 - a01 * a10;
    if (!std::isfinite(det) || det == 0.0 || !std::isfinite(b0) || !std::isfinite(b1)) return out;
    const double i00 = a11 / det, i01 = -a01 / det, i10 = -a10 / det, i11 = a00 / det;
    out.x[0] = i00;
    out.x[1] = i10;
    out.y[0] = i01;
    out.y[1] = i11;
    // From world = inverse(A) * (window - b), taken at window (0, 0).
    out.origin[0] = -(i00 * b0 + i01 * b1);
    out.origin[1] = -(i10 * b0 + i11 * b1);
    // A tiny but nonzero determinant can still overflow the inverse, so the results are tested
    // too.
    out.valid = std::isfinite(out.origin[0]) && std::isfinite(out.origin[1]) && std::isfinite(i00) &&
                std::isfinite(i01) && std::isfinite(i10) && std::isfinite(i11);
    return out;
}

PointLightTiles BuildPointLightTiles(const PointLightData& lights, const PointLightTileMapping& mapping,
                                     const int viewport[4]) {
    PointLightTiles out;
    const int count = std::clamp(lights.count, 0, kMaxPointLights);
    const double* const values[] = {mapping.origin, mapping.x, mapping.y};
    bool finite = true;
    for (const double* v : values) finite = finite && std::isfinite(v[0]) && std::isfinite(v[1]);
    if (!gTilesEnabled || count == 0 || !mapping.valid || !finite || viewport[2] <= 0 || viewport[3] <= 0) return out;
    // 64-bit, so that adding the size to the corner cannot overflow.
    const long long left = viewport[0], bottom = viewport[1];
    const long long right = left + viewport[2], top = bottom + viewport[3];
    int shift = 0;
    while ((1 << shift) < kPointLightTileMinSide) ++shift;
    long long x0 = 0, y0 = 0, columns = 0, rows = 0;
    // A 1920 x 1080 viewport at (0, 0) needs 60 x 34 = 2040 tiles of 32 pixels, too many, then 30
    // x 17 = 510 of 64, which fits the limit of 512.
    for (;; ++shift) {
        const long long side = 1ll << shift;
        // Aligned to the framebuffer origin, where the rasteriser's blocks start.
        x0 = (left >= 0 ? left : left - side + 1) / side * side;
        // Integer division truncates towards zero, so negative corners are shifted first to round
        // down: -10 with side 32 gives -41 / 32 = -1, hence -32.
        y0 = (bottom >= 0 ? bottom : bottom - side + 1) / side * side;
        columns = (right - x0 + side - 1) / side;
        rows = (top - y0 + side - 1) / side;
        if (columns * rows <= kPointLightTileLimit) break;
        if (shift >= 24) return out;
    }
    out.grid = {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(columns),
                static_cast<int32_t>(rows)};
    out.shift = shift;

    const double side = static_cast<double>(1ll << shift);
    // Two pixels' reach in the world, whatever the rotation.
    const double pixel = 2.0 * (Length(mapping.x) + Length(mapping.y));
    for (long long row = 0; row < rows; ++row) {
        for (long long column = 0; column < columns; ++column) {
            const double wx[2] = {static_cast<double>(x0) + column * side,
                                  static_cast<double>(x0) + (column + 1) * side};
            const double wy[2] = {static_cast<double>(y0) + row * side, static_cast<double>(y0) + (row + 1) * side};
            // The mapping is affine, so the extremes over the four corners bound the whole tile
            // even under a rotated camera.
            double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (const double px : wx) {
                for (const double py : wy) {
                    for (int k = 0; k < 2; ++k) {
                        const double v = mapping.origin[k] + mapping.x[k] * px + mapping.y[k] * py;
                        lo[k] = std::min(lo[k], v);
                        hi[k] = std::max(hi[k], v);
                    }
                }
            }
            // Float rounding grows with distance from the world origin, so the margin scales with
            // the largest coordinate involved.
            const double extent = std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])});
            uint32_t mask = 0;
            for (int i = 0; i < count; ++i) {
                const size_t k = static_cast<size_t>(i);
                const double lx = lights.positions[k][0], ly = lights.positions[k][1], r = lights.radii[k];
                bool reaches = true;
                if (std::isfinite(lx) && std::isfinite(ly) && std::isfinite(r)) {
                    const double radius = std::max(r, kMinRadius);
                    // Distance from the light to the box on this axis, 0 when within it: a box
                    // from 100 to 164 and a light at 90 give 10.
                    const double dx = std::max({lo[0] - lx, 0.0, lx - hi[0]});
                    const double dy = std::max({lo[1] - ly, 0.0, ly - hi[1]});
                    const double margin =
                        pixel + kCoordinateSlack * (extent + std::fabs(lx) + std::fabs(ly) + radius) + 1e-3;
                    const double reach = radius * (1.0 + kRadiusSlack) + margin;
                    // Negated so that a NaN, or infinity on both sides, keeps the light.
                    reaches = !(dx * dx + dy * dy > reach * reach);
                }
                if (reaches) mask |= 1u << i;
            }
            const long long tile = row * columns + column;
            int32_t& word = out.masks[static_cast<size_t>(tile >> 1)];
            // Two tiles share the word, so the second must be merged in; the masks start at zero.
            word = static_cast<int32_t>(static_cast<uint32_t>(word) | mask << ((tile & 1) * 16));
        }
    }
    return out;
}

PointLightTiles CurrentPointLightTiles(const PointLightData& lights) {
    if (!gTilesEnabled || lights.count <= 0) return PointLightTiles{};
    int viewport[4] = {};
    // Read from live state, so the target, viewport and camera of the draw must already be set.
    rhi::gl::GetIntegerv(gl_enum::kViewport, viewport);
    // MatrixMultiply applies its left operand first: transform, then model view, then projection.
    const Matrix worldToClip =
        MatrixMultiply(MatrixMultiply(rlGetMatrixTransform(), rlGetMatrixModelview()), rlGetMatrixProjection());
    return BuildPointLightTiles(lights, PointLightTileMappingOf(worldToClip, viewport), viewport);
}

void UsePointLightTiles(bool enabled) { gTilesEnabled = enabled; }
bool PointLightTilesEnabled() { return gTilesEnabled; }

}  // namespace infra::render_internal
