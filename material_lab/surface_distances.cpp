/*
 * Derives both distances of every pixel from the block numbers alone: pixels beside a boundary
 * become seeds, a chamfer transform spreads them over the window, and half a pixel is taken off to
 * measure from the boundary instead of from a pixel centre. Where a block has an outline, the
 * distance to its polygon may then shorten the nearer of the two. Old distances are never read, so
 * a rebuild can follow any change of block numbers or outlines, which must be complete before the
 * call.
 */
#include "material_lab/surface.h"

#include <algorithm>
#include <cmath>

namespace material_lab::detail {

namespace {

constexpr float kDistanceDiagonal = 1.4142135f;
// Keeps a pixel on an outline from reading as lying exactly on a joint.
constexpr float kMinimumPolygonDistance = 0.001f;

// Two-pass chamfer transform: straight steps cost `straight`, diagonal ones `diagonal`.
void chamfer(std::vector<float>& field, int width, int height, float straight, float diagonal) {
    // The field is updated in place: the left and upper neighbours already carry this sweep's
    // results, so one sweep takes a seed across all rows below it, and the reverse sweep covers
    // the rest. Three pixels right and one down cost one diagonal and two straight steps, 3.414
    // pixels against a true 3.162.
    auto at = [&](int x, int y) -> float& { return field[static_cast<std::size_t>(y) * width + x]; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float value = at(x, y);
            if (x > 0) value = std::min(value, at(x - 1, y) + straight);
            if (y > 0) {
                value = std::min(value, at(x, y - 1) + straight);
                if (x > 0) value = std::min(value, at(x - 1, y - 1) + diagonal);
                if (x + 1 < width) value = std::min(value, at(x + 1, y - 1) + diagonal);
            }
            at(x, y) = value;
        }
    }
    for (int y = height - 1; y >= 0; --y) {
        for (int x = width - 1; x >= 0; --x) {
            float value = at(x, y);
            if (x + 1 < width) value = std::min(value, at(x + 1, y) + straight);
            if (y + 1 < height) {
                value = std::min(value, at(x, y + 1) + straight);
                if (x + 1 < width) value = std::min(value, at(x + 1, y + 1) + diagonal);
                if (x > 0) value = std::min(value, at(x - 1, y + 1) + diagonal);
            }
            at(x, y) = value;
        }
    }
}

// Unsigned distance to the nearest side, the same inside and outside the polygon; the modulo adds
// the side from the last point back to the first. An empty polygon yields kNoDistance.
float distanceToPolygon(std::vector<Point> const& polygon, float px, float py) {
    float best = kNoDistance;
    const std::size_t count = polygon.size();
    for (std::size_t k = 0; k < count; ++k) {
        Point const& a = polygon[k];
        Point const& b = polygon[(k + 1) % count];
        const float ex = b.x - a.x;
        const float ey = b.y - a.y;
        const float lengthSquared = ex * ex + ey * ey;
        float t = 0.0f;
        // Clamping keeps the nearest point on the side: from (0,0) to (2,0), the point (3,1) gives
        // 6/4, cut to 1, so it measures to the corner (2,0). A side of zero length keeps t at 0,
        // which avoids a division by zero.
        if (lengthSquared > 0.0f) t = std::clamp(((px - a.x) * ex + (py - a.y) * ey) / lengthSquared, 0.0f, 1.0f);
        const float dx = px - (a.x + ex * t);
        const float dy = py - (a.y + ey * t);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
    }
    return best;
}

}  // namespace

void rebuildSurfaceDistances(Geometry& geometry) {
    const int width = geometry.windowWidth;
    const int height = geometry.windowHeight;
    const float s = 1.0f / geometry.resolution;
    const float half = s / 2.0f;
    std::vector<SurfacePixel>& pixels = geometry.pixels;
    std::vector<float> outer(pixels.size(), kNoDistance);
    std::vector<float> joint(pixels.size(), kNoDistance);

    auto blockAt = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x].block; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const int n = pixels[i].block;
            // Tested before the window border, so that an outside pixel on the border keeps 0
            // instead of s.
            if (n == kOutsidePixel) {
                outer[i] = 0.0f;
            } else if (x == 0 || y == 0 || x == width - 1 || y == height - 1) {
                // The stones may continue past the window, so its border counts as one pixel away.
                outer[i] = s;
            }
            if (n == kJointPixel) {
                joint[i] = 0.0f;
            } else if (n >= 0) {
                // A joint pixel counts as foreign as well as another block; an outside pixel does
                // not, because that boundary belongs to the outer distance.
                auto foreign = [&](int other) { return other != kOutsidePixel && other != n; };
                if ((x > 0 && foreign(blockAt(x - 1, y))) || (x + 1 < width && foreign(blockAt(x + 1, y))) ||
                    (y > 0 && foreign(blockAt(x, y - 1))) || (y + 1 < height && foreign(blockAt(x, y + 1)))) {
                    joint[i] = s;
                }
            }
        }
    }
    const float diagonal = kDistanceDiagonal * s;
    chamfer(outer, width, height, s, diagonal);
    chamfer(joint, width, height, s, diagonal);

    for (std::size_t i = 0; i < pixels.size(); ++i) {
        SurfacePixel& pixel = pixels[i];
        // Seeds count from pixel centre to pixel centre, while the boundary runs half a pixel
        // nearer. At resolution 4 the pixel beside the outside has 0.25 - 0.125 = 0.125, the next
        // one 0.375. The lower limit also lifts outside pixels from 0 to half a pixel.
        pixel.outerDistance = std::max(outer[i] - half, half);
        if (pixel.block == kJointPixel) {
            pixel.jointDistance = 0.0f;
            continue;
        }
        pixel.jointDistance = std::max(joint[i] - half, half);
        const int n = pixel.block;
        // Outlines stay empty until stones are reshaped, and a single block may have no polygon;
        // both keep the chamfer values.
        if (n < 0 || static_cast<std::size_t>(n) >= geometry.outlines.size() ||
            geometry.outlines[n].polygon.empty()) {
            continue;
        }
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        // Polygons are in raster-global cell units, so the window origin is added before dividing.
        const float px = (static_cast<float>(geometry.windowX + x) + 0.5f) / geometry.resolution;
        const float py = (static_cast<float>(geometry.windowY + y) + 0.5f) / geometry.resolution;
        const float m = std::max(distanceToPolygon(geometry.outlines[n].polygon, px, py), kMinimumPolygonDistance);
        // The outline replaces only the boundary the pixel is nearer to, a tie going to the joint.
        // With joint 0.4, outer 0.9 and m 0.1, joint becomes 0.1 and outer stays 0.9.
        if (pixel.jointDistance <= pixel.outerDistance) {
            pixel.jointDistance = std::min(pixel.jointDistance, m);
        } else {
            pixel.outerDistance = std::min(pixel.outerDistance, m);
        }
    }
}

}  // namespace material_lab::detail
