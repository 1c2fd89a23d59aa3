/*
 * Eats into the outer contour of the stones, with noise along the sides and slanted breaks at the
 * convex corners. The first pass computes a new signed distance for each stone pixel, stores it in
 * a copy of the geometry and clears the pixels that fall outside. The second pass compares old and
 * new distances to darken and lower the stone near its new contour, so it needs the first to be
 * complete. The changed copy then becomes the state's geometry override, while the geometry passed
 * in stays as it was.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr float kMinimumOuterDistance = 0.001f;
constexpr float kShadeCells = 0.16f;

// A vertex of the cell grid. The signs sx and sy point from the vertex into its single stone cell,
// and a strength of zero means there is nothing to break here.
struct ContourCorner {
    float x = 0.0f;
    float y = 0.0f;
    float sx = 0.0f;
    float sy = 0.0f;
    float strength = 0.0f;
};

// The convex corners of the stone mass: grid vertices with exactly one stone cell around them.
std::vector<ContourCorner> contourCorners(Geometry const& geometry, float breakage, float irregularity) {
    const int columns = geometry.columns;
    const int rows = geometry.rows;
    std::vector<ContourCorner> corners(static_cast<std::size_t>(columns + 1) * (rows + 1));
    // Cells beyond the grid count as empty, so stones at the grid's border can have convex corners
    // too.
    auto stone = [&](int c, int r) {
        return c >= 0 && r >= 0 && c < columns && r < rows &&
               geometry.cellBlocks[static_cast<std::size_t>(r) * columns + c] >= 0;
    };
    struct Around {
        int dc, dr;
        float sx, sy;
    };
    constexpr Around kAround[4] = {{-1, -1, -1.0f, -1.0f}, {0, -1, 1.0f, -1.0f}, {-1, 0, -1.0f, 1.0f}, {0, 0, 1.0f, 1.0f}};
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            int found = 0;
            Around const* only = nullptr;
            for (Around const& a : kAround) {
                if (stone(c + a.dc, r + a.dr)) {
                    ++found;
                    only = &a;
                }
            }
            // Two stone cells around a vertex form a straight side or touch diagonally, and three
            // form an inner corner. None of these is broken, and their entries keep strength zero.
            if (found != 1) continue;
            ContourCorner& corner = corners[static_cast<std::size_t>(r) * (columns + 1) + c];
            corner.x = geometry.columnEdges[c];
            corner.y = geometry.rowEdges[r];
            corner.sx = only->sx;
            corner.sy = only->sy;
            // Irregularity can only weaken a corner. With a lattice value of 0.5, irregularity 1
            // and breakage 0.3 the strength is (1 - 0.3) * 0.3 = 0.21.
            corner.strength = (1.0f - latticeValue(geometry.seed, c, r, 1031) * irregularity * 0.6f) * breakage;
        }
    }
    return corners;
}

}  // namespace

void applyRoughContours(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    const float intensity = p[0];
    const float depth = p[1];
    const float scale = p[2];
    const float flakes = p[3];
    const float breakage = p[4];
    const float irregularity = p[5];
    // Leaving here installs no override, so later rules go on with the geometry they had.
    if (intensity == 0.0f || (depth == 0.0f && breakage == 0.0f)) return;

    auto rough = std::make_shared<Geometry>(geometry);
    const std::vector<ContourCorner> corners = contourCorners(geometry, breakage, irregularity);
    const int stride = geometry.columns + 1;

    detach(state.color);
    detach(state.height);
    detach(state.edge);
    std::vector<Pixel>& color = *state.color;
    std::vector<float>& height = *state.height;
    std::vector<float>& edge = *state.edge;
    NoiseCache broadNoise, fineNoise;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            const int b = pixel.block;
            if (b < 0 || static_cast<std::size_t>(b) >= geometry.blockBoxes.size()) continue;
            const float x = pixelCentreX(geometry, column);
            SurfaceBlock const& box = geometry.blockBoxes[b];
            const float tolerance = 0.51f / geometry.resolution;
            // The pixel at the box centre is never removed, so a stone whose centre is in the
            // window can't vanish completely. A pixel centre lies within half a pixel of the box
            // centre on each axis, and 0.51 leaves room for rounding.
            if (std::fabs(x - (box.x + box.width * 0.5f)) <= tolerance &&
                std::fabs(y - (box.y + box.height * 0.5f)) <= tolerance) {
                continue;
            }
            const float a = noise(geometry.seed, 2.0f * scale * x, 2.0f * scale * y, 1041, broadNoise);
            const float n = noise(geometry.seed, 9.0f * scale * x, 9.0f * scale * y, 1042, fineNoise);
            // The bite is taken off the distance to the outside. With both noises at 0.5 it is
            // 0.41 * depth * intensity; the fine noise adds flakes as it moves away from 0.5
            // either way.
            float d = pixel.outerDistance -
                      (0.58f * a + 0.12f + std::fabs(2.0f * n - 1.0f) * flakes * 0.3f) * depth * intensity;
            if (static_cast<std::size_t>(b) < geometry.blocks.size()) {
                Block const& cells = geometry.blocks[b];
                const int vertices[4][2] = {{cells.x, cells.y},
                                            {cells.x + cells.width, cells.y},
                                            {cells.x, cells.y + cells.height},
                                            {cells.x + cells.width, cells.y + cells.height}};
                for (auto const& vertex : vertices) {
                    ContourCorner const& corner = corners[static_cast<std::size_t>(vertex[1]) * stride + vertex[0]];
                    if (corner.strength == 0.0f) continue;
                    // In these coordinates u and v grow from the corner into the stone, whichever
                    // way the corner faces, so one calculation serves all four directions.
                    const float u = (x - corner.x) * corner.sx;
                    const float v = (y - corner.y) * corner.sy;
                    if (u < 0.0f || v < 0.0f) continue;
                    const float s = ((n - 0.5f) * irregularity * 0.5f + 1.0f) * corner.strength * intensity;
                    // The break is the line from (s, 0) to (0, s), and q is the pixel's projection
                    // onto it, held to its ends below. For s = 0.2 and u = v = 0.05, q is 0.5, the
                    // nearest point is (0.1, 0.1) and the distance about 0.071. Since u + v < s,
                    // it turns negative and the pixel is broken off.
                    const float q = (s - u + v) / (2.0f * s);
                    const float nearU = q < 0.0f ? s : (q > 1.0f ? 0.0f : (1.0f - q) * s);
                    const float nearV = q < 0.0f ? 0.0f : (q > 1.0f ? s : q * s);
                    float e = std::sqrt((u - nearU) * (u - nearU) + (v - nearV) * (v - nearV));
                    if (u + v < s) e = -e;
                    // The minimum joins the rough side and all corner breaks: being outside one of
                    // them is enough to remove the pixel.
                    d = std::min(d, e);
                }
            }
            SurfacePixel& changed = rough->pixels[i];
            // The stored distance never drops below the small minimum. Removal is decided by the
            // sign of d itself, not by this value.
            changed.outerDistance = d > kMinimumOuterDistance ? d : kMinimumOuterDistance;
            if (d < 0.0f) {
                changed.block = kOutsidePixel;
                color[i] = Pixel{0, 0, 0, 0};
                height[i] = 0.0f;
                edge[i] = 0.0f;
            }
        }
    }
    for (std::size_t i = 0; i < rough->pixels.size(); ++i) {
        if (rough->pixels[i].block < 0) continue;
        // Only pixels that came closer to the contour are shaded. If the distance went from 0.16
        // to 0.08, the difference is 1 - 0.5, so k is 0.06 and the colour factor 0.952.
        const float k = 0.12f * std::max(0.0f, smoothstep(geometry.pixels[i].outerDistance / kShadeCells) -
                                                   smoothstep(rough->pixels[i].outerDistance / kShadeCells));
        height[i] = clamp01(height[i] - k);
        const float factor = 1.0f - 0.8f * k;
        Pixel& c = color[i];
        c.r = channelByte(channelValue(c.r) * factor);
        c.g = channelByte(channelValue(c.g) * factor);
        c.b = channelByte(channelValue(c.b) * factor);
    }
    // The normals must be requested before the move below, which leaves the local pointer empty.
    deriveNormals(state, 1.0f, *rough);
    state.geometryOverride = std::move(rough);
}

}  // namespace material_lab::detail
