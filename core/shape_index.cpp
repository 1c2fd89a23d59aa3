/*
 * Answers box, point and line queries against the map's shapes through a binary tree of bounding
 * boxes. PrepareShapeIndex builds the tree from one leaf per shape, or one per rectangle piece
 * where a shape is cut into them, and BuildShapeIndex splits those leaves into halves.
 * ReplaceShape only marks the tree as stale; the next VectorTestBox or VectorIntersectLine
 * rebuilds it before walking. The node walkers themselves read the tree as it stands, so it has to
 * be prepared before they run.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/game_map.h"

namespace core {

namespace {

// Inclusive on all four sides, so a point on a shared edge lies in both boxes.
bool PointInBox(Vec2 p, const MapBounds& b) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
}

void Widen(MapBounds& into, const MapBounds& b) {
    into.minX = std::min(into.minX, b.minX);
    into.minY = std::min(into.minY, b.minY);
    into.maxX = std::max(into.maxX, b.maxX);
    into.maxY = std::max(into.maxY, b.maxY);
}

// Corners in the order every box-edge test walks them.
void BoxCorners(const MapBounds& b, Vec2 corners[4]) {
    corners[0] = {b.minX, b.minY};
    corners[1] = {b.maxX, b.minY};
    corners[2] = {b.maxX, b.maxY};
    corners[3] = {b.minX, b.maxY};
}

// Points are compared pairwise in stored order, so the same ring begun at another corner counts as
// different and takes the long path in ReplaceShape.
bool SameOutline(const MapShape& a, const MapShape& b) {
    if (a.points.size() != b.points.size() || a.ringEnds != b.ringEnds) {
        return false;
    }
    for (size_t i = 0; i < a.points.size(); ++i) {
        if (!(a.points[i] == b.points[i])) {
            return false;
        }
    }
    return true;
}

// A box against a polygon that is neither a box nor cut into rectangles.
bool ShapeTouchesBox(const MapShape& shape, const MapBounds& box) {
    // Three tests cover the ways the two can meet: a box corner inside the polygon, a polygon
    // point inside the box, or edges that cross with no corner of either inside the other, as when
    // a thin sliver runs right through the box.
    Vec2 corners[4];
    BoxCorners(box, corners);
    for (const Vec2& c : corners) {
        if (shape.Contains(c)) {
            return true;
        }
    }
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const Vec2 a = shape.points[i];
        const Vec2 b = shape.points[shape.NextPointIndex(i)];
        if (PointInBox(a, box)) {
            return true;
        }
        for (int k = 0; k < 4; ++k) {
            float t = 0.0f;
            if (SegmentHit(a, b, corners[k], corners[(k + 1) % 4], t)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool GameMap::ReplaceShape(size_t index, MapShape shape) {
    if (index >= shapes.size()) {
        return false;
    }
    // A type above Spawn would make a map that saves but never loads again.
    if (shape.type > kMaxTileType) {
        return false;
    }
    MapShape& stored = shapes[index];
    if (SameOutline(stored, shape)) {
        // The index build skips shapes by type when it gathers bounds and slopes, so a new type
        // makes it stale. Flags play no part in it.
        if (stored.type != shape.type) {
            indexDirty = true;
        }
        stored.type = shape.type;
        stored.flags = shape.flags;
        // Raised even if only the flags changed, because RefreshSpawnCache compares this number to
        // know whether its points are current.
        ++revision;
        return true;
    }

    // Point count as passed in; the comparison after preparation uses it to notice points that
    // were dropped or added.
    const size_t n = shape.points.size();
    if (shape.ringEnds.size() == 1 && shape.ringEnds[0] == n) {
        // A single ring with a sloped edge is a plain polygon, not a region.
        for (size_t i = 0; i < n; ++i) {
            const Vec2 a = shape.points[i];
            const Vec2 b = shape.points[(i + 1) % n];
            if (a.x != b.x && a.y != b.y) {
                // With no ring ends left, the PrepareRegion step below is skipped for this shape.
                shape.ringEnds.clear();
                break;
            }
        }
    }
    if (!shape.ringEnds.empty() && !PrepareRegion(shape)) {
        return false;
    }
    if (shape.points.empty()) {
        return false;
    }
    // Callers replace shapes with outlines they already hold in final form, so an input
    // that preparation would reverse or trim is refused rather than silently changed.
    float area2 = 0.0f;
    // Sums twice the signed area, measured from the first point to keep the numbers small. The
    // square (0,0), (32,0), (32,32), (0,32) gives 2048; the same corners in reverse order give
    // -2048 and are refused.
    const Vec2 origin = shape.points[0];
    for (size_t i = 0; i < n; ++i) {
        area2 += Cross(shape.points[i] - origin, shape.points[shape.NextPointIndex(i)] - origin);
    }
    // Negated so that a NaN area is refused as well.
    if (!(area2 > kShapeEpsilon)) {
        return false;
    }
    if (!PrepareShape(shape) || shape.points.size() != n) {
        return false;
    }
    // The map is written only after every check has passed, so a refused outline leaves the stored
    // shape, the revision and the index as they were.
    stored = std::move(shape);
    indexDirty = true;
    ++revision;
    return true;
}

// Runs from const queries, so the first query after a change pays for the whole rebuild. The map
// size is compared too because the clipped bounds depend on it.
void GameMap::PrepareShapeIndex() const {
    if (!indexDirty && indexedWidth == width && indexedHeight == height) {
        return;
    }
    shapeNodes.clear();
    shapeLeaves.clear();
    indexedWidth = width;
    indexedHeight = height;
    hasShapeBounds = false;

    const float w = static_cast<float>(width) * kTileSize;
    const float h = static_cast<float>(height) * kTileSize;
    constexpr float kBand = 3200.0f;  // 100 tiles
    for (const MapShape& shape : shapes) {
        if (shape.type == 0 || shape.type == static_cast<uint8_t>(TileType::Death)) {
            continue;
        }
        const MapBounds& b = shape.bounds;
        // A shape that reaches far beyond a side is cut back to the grid's edge there, so
        // one huge shape does not push the death border out of reach.
        MapBounds c = b;
        // A shape from x -5000 to 100 gets a clipped left side of 0. One that only reaches -3000
        // keeps its side, and so does one lying wholly beyond -3200.
        if (b.minX < -kBand && b.maxX > -kBand) c.minX = 0.0f;
        if (b.minY < -kBand && b.maxY > -kBand) c.minY = 0.0f;
        if (b.maxX > w + kBand && b.minX < w + kBand) c.maxX = w;
        if (b.maxY > h + kBand && b.minY < h + kBand) c.maxY = h;
        if (!hasShapeBounds) {
            shapeBounds = b;
            clippedShapeBounds = c;
            hasShapeBounds = true;
        } else {
            Widen(shapeBounds, b);
            Widen(clippedShapeBounds, c);
        }
    }

    hasSlopes = false;
    for (const MapShape& shape : shapes) {
        // Only blocking shapes count, and the first slope found ends the search. An edge is sloped
        // when it runs more than kShapeEpsilon along both axes, so a nearly straight edge still
        // passes as straight.
        if (!IsBlockingType(shape.type) || shape.isRectangle || hasSlopes) {
            continue;
        }
        for (size_t i = 0; i < shape.points.size(); ++i) {
            const Vec2 a = shape.points[i];
            const Vec2 b = shape.points[shape.NextPointIndex(i)];
            if (std::fabs(b.x - a.x) > kShapeEpsilon && std::fabs(b.y - a.y) > kShapeEpsilon) {
                hasSlopes = true;
                break;
            }
        }
    }

    for (size_t i = 0; i < shapes.size(); ++i) {
        const MapShape& shape = shapes[i];
        const int32_t index = static_cast<int32_t>(i);
        if (shape.rectangles.empty()) {
            // The two -1 links mark a leaf. Part -1 means the whole shape, whose bounds are just a
            // first filter unless it is a rectangle.
            shapeLeaves.push_back({shape.bounds, -1, -1, index, -1});
        } else {
            for (size_t j = 0; j < shape.rectangles.size(); ++j) {
                shapeLeaves.push_back({shape.rectangles[j], -1, -1, index, static_cast<int32_t>(j)});
            }
        }
    }

    // A binary tree over n leaves has 2n - 1 nodes, so this avoids regrowth: 5 leaves need 9
    // nodes.
    shapeNodes.reserve(shapeLeaves.size() * 2);
    if (!shapeLeaves.empty()) {
        std::vector<int32_t> order(shapeLeaves.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<int32_t>(i);
        }
        BuildShapeIndex(order, 0, static_cast<int>(order.size()));
    }
    indexDirty = false;
}

// Builds the subtree for order[lo] up to but not including order[hi] and returns its node number.
// The range must hold at least one leaf. The node is pushed before its children, so the whole
// range ends up at number 0, and it is reached by number afterwards because the recursive calls
// append to the same vector.
int GameMap::BuildShapeIndex(std::vector<int32_t>& order, int lo, int hi) const {
    const int n = static_cast<int>(shapeNodes.size());
    shapeNodes.push_back({MapBounds{}, -1, -1, -1, -1});
    MapBounds box = shapeLeaves[order[lo]].bounds;
    for (int i = lo + 1; i < hi; ++i) {
        Widen(box, shapeLeaves[order[i]].bounds);
    }
    shapeNodes[n].bounds = box;
    if (hi - lo == 1) {
        shapeNodes[n].shape = shapeLeaves[order[lo]].shape;
        shapeNodes[n].part = shapeLeaves[order[lo]].part;
        return n;
    }
    // Splitting across the longer side keeps the two halves compact, so a query can discard more
    // of the tree.
    const bool alongX = (box.maxX - box.minX) > (box.maxY - box.minY);
    // With two or more leaves both halves are non-empty: lo 0 and hi 5 give 2 and 3 leaves.
    const int mid = (lo + hi) / 2;
    const std::vector<ShapeNode>& leaves = shapeLeaves;
    // The sum of both sides is twice the centre, which orders the leaves just as the centre would.
    auto key = [&leaves, alongX](int32_t leaf) {
        const MapBounds& b = leaves[leaf].bounds;
        return alongX ? b.minX + b.maxX : b.minY + b.maxY;
    };
    // Only the division at mid matters, not the order within a half, so a full sort would be
    // wasted work.
    std::nth_element(order.begin() + lo, order.begin() + mid, order.begin() + hi,
                     [&key](int32_t a, int32_t b) { return key(a) < key(b); });
    const int left = BuildShapeIndex(order, lo, mid);
    const int right = BuildShapeIndex(order, mid, hi);
    shapeNodes[n].left = left;
    shapeNodes[n].right = right;
    return n;
}

// Stops at the first blocking shape that touches the box. Left children are handled by recursion
// and right children by the loop, here and in IntersectShapeNode.
bool GameMap::TestShapeNode(int node, const MapBounds& box) const {
    while (node >= 0) {
        const ShapeNode& current = shapeNodes[node];
        if (!current.bounds.Overlaps(box)) {
            return false;
        }
        if (current.shape < 0) {
            if (TestShapeNode(current.left, box)) {
                return true;
            }
            node = current.right;
            continue;
        }
        const MapShape& shape = shapes[current.shape];
        // Non-blocking shapes are in the tree because FindShape reports them too.
        if (!IsBlockingType(shape.type)) {
            return false;
        }
        if (current.part >= 0) {
            return true;  // a rectangle piece is exactly its box
        }
        if (shape.isRectangle) {
            return shape.bounds.Overlaps(box);
        }
        return ShapeTouchesBox(shape, box);
    }
    return false;
}

// Returns the number of a shape of non-zero type that holds the point, or -1. Both children are
// searched even after a hit, since the tree is ordered by place and not by shape number: hits on 3
// and 7 can sit in either half, and the larger is kept.
int GameMap::FindShape(int node, Vec2 p) const {
    if (node < 0) {
        return -1;
    }
    const ShapeNode& current = shapeNodes[node];
    if (!PointInBox(p, current.bounds)) {
        return -1;
    }
    if (current.shape < 0) {
        // Among overlapping shapes the later one wins.
        return std::max(FindShape(current.right, p), FindShape(current.left, p));
    }
    const MapShape& shape = shapes[current.shape];
    if (shape.type == 0) {
        return -1;
    }
    if (current.part >= 0) {
        return current.shape;
    }
    return shape.Contains(p) ? current.shape : -1;
}

void GameMap::IntersectShapeNode(int node, Vec2 from, Vec2 to, float& t, int& shape) const {
    const Vec2 d = to - from;
    while (node >= 0) {
        const Vec2 end = from + d * t;
        // Searching only up to the best contact so far prunes everything behind it.
        const MapBounds search{std::min(from.x, end.x), std::min(from.y, end.y), std::max(from.x, end.x),
                               std::max(from.y, end.y)};
        const ShapeNode& current = shapeNodes[node];
        if (!current.bounds.Overlaps(search)) {
            return;
        }
        if (current.shape < 0) {
            IntersectShapeNode(current.left, from, to, t, shape);
            node = current.right;
            continue;
        }
        const MapShape& candidate = shapes[current.shape];
        if (!IsBlockingType(candidate.type)) {
            return;
        }
        if (current.part < 0 && !candidate.isRectangle) {
            // Starting inside a shape is a contact at once, even if the line crosses none of its
            // edges.
            if (candidate.Contains(from)) {
                t = 0.0f;
                shape = current.shape;
                return;
            }
            for (size_t i = 0; i < candidate.points.size(); ++i) {
                float h = 0.0f;
                // Equality has to count, because t starts at 1 and a contact at the very end of
                // the line also gives 1.
                if (SegmentHit(from, to, candidate.points[i], candidate.points[candidate.NextPointIndex(i)], h) &&
                    h <= t) {
                    t = std::clamp(h, 0.0f, 1.0f);
                    shape = current.shape;
                }
            }
            return;
        }
        const MapBounds& box = current.bounds;
        if (PointInBox(from, box)) {
            t = 0.0f;
            shape = current.shape;
            return;
        }
        Vec2 corners[4];
        BoxCorners(box, corners);
        for (int k = 0; k < 4; ++k) {
            float h = 0.0f;
            if (SegmentHit(from, to, corners[k], corners[(k + 1) % 4], h) && h <= t) {
                t = std::clamp(h, 0.0f, 1.0f);
                shape = current.shape;
            }
        }
        return;
    }
}

// The box is tested half a unit smaller on each side, so one lying flush against a wall keeps a
// small gap: a size of 28 reaches 13.5 from the centre. Sizes of 1 or less shrink to a point.
bool GameMap::VectorTestBox(Vec2 centre, Vec2 size) const {
    PrepareShapeIndex();
    // Written so that a NaN half size also becomes 0.
    float hx = size.x * 0.5f - 0.5f;
    float hy = size.y * 0.5f - 0.5f;
    hx = hx > 0.0f ? hx : 0.0f;
    hy = hy > 0.0f ? hy : 0.0f;
    return TestShapeNode(RootNode(), {centre.x - hx, centre.y - hy, centre.x + hx, centre.y + hy});
}

// Returns the type of the first blocking shape on the line, or 0 with the end point and a zero
// normal when nothing is hit. Each of the three output pointers may be null.
uint8_t GameMap::VectorIntersectLine(Vec2 from, Vec2 to, Vec2* hit, Vec2* before, Vec2* normal) const {
    PrepareShapeIndex();
    float t = 1.0f;
    int shape = -1;
    IntersectShapeNode(RootNode(), from, to, t, shape);
    const Vec2 d = to - from;
    const Vec2 hitPoint = shape < 0 ? to : from + d * t;
    if (hit != nullptr) {
        *hit = hitPoint;
    }
    if (shape < 0) {
        if (before != nullptr) {
            *before = to;
        }
        if (normal != nullptr) {
            *normal = {0.0f, 0.0f};
        }
        return 0;
    }
    if (before != nullptr) {
        // On a 100 unit line with contact at t = 0.5, the step is 0.0001 and the point lies 49.99
        // along. A line shorter than 0.01 falls back to its start, which also avoids dividing by
        // zero.
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        // Stop 0.01 units short of the contact so the point stays in free space.
        const float step = length < 0.01f ? 1.0f : 0.01f / length;
        *before = from + d * std::max(t - step, 0.0f);
    }
    const MapShape& hitShape = shapes[shape];
    if (normal == nullptr) {
        return hitShape.type;
    }
    *normal = {0.0f, 0.0f};
    // The tree search doesn't record which edge was hit, so the normal comes from the outline edge
    // nearest to the contact. On a tie, as at a corner, the earlier edge wins.
    float best = std::numeric_limits<float>::max();
    for (size_t i = 0; i < hitShape.points.size(); ++i) {
        const Vec2 a = hitShape.points[i];
        const Vec2 e = hitShape.points[hitShape.NextPointIndex(i)] - a;
        const float length = std::sqrt(e.x * e.x + e.y * e.y);
        // Projects the contact onto the edge; the clamp keeps the closest point between its two
        // ends.
        const float along = std::clamp(Dot(hitPoint - a, e) / (length * length), 0.0f, 1.0f);
        const Vec2 closest = a + e * along;
        const Vec2 gap = hitPoint - closest;
        const float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y);
        if (distance < best) {
            best = distance;
            *normal = {e.y / length, -e.x / length};
        }
    }
    return hitShape.type;
}

}  // namespace core
