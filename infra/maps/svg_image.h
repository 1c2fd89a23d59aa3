#pragma once

// What the SVG reader hands to the map import: the drawing's size in pixels
// and, in document order, every drawn shape with its outlines as cubic Bézier
// paths with every transform already applied.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec2.h"

namespace infra::svg {

// Bounds of what one drawing may make the reader build, so a hostile file
// cannot exhaust memory or the stack.
inline constexpr size_t kMaxGroupDepth = 64;
inline constexpr size_t kMaxShapes = 65536;
inline constexpr size_t kMaxPathPoints = 1u << 20;  // over the whole drawing
inline constexpr size_t kMaxIdLength = 63;

enum class FillKind : uint8_t {
    None,
    Flat,
    Paint,  // url(): a gradient or a pattern
};

// points[0] is the start; each cubic segment adds its two control points and its end.
struct BezierPath {
    std::vector<core::Vec2> points;
    bool closed = false;
};

struct SvgShape {
    std::string id;  // the element's own id, else the nearest group's; at most kMaxIdLength bytes
    bool visible = true;
    float opacity = 1.0f;  // the product of the element's and its groups' opacities
    FillKind fill = FillKind::Flat;
    uint32_t fillColor = 0x000000FFu;  // 0xRRGGBBAA, the alpha from fill-opacity
    std::vector<BezierPath> paths;
};

struct SvgImage {
    float width = 0.0f;  // pixels
    float height = 0.0f;
    std::vector<SvgShape> shapes;
};

}  // namespace infra::svg
