/*
 * Turns raw map outlines into checked shapes and answers point and segment queries on them.
 * PrepareShape is the entry: it cleans a single ring, refuses self-contact, gives it positive
 * area, then cuts it into triangles and, where rectilinear, into boxes. A shape with ring ends
 * goes to PrepareRegion instead, which refuses bad input rather than repairing it. Contains and
 * Center read the prepared bounds and boxes, so preparation must come first and be repeated after
 * the points change. A failed preparation can leave the shape partly changed.
 */
#include "core/map_shape.h"

#include <algorithm>
#include <cmath>

#include "core/tile_type.h"

namespace core {

namespace {

bool IsUsableCoordinate(float c) { return std::isfinite(c) && std::fabs(c) <= kMaxShapeCoordinate; }

float ShapeDistance(Vec2 a, Vec2 b) {
    const Vec2 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// The three remaining corners form an ear when they turn clockwise and no other remaining
// point lies inside or on the candidate triangle.
bool IsEar(const std::vector<Vec2>& points, const std::vector<uint16_t>& remaining, uint16_t prev,
           uint16_t cur, uint16_t next) {
    const Vec2 a = points[prev];
    const Vec2 b = points[cur];
    const Vec2 c = points[next];
    // A straight or inward corner gives a product no greater than the tolerance and cannot be cut.
    // The sign is right only for points in positive-area order, which PrepareShape sets up before
    // triangulating.
    if (!(Cross(b - a, c - b) > kShapeEpsilon)) {
        return false;
    }
    for (uint16_t k : remaining) {
        if (k == prev || k == cur || k == next) {
            continue;
        }
        const Vec2 p = points[k];
        if (Cross(b - a, p - a) >= -kShapeEpsilon && Cross(c - b, p - b) >= -kShapeEpsilon &&
            Cross(a - c, p - c) >= -kShapeEpsilon) {
            return false;
        }
    }
    return true;
}

// Ear clipping: cuts off one corner at a time until three points remain, which gives n - 2
// triangles. A square first loses corner 0 as 3, 0, 1 and leaves 1, 2, 3. The caller must supply
// at least three points.
bool Triangulate(MapShape& shape) {
    const size_t n = shape.points.size();
    std::vector<uint16_t> remaining(n);
    for (size_t i = 0; i < n; ++i) {
        remaining[i] = static_cast<uint16_t>(i);
    }
    shape.triangles.clear();
    shape.triangles.reserve(3 * n - 6);
    while (remaining.size() > 3) {
        const size_t m = remaining.size();
        bool clipped = false;
        for (size_t i = 0; i < m; ++i) {
            const uint16_t prev = remaining[(i + m - 1) % m];
            const uint16_t cur = remaining[i];
            const uint16_t next = remaining[(i + 1) % m];
            if (IsEar(shape.points, remaining, prev, cur, next)) {
                shape.triangles.push_back(prev);
                shape.triangles.push_back(cur);
                shape.triangles.push_back(next);
                remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(i));
                clipped = true;
                // The erase made m and the neighbour positions stale, so the search restarts on
                // the shorter ring.
                break;
            }
        }
        // Without an ear in a full round the ring would never shrink, and the outer loop would not
        // end.
        if (!clipped) {
            return false;
        }
    }
    shape.triangles.insert(shape.triangles.end(), remaining.begin(), remaining.end());
    return true;
}

}  // namespace

MapBounds Bounds(const std::vector<Vec2>& points) {
    // Seeded from the first point, because starting at zero would stretch the box to the origin.
    MapBounds b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Vec2& p : points) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    return b;
}

// Solves a + t * r = c + u * s. For crossing lines t may fall slightly outside 0 to 1 because of
// the tolerance, and it may be written even when the result is false.
bool SegmentHit(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float& t) {
    const Vec2 r = b - a;
    const Vec2 s = d - c;
    const Vec2 q = c - a;
    const float den = s.y * r.x - s.x * r.y;
    if (std::fabs(den) >= kShapeEpsilon) {
        t = Cross(q, s) / den;
        const float u = Cross(q, r) / den;
        return t >= -kShapeEpsilon && t <= 1.0001f && u >= -kShapeEpsilon && u <= 1.0001f;
    }
    if (std::fabs(Cross(q, r)) > kShapeEpsilon) {
        return false;  // parallel lines apart
    }
    const float lengthSquared = r.x * r.x + r.y * r.y;
    // A segment a-b without length has no direction to measure t along, so it reports no contact.
    if (lengthSquared < kShapeEpsilon) {
        return false;
    }
    const float tc = Dot(q, r) / lengthSquared;
    const float td = Dot(d - a, r) / lengthSquared;
    const float lo = std::min(tc, td);
    const float hi = std::max(tc, td);
    if (hi < 0.0f || lo > 1.0f) {
        return false;
    }
    // Collinear segments report the overlap point nearest to a. With a = 0, b = 10, c = 4 and d =
    // 6 on one axis, t is 0.4; if c-d already covers a, t is 0.
    t = std::max(lo, 0.0f);
    return true;
}

