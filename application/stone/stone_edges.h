#pragma once

#include <vector>

#include "application/stone_records.h"

namespace application::stone_detail {

// The edges of every ring of the outline, each ring starting with the edge
// from its last point to its first; one ring when there are no ring breaks.
// Breaks past the outline's end are clamped to it.
std::vector<StoneBoundary> StoneRingEdges(const StoneRequest& request);

}  // namespace application::stone_detail
