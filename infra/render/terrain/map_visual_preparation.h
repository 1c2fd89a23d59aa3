#pragma once

// Brings the visual-layer state up to date with the loaded map, every frame:
// each product is keyed and rebuilt only when its key changes.

#include <cstdint>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

// The hash of what decides how decor layers are drawn: each layer's id,
// whether it is an atmosphere layer, its plane and its parallax factor.
// Never 0 in practice: an empty list hashes to the starting value.
uint64_t MapLayerHash(const std::vector<application::DecorLayer>& layers);

// The hash of the drawings' content under a layer hash: each drawing's layer,
// colour, stroke width, flags and the bytes of its points.
uint64_t MapDrawingHash(uint64_t layerHash, const std::vector<application::MapDrawing>& drawings);

// Loads the brazier fire's resources when the map has braziers and grows the
// map's flora when its key changed. Then, with a
// new layer hash, map revision, shape storage or decor storage: decodes every
// image asset now, so decor drawing never decodes during play, drops the
// cached images of assets the map no longer has, and rebuilds the drawing
// meshes and chunks when the drawing hash changed.
void PrepareMapVisual(MapVisualRenderState& state, const core::GameMap& map, const application::MapVisual& visual);

// Forgets the layer-hash keys, so the next preparation rebuilds even when a
// new map reuses the old storage, revision and layers.
void ForgetMapVisualKeys(MapVisualRenderState& state);

}  // namespace infra::render_internal
