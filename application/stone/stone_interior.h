#pragma once

// The interior darkening weight of a stone page: 0 on the darkening contour,
// rising smoothly to 255 at the darkening range and beyond, written into the
// alpha of the page's normal image for the terrain pass to blend by.

#include "application/stone_layout.h"
#include "application/stone_records.h"

namespace application::stone_detail {

// The contour is the request's interior field when set, else the shape's
// outline when the material's outline darkening is on; with neither the bake
// is left as it is. `bake.normal` holds page width x page height pixels.
void ApplyStoneInterior(const StoneRequest& request, const StoneLayout& layout, const StonePage& page,
                        StoneBake& bake);

}  // namespace application::stone_detail