// Ring ends are exclusive, so with ends 4 and 8 point 3 wraps to 0 and point 7 wraps to 4. Without
// ring ends all the points form one ring.
size_t MapShape::NextPointIndex(size_t i) const {
    if (ringEnds.empty()) {
        return points.empty() ? 0 : (i + 1) % points.size();
    }
    size_t ring = 0;
    while (ring < ringEnds.size() && ringEnds[ring] <= i) {
        ++ring;
    }
    if (ring == ringEnds.size()) {
        return 0;  // i lies past the last ring; only malformed shapes get here
    }
    if (i + 1 < ringEnds[ring]) {
        return i + 1;
    }
    return ring == 0 ? 0 : ringEnds[ring - 1];
}

bool MapShape::Contains(Vec2 p) const {
    // Written as "not inside" so that a NaN point is outside.
    if (!(p.x >= bounds.minX && p.x <= bounds.maxX && p.y >= bounds.minY && p.y <= bounds.maxY)) {
        return false;
    }
    if (isRectangle) {
        return true;
    }
    // The boxes together cover the whole shape, so missing all of them is a final answer.
    // Multi-ring regions are settled here and never reach the ray test, which treats the points as
    // one ring.
    if (!rectangles.empty()) {
        for (const MapBounds& r : rectangles) {
            if (p.x >= r.minX && p.x <= r.maxX && p.y >= r.minY && p.y <= r.maxY) {
                return true;
            }
        }
        return false;
    }
    bool inside = false;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = points[(i + n - 1) % n];
        const Vec2 b = points[i];
        const float cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
        if (std::fabs(cross) < kShapeEpsilon && p.x >= std::min(a.x, b.x) - kShapeEpsilon &&
            p.x <= std::max(a.x, b.x) + kShapeEpsilon && p.y >= std::min(a.y, b.y) - kShapeEpsilon &&
            p.y <= std::max(a.y, b.y) + kShapeEpsilon) {
            return true;  // on the outline
        }
        // Even-odd count of the edges crossed to the right of p. The one-sided comparison counts a
        // vertex shared by two edges only once and skips horizontal edges, so the division below
        // never sees equal heights.
        if ((a.y > p.y) != (b.y > p.y)) {
            const float xi = (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x;
            if (xi > p.x) {
                inside = !inside;
            }
        }
    }
    return inside;
}

// Sums signed triangles between the origin and each edge. Holes run the opposite way and subtract
// themselves. The centroid of a concave shape can lie outside it.
Vec2 MapShape::Center() const {
    const Vec2 boxCenter{(bounds.minX + bounds.maxX) * 0.5f, (bounds.minY + bounds.maxY) * 0.5f};
    if (isRectangle || points.empty()) {
        return boxCenter;
    }
    double area = 0.0;
    double cx = 0.0;
    double cy = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t j = NextPointIndex(i);
        const double xi = points[i].x;
        const double yi = points[i].y;
        const double xj = points[j].x;
        const double yj = points[j].y;
        const double cr = xi * yj - yi * xj;
        area += cr;
        cx += (xi + xj) * cr;
        cy += (yi + yj) * cr;
    }
    if (std::fabs(area) > static_cast<double>(kShapeEpsilon)) {
        // The sum is twice the area, hence 3 and not 6. For (0,0), (3,0), (0,3) the sum is 9 and
        // cx is 27, giving x = 27 / 27 = 1.
        return {static_cast<float>(cx / (3.0 * area)), static_cast<float>(cy / (3.0 * area))};
    }
    return boxCenter;
}

