#pragma once

// Reads an SVG document into shapes of cubic Bézier paths in pixels: the
// document size in px, pt, pc, mm, cm or in at 96 dpi, the viewBox with its
// preserveAspectRatio, nested groups with composed transforms, the style
// attribute over presentation attributes, inherited display:none, opacity,
// fill and fill-opacity. Paths, rectangles (rounded too), circles, ellipses
// and polygons give closed paths; lines and polylines give open ones.
// The contents of defs and of every other non-drawing element are skipped.

#include <string>
#include <string_view>

#include "infra/maps/svg_image.h"

namespace infra::svg {

// On success fills `image`. On failure leaves it untouched and sets `error`
// to a short French reason. Every count and depth is bounded (svg_image.h).
bool ParseSvg(std::string_view text, SvgImage& image, std::string& error);

}  // namespace infra::svg
