#pragma once

// Stone regions of a map. Shapes that carry one non-zero stone link are cut
// from one common stone picture: they share a footprint with the region's
// bounds, the outline of their union and the seams where shapes of different
// types meet. Touching stone shapes share one interior darkening contour, so
// no dark band runs along the edges where they meet. Pure, main thread.

#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "application/stone_records.h"
#include "core/game_map.h"

namespace application {

// One entry per shape, in shape order; null for a shape in no linked region
// with an outline.
std::vector<std::shared_ptr<const StoneFootprint>> StoneGenerationRegions(const core::GameMap& map,
                                                                          const MapVisual& visual);

// One entry per shape, in shape order; null for a shape whose touching group
// has no member with outline darkening, or no outline.
std::vector<std::shared_ptr<const StoneInteriorField>> StoneInteriorRegions(const core::GameMap& map,
                                                                            const MapVisual& visual);

}  // namespace application