bool PrepareShape(MapShape& shape) {
    std::vector<Vec2>& pts = shape.points;
    if (pts.size() < kMinShapePoints || pts.size() > kMaxShapePoints || shape.type > kMaxTileType) {
        return false;
    }
    if (!shape.ringEnds.empty()) {
        return PrepareRegion(shape);
    }
    // Must precede the cleanup, whose comparisons are false for NaN and would let such points
    // through.
    for (const Vec2& p : pts) {
        if (!IsUsableCoordinate(p.x) || !IsUsableCoordinate(p.y)) {
            return false;
        }
    }

    // Drop points that repeat their predecessor or sit on a straight line; every removal
    // changes the neighbours, so the scan starts over.
    size_t j = 0;
    while (j < pts.size()) {
        const size_t n = pts.size();
        const Vec2 prev = pts[(j + n - 1) % n];
        const Vec2 cur = pts[j];
        const Vec2 next = pts[(j + 1) % n];
        // Of (0,0), (5,0), (10,0) the middle point has a zero cross product and goes. A spike that
        // doubles back on itself is removed by the same test.
        if (ShapeDistance(prev, cur) < kShapeEpsilon || std::fabs(Cross(cur - prev, next - cur)) < kShapeEpsilon) {
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(j));
            if (pts.size() <= 2) {
                return false;
            }
            j = 0;
            continue;
        }
        ++j;
    }

    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        // Edge 0 and edge n-1 are adjacent through the closing point.
        const size_t last = (i == 0) ? n - 2 : n - 1;
        // Starts two edges on because neighbours share a point and would always count as touching.
        // Any other contact, even a corner resting on an edge, refuses the shape.
        for (size_t k = i + 2; k <= last && k < n; ++k) {
            float t = 0.0f;
            if (SegmentHit(pts[i], pts[(i + 1) % n], pts[k], pts[(k + 1) % n], t)) {
                return false;
            }
        }
    }

    float area2 = 0.0f;
    for (size_t l = 0; l < n; ++l) {
        // Twice the signed area as a fan around the first point; working relative to that point
        // keeps the products small for shapes far from the origin.
        area2 += Cross(pts[l] - pts[0], pts[(l + 1) % n] - pts[0]);
    }
    if (std::fabs(area2) < kShapeEpsilon) {
        return false;
    }
    // Has to happen before triangulation: the ear test needs positive order, and the triangles
    // store indices into the final point order.
    if (area2 < 0.0f) {
        std::reverse(pts.begin(), pts.end());
    }

    if (!Triangulate(shape)) {
        return false;
    }

    shape.bounds = Bounds(pts);
    const MapBounds& b = shape.bounds;
    shape.isRectangle = n == 4 && std::all_of(pts.begin(), pts.end(), [&b](Vec2 p) {
                            return (p.x == b.minX || p.x == b.maxX) && (p.y == b.minY || p.y == b.maxY);
                        });
    // The result is ignored on purpose: a slanted outline is still valid, its box list stays
    // empty, and Contains falls back to the ray test.
    PrepareRectangles(shape);
    return true;
}

// Checks the ring ends first, because NextPointIndex depends on them, then the edges, and last the
// area. Points are neither dropped nor reversed here, so the ring ends stay valid.
bool PrepareRegion(MapShape& shape) {
    const std::vector<Vec2>& pts = shape.points;
    const size_t n = pts.size();
    if (n < kMinShapePoints || n > kMaxShapePoints || shape.ringEnds.empty() ||
        shape.ringEnds.back() != n) {
        return false;
    }
    if (shape.ringEnds[0] < 3) {
        return false;
    }
    for (size_t k = 1; k < shape.ringEnds.size(); ++k) {
        if (shape.ringEnds[k] < shape.ringEnds[k - 1] + 3 || shape.ringEnds[k] > n) {
            return false;
        }
    }

    double area2 = 0.0;
    for (size_t j = 0; j < n; ++j) {
        const Vec2 p = pts[j];
        const Vec2 q = pts[shape.NextPointIndex(j)];
        if (!IsUsableCoordinate(p.x) || !IsUsableCoordinate(p.y)) {
            return false;
        }
        if (p.x != q.x && p.y != q.y) {
            return false;  // regions are rectilinear
        }
        if (!(ShapeDistance(p, q) >= kShapeEpsilon)) {
            return false;
        }
        // Twice the signed area over all rings, kept in double because products can reach 1e10,
        // where float loses whole units.
        area2 += static_cast<double>(p.x) * q.y - static_cast<double>(p.y) * q.x;
    }

    // No two edges may cross properly or overlap along a line; meeting at end points and
    // T-junctions are allowed.
    for (size_t d = 0; d < n; ++d) {
        const Vec2 d0 = pts[d];
        const Vec2 d1 = pts[shape.NextPointIndex(d)];
        const Vec2 r = d1 - d0;
        for (size_t i = d + 1; i < n; ++i) {
            const Vec2 i0 = pts[i];
            const Vec2 i1 = pts[shape.NextPointIndex(i)];
            const Vec2 s = i1 - i0;
            const Vec2 q = i0 - d0;
            const float den = Cross(r, s);
            if (std::fabs(den) > kShapeEpsilon) {
                const float t = Cross(q, s) / den;
                const float u = Cross(q, r) / den;
                if (t > kShapeEpsilon && t < 0.9999f && u > kShapeEpsilon && u < 0.9999f) {
                    return false;
                }
            } else if (std::fabs(Cross(q, r)) < kShapeEpsilon) {
                const bool alongY = r.x == 0.0f;
                const float a0 = alongY ? d0.y : d0.x;
                const float a1 = alongY ? d1.y : d1.x;
                const float b0 = alongY ? i0.y : i0.x;
                const float b1 = alongY ? i1.y : i1.x;
                // Length shared by two edges on one line: 0 to 10 against 8 to 12 gives 10 - 8 = 2
                // and is refused, while edges that merely meet give 0.
                const float overlap =
                    std::min(std::max(a0, a1), std::max(b0, b1)) - std::max(std::min(a0, a1), std::min(b0, b1));
                if (overlap > kShapeEpsilon) {
                    return false;
                }
            }
        }
    }

    shape.bounds = Bounds(pts);
    shape.isRectangle = shape.ringEnds.size() == 1 && n == 4;
    shape.triangles.clear();
    if (shape.isRectangle) {
        shape.triangles = {0, 1, 2, 0, 2, 3};
        shape.rectangles.clear();
        // The order is not corrected for regions, so a box listed the wrong way round is refused.
        return area2 > 0.0;
    }
    if (area2 <= 0.0 || !PrepareRectangles(shape)) {
        return false;
    }
    // Rectangles that do not add up to the area mean holes that run the wrong way or
    // rings that overlap.
    double total = 0.0;
    for (const MapBounds& r : shape.rectangles) {
        const float w = r.maxX - r.minX;
        const float h = r.maxY - r.minY;
        total += static_cast<double>(w) * static_cast<double>(h);
    }
    // A 10 by 10 box with a 4 by 4 hole gives 84 both ways. If the hole ran in the same direction
    // as the outer ring, the signed area would be 116 against 84 and the region would fail.
    return std::fabs(area2 / 2.0 - total) < std::max(total * 1e-6, 0.001);
}

