#pragma once

// The tiles of the vegetation cache: rectangles of baked moss, accents and
// plant sprites that stand in for the decor items they replace, the cutting of
// moving sources into tiles small enough for the bake's scratch targets, and
// the order in which the cache keeps and draws them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "application/wind.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct VegetationRules;

inline constexpr size_t kMaxVegetationTiles = 8192;
// Side of the bake's scratch targets: a tile with its contact margins fits in it.
inline constexpr int kVegetationScratchSide = 256;
inline constexpr float kMinVegetationTileSide = 16.0f;

struct Tile {
    uint32_t layer = 0;
    Rectangle world{};               // snapped to the texel grid
    Vector2 atlasPosition{};         // top-left texel of the bordered cell in its page
    uint32_t atlasPage = 0;
    int32_t texelWidth = 0;          // border excluded
    int32_t texelHeight = 0;
    std::vector<uint64_t> decor;     // indices into the visual's decor items
    std::vector<uint32_t> supports;  // indices into the cache's moss supports, at most 96
    std::vector<uint32_t> accents;   // indices into the cache's placed accents
    bool animated = false;           // moves with the wind as one deformed patch
    float contactReach = 0.0f;       // world units the outline and contact shadow extend
    application::WindBinding wind;
    int32_t liveShadowPage = -1;
    int32_t receiver = -1;           // shadow receiver index
    Vector2 liveShadowPosition{};

    Tile() = default;
    Tile(Tile&&) noexcept = default;
    Tile& operator=(Tile&&) noexcept = default;
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;
};

// World distance the outline and the contact shadow reach beyond an item.
float ContactReach(const VegetationRules& rules, bool hanging);
// The rectangle grown by the room its outline and contact shadow need.
Rectangle ContactBounds(Rectangle rect, const VegetationRules& rules, bool hanging);
Rectangle ContactBounds(Rectangle rect, const VegetationRules& rules);

// Largest side, in world units, of a tile whose content reaches `reach`
// beyond it at `texelsPerWorldUnit`; never below 16.
float VegetationTileSide(float reach, float texelsPerWorldUnit);

// Cuts one wind-bound item into animated tiles appended to `tiles`. The index
// goes to the accent list when `accent` is set, else to the decor list; the
// support list stays empty. Clears `planValid` (and adds nothing more) when
// the list is full; does nothing once it is clear.
void SplitMovingSource(std::vector<Tile>& tiles, bool& planValid, const VegetationRules& rules, Rectangle item,
                       uint32_t layer, uint64_t index, bool accent, const application::WindBinding& wind,
                       bool hanging);

// The union of the rectangles it is given; empty and NaN rectangles are ignored.
struct VegetationBounds {
    bool hasBounds = false;
    Rectangle bounds{};

    void Add(Rectangle rect);
};

// Stable: by layer, static before animated, then by atlas page.
void SortTiles(std::vector<Tile>& tiles);

}  // namespace infra::render_internal
