/*
 * Rates how enclosed a point is, from 0 in the open to 1 in a tight cave, by casting lines through
 * the map. The vertical gap sets the base value and four diagonals scale it down.
 */
#include "infra/audio/sound/cave_acoustics.h"

#include <cmath>

#include "core/game_map.h"

namespace infra {
namespace {

constexpr float kWorldLimit = 100000.0f;
constexpr float kVerticalReach = 256.0f;
constexpr float kDiagonalReach = 192.0f;

// The hit pointer may be null when only the yes or no matters, as for the diagonals.
bool Hits(const core::GameMap& map, core::Vec2 from, core::Vec2 to, core::Vec2* hit) {
    return map.IntersectLine(from, to, hit, nullptr) != 0;
}

}  // namespace

float CaveEnclosure(const core::GameMap& map, core::Vec2 p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kWorldLimit || std::fabs(p.y) > kWorldLimit) {
        return 0.0f;
    }
    if (map.CheckPoint(p)) return 0.0f;
    core::Vec2 ceiling;
    core::Vec2 floor;
    // Smaller y is up. A miss within 256 units either way counts as open.
    if (!Hits(map, p, p + core::Vec2{0.0f, -kVerticalReach}, &ceiling)) return 0.0f;
    if (!Hits(map, p, p + core::Vec2{0.0f, kVerticalReach}, &floor)) return 0.0f;
    // A gap of 192 units or less is fully enclosed; 320 or more is open.
    float f = (320.0f - (floor.y - ceiling.y)) / 128.0f;
    if (f > 1.0f) f = 1.0f;
    if (!(f > 0.0f)) return 0.0f;
    const auto diagonal = [&](float dx, float dy) {
        return Hits(map, p, p + core::Vec2{dx, dy}, nullptr) ? 1.0f : 0.0f;
    };
    const float g1 = diagonal(-kDiagonalReach, -kDiagonalReach);
    const float g2 = diagonal(kDiagonalReach, -kDiagonalReach);
    const float g3 = diagonal(-kDiagonalReach, kDiagonalReach);
    const float g4 = diagonal(kDiagonalReach, kDiagonalReach);
    // With a 256-unit gap f is 0.5; one upper diagonal missing gives 0.5 * 0.75 = 0.375.
    return f * (0.5f + 0.25f * g1 + 0.25f * g2) * (0.5f + 0.25f * g3 + 0.25f * g4);
}

}  // namespace infra