// Cuts the shape into horizontal slabs at every distinct point height and pairs the vertical edges
// crossing each slab. On every false return the list is empty.
bool PrepareRectangles(MapShape& shape) {
    shape.rectangles.clear();
    if (shape.isRectangle) {
        return true;
    }
    const std::vector<Vec2>& pts = shape.points;
    const size_t n = pts.size();
    std::vector<float> ys;
    ys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const Vec2 a = pts[i];
        const Vec2 b = pts[shape.NextPointIndex(i)];
        if (a.x != b.x && a.y != b.y) {
            return false;
        }
        ys.push_back(a.y);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    if (ys.size() < 2) {
        return false;
    }

    std::vector<float> xs;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        const float y0 = ys[k];
        const float y1 = ys[k + 1];
        // No point lies strictly between two neighbouring heights, so the edges crossed at the
        // middle are those of the whole slab.
        const float yMid = (y0 + y1) * 0.5f;
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const Vec2 a = pts[i];
            const Vec2 b = pts[shape.NextPointIndex(i)];
            if ((yMid < a.y) != (yMid < b.y)) {
                xs.push_back(a.x);
            }
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings alternate between entering and leaving the shape, so an odd count
        // cannot be paired.
        if (xs.size() % 2 != 0) {
            shape.rectangles.clear();
            return false;
        }
        for (size_t x = 0; x < xs.size(); x += 2) {
            if (xs[x + 1] > xs[x]) {
                shape.rectangles.push_back({xs[x], y0, xs[x + 1], y1});
            }
        }
    }

    // Puts boxes of equal column span next to each other from low to high y, so the merge need
    // only look at the last box.
    std::sort(shape.rectangles.begin(), shape.rectangles.end(), [](const MapBounds& a, const MapBounds& b) {
        if (a.minX != b.minX) return a.minX < b.minX;
        if (a.maxX != b.maxX) return a.maxX < b.maxX;
        return a.minY < b.minY;
    });
    // Stack slabs of the same column span into one box.
    std::vector<MapBounds> merged;
    merged.reserve(shape.rectangles.size());
    for (const MapBounds& r : shape.rectangles) {
        // Exact comparison works because neighbouring slabs share the same stored height. Around a
        // hole from y 3 to 7, the full-width boxes above and below stay apart since 3 is not 7.
        if (!merged.empty() && merged.back().minX == r.minX && merged.back().maxX == r.maxX &&
            merged.back().maxY == r.minY) {
            merged.back().maxY = r.maxY;
        } else {
            merged.push_back(r);
        }
    }
    shape.rectangles = std::move(merged);
    return !shape.rectangles.empty();
}

}  // namespace core
