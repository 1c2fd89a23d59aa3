#pragma once

// Where the heads and stems of the art pack's six dandelion sprites lie
// (sheet 0, rows 0 and 1): the loader cuts seed heads along these, and the
// art pack generator paints along the same lines.

#include <cstdint>
#include <vector>

#include "core/vec2.h"

namespace infra::render_internal {

// An ellipse of a dandelion cell: centre and radii in the cell's unit square.
struct FloraSeedEllipse {
    float cx = 0.0f;
    float cy = 0.0f;
    float rx = 0.0f;
    float ry = 0.0f;
};

// A polyline along a visible stem, in a 240 x 360 frame of the cell.
struct FloraStemGuide {
    core::Vec2 points[8] = {};
    int32_t count = 0;
    float halfWidth = 4.5f;
};

inline constexpr float kStemGuideFrameWidth = 240.0f;
inline constexpr float kStemGuideFrameHeight = 360.0f;

// Rows 0..1 and columns 0..2 of sheet 0; empty for any other cell.
const std::vector<FloraSeedEllipse>& FloraSeedHeadEllipses(int row, int column);
const std::vector<FloraStemGuide>& FloraSeedStemGuides(int row, int column);

}  // namespace infra::render_internal
