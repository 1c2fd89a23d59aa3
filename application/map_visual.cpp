/*
 * Implements exact material comparison, the starting layer list and bounds-checked access to a
 * shape's look.
 */
#include "application/map_visual.h"

namespace application {

// A field added to TerrainMaterial must be compared here too, or two materials that differ only in
// it count as equal.
bool TerrainMaterial::operator==(const TerrainMaterial& o) const {
    return kind == o.kind && cellSize == o.cellSize && detailEnabled == o.detailEnabled &&
           detailSize == o.detailSize && detailStrength == o.detailStrength &&
           enabled == o.enabled && primaryAsset == o.primaryAsset &&
           secondaryAsset == o.secondaryAsset && edgeDepth == o.edgeDepth &&
           spikeSpacing == o.spikeSpacing && toneA == o.toneA && toneB == o.toneB &&
           toneC == o.toneC && spikeJitter == o.spikeJitter && seed == o.seed &&
           color == o.color;
}

// Id 1 must stay in this list: new decor items and drawings refer to layer 1 by default.
std::vector<DecorLayer> DefaultDecorLayers() {
    std::vector<DecorLayer> layers(3);
    layers[0].id = 1;
    layers[0].name = "Background";
    layers[0].plane = LayerPlane::Background;
    layers[0].parallax = 0.7f;
    layers[1].id = 2;
    layers[1].name = "Terrain decor";
    layers[1].plane = LayerPlane::Terrain;
    layers[1].parallax = 1.0f;
    layers[2].id = 3;
    layers[2].name = "Foreground";
    layers[2].plane = LayerPlane::Foreground;
    layers[2].parallax = 1.0f;
    return layers;
}

const ShapeAppearance& MapVisual::Shape(size_t index) const {
    // Built once, on first use, under the language's thread-safe initialisation.
    static const ShapeAppearance kDefault{};
    // With two appearances, index 1 gives the second and index 2 the default. A reference into the
    // list lasts only until the list reallocates.
    if (index < appearances.size()) return appearances[index];
    return kDefault;
}

}  // namespace application
