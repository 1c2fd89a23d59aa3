/*
 * Turns an outline and its ring breaks into one flat list of edges, closing each ring separately.
 */
#include "application/stone/stone_edges.h"

#include <algorithm>

namespace application::stone_detail {

std::vector<StoneBoundary> StoneRingEdges(const StoneRequest& request) {
    const std::vector<core::Vec2>& points = request.outline;
    std::vector<StoneBoundary> edges;
    edges.reserve(points.size());
    const auto ring = [&](size_t first, size_t end) {
        if (end <= first) return;
        core::Vec2 previous = points[end - 1];
        for (size_t i = first; i < end; ++i) {
            edges.push_back({previous.x, previous.y, points[i].x, points[i].y});
            previous = points[i];
        }
    };
    if (request.ringBreaks.empty()) {
        ring(0, points.size());
        return edges;
    }
    size_t first = 0;
    for (uint16_t brk : request.ringBreaks) {
        // A break is the index just past its ring: breaks 4 and 7 give points 0 to 3 and 4 to 6.
        const size_t end = std::min<size_t>(brk, points.size());
        ring(first, end);
        // A break that steps backwards adds no edges and does not move the start back.
        first = std::max(first, end);
    }
    return edges;
}

}  // namespace application::stone_detail
