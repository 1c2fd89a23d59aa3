#pragma once

// The decor layers' own static lights: the map lights of lit layers are
// rendered, one light per call, into half-float light textures, one per
// lighting plane (layers of one plane and parallax). Lights that cast
// shadows are occluded by the plane's sprites and filled drawings through an
// occupancy grid and a ray march, and shadowed planes re-bake while the map
// shows so that shadows follow the sway. The receiver multiplies each
// sprite by its plane's light, then applies the layer's atmosphere and fog.

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

// What the receiver shader needs of one layer in one view.
struct DecorReceiverParameters {
    Vector2 worldOrigin{};     // world point under the target's first (lower-left) pixel
    Vector2 worldX{};          // world step of one target pixel to the right
    Vector2 worldY{};          // world step of one target pixel upward
    Vector2 viewportOrigin{};  // target pixel of the viewport's corner
    Vector4 lightBounds{0.0f, 0.0f, 1.0f, 1.0f};  // world rectangle of the light texture
    Vector3 atmosphere{};                         // base light, light gain, fog amount
    Vector3 fogColor{};                           // 0..1
    Texture2D lightTexture{};
    bool hasLight = false;
    bool softFog = false;  // atmosphere layers blend premultiplied
};

struct DecorLightingStats {
    bool complete = true;
    bool failed = false;
    uint64_t lightTextureBytes = 0;
    uint64_t shadowWorkBytes = 0;
    uint32_t lightSources = 0;
    uint32_t lightSourcesDrawn = 0;
    uint32_t planes = 0;
    uint64_t gpuPasses = 0;
    uint64_t lightsMarchedInLightPass = 0;  // shadow lights whose pass marched its own rays
};

// A sprite whose sway moves a shadow: how far its farthest corner goes for a
// unit change of the sway's sine, and the sway's phase.
struct DecorSwayer {
    float reach = 0.0f;
    float phase = 0.0f;
};

// Texels a re-bake makes again: framebuffer x, y, width, height (rows
// bottom up), and the world rectangle they cover.
struct DecorSwayPiece {
    std::array<int, 4> scissor{};
    std::array<float, 4> world{};
};

struct DecorLightPlane {
    uint8_t plane = 0;
    float parallax = 1.0f;
    Rectangle bounds{};
    RenderTexture2D light{};   // the one shown
    RenderTexture2D rebake{};  // with shadows: the one being filled
    std::vector<application::MapLight> lights;  // map order
    float bakedTime = 0.0f;     // the sway captured in the shown texture
    float bakeStartTime = 0.0f;  // the sway of the bake under way
    uint32_t nextLight = 0;
    int32_t width = 128;
    int32_t height = 128;
    bool boundsValid = false;
    bool shadows = false;  // a swaying occluder within reach of a shadow light: re-baked as it sways
    std::vector<DecorSwayer> swayers;
    float visibleShift = 1e30f;  // world units a swayer's edge moves before a re-bake
    // The world rectangles of a light's square a swayer's shadow can reach,
    // then the texels that hold them as pieces that do not overlap. Once
    // both textures hold a whole bake, a re-bake makes only these texels again.
    std::vector<std::array<float, 4>> swayReach;
    std::vector<DecorSwayPiece> swayPieces;
    bool bothBaked = false;
    bool complete = false;
    bool rebaking = false;
};

// Where a program marching the occupancy grid takes its inputs.
struct DecorMarchLocations {
    int32_t occupancy = -1;
    int32_t gridSide = -1;
    int32_t maxLevel = -1;
    int32_t sourcePixel = -1;
    int32_t worldPerPixel = -1;
    int32_t lightRadius = -1;
};

struct DecorLightingState {
    Shader mask{};
    Shader visibility{};
    Shader light{};
    Shader receiver{};
    Shader marchingLight{};  // the light pass with the march inside; id 0 when it did not build
    bool shadersTried = false;
    // Off: every shadow light marches the whole grid first (for comparisons).
    bool marchInLightPass = true;
    // Off: the grid keeps its whole mip chain (for comparisons).
    bool shallowGrid = true;
    int32_t gridTop = 0;  // the grid's coarsest mip level, once it is made
    unsigned emptyVertexArray = 0;
    RenderTexture2D occupancy{};  // 512², one float channel, with mips
    RenderTexture2D visible{};    // 512² RGBA8: the visibility of a light that marches the whole grid
    std::map<std::pair<uint8_t, float>, DecorLightPlane> planes;  // by plane, then parallax
    uint64_t signature = 0;
    uint32_t startIndex = 0;
    bool complete = true;
    bool failed = false;
    DecorLightingStats stats;
    // Uniform locations.
    int32_t lightSource = -1;
    int32_t lightColor = -1;
    int32_t lightBounds = -1;
    int32_t lightShadows = -1;
    DecorMarchLocations march;
    DecorMarchLocations marchingLightMarch;
    int32_t marchingLightSource = -1;
    int32_t marchingLightColor = -1;
    int32_t marchingLightBounds = -1;
    int32_t receiverLayerLight = -1;
    int32_t receiverWorldOrigin = -1;
    int32_t receiverWorldX = -1;
    int32_t receiverWorldY = -1;
    int32_t receiverViewportOrigin = -1;
    int32_t receiverLightBounds = -1;
    int32_t receiverAtmosphere = -1;
    int32_t receiverFogColor = -1;
    int32_t receiverHasLight = -1;
    int32_t receiverSoftFog = -1;

    DecorLightingState() = default;
    DecorLightingState(const DecorLightingState&) = delete;
    DecorLightingState& operator=(const DecorLightingState&) = delete;
    // Unloads every GPU object while the window is open; memory only after.
    ~DecorLightingState();
};

// A layer that needs the receiver: lit, a base light other than 1, some fog,
// or an atmosphere layer.
bool IsCustomLitLayer(const application::DecorLayer& layer);

// One budgeted step: rebuilds the planes when the lighting content changed,
// else renders at most one light. Releases the state when no layer is
// custom-lit or there is no window. `time` is the scene time; a negative or
// non-finite one falls back to the platform clock.
void PrepareDecorLighting(MapVisualRenderState& state, const application::MapVisual& visual, float time);
void PrepareDecorLighting(MapVisualRenderState& state, const application::MapVisual& visual);

// The baked sway time of the layer's plane when it has shadows, else `time`:
// the sprites sway with the shadows they cast.
float DecorLightingTime(const MapVisualRenderState& state, const application::DecorLayer& layer, float time);

// All zero and complete without a state.
DecorLightingStats GetDecorLightingStats(const MapVisualRenderState& state);

// False when the layer needs no receiver or there is no receiver shader;
// else fills `out` for the layer seen through `camera` in the viewport.
bool ReadDecorReceiverParameters(const MapVisualRenderState& state, const application::DecorLayer& layer,
                                 const Camera2D& camera, int x, int y, int width, int height,
                                 DecorReceiverParameters& out);

// The receiver program and its uniform locations, or null.
const DecorLightingState* DecorLightingOf(const MapVisualRenderState& state);

}  // namespace infra::render_internal
