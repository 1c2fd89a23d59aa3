#pragma once

// The frame's point lights sorted into screen tiles: for each tile of the
// viewport, the lights whose falloff can be above zero somewhere in it, so a
// fragment visits those lights only. A lit program's loop costs every turn it
// takes on the rasteriser here even for the pixels a light misses, so a tile
// no light reaches takes one turn, and a tile of one light one turn too.
//
// A tile holds a 16-bit mask, bit i for light i; the fragment walks the set
// bits from the lowest, so the lights it meets come in the order the plain
// loop takes them and the picture is the same to the byte.

#include <array>
#include <cstdint>

#include "infra/render/terrain/point_lights.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// The masks travel as ivec4 uniforms, eight tiles to one (the lit programs
// declare lightTileMasks[64]): they already use every texture unit a device
// guarantees.
inline constexpr int kPointLightTileWords = 64;
inline constexpr int kPointLightTileLimit = kPointLightTileWords * 8;
inline constexpr int kPointLightTileMinSide = 32;  // pixels; doubled until the grid fits the limit

// Where a window pixel lies in the world: origin + x * px + y * py for the
// window coordinates (px, py) a fragment sees (y up from the framebuffer's
// lower edge). `valid` false when the camera maps no plane area.
struct PointLightTileMapping {
    double origin[2] = {0.0, 0.0};
    double x[2] = {1.0, 0.0};
    double y[2] = {0.0, 1.0};
    bool valid = false;
};

// What the programs take: grid = (x, y, columns, rows) in window pixels and
// tiles, `shift` = log2 of the tile side. With no grid (columns 0) every
// fragment visits every light.
struct PointLightTiles {
    std::array<int32_t, 4> grid{};
    int32_t shift = 0;
    std::array<int32_t, 4 * kPointLightTileWords> masks{};

    uint16_t Mask(int column, int row) const;
};

// The mapping of a world-to-clip matrix (raylib's order, the one the
// programs' mvp is built in) over a viewport (x, y, width, height); invalid
// for a matrix that is not a plane affine map or has no inverse.
PointLightTileMapping PointLightTileMappingOf(const Matrix& worldToClip, const int viewport[4]);

// The tiles over the viewport, aligned to the framebuffer origin. A light is
// left out of a tile only when it provably misses every pixel of it: its
// radius (at least the programs' 0.0001) plus a margin for the rasteriser's
// rounding stays short of the tile's world box. A light whose position or
// radius is not finite stays in every tile.
PointLightTiles BuildPointLightTiles(const PointLightData& lights, const PointLightTileMapping& mapping,
                                     const int viewport[4]);

// The current viewport and world-to-clip matrix (transform, model view and
// projection as rlgl holds them): the tiles of the terrain drawn now.
PointLightTiles CurrentPointLightTiles(const PointLightData& lights);

// Off, every frame takes no grid and the programs visit every light (the
// reference the tiles are held to).
void UsePointLightTiles(bool enabled);
bool PointLightTilesEnabled();

}  // namespace infra::render_internal
