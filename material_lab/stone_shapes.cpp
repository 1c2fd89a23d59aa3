/*
 * Replaces the rectangular stones by individual polygons and trims the pixels that fall outside
 * them. All outlines are built first; the pixel loop then reads block and distances from the old
 * geometry and writes the results to a copy. Trimming makes the old distances stale, so they are
 * rebuilt before the edge plane and the normals are derived from them. The copy, with its
 * outlines, is finally installed as the state's geometry override.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "material_lab/rules.h"

namespace material_lab::detail {

namespace {

constexpr int kShapeStream = 2011;
constexpr Pixel kJointColor{2, 3, 5, 255};
constexpr float kJointHeight = 0.02f;
constexpr float kEdgeFadeCells = 0.11f;

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float f) { return {a.x * f, a.y * f}; }
float length(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// How much of the block's width has a stone right above it and how much is
// open right below it, in cells.
bool hangs(Geometry const& geometry, Block const& block, float boxWidth) {
    float covered = 0.0f;
    float open = 0.0f;
    float total = 0.0f;
    const int below = block.y + block.height;
    for (int c = block.x; c < block.x + block.width; ++c) {
        const float width = geometry.columnEdges[c + 1] - geometry.columnEdges[c];
        total += width;
        // The top row has nothing above it, so a block there is never covered and can't hang.
        if (block.y != 0 && geometry.cellBlocks[static_cast<std::size_t>(block.y - 1) * geometry.columns + c] >= 0) {
            covered += width;
        }
        if (below < geometry.rows && geometry.cellBlocks[static_cast<std::size_t>(below) * geometry.columns + c] < 0) {
            open += width;
        }
    }
    // Below the last row everything is open. A bottom block three cells wide, each of width 1,
    // with stones above two of them has covered 2 and open 3; both exceed 0.4 * 3 = 1.2, so it
    // hangs.
    if (below >= geometry.rows) open = total;
    return covered > 0.4f * boxWidth && open > 0.4f * boxWidth;
}

// Builds one of two shapes. An ordinary stone is a four-sided figure with each corner cut off,
// eight points in all. A hanging stone has a straight top and a ragged underside, seven points,
// and also sets the height factor, facet strength and broken flag. Random numbers depend only on
// seed, block and salt, so the same block gets the same shape whichever window is drawn.
StoneSurface outline(Geometry const& geometry, std::vector<float> const& p, int b) {
    SurfaceBlock const& box = geometry.blockBoxes[b];
    auto r = [&](int s) { return blockRandom(geometry, b, kShapeStream, s); };
    const float x = box.x, y = box.y, w = box.width, h = box.height;
    const float m = std::min(w, h);
    const bool hanging = p[3] > 0.0f && static_cast<std::size_t>(b) < geometry.blocks.size() &&
                         hangs(geometry, geometry.blocks[b], w);
    // The gap is held to 15% of the shorter side, so a large p[6] can't swallow a small stone.
    const float gap = std::min(p[6], 0.15f * m) * p[0];
    const float slant = p[1] * m * p[0] * 0.08f;
    const Point corners[4] = {
        {x + gap + slant * r(0), y + gap + slant * r(1)},
        {x + w - gap - slant * r(2), y + gap + slant * r(3)},
        {x + w - gap - slant * r(4), y + h - gap - slant * r(5)},
        {x + gap + slant * r(6), y + h - gap - slant * r(7)},
    };
    StoneSurface surface;
    if (!hanging) {
        // Each corner gives one point towards the previous corner and then one towards the next.
        // Corner 0 thus adds a point towards corner 3 and one towards corner 1, which keeps the
        // points in order around the polygon.
        for (int k = 0; k < 4; ++k) {
            Point const& corner = corners[k];
            const float cut = (r(10 + k) * 0.12f + 0.03f) * p[0] * m * p[2];
            for (Point const& toward : {corners[(k + 3) % 4], corners[(k + 1) % 4]}) {
                const Point d = toward - corner;
                const float span = length(d);
                // A degenerate side keeps the corner itself.
                const float f = span > 0.0f ? std::min(cut / span, 0.3f) : 0.0f;
                // Since f is at most 0.3, the cuts from both ends leave at least 40% of a side
                // standing and can't cross.
                surface.polygon.push_back(corner + d * f);
            }
        }
        return surface;
    }
    const float f = p[0] * p[3];
    // p[4] sets how far the shape may stray from its middle form: 0 gives 0.5 for every salt, and
    // 1 gives the plain random value.
    auto a = [&](int s) { return (r(s) - 0.5f) * p[4] + 0.5f; };
    // The five target points run from right to left along the broken underside, the way the
    // polygon continues after its top right corner.
    const Point A{x + w * (0.92f + 0.05f * a(20)), y + h * (0.30f + 0.25f * a(21))};
    const Point B{x + w * (0.68f + 0.22f * a(22)), y + h * (0.65f + 0.30f * a(23))};
    const Point C{x + w * (0.28f + 0.38f * a(24)), y + h * (0.70f + 0.28f * a(25))};
    const Point D{x + w * (0.07f + 0.20f * a(26)), y + h * (0.53f + 0.25f * a(27))};
    const Point E{x + w * (0.01f + 0.05f * a(28)), y + h * (0.22f + 0.23f * a(29))};
    Point const& br = corners[2];
    Point const& bl = corners[3];
    const Point mid{(br.x + bl.x) * 0.5f, (br.y + bl.y) * 0.5f};
    // The top stays at the box's own edge, without a gap, so the stone still meets the one above.
    // The other points move from the flat underside towards their targets: f = 0 keeps them on it
    // and f = 1 reaches the target.
    surface.polygon = {{corners[0].x, y}, {corners[1].x, y}, br + (A - br) * f, br + (B - br) * f,
                       mid + (C - mid) * f, bl + (D - bl) * f,   bl + (E - bl) * f};
    // With p[4] = 0 and f = 1 this is 1 - (0.11 + 0.08) = 0.81.
    surface.heightFactor = 1.0f - (a(30) * 0.22f + 0.08f) * f;
    surface.facetStrength = f * p[5];
    surface.brokenUnderside = true;
    return surface;
}

bool atBoxCentre(Geometry const& geometry, SurfaceBlock const& box, float x, float y) {
    const float tolerance = 0.51f / geometry.resolution;
    return std::fabs(x - (box.x + box.width * 0.5f)) <= tolerance &&
           std::fabs(y - (box.y + box.height * 0.5f)) <= tolerance;
}

}  // namespace

bool insidePolygon(std::vector<Point> const& polygon, float x, float y) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t k = 0; k < n; ++k) {
        Point const& a = polygon[k];
        Point const& b = polygon[(k + n - 1) % n];
        // Comparing with > on both ends counts a vertex shared by two sides only once. It also
        // skips level sides, so the divisor is never zero. An empty polygon contains no point.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

void applyStoneShapes(State& state, Rule const& rule, Geometry const& geometry) {
    std::vector<float> const& p = rule.parameters;
    if (p[0] == 0.0f) return;

    auto shaped = std::make_shared<Geometry>(geometry);
    // Outlines from an earlier run are dropped, and one is added for each box in order, so a
    // block's index also finds its outline.
    shaped->outlines.clear();
    shaped->outlines.reserve(geometry.blockBoxes.size());
    for (std::size_t b = 0; b < geometry.blockBoxes.size(); ++b) {
        shaped->outlines.push_back(outline(geometry, p, static_cast<int>(b)));
    }

    detach(state.color);
    detach(state.height);
    detach(state.edge);
    std::vector<Pixel>& color = *state.color;
    std::vector<float>& height = *state.height;
    std::vector<float>& edge = *state.edge;
    for (int row = 0; row < geometry.windowHeight; ++row) {
        const float y = pixelCentreY(geometry, row);
        for (int column = 0; column < geometry.windowWidth; ++column) {
            const std::size_t i = static_cast<std::size_t>(row) * geometry.windowWidth + column;
            SurfacePixel const& pixel = geometry.pixels[i];
            if (pixel.block < 0 || static_cast<std::size_t>(pixel.block) >= geometry.blockBoxes.size()) continue;
            const float x = pixelCentreX(geometry, column);
            StoneSurface const& stone = shaped->outlines[pixel.block];
            // The centre pixel stays even if the polygon misses it, so trimming can't erase a
            // stone whose centre is in the window.
            if (atBoxCentre(geometry, geometry.blockBoxes[pixel.block], x, y) || insidePolygon(stone.polygon, x, y)) {
                continue;
            }
            // A trimmed pixel opens to the outside or becomes joint. With p[7] = 0.05 and a joint
            // distance of 0.02, an outer distance of 0.04 makes it outside and 0.1 makes it joint.
            if (geometry.cutOut || stone.brokenUnderside ||
                pixel.outerDistance <= std::max(p[7], pixel.jointDistance)) {
                shaped->pixels[i].block = kOutsidePixel;
                color[i] = Pixel{0, 0, 0, 0};
                height[i] = 0.0f;
                edge[i] = 0.0f;
            } else {
                shaped->pixels[i].block = kJointPixel;
                color[i] = kJointColor;
                height[i] = kJointHeight;
                edge[i] = 1.0f;
            }
        }
    }
    // This has to wait until every pixel has its final block value, and must come before the edge
    // values below, which read the new joint distances.
    rebuildSurfaceDistances(*shaped);
    for (std::size_t i = 0; i < shaped->pixels.size(); ++i) {
        // Halfway through the fade, at 0.055 cells, the edge value is 0.5.
        if (shaped->pixels[i].block >= 0) edge[i] = 1.0f - smoothstep(shaped->pixels[i].jointDistance / kEdgeFadeCells);
    }
    deriveNormals(state, 1.0f, *shaped);
    state.geometryOverride = std::move(shaped);
}

}  // namespace material_lab::detail
