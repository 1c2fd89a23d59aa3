/*
 * Builds a binary tree of bounding boxes over a map's solid and no-hook shapes and answers box
 * queries by skipping each subtree whose box lies apart. The constructor collects the shape
 * indices; Build then reorders that list in place while adding nodes, so it ends up in leaf order,
 * not map order. Node 0 is the root, unless the map has no such shapes and the tree is empty.
 */
#include "infra/maps/rims/neighbor_index.h"

#include <algorithm>

#include "core/tile_type.h"

namespace infra::map_rims {
namespace {

bool IsSolidNeighborKind(uint8_t type) {
    return type == static_cast<uint8_t>(core::TileType::Solid) ||
           type == static_cast<uint8_t>(core::TileType::NoHook);
}

}  // namespace

NeighborIndex::NeighborIndex(const core::GameMap& map) : shapes(&map.shapes) {
    for (size_t i = 0; i < map.shapes.size(); ++i) {
        if (IsSolidNeighborKind(map.shapes[i].type)) solidShapes.push_back(static_cast<int32_t>(i));
    }
    // A tree with n leaves has 2n - 1 nodes: 5 shapes give 9.
    nodes.reserve(solidShapes.size() * 2);
    Build(0, solidShapes.size());
}

int32_t NeighborIndex::Build(uint64_t start, uint64_t end) {
    if (start >= end) return -1;
    const std::vector<core::MapShape>& all = *shapes;
    core::MapBounds box = all[static_cast<size_t>(solidShapes[start])].bounds;
    for (uint64_t i = start + 1; i < end; ++i) {
        const core::MapBounds& b = all[static_cast<size_t>(solidShapes[i])].bounds;
        box.minX = std::min(box.minX, b.minX);
        box.minY = std::min(box.minY, b.minY);
        box.maxX = std::max(box.maxX, b.maxX);
        box.maxY = std::max(box.maxY, b.maxY);
    }
    const int32_t index = static_cast<int32_t>(nodes.size());
    // Added before its children, which puts the root at 0. The recursive calls add nodes and may
    // move the vector, so this node is reached by index, not through a kept reference.
    nodes.push_back(Node{box, -1, -1, -1});
    if (end - start == 1) {
        nodes[static_cast<size_t>(index)].shape = solidShapes[start];
        return index;
    }
    const bool alongX = (box.maxX - box.minX) > (box.maxY - box.minY);
    const uint64_t mid = start + (end - start) / 2;
    auto key = [&](int32_t shape) {
        const core::MapBounds& b = all[static_cast<size_t>(shape)].bounds;
        // Twice the centre, which orders shapes just as the centre would.
        return alongX ? b.minX + b.maxX : b.minY + b.maxY;
    };
    // Only splits the range around `mid`. With two or more shapes both halves are non-empty, so
    // the recursion ends.
    std::nth_element(solidShapes.begin() + static_cast<std::ptrdiff_t>(start),
                     solidShapes.begin() + static_cast<std::ptrdiff_t>(mid),
                     solidShapes.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](int32_t a, int32_t b) { return key(a) < key(b); });
    const int32_t left = Build(start, mid);
    const int32_t right = Build(mid, end);
    nodes[static_cast<size_t>(index)].left = left;
    nodes[static_cast<size_t>(index)].right = right;
    return index;
}

void NeighborIndex::Query(int node, const core::MapBounds& box, int skip,
                          std::vector<const core::MapShape*>& out) const {
    if (node < 0 || static_cast<size_t>(node) >= nodes.size()) return;
    const Node& n = nodes[static_cast<size_t>(node)];
    // Written so that any NaN comparison means no overlap.
    if (!(box.maxX >= n.bounds.minX && n.bounds.maxX >= box.minX && box.maxY >= n.bounds.minY &&
          n.bounds.maxY >= box.minY)) {
        return;
    }
    if (n.shape >= 0) {
        if (n.shape != skip) out.push_back(&(*shapes)[static_cast<size_t>(n.shape)]);
        return;
    }
    Query(n.left, box, skip, out);
    Query(n.right, box, skip, out);
}

}  // namespace infra::map_rims
