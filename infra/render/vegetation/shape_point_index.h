#pragma once

// The map shapes whose bounds hold a point, found through a small tree over
// their prepared bounds: the moss measurements ask this for tens of thousands
// of points of one map.

#include <cstdint>
#include <vector>

#include "core/game_map.h"
#include "core/vec2.h"

namespace application {
struct MapVisual;
}

namespace infra::render_internal {

class ShapePointIndex {
public:
    explicit ShapePointIndex(const core::GameMap& map);

    // Appends the index of every shape whose bounds contain p, boundary included.
    void Query(core::Vec2 p, std::vector<uint32_t>& out) const;

private:
    struct Node {
        core::MapBounds bounds;
        int32_t left = -1;   // -1 for a leaf
        int32_t right = -1;
        uint32_t first = 0;  // leaf: range of `order`
        uint32_t count = 0;
    };
    int32_t Build(uint32_t first, uint32_t count, int depth);

    const core::GameMap* map_ = nullptr;
    std::vector<uint32_t> order_;
    std::vector<Node> nodes_;
};

// Whether p lies in a shape whose appearance is switched-on generated stone;
// `solidOnly` also asks for a shape of type 1 or 2.
bool StoneAt(const ShapePointIndex& index, const core::GameMap& map, const application::MapVisual& visual,
             core::Vec2 p, bool solidOnly, std::vector<uint32_t>& scratch);

}  // namespace infra::render_internal
