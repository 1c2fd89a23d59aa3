/*
 * Finds which shapes lie under a point without testing the whole map. The constructor sorts shape
 * indices into a binary tree of bounding boxes, and Query walks down the boxes that hold the
 * point. StoneAt narrows those candidates by type, material and exact outline. The index keeps a
 * pointer to the map, so the map must outlive it and its shapes must not change.
 */
#include "infra/render/vegetation/shape_point_index.h"

#include <algorithm>

#include "application/map_visual.h"

namespace infra::render_internal {
namespace {

constexpr uint32_t kLeafShapes = 4;
// Limits the recursion of Build and sizes the fixed stack in Query, so both rely on it.
constexpr int kMaxDepth = 40;

bool Holds(const core::MapBounds& b, core::Vec2 p) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
}

}  // namespace

ShapePointIndex::ShapePointIndex(const core::GameMap& map) : map_(&map) {
    order_.reserve(map.shapes.size());
    for (uint32_t i = 0; i < map.shapes.size(); ++i) {
        // Shapes without points are left out; if none remain, no node is built and Query returns
        // at once.
        if (!map.shapes[i].points.empty()) order_.push_back(i);
    }
    if (!order_.empty()) Build(0, static_cast<uint32_t>(order_.size()), 0);
}

int32_t ShapePointIndex::Build(uint32_t first, uint32_t count, int depth) {
    const std::vector<core::MapShape>& shapes = map_->shapes;
    Node node;
    node.bounds = shapes[order_[first]].bounds;
    for (uint32_t i = first; i < first + count; ++i) {
        const core::MapBounds& b = shapes[order_[i]].bounds;
        node.bounds.minX = std::min(node.bounds.minX, b.minX);
        node.bounds.minY = std::min(node.bounds.minY, b.minY);
        node.bounds.maxX = std::max(node.bounds.maxX, b.maxX);
        node.bounds.maxY = std::max(node.bounds.maxY, b.maxY);
    }
    // Nodes are addressed by index because the recursive calls below can reallocate nodes_.
    // Pushing the parent before its children also puts the root at 0, where Query starts.
    const int32_t at = static_cast<int32_t>(nodes_.size());
    nodes_.push_back(node);
    if (count <= kLeafShapes || depth >= kMaxDepth) {
        nodes_[at].first = first;
        nodes_[at].count = count;
        return at;
    }
    // Split at the median centre along the longer side of the node.
    const bool alongX = node.bounds.maxX - node.bounds.minX >= node.bounds.maxY - node.bounds.minY;
    const auto centre = [&](uint32_t s) {
        const core::MapBounds& b = shapes[s].bounds;
        // The sum is twice the centre, which sorts the same without a division.
        return alongX ? b.minX + b.maxX : b.minY + b.maxY;
    };
    const uint32_t half = count / 2;
    // Splitting by count keeps both halves non-empty even when centres coincide: 5 shapes become 2
    // and 3. The index tie-break makes the split repeatable.
    std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return centre(a) < centre(b) || (centre(a) == centre(b) && a < b); });
    const int32_t left = Build(first, half, depth + 1);
    const int32_t right = Build(first + half, count - half, depth + 1);
    nodes_[at].left = left;
    nodes_[at].right = right;
    return at;
}

void ShapePointIndex::Query(core::Vec2 p, std::vector<uint32_t>& out) const {
    if (nodes_.empty()) return;
    // Expanding a node removes one entry and adds two, so 40 levels need at most 41 of the 84
    // slots.
    int32_t stack[2 * kMaxDepth + 4];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const Node& node = nodes_[stack[--top]];
        if (!Holds(node.bounds, p)) continue;
        if (node.left < 0) {
            for (uint32_t i = node.first; i < node.first + node.count; ++i) {
                // The leaf's box is the union of its shapes' boxes, so each shape still needs its
                // own test.
                if (Holds(map_->shapes[order_[i]].bounds, p)) out.push_back(order_[i]);
            }
            continue;
        }
        stack[top++] = node.right;
        stack[top++] = node.left;
    }
}

bool StoneAt(const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
             core::Vec2 p, bool solidOnly, std::vector<uint32_t>& scratch) {
    // Query appends, so results of an earlier call must be cleared; passing the same vector again
    // reuses its memory.
    scratch.clear();
    index.Query(p, scratch);
    for (const uint32_t s : scratch) {
        const core::MapShape& shape = map.shapes[s];
        if (solidOnly && shape.type != 1 && shape.type != 2) continue;
        const application::TerrainMaterial& material = visual.Shape(s).material;
        if (material.kind != 1 || !material.enabled) continue;
        // The exact outline test comes last, after the cheaper checks have removed candidates.
        if (shape.Contains(p)) return true;
    }
    return false;
}

}  // namespace infra::render_internal
