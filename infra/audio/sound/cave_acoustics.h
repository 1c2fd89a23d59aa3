#pragma once

// How enclosed a point is, for the short cave reflection of the gameplay mixer.

#include "core/vec2.h"

namespace core {
struct GameMap;
}

namespace infra {

// 0 in open air or inside terrain, 1 in a closed low tunnel.
float CaveEnclosure(const core::GameMap& map, core::Vec2 p);

inline float CaveReflectionSend(float listenerEnclosure, float sourceEnclosure) {
    return listenerEnclosure * (0.35f + 0.65f * sourceEnclosure);
}

}  // namespace infra
