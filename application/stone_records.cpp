/*
 * Orders boundaries by their coordinates and attaches a footprint to a request.
 */
#include "application/stone_records.h"

#include <tuple>
#include <utility>

namespace application {

bool operator<(const StoneBoundary& a, const StoneBoundary& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
}

// A null footprint clears the stored one but leaves the outline and ring breaks unchanged.
void ApplyStoneFootprint(StoneRequest& request, std::shared_ptr<const StoneFootprint> footprint) {
    if (footprint) {
        const auto& [x0, y0, x1, y1] = footprint->bounds;
        request.outline = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        request.ringBreaks.clear();
    }
    request.footprint = std::move(footprint);
}

}  // namespace application
