#pragma once

// The terrain side of the world renderer for the loaded map: the meshes
// derived from the map (fill, rim, material band) with their draw chunks, the
// content keys that say whether each is current, the terrain program with
// its uniform locations, and the visual-layer state with its image cache.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/map_visual.h"
#include "core/map_shape.h"
#include "infra/maps/rims/rim_geometry.h"
#include "infra/render/stone/stone_descriptor.h"
#include "infra/render/terrain/terrain_daylight.h"
#include "infra/render/terrain_materials.h"
#include "infra/render/vegetation/gl/vegetation_lighting.h"
#include "infra/render/vector_map_chunk.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

inline constexpr size_t kNoAssetIndex = ~size_t{0};

// One decoded image asset of the map and the normal map derived from it.
struct MapImageCache {
    Texture2D texture{};    // id 0: not decoded, failed or rejected
    Texture2D normalMap{};  // id 0 while none was derived
    // The encoded bytes the texture came from; a reloaded map with equal
    // bytes keeps the texture.
    std::shared_ptr<const std::vector<uint8_t>> source;
    size_t assetIndex = kNoAssetIndex;  // where the asset was found last, a hint
    uint64_t upload = 0;  // the state's image change count when the texture was made
};

// The shared sub-states of the visual layer, each made by the pass that
// uses it; empty until then.
class StoneTextureCache;
struct DecorLightingState;
struct VegetationCacheState;
struct DecorBatchState;
struct DustRenderState;
struct AmbientRenderState;
struct DrawingChunkState;
struct BrazierSceneState;
struct FloraRenderState;
struct SakuraPetalRenderState;
struct DecorWindPass;
struct RenderDebugState;

// What the world passes drew since the map's visual state was made, summed
// over frames: read by the pass census (tests and the census log), never
// by the passes themselves.
struct WorldPassTally {
    static constexpr size_t kLayers = 64;
    std::array<uint64_t, kLayers> decorByLayer{};  // sprites drawn, by layer id below kLayers
    uint64_t windDecor = 0;                         // wind-bound sprites drawn
    uint64_t brazierFires = 0;
    uint64_t pointLights = 0;  // the frames' point lights
    uint64_t frames = 0;
};

struct MapVisualRenderState {
    WorldPassTally tally;
    // Set each frame while render-debug collection is on; decor drawing
    // marks what it draws there. Not owned.
    RenderDebugState* renderDebug = nullptr;
    std::shared_ptr<StoneTextureCache> stoneTextures;
    std::shared_ptr<DecorLightingState> decorLighting;
    std::shared_ptr<VegetationCacheState> vegetationCache;
    std::shared_ptr<DecorBatchState> decorBatch;
    std::shared_ptr<DustRenderState> dust;
    std::shared_ptr<AmbientRenderState> ambient;
    std::shared_ptr<DrawingChunkState> drawingChunks;  // replaced whole at every rebuild
    std::shared_ptr<VegetationLightingState> vegetationLighting;
    // The frame's point lights for foliage, refilled every frame.
    VegetationLightingFrame vegetationLightingFrame;
    std::shared_ptr<BrazierSceneState> brazierScene;  // created by the first brazier resolution
    std::shared_ptr<FloraRenderState> flora;
    std::shared_ptr<SakuraPetalRenderState> sakuraPetals;
    std::shared_ptr<DecorWindPass> decorWind;
    bool decorBatchEnabled = true;
    std::map<std::string, MapImageCache> images;  // by asset name, byte order
    int32_t derivedNormalMaps = 0;
    int32_t imageDecodes = 0;  // asset bytes handed to the image decoder
    // Counts every texture the image cache makes or releases: whoever copied
    // image textures knows their copies are still current while it holds.
    uint64_t imageChanges = 0;
    // One mesh per decor layer id with the drawings of that layer, unless
    // the layer is chunked.
    std::map<uint32_t, Mesh> drawingMeshes;
    // The decor items' layer ids as of the last index build, and the items
    // of each layer in map order.
    std::vector<uint32_t> decorLayerIds;
    std::map<uint32_t, std::vector<uint64_t>> decorIndex;
    // Written by every decor drawing call: items compared with the id list,
    // items indexed by a rebuild (0 without one), items visited.
    uint64_t decorIndexCompared = 0;
    uint64_t decorIndexBuilt = 0;
    uint64_t decorVisited = 0;
    // The keys of the last layer-hash rebuild: map revision and the storage
    // of the map's shapes and of its decor.
    uint32_t mapRevision = 0;
    const void* shapeStorage = nullptr;
    const void* decorStorage = nullptr;
    Material drawingMaterial{};  // made with the first drawings
    Shader smoothBackground{};
    bool smoothBackgroundTried = false;
    uint64_t drawingHash = 0;  // 0 before the first build
    uint64_t layerHash = 0;    // 0 before the first build
};

struct ScorchUniforms {
    std::array<Vector4, 16> data{};     // x, y, radius, fade
    std::array<Vector4, 16> details{};  // outward normal x, y, receiver shape or -1, variation 0..4095
};

// Uniform locations in the terrain program, -1 where the program has none.
struct TerrainMaterialLocations {
    int32_t materialEffects = -1;
    int32_t materialScale = -1;
    int32_t materialSeed = -1;
    int32_t materialRotation = -1;
    int32_t materialRecipe = -1;
    int32_t materialDepth = -1;
    int32_t normalMap = -1;
    int32_t normalMode = -1;
    int32_t stoneInteriorStrength = -1;
    int32_t scorchCount = -1;
    int32_t scorchData = -1;
    int32_t scorchDetails = -1;
    int32_t terrainShape = -1;
};

