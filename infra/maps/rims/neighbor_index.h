#pragma once

// A bounding-volume tree over the solid shapes of one map, queried with a box
// to find the shapes near a segment or band. Built once per build pass; valid
// only while its map lives and the map's shape list is unchanged. The rim
// builders, the map migration and the dedicated server all rely on it giving
// the same candidates in the same order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/game_map.h"
#include "core/map_bounds.h"
#include "core/map_shape.h"

namespace infra::map_rims {

class NeighborIndex {
public:
    struct Node {
        core::MapBounds bounds;  // union of the prepared bounds below this node
        int32_t left = -1;
        int32_t right = -1;
        int32_t shape = -1;  // shape index for a leaf, -1 for an inner node
    };

    explicit NeighborIndex(const core::GameMap& map);

    // Appends (never clears) every shape below `node` whose leaf bounds touch
    // `box`, inclusive on all sides, except shape `skip`. Results come in tree
    // order, left first. A negative node yields nothing.
    void Query(int node, const core::MapBounds& box, int skip,
               std::vector<const core::MapShape*>& out) const;
    void Query(int node, const core::MapBounds& box, std::vector<const core::MapShape*>& out) const {
        Query(node, box, -1, out);
    }

    const std::vector<Node>& Nodes() const { return nodes; }
    const std::vector<int32_t>& SolidShapes() const { return solidShapes; }

private:
    int32_t Build(uint64_t start, uint64_t end);

    const std::vector<core::MapShape>* shapes = nullptr;
    std::vector<int32_t> solidShapes;
    std::vector<Node> nodes;
};

}  // namespace infra::map_rims
