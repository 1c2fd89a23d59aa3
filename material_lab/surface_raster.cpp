/*
 * Turns a paving into per-pixel geometry: grid edges fix the raster size, the window selects a
 * part of it, and each pixel centre is looked up in the grid to find its cell and block. Distances
 * are first measured exactly, against the sides of the pixel's own block. If a coverage or joint
 * plane is given, it changes block numbers pixel by pixel, and rebuildSurfaceDistances then
 * replaces all those distances with chamfer ones.
 */
#include "material_lab/surface.h"

#include <algorithm>
#include <cmath>

namespace material_lab::detail {

namespace {

// Without given edges, cells are one unit wide: a count of 3 gives 0, 1, 2, 3. There is one more
// edge than cells, so the result is never empty and back() is valid on it.
std::vector<float> axis(std::vector<float> const& edges, int count) {
    if (!edges.empty()) return edges;
    std::vector<float> unit(static_cast<std::size_t>(count) + 1);
    for (int i = 0; i <= count; ++i) unit[i] = static_cast<float>(i);
    return unit;
}

// The cell holding a position along one axis, -1 outside the edges (or NaN).
// A position exactly on an inner edge belongs to the cell on its far side.
int cell(std::vector<float> const& edges, float v) {
    // These limits keep upper_bound off both ends of the list. With edges 0, 1, 2.5 the position 1
    // finds 2.5 at index 2 and so cell 1, while 2.5 itself is already outside.
    if (edges.empty() || std::isnan(v) || v < edges.front() || v >= edges.back()) return -1;
    const auto above = std::upper_bound(edges.begin(), edges.end(), v);
    return static_cast<int>(above - edges.begin()) - 1;
}

float pixelCentre(int windowOrigin, int offset, float resolution) {
    return (static_cast<float>(windowOrigin + offset) + 0.5f) / resolution;
}

}  // namespace

Geometry makeGeometry(Input const& input, Tiling const& tiling) {
    Geometry geometry;
    geometry.columnEdges = axis(input.columnEdges, input.mask.width);
    geometry.rowEdges = axis(input.rowEdges, input.mask.height);
    // Rounded up so that a partly covered last pixel is kept: a last edge at 2.5 and a resolution
    // of 3 give 7.5, hence 8 pixels. Its centre may still lie beyond the edge, and it then stays
    // outside.
    geometry.fullWidth = static_cast<int>(std::ceil(geometry.columnEdges.back() * input.resolution));
    geometry.fullHeight = static_cast<int>(std::ceil(geometry.rowEdges.back() * input.resolution));
    // A window width of 0 selects the whole raster, with the origin left at 0, 0.
    if (input.windowWidth != 0) {
        geometry.windowWidth = input.windowWidth;
        geometry.windowHeight = input.windowHeight;
        geometry.windowX = input.windowX;
        geometry.windowY = input.windowY;
    } else {
        geometry.windowWidth = geometry.fullWidth;
        geometry.windowHeight = geometry.fullHeight;
    }
    geometry.columns = input.mask.width;
    geometry.rows = input.mask.height;
    geometry.resolution = input.resolution;
    geometry.cutOut = input.cutOut;
    geometry.seed = input.seed;
    geometry.blocks = tiling.blocks;
    geometry.cellBlocks = tiling.cellBlocks;
    geometry.blockBoxes.reserve(tiling.blocks.size());
    for (Block const& block : tiling.blocks) {
        // Blocks count in grid cells, boxes in cell units. With column edges 0, 1, 2.5, 3, a block
        // at column 1 spanning 2 columns starts at 1 and is 3 - 1 = 2 wide.
        const float x = geometry.columnEdges[block.x];
        const float y = geometry.rowEdges[block.y];
        geometry.blockBoxes.push_back(
            {x, y, geometry.columnEdges[block.x + block.width] - x, geometry.rowEdges[block.y + block.height] - y});
    }
    const int width = geometry.windowWidth;
    const int height = geometry.windowHeight;
    geometry.pixels.assign(static_cast<std::size_t>(width) * height, SurfacePixel{});

    // Each block measures only its own sides, listed once in the tiling's order.
    std::vector<std::vector<int>> blockEdges(tiling.blocks.size());
    // A side between two blocks is listed for both, so each measures to their shared joint; other
    // is -1 where no second block lies beyond.
    for (std::size_t e = 0; e < tiling.edges.size(); ++e) {
        Edge const& edge = tiling.edges[e];
        blockEdges[edge.block].push_back(static_cast<int>(e));
        if (edge.other != -1) blockEdges[edge.other].push_back(static_cast<int>(e));
    }

    // Column and row lookups are independent, so each is done once per axis instead of once per
    // pixel.
    std::vector<int> gridColumn(width);
    std::vector<float> centreX(width);
    for (int x = 0; x < width; ++x) {
        centreX[x] = pixelCentre(geometry.windowX, x, geometry.resolution);
        gridColumn[x] = cell(geometry.columnEdges, centreX[x]);
    }
    std::vector<int> gridRow(height);
    std::vector<float> centreY(height);
    for (int y = 0; y < height; ++y) {
        centreY[y] = pixelCentre(geometry.windowY, y, geometry.resolution);
        gridRow[y] = cell(geometry.rowEdges, centreY[y]);
    }

    std::vector<float> const& columns = geometry.columnEdges;
    std::vector<float> const& rows = geometry.rowEdges;
    for (int y = 0; y < height; ++y) {
        // Pixels beyond the grid keep their defaults: outside, with both distances at kNoDistance.
        if (gridRow[y] < 0) continue;
        for (int x = 0; x < width; ++x) {
            if (gridColumn[x] < 0) continue;
            SurfacePixel& pixel = geometry.pixels[static_cast<std::size_t>(y) * width + x];
            pixel.block = tiling.cellBlocks[static_cast<std::size_t>(gridRow[y]) * input.mask.width + gridColumn[x]];
            if (pixel.block < 0) continue;
            const float px = centreX[x];
            const float py = centreY[y];
            for (int e : blockEdges[pixel.block]) {
                Edge const& edge = tiling.edges[e];
                // Clamping the centre to the side's extent gives its nearest point. For a side at
                // x = 2 from y = 0 to 1, the centre (1.5, 1.25) is measured to (2, 1), about 0.56
                // away.
                const float nearX = std::min(std::max(px, columns[edge.x0]), columns[edge.x1]);
                const float nearY = std::min(std::max(py, rows[edge.y0]), rows[edge.y1]);
                const float dx = px - nearX;
                const float dy = py - nearY;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (edge.other >= 0) {
                    pixel.jointDistance = std::min(pixel.jointDistance, d);
                } else {
                    pixel.outerDistance = std::min(pixel.outerDistance, d);
                }
            }
        }
    }

    const bool coverage = !input.coveragePlane.empty();
    const bool joints = !input.jointPlane.empty();
    if (!coverage && !joints) return geometry;
    for (std::size_t i = 0; i < geometry.pixels.size(); ++i) {
        SurfacePixel& pixel = geometry.pixels[i];
        // Coverage is tested first, so an uncovered pixel is outside even where the joint plane
        // marks it. Neither plane can add stone: a joint is set only on a block pixel.
        if (coverage && input.coveragePlane[i] == 0) {
            pixel.block = kOutsidePixel;
        } else if (joints && pixel.block >= 0 && input.jointPlane[i] != 0) {
            pixel.block = kJointPixel;
        }
    }
    // Runs after the whole loop because its seeds depend on the neighbours' final block numbers.
    rebuildSurfaceDistances(geometry);
    return geometry;
}

}  // namespace material_lab::detail