struct TerrainLightLocations {
    int32_t lightCount = -1;
    int32_t positions = -1;
    int32_t radii = -1;
    int32_t intensities = -1;
    int32_t colors = -1;
    int32_t responses = -1;
    int32_t sourceSurfaceRadii = -1;
    int32_t lightTileGrid = -1;
    int32_t lightTileShift = -1;
    int32_t lightTileMasks = -1;
};

struct TerrainStaticLightLocations {
    int32_t staticLightR = -1;
    int32_t staticLightG = -1;
    int32_t staticLightB = -1;
    int32_t exactHalo = -1;
    int32_t exactHaloScreen = -1;
    int32_t staticReliefScreen = -1;
};

struct TerrainDaylightLocations {
    int32_t daylightMap = -1;
    int32_t daylightBounds = -1;
    int32_t platformShading = -1;
};

struct TerrainDrawLocations {
    int32_t textureMode = -1;
    int32_t texture0 = -1;
    int32_t flatColor = -1;
    int32_t coveragePass = -1;
    int32_t uvTransform = -1;
    int32_t uvOffset = -1;
    int32_t rimFeather = -1;
};

// Top brightness, bottom brightness, exponent, enabled (1 or 0).
using PlatformShading = std::array<float, 4>;
inline constexpr PlatformShading kDefaultPlatformShading{1.3f, 0.55f, 2.8f, 1.0f};

struct TerrainBatchState;
struct StaticMapLightRenderState;

struct VectorMapRenderState {
    bool useTerrainBatch = true;
    // Chunk by chunk, lights that read the shadow map draw with programs
    // built without the grid walk; off, with the walk (the reference).
    bool useMapVariants = true;
    uint64_t mapVariantDraws = 0;  // per-chunk draws through those programs
    int32_t lightShadowSize = 0;  // 0 off, else 1024, 2048 or 4096
    // The world camera's zoom (screen pixels per world unit) the halo masks
    // are sized for; 0 until the frame has centred the camera.
    float haloCameraZoom = 0.0f;
    // The number of the measured frame being drawn, 0 between measured
    // frames: the point occupancy grid tells a new frame from a second call
    // in the same one by it.
    uint64_t debugFrame = 0;
    std::shared_ptr<TerrainBatchState> terrainBatch;
    std::vector<VectorMapChunk> fillChunks;
    Mesh fillMesh{};
    Mesh rimMesh{};
    Mesh materialMesh{};
    std::vector<terrain_materials::Vertex> materialVertices;
    std::vector<terrain_materials::Chunk> materialChunks;
    uint64_t materialKey = 0;
    int32_t materialRevision = 0;
    const void* materialShapes = nullptr;
    const void* materialAppearances = nullptr;
    bool materialBuilt = false;
    int32_t materialBuilds = 0;
    application::TerrainRimStyle materialRimStyle;
    // The map's visual layer and shapes as of the last full preparation.
    application::MapVisual visual;
    std::vector<core::MapShape> shapes;
    // The stone plan: one descriptor per shape, by shape index, the marked
    // pairs' overrides, and the drawn page pieces of stone-faced shapes.
    std::vector<StoneDescriptor> stoneDescriptors;
    std::vector<StoneDescriptorOverride> stoneDescriptorOverrides;
    std::vector<TerrainStonePiece> terrainStonePieces;
    std::vector<VectorMapChunk> materialDrawChunks;
    int32_t materialMeshGeneration = 0;
    int32_t normalMapRevision = 0;
    const void* normalMapAssets = nullptr;
    TerrainMaterialLocations materialLocations;
    int32_t scorchCount = 0;  // valid entries of `scorches`, at most 16
    ScorchUniforms scorches;
    // The shapes of the map last prepared, for this frame's effects; the map
    // outlives the frame that prepared it.
    const core::MapShape* preparedShapes = nullptr;
    size_t preparedShapeCount = 0;
    int32_t materialSurfaceLocation = -1;
    std::vector<VectorMapChunk> rimDrawChunks;
    std::vector<map_rims::Vertex> rimVertices;
    std::vector<map_rims::Chunk> rimChunks;
    int32_t rimBuilds = 0;
    uint64_t rimKey = 0;
    int32_t rimRevision = 0;
    const void* rimShapes = nullptr;
    bool rimBuilt = false;
    application::TerrainRimStyle rimStyle;
    std::vector<int32_t> rimExcluded;
    int32_t rimMeshGeneration = 0;
    Shader terrainShader{};
    int32_t fillRevision = 0;
    const void* fillShapes = nullptr;
    uint64_t fillShapeCount = 0;
    const void* fillAppearances = nullptr;
    std::vector<application::MapSurface> shapeSurfaces;
    TerrainLightLocations lightLocations;
    std::shared_ptr<StaticMapLightRenderState> staticLights;  // made by the first static light preparation
    TerrainStaticLightLocations staticLightLocations;
    application::TerrainDaylight daylight;
    std::shared_ptr<TerrainDaylightGpu> daylightGpu;
    Texture daylightTexture{};
    int32_t daylightRevision = 0;
    const void* daylightShapes = nullptr;
    TerrainDaylightLocations daylightLocations;
    PlatformShading platformShading = kDefaultPlatformShading;
    TerrainDrawLocations drawLocations;
    MapVisualRenderState visualState;
    int32_t fillGeneration = 0;  // grows after every fill build
    uint64_t contentSignature = 0;
};

}  // namespace infra::render_internal
