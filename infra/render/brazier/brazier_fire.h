#pragma once
// The brazier fire: one shaded quad per brazier with a painted flame and a
// fuel texture, and 64 flame fragments that rise, drift and die above the
// bowl, drawn in world units under the caller's transform. The resources are
// loaded once per scene the first time a fire is needed. Main thread only.
#include <cstdint>
#include <string>

#include "application/map_visual.h"
#include "infra/render/brazier/brazier_scene.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct BrazierFireResourceStats {
    uint32_t shadersLoaded = 0;
    uint32_t texturesLoaded = 0;
    bool loadAttempted = false;
    bool ready = false;  // a shader and both textures
};

inline constexpr int kBrazierFragmentCount = 64;

// Loads "assets/effects/brazier-v9/flame.frag", "flame.png" and "fuel.png"
// under root (the data folders when empty) once, when the state has
// anchors and a window.
void PrepareBrazierFireResources(MapVisualRenderState& state, const std::string& root = std::string());
BrazierFireResourceStats ReadBrazierFireResourceStats(const MapVisualRenderState& state);

// The fires of the anchors on layerId that touch view (world units), at the
// scene time; restore (id 0 for none) is the caller's shader, made active again.
void DrawBrazierFires(MapVisualRenderState& state, const application::MapVisual& visual, uint32_t layerId, float time,
                      Rectangle view, Shader restore);

namespace detail {
// Whether an anchor's fire box meets the view, edges included.
bool BrazierFireVisible(const BrazierAnchor& anchor, Rectangle view);
// One flame fragment at time; false when it is skipped (faded out or not finite).
struct BrazierFragment {
    Rectangle quad{};
    Rectangle bounds{};  // the box the view test uses
    Color color{};
};
bool ResolveBrazierFragment(const BrazierAnchor& anchor, int index, float time, BrazierFragment& out);
}  // namespace detail

}  // namespace infra::render_internal
