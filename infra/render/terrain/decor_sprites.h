#pragma once

// The sprite stage of one decor layer: the layer's visible decor items in map
// order, each drawn with its image, or as a magenta outline with a diagonal
// when its image is missing so that the gap shows.

#include <cstdint>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/living/gl/wind_emission.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct AssetWindRule;
struct LivingWorldRules;
struct VegetationLightingState;

inline constexpr Color kMissingDecorColour{255, 0, 255, 255};
// Maps carry no sway rate of their own; this is the rate of a new visual.
inline constexpr float kDecorSwayRate = 1.0f;

struct DecorSpriteItem {
    uint64_t decor = 0;  // index in the visual's decor list
    Texture2D texture{};  // id 0: drawn as the missing-image outline
    Color color{};
    int32_t windSlot = -1;  // index in the wind records; -1 for a static sprite
};

// The per-layer work list, kept with the visual-layer state so that a steady
// scene stops allocating.
struct DecorWindPass {
    std::vector<DecorSpriteItem> items;
    std::vector<uint64_t> windItems;          // item numbers of the wind-bound items, in order
    std::vector<WindDecorRecord> windRecords;  // one per wind slot; only grows
    const application::MapVisual* visual = nullptr;
    float windTime = 0.0f;
};

struct DecorSpriteLayer {
    const application::DecorLayer* layer = nullptr;
    const std::vector<uint64_t>* decor = nullptr;  // the layer's items in map order
    Rectangle visible{};                          // world units
    float swayTime = 0.0f;  // static sprites: the baked time of a shadowed light plane
    float time = 0.0f;  // the scene time the wind records with
    // While the layer's sprites go through the foliage light receiver: its
    // state, and the layer's base light, light gain and fog amount.
    VegetationLightingState* foliage = nullptr;
    float foliageAtmosphere[3] = {1.0f, 0.0f, 0.0f};
};

// Whether an asset rule makes its decor foliage that takes the frame's
// lights: its own region is on, and it has no wind regions or an enabled one.
bool WindRuleLightsFoliage(const AssetWindRule* rule);

// Whether a layer's foliage may take the frame's lights at all: plant
// lighting is on, the layer moves exactly with the world and is no
// atmosphere. A layer with baked vegetation needs nothing more.
bool LayerTakesFoliageLight(const LivingWorldRules& rules, const application::DecorLayer& layer);

// Whether a layer without baked vegetation draws its sprites through the
// foliage light receiver: the layer may, and one of its items has such a rule.
bool LayerSpritesTakeFoliageLight(const LivingWorldRules& rules, const application::DecorLayer& layer,
                                  const application::MapVisual& visual, const std::vector<uint64_t>& decor);

// What one item sets on the foliage receiver: its leaves' glow (only foliage
// that hangs down the screen from its anchor glows) and its point-light
// response.
struct DecorFoliageLight {
    float emission = 0.0f;
    float response = 1.0f;
};
DecorFoliageLight DecorFoliageLightOf(const LivingWorldRules& rules, const application::MapDecor& decor);

// Whether a decor item centred at its position may touch the visible world
// rectangle: a box of 0.75 × its larger side around the centre, enough for
// any rotation or sway. Sizes count by magnitude.
bool DecorSpriteMayShow(const application::MapDecor& decor, Rectangle visible);

// The rotation a decor item is drawn at, in degrees.
float DecorSpriteRotation(const application::MapDecor& decor, float swayTime);

// Whether a decor item with an image is drawn as a wind mesh: its rule has a
// leaf rig or ground clusters, or the wind moves it.
bool DecorIsWindBound(const application::MapDecor& decor);

// Counts a decor item as drawn this frame, once, while render-debug
// collection is on.
void MarkDecorDrawn(MapVisualRenderState& state, uint64_t index);

// Collects and draws the layer's visible items inside the layer's 2D mode.
void DrawDecorSprites(MapVisualRenderState& state, const application::MapVisual& visual,
                      const DecorSpriteLayer& layer);

}  // namespace infra::render_internal
