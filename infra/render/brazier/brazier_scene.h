#pragma once
// The braziers of a visual layer: one anchor per brazier with the geometry of
// its fire and of its light, the visual the world draws in place of the
// map's own, the fire's GPU resources and the frame's flicker gain. The menu
// keeps a scene of its own for the one brazier over the home artwork. Main
// thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/vec2.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameMap;
}

namespace infra::render_internal {

struct MapVisualRenderState;

inline constexpr uint32_t kBrazierLightColor = 0xffa23dffu;

struct BrazierAnchor {
    application::MapDecor decor;   // the brazier's decor item as the map places it
    uint32_t receiverLayerId = 0;  // the "Brazier fire receivers" layer that holds it
    core::Vec2 bowlPoint{0.0f, 0.0f};    // the flame's base, world units
    core::Vec2 hearthPoint{0.0f, 0.0f};  // where its lights sit
    core::Vec2 axisX{1.0f, 0.0f};
    core::Vec2 axisUp{0.0f, -1.0f};
    float flameWidth = 0.0f;
    float flameHeight = 0.0f;
    float baseDepth = 0.0f;
    float lightRadius = 96.0f;
    uint32_t lightColor = kBrazierLightColor;
};

// The fire shader and its two textures, loaded once per scene.
struct BrazierFireGpuState {
    Shader shader{};
    Texture2D flame{};
    Texture2D fuel{};
    bool loadAttempted = false;
    uint32_t shadersLoaded = 0;
    uint32_t texturesLoaded = 0;
    int32_t fireTimeLoc = -1;
    int32_t inkStrengthLoc = -1;
    int32_t fireRectLoc = -1;
    int32_t bowlPoseLoc = -1;
    int32_t bowlShapeLoc = -1;
    int32_t bowlFlipLoc = -1;
    int32_t fuelTextureLoc = -1;
    int32_t fireLightGainLoc = -1;
    int32_t gasEnabledLoc = -1;
    int32_t motionStrengthLoc = -1;

    BrazierFireGpuState() = default;
    BrazierFireGpuState(const BrazierFireGpuState&) = delete;
    BrazierFireGpuState& operator=(const BrazierFireGpuState&) = delete;
    // Frees the GPU objects while the window still exists.
    ~BrazierFireGpuState();
};

struct BrazierSceneState {
    application::MapVisual visual;
    std::vector<BrazierAnchor> anchors;  // 0 to 16, in decor order
    uint64_t contentKey = 0;
    std::shared_ptr<BrazierFireGpuState> fireGpu;
    bool fragmentsEnabled = true;  // the world scene sets it to the particle-effects switch each frame
    float frameLightGain = 1.0f;
};

// The scene's anchors, or an empty list when the state has no scene.
const std::vector<BrazierAnchor>& BrazierAnchorsView(const MapVisualRenderState& state);

inline constexpr size_t kMaxBraziers = 16;
inline constexpr const char* kBrazierAssetName = "894d7b8b-3d66";
inline constexpr const char* kBrazierReceiverLayerName = "Brazier fire receivers";

// The visual this frame draws: the scene's brazier visual, in which every
// brazier sits in a layer of its own lit by three warm lights at its hearth,
// when the map has braziers; otherwise `visual` itself. Rebuilt only when the
// content of the map or its visual changes; the scene's own visual comes back
// at once.
const application::MapVisual& ResolveBrazierVisual(MapVisualRenderState& state, const core::GameMap& map,
                                                   const application::MapVisual& visual);

namespace detail {
// The braziers of a visual in decor order: none for more than 16 or when a
// later item or a drawing on the same layer covers one.
std::vector<BrazierAnchor> FindBraziers(const application::MapVisual& visual);
// The anchor of one accepted brazier item.
BrazierAnchor BrazierAnchorOf(const application::MapDecor& decor);
// The copy of visual with receiver layers, moved items and the hearth lights;
// fills each anchor's receiver layer id.
application::MapVisual BuildBrazierVisual(const application::MapVisual& visual, std::vector<BrazierAnchor>& anchors);
// Never 0; changes with every input that the detection or the build reads.
uint64_t BrazierContentKey(const core::GameMap& map, const application::MapVisual& visual);
}  // namespace detail

}  // namespace infra::render_internal
