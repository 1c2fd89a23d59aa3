#pragma once

#include <vector>

#include "material_lab/model.h"

namespace material_lab {

// The most cell openings one paving may spend, whatever the caller asks.
inline constexpr unsigned kMaxPavingBudget = 2000000;

// Covers every stone cell of the mask with exactly one block of an enabled
// format by a seeded depth-first search that opens at most `budget` cells.
// Never throws for bad input: a failure is a default-shaped Tiling with ok
// false and its message.
Tiling pave(Mask const& mask, std::vector<Format> const& formats, unsigned seed, unsigned budget,
            PavingSettings settings);

// 20 x 20 sample grids without seams.
Mask exampleMask();
Mask platformMask();

// Sets the cells of the line from (x0, y0) to (x1, y1), clipped to the 20 x 20
// square, to 1 or 0.
void paintLine(Mask& mask, int x0, int y0, int x1, int y1, bool value);

}  // namespace material_lab
