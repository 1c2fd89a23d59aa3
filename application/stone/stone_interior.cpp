/*
 * Finds the distance from each pixel centre of a stone page to the nearest contour segment and
 * stores it as a smooth weight in the normal image's alpha. The segments are copied into a
 * BoundaryDistance, Build arranges them into a tree once, and Nearest then searches that tree from
 * node 0 for each pixel. Build has to finish first, because it reorders the segments that the leaf
 * ranges point into.
 */
#include "application/stone/stone_interior.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "application/stone/stone_edges.h"

namespace application::stone_detail {
namespace {

constexpr int kLeafSegments = 8;

// A box around the segments from first up to, but not including, last. Children are indices into
// the node list, and left stays -1 in a leaf.
struct Node {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    int32_t first = 0;
    int32_t last = 0;
    int32_t left = -1;
    int32_t right = -1;
};

// A bounding-volume hierarchy over the contour, so that the nearest-segment
// query per pixel is logarithmic and prunes everything beyond the range.
struct BoundaryDistance {
    std::vector<StoneBoundary> segments;
    std::vector<Node> nodes;

    // Needs at least one segment, since the first one seeds the box. A range of more than eight is
    // split at its median along the box's longer side: 20 segments become two halves of 10, then
    // four leaves of 5.
    int Build(int first, int last) {
        Node node;
        const StoneBoundary& seed = segments[size_t(first)];
        node.minX = node.maxX = seed.x0;
        node.minY = node.maxY = seed.y0;
        for (int i = first; i < last; ++i) {
            const StoneBoundary& s = segments[size_t(i)];
            node.minX = std::min({node.minX, s.x0, s.x1});
            node.minY = std::min({node.minY, s.y0, s.y1});
            node.maxX = std::max({node.maxX, s.x0, s.x1});
            node.maxY = std::max({node.maxY, s.y0, s.y1});
        }
        node.first = first;
        node.last = last;
        const int index = static_cast<int>(nodes.size());
        nodes.push_back(node);
        if (last - first > kLeafSegments) {
            const int mid = (first + last) / 2;
            const bool wide = node.maxX - node.minX > node.maxY - node.minY;
            std::nth_element(segments.begin() + first, segments.begin() + mid, segments.begin() + last,
                             [wide](const StoneBoundary& a, const StoneBoundary& b) {
                                 return wide ? a.x0 + a.x1 < b.x0 + b.x1 : a.y0 + a.y1 < b.y0 + b.y1;
                             });
            const int left = Build(first, mid);
            const int right = Build(mid, last);
            // The node is reached again by index because the recursive calls append to the list,
            // and a reference held across them could dangle if it grew.
            nodes[size_t(index)].left = left;
            nodes[size_t(index)].right = right;
        }
        return index;
    }

    // Squared distance, 0 inside the box: from (13, 14) to a box ending at (10, 10) it is 9 + 16 =
    // 25.
    float BoxDistance(int node, core::Vec2 p) const {
        const Node& n = nodes[size_t(node)];
        const float dx = std::max({n.minX - p.x, p.x - n.maxX, 0.0f});
        const float dy = std::max({n.minY - p.y, p.y - n.maxY, 0.0f});
        return dx * dx + dy * dy;
    }

    // Takes and returns a squared distance that can only shrink, so a box no nearer than the best
    // so far is skipped whole.
    float Nearest(int node, core::Vec2 p, float best) const {
        if (BoxDistance(node, p) >= best) return best;
        const Node& n = nodes[size_t(node)];
        if (n.left < 0) {
            for (int i = n.first; i < n.last; ++i) {
                const StoneBoundary& s = segments[size_t(i)];
                const core::Vec2 a{s.x0, s.y0};
                const core::Vec2 ab = core::Vec2{s.x1, s.y1} - a;
                const float length2 = core::LengthSquared(ab);
                // The start point stands for a zero-length segment, which has no direction to
                // divide by, and for points that project before the start.
                core::Vec2 nearest = a;
                if (length2 > 0.0f) {
                    const float t = core::Dot(p - a, ab) / length2;
                    if (t > 1.0f) {
                        nearest = {s.x1, s.y1};
                    } else if (t >= 0.0f) {
                        nearest = a + ab * t;
                    }
                }
                best = std::min(best, core::LengthSquared(p - nearest));
            }
            return best;
        }
        // Searching the nearer box first tightens the limit early, which often rules out the
        // farther one.
        const bool leftFirst = BoxDistance(n.left, p) < BoxDistance(n.right, p);
        const int closer = leftFirst ? n.left : n.right;
        const int farther = leftFirst ? n.right : n.left;
        best = Nearest(closer, p, best);
        return Nearest(farther, p, best);
    }
};

}  // namespace

void ApplyStoneInterior(const StoneRequest& request, const StoneLayout& layout, const StonePage& page,
                        StoneBake& bake) {
    BoundaryDistance distance;
    float range = 0.0f;
    // A field without segments leaves the alpha alone; it does not fall back to the outline.
    if (request.interiorField) {
        distance.segments = request.interiorField->segments;
        range = request.interiorField->range;
    } else if (request.material.detailEnabled) {
        distance.segments = StoneRingEdges(request);
        range = request.material.detailSize;
    } else {
        return;
    }
    StoneImage& normal = bake.normal;
    if (distance.segments.empty() || page.width <= 0 || page.height <= 0 || normal.width != page.width ||
        normal.height != page.height || normal.pixels.size() != size_t(page.width) * size_t(page.height) * 4) {
        return;
    }
    distance.nodes.reserve(distance.segments.size() * 2);
    distance.Build(0, static_cast<int>(distance.segments.size()));
    const float k = static_cast<float>(1 << std::clamp(request.level, 0, kMaxStoneLevel)) * layout.worldUnitsPerPixel;
    const float range2 = range * range;
    for (int32_t row = 0; row < page.height; ++row) {
        // Sampling pixel centres in raster coordinates gives the same weight to a pixel that two
        // padded pages share.
        const float y = (static_cast<float>(page.y + row) + 0.5f) * k + layout.originY;
        uint8_t* pixel = &normal.pixels[size_t(row) * size_t(page.width) * 4];
        for (int32_t column = 0; column < page.width; ++column, pixel += 4) {
            const core::Vec2 p{(static_cast<float>(page.x + column) + 0.5f) * k + layout.originX, y};
            const float t = std::sqrt(distance.Nearest(0, p, range2)) / range;
            // The search starts at the squared range, so anything farther gives t = 1 and 255.
            // With a range of 4, a distance of 2 gives t = 0.5 and 127.5, rounded to 128.
            pixel[3] = static_cast<uint8_t>(std::lroundf(t * t * (3.0f - 2.0f * t) * 255.0f));
        }
    }
}

}  // namespace application::stone_detail
