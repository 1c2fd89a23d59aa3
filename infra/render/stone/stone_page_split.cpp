/*
 * Cuts terrain triangles along the borders of the stone pages and regroups the parts by page. A
 * triangle's bounding box picks the candidate pages, and four clips against a page's core
 * rectangle leave a convex polygon. That polygon is fanned back into triangles, which are appended
 * to the page's piece with texture coordinates and colour. The cut follows the core while the
 * coordinates span the padded page, so neighbouring pieces meet without overlapping. The map keyed
 * by page index collects the pieces across triangles and fixes their order.
 */
#include "infra/render/stone/stone_page_split.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/vec2.h"

namespace infra::render_internal {
namespace {

// Fan triangles thinner than this are slivers of the cut, not terrain.
constexpr double kMinDoubledArea = 1e-5;

using Polygon = std::vector<core::Vec2>;

// One Sutherland-Hodgman step against a vertical line x = c; `keepAbove`
// keeps x >= c, else x <= c. The crossing is found in double so that pieces
// of neighbouring pages meet on the border.
Polygon ClipX(Polygon polygon, float c, bool keepAbove) {
    Polygon out;
    // An earlier clip may have removed everything, and back() on an empty vector is undefined.
    if (polygon.empty()) return out;
    // The border counts as inside for both directions, so a vertex on it goes to both pages; a
    // part with no width left over from this is dropped later by its area.
    const auto inside = [&](core::Vec2 p) { return keepAbove ? p.x >= c : p.x <= c; };
    // Starting from the last vertex covers the closing edge. Keeping x <= 2 of (0,0), (4,0), (0,4)
    // gives (0,0), (2,0), (2,2), (0,4).
    core::Vec2 prev = polygon.back();
    bool prevIn = inside(prev);
    for (const core::Vec2 cur : polygon) {
        const bool curIn = inside(cur);
        if (curIn != prevIn) {
            // The two ends lie on different sides here, so their x differ and the divisor is not
            // zero.
            const double t = (double(c) - prev.x) / (double(cur.x) - prev.x);
            // Stores c itself, not an interpolated x, so both sides of the cut have exactly the
            // same border coordinate.
            out.push_back({c, static_cast<float>(prev.y + t * (double(cur.y) - prev.y))});
        }
        if (curIn) out.push_back(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// The same against a horizontal line y = c.
Polygon ClipY(Polygon polygon, float c, bool keepAbove) {
    Polygon out;
    if (polygon.empty()) return out;
    const auto inside = [&](core::Vec2 p) { return keepAbove ? p.y >= c : p.y <= c; };
    core::Vec2 prev = polygon.back();
    bool prevIn = inside(prev);
    for (const core::Vec2 cur : polygon) {
        const bool curIn = inside(cur);
        if (curIn != prevIn) {
            const double t = (double(c) - prev.y) / (double(cur.y) - prev.y);
            out.push_back({static_cast<float>(prev.x + t * (double(cur.x) - prev.x)), c});
        }
        if (curIn) out.push_back(cur);
        prev = cur;
        prevIn = curIn;
    }
    return out;
}

// The page column or row of a world offset `cells` pages from the origin,
// truncated toward zero and clamped to the grid (NaN falls to 0).
int PageCell(float cells, int count) {
    // Written as a negated test because a NaN fails the comparison and so lands here.
    if (!(cells > 0.0f)) return 0;
    // Tested before the cast, since converting a float too large for int is undefined. With 3
    // pages, 1.9 gives 1 and 7.0 gives 2. Triangles beyond the grid thus land on an edge page,
    // whose clip removes what lies outside.
    if (cells >= static_cast<float>(count - 1)) return count - 1;
    return static_cast<int>(cells);
}

void Append(StonePageGeometry& piece, core::Vec2 p, const application::StonePage& page, const uint8_t* color) {
    if (piece.positions.empty()) {
        // The first vertex sets the bounds; growing them from their zero start would wrongly
        // include the world origin.
        piece.bounds = {p.x, p.y, p.x, p.y};
    } else {
        piece.bounds[0] = std::min(piece.bounds[0], p.x);
        piece.bounds[1] = std::min(piece.bounds[1], p.y);
        piece.bounds[2] = std::max(piece.bounds[2], p.x);
        piece.bounds[3] = std::max(piece.bounds[3], p.y);
    }
    piece.positions.insert(piece.positions.end(), {p.x, p.y, 0.0f});
    // Measured from the page's own world rectangle, so the same border point gets different
    // coordinates in the two pages it belongs to.
    piece.texcoords.push_back((p.x - page.worldX) / page.worldWidth);
    piece.texcoords.push_back((p.y - page.worldY) / page.worldHeight);
    piece.colors.insert(piece.colors.end(), color, color + 4);
}

}  // namespace

std::vector<StonePageGeometry> SplitStonePages(const std::vector<float>& positions,
                                               const std::vector<uint8_t>& colors,
                                               const application::StoneLayout& layout) {
    std::vector<StonePageGeometry> result;
    if (layout.columns < 1 || layout.rows < 1 || layout.cellPixels < 1) return result;
    // Guards the unchecked indexing below. Two triangles are 18 floats, so 6 vertices, and need
    // exactly 24 colour bytes.
    if (positions.size() % 9 != 0 || colors.size() != positions.size() / 3 * 4) return result;
    const int across = (layout.pixelWidth + application::kStonePageSize - 1) / application::kStonePageSize;
    const int down = (layout.pixelHeight + application::kStonePageSize - 1) / application::kStonePageSize;
    if (across < 1 || down < 1) return result;
    const float pageWorld = static_cast<float>(application::kStonePageSize) * layout.worldUnitsPerPixel;

    std::map<int, StonePageGeometry> pieces;
    for (size_t t = 0; t < positions.size(); t += 9) {
        const core::Vec2 a{positions[t], positions[t + 1]};
        const core::Vec2 b{positions[t + 3], positions[t + 4]};
        const core::Vec2 c{positions[t + 6], positions[t + 7]};
        // t counts floats, so t / 3 is the vertex: the second triangle, t = 9, starts at vertex 3
        // and byte 12. This first vertex's colour is used for the whole triangle.
        const uint8_t* color = colors.data() + t / 3 * 4;
        const float minX = std::min({a.x, b.x, c.x});
        const float maxX = std::max({a.x, b.x, c.x});
        const float minY = std::min({a.y, b.y, c.y});
        const float maxY = std::max({a.y, b.y, c.y});
        // With origin 0 and pages 64 units wide, a triangle from x = 50 to 130 spans columns 0 to
        // 2. The box can include pages the triangle misses; their clips come out empty or without
        // area.
        const int firstColumn = PageCell((minX - layout.originX) / pageWorld, across);
        const int lastColumn = PageCell((maxX - layout.originX) / pageWorld, across);
        const int firstRow = PageCell((minY - layout.originY) / pageWorld, down);
        const int lastRow = PageCell((maxY - layout.originY) / pageWorld, down);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const int index = column + across * row;
                const application::StonePage page = application::PageStone(layout, index, 0);
                Polygon polygon = ClipX({a, b, c}, page.coreX0, true);
                polygon = ClipX(std::move(polygon), page.coreX1, false);
                polygon = ClipY(std::move(polygon), page.coreY0, true);
                polygon = ClipY(std::move(polygon), page.coreY1, false);
                if (polygon.size() < 3) continue;
                // A triangle cut by straight lines stays convex, so a fan from any corner covers
                // it exactly: n corners give n - 2 triangles.
                const core::Vec2 p0 = polygon[0];
                for (size_t j = 2; j < polygon.size(); ++j) {
                    const core::Vec2 pj = polygon[j];
                    const core::Vec2 pi = polygon[j - 1];
                    // Twice the triangle's area from the cross product, worked in double to keep
                    // small differences; the absolute value makes it independent of the winding.
                    const double doubled = std::fabs((double(pj.y) - p0.y) * (double(pi.x) - p0.x) -
                                                     (double(pj.x) - p0.x) * (double(pi.y) - p0.y));
                    // Comes before the lookup in `pieces`, which would create an entry, so a page
                    // touched by slivers alone gets no piece.
                    if (doubled < kMinDoubledArea) continue;
                    StonePageGeometry& piece = pieces[index];
                    piece.page = index;
                    Append(piece, p0, page, color);
                    Append(piece, pi, page, color);
                    Append(piece, pj, page, color);
                }
            }
        }
    }
    result.reserve(pieces.size());
    for (auto& [index, piece] : pieces) result.push_back(std::move(piece));
    return result;
}

}  // namespace infra::render_internal
