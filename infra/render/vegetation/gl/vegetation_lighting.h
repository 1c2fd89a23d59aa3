#pragma once

// The light receiver of vegetation and foliage: the decor layer's light, the
// atmosphere and up to 16 point lights with their occlusion, bound for one
// draw of a decor layer or of the flora. A program that cannot be built is
// reported once and the vegetation keeps its unlit look.

#include <array>
#include <cstdint>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr int kVegetationLights = 16;
inline constexpr int kVegetationLightUnit = 1;
inline constexpr int kVegetationOccupancyUnit = 8;

// The uniform names in the order of the state's location table.
inline constexpr std::array<const char*, 26> kVegetationLightingUniforms = {
    "worldOrigin", "worldX",  "worldY",      "viewportOrigin", "atmosphere",     "fogColor",
    "hasLight",    "lightBounds", "premultiplied", "vertexEmissionMask", "emissionIntensity", "emissionColor",
    "lightCount",  "positions", "radii",     "intensities",    "colors",         "responses",
    "pointOcclusionBounds", "pointOcclusionGrid", "layerLight", "pointOccupancy", "emissionProfile",
    "lightTileGrid", "lightTileShift", "lightTileMasks"};

struct VegetationLightingState {
    Shader shader{};
    bool initialised = false;  // the build was tried
    float emissionIntensity = -1.0f;  // the value the program holds; -1 before the first write
    std::array<int32_t, kVegetationLightingUniforms.size()> locations{};  // -1 where the program has none
    // The same receiver without the grid walk, for frames whose lights read
    // the shadow map: the rasteriser runs the walk beside the map lookup
    // otherwise. Built the first time such a frame comes; when it cannot
    // be, the program above serves.
    Shader mapShader{};
    bool mapTried = false;
    std::array<int32_t, kVegetationLightingUniforms.size()> mapLocations{};
    bool useMap = true;     // off: the program above draws every frame (the reference)
    bool mapBound = false;  // the last Begin bound mapShader
    uint64_t mapDraws = 0;  // Begins that bound it

    VegetationLightingState();
    VegetationLightingState(const VegetationLightingState&) = delete;
    VegetationLightingState& operator=(const VegetationLightingState&) = delete;
    ~VegetationLightingState();
};

// The frame's point lights and their occlusion.
struct VegetationLightingFrame {
    int32_t lightCount = 0;
    float positions[kVegetationLights][2] = {};
    float radii[kVegetationLights] = {};
    float intensities[kVegetationLights] = {};
    float colours[kVegetationLights][3] = {};
    float responses[kVegetationLights][2] = {};
    uint32_t occupancyTexture = 0;
    float occlusionBounds[4] = {};  // x, y, width, height, world units
    int32_t occupancySide = 0;      // pixels
    uint32_t coverageTexture = 0;   // 0: none
};

// How one decor layer or flora draw takes the light.
struct VegetationLightingStyle {
    float lightBounds[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float atmosphere[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    float fogColour[3] = {};
    uint32_t layerLightTexture = 0;
    int32_t hasLight = 0;
    bool enabled = false;  // the layer's light and atmosphere apply
    bool premultiplied = false;
    bool vertexEmissionMask = false;
    float emissionIntensity = 0.0f;
    unsigned char emissionColour[3] = {};
    int32_t emissionProfile = 0;
};

// Every value the receiver is given, computed from the camera, the current
// projection and viewport, the frame and the style.
struct VegetationLightingValues {
    Vector2 worldOrigin{};
    Vector2 worldX{};
    Vector2 worldY{};
    Vector2 viewportOrigin{};
    float atmosphere[4] = {};
    float fogColour[4] = {};  // the program reads four components
    int32_t hasLight = 0;
    float lightBounds[4] = {};
    int32_t premultiplied = 0;
    int32_t vertexEmissionMask = 0;
    float emissionIntensity = 0.0f;
    float emissionColour[4] = {};
    int32_t emissionProfile = 0;
    int32_t lightCount = 0;  // the light arrays go with it when above 0
    float occlusionBounds[4] = {};
    float occlusionGrid[3] = {};
    uint32_t layerLightTexture = 0;  // on unit 1, 0: none
    uint32_t occupancyTexture = 0;   // on unit 8, 0: none
};
VegetationLightingValues ComputeVegetationLighting(Camera2D camera, const Matrix& projection, const int viewport[4],
                                                   const VegetationLightingFrame& frame,
                                                   const VegetationLightingStyle& style);

// Binds the receiver with all its values and textures (units 1 and 8 stay
// bound for the caller to release); false, with nothing bound, without a program.
bool BeginVegetationLighting(VegetationLightingState& state, Camera2D camera, const VegetationLightingFrame& frame,
                             const VegetationLightingStyle& style);

// The share of the point lights an item keeps, as the receiver's dimming:
// 0 keeps them all (a response of 1 or more, or not a number), 1 none (0 or
// below).
float VegetationPointDimming(float response);

// Per-item changes of the bound receiver, each flushing the batch drawn so
// far with the old value; nothing without a program. The emission is
// written only when it differs from the one the program holds.
void SetVegetationEmission(VegetationLightingState& state, float emission);
// `colour` is the layer's base light, light gain and fog amount.
void SetVegetationPointResponse(VegetationLightingState& state, const float colour[3], float response);

}  // namespace infra::render_internal
