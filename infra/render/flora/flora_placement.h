#pragma once

// Where flora grows: clusters on floors, fungi on steep moss-hung walls,
// moss-rooted pairs on moss patches, and the colony rows and giants elected
// among them. Every decision is a draw from the flora mix keyed by
// quarter-unit positions and a seed, so the same map, catalog, supports and
// rules always grow the same plants in the same order.

#include <cstdint>
#include <vector>

#include "core/game_map.h"
#include "core/map_bounds.h"
#include "core/vec2.h"
#include "infra/render/flora/flora_catalog.h"

namespace infra::render_internal {

// One moss support segment, in world units.
struct FloraSupport {
    core::Vec2 a;
    core::Vec2 b;
};

struct FloraRules {
    uint32_t plantBudget = 1536;  // at most 4096 are used; 0 grows nothing
    uint32_t giantBudget = 0;     // at most 2 are used
    float clusterSpacing = 160.0f;  // clamped to 96..256
    float clusterChance = 0.58f;    // capped at 0.82
    float sizeScale = 2.5f;
    bool giantsElectedLater = true;  // placement itself makes no giants
};

// One placed plant.
struct FloraInstance {
    core::Vec2 position;  // the surface point it grows from
    float width = 0.0f;   // the whole sprite cell in world units
    float height = 0.0f;
    FloraSpriteBody body;  // mirrored when flipped
    float size = 0.0f;     // visible plant height
    float footDepth = 0.0f;
    float centreMoss = 0.0f;  // filled from the foot probe after placement
    float meanMoss = 0.0f;
    uint32_t family = 0;
    uint32_t variant = 0;  // sprite column
    uint32_t key = 0;      // identity and sort key
    uint32_t group = 0;    // the key of the cluster, support, face site or bed that made it
    float angle = 0.0f;    // degrees: 0 upright, +90 on a wall open to +x, -90 open to -x
    bool giant = false;
    bool attached = false;  // on a wall or moss-rooted
    bool mossRooted = false;
    bool flipped = false;
    bool colonyCandidate = false;
};

// The row fractions at which a plant's sprite is cut into bendable strips.
struct FloraStripRowList {
    float rows[11] = {};
    uint32_t count = 0;
};

inline constexpr uint32_t kFloraSeed = 20261103u;

// In key order; empty for a tile map, an invalid catalog, a plant budget of 0,
// or a cluster chance or size scale that is not finite and above 0.
std::vector<FloraInstance> BuildFlora(const core::GameMap& map, const FloraCatalog& catalog,
                                      const std::vector<FloraSupport>& supports, uint32_t seed,
                                      const FloraRules& rules);
// Rows of one small family laid along merged flat floors, at most 2048 plants.
std::vector<FloraInstance> BuildFloraColonyCandidates(const core::GameMap& map, const FloraCatalog& catalog,
                                                      uint32_t seed, const FloraRules& rules);
// Elects at most `limit` well-separated colony runs among the candidates, clears
// the ordinary plants out of their way and sorts flora by key.
void ElectMossRootedFloraColonies(std::vector<FloraInstance>& flora, const std::vector<FloraInstance>& candidates,
                                  uint32_t limit);
// Admits at most min(budget, 2) giants, evicting the plants they cover, and sorts flora by key.
void ElectMossRootedFloraGiants(std::vector<FloraInstance>& flora, const std::vector<FloraInstance>& giants,
                                uint32_t budget);

// The point the sprite's root pivot is planted on.
core::Vec2 FloraFootRoot(const FloraInstance& plant);
// The world box of the plant's rotated body rectangle.
core::MapBounds FloraBodyBounds(const FloraInstance& plant);
FloraStripRowList FloraStripRows(const FloraInstance& plant);

namespace flora {

// Flora grows at all: a vector map, a valid catalog, a plant budget, and a
// cluster chance and size scale that are finite and above 0.
bool Grows(const core::GameMap& map, const FloraCatalog& catalog, const FloraRules& rules);
// The plant key of a point: positions are told apart on a quarter-unit grid.
uint32_t Key(core::Vec2 point, uint32_t seed);
// Takes the family's body of the plant's variant (mirrored when flipped) and
// scales the cell so the body above the pivot is as tall as size plus the foot.
void SizePlant(FloraInstance& plant, const FloraFamily& family, float size);
// The plant may stand there: inside the map, on the right kind of ground, its body free.
bool Clear(const core::GameMap& map, const FloraInstance& plant);
// The least distance two plants keep, from their body widths.
float SpacingRadius(const FloraInstance& p, const FloraInstance& q);
// Closer than their spacing radius.
bool Conflict(const FloraInstance& p, const FloraInstance& q);

}  // namespace flora

}  // namespace infra::render_internal
