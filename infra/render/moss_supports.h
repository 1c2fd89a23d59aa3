#pragma once

// Moss and mortar decor turned into supports: capsules along the painted
// ledges and joints, and point supports for diagonal strips and pockets.

#include <cstdint>
#include <set>
#include <vector>

#include "core/vec2.h"

namespace application {
struct MapDecor;
struct MapVisual;
}  // namespace application

namespace infra::render_internal {

struct MossCapsule {
    uint32_t seed = 0;
    core::Vec2 a;
    core::Vec2 b;          // equal to a for a point support
    bool point = false;
    uint32_t colour = 0;   // 0xRRGGBBAA, shared by the capsule's items
    float alpha = 0.0f;    // the quantised decor alpha / 255
    std::vector<uint64_t> decor;  // indices into the visual's decor list
};

// The decor's asset name holds "moss-" or "mortar-".
bool IsMoss(const application::MapDecor& decor);

// Deterministic: the same visual, layers and seed give the same capsules in the same order.
std::vector<MossCapsule> BuildMossSupports(const application::MapVisual& visual, const std::set<uint32_t>& layers,
                                           uint32_t seed);

}  // namespace infra::render_internal
