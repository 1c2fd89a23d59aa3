#pragma once

// The terrain batch: every chunk of the fill, rim and material meshes copied
// once into one static vertex buffer, each vertex tagged with its draw item,
// and drawn in a few indexed draws per frame through programs derived from
// the terrain program's own texts. Whatever it cannot draw exactly as the
// per-chunk path would, it declines, and the per-chunk path draws instead.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "infra/render/terrain/point_lights.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

namespace terrain_batch_shader {

// Replaces every occurrence of `find`, scanning on after each inserted
// replacement. Throws std::runtime_error "Terrain batch shader source
// contract changed: <find>" when there is none.
void Replace(std::string& source, const std::string& find, const std::string& replacement);

std::string VertexSource();
// The fragment stage derived from `terrainFragment`: 8 texture pairs for the
// coverage variant, 5 for the draw variant. A `part` of 0 (fills), 1 (rims)
// or 2 (material bands) makes the part a constant, so that the compiler drops
// the code of the other parts (the software rasteriser runs every branch).
// A positive `slotCount` declares that many texture pairs instead (at most
// the variant's own), for records that hold no more. `arrays` declares one
// pair of texture arrays in their place, each entry naming its colour and
// normal layers.
std::string FragmentSource(const std::string& terrainFragment, bool coverage, int part = -1, int slotCount = 0,
                           bool arrays = false);

// Tests only: the terrain fragment text the batch programs derive from; null
// restores the shared text.
void OverrideTerrainFragment(const std::string* text);

}  // namespace terrain_batch_shader

inline constexpr int kBatchDrawSlots = 5;
inline constexpr int kBatchCoverageSlots = 8;
inline constexpr int kBatchRecordEntries = 16;

struct TerrainBatchProgram {
    Shader shader{};
    std::array<int32_t, 8> colorLocations{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int32_t, 8> normalLocations{-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mvp = -1, matModel = -1, frameFeather = -1;
    int32_t recordIds = -1, batchEffects = -1, batchUv = -1, batchOffset = -1, batchScalars = -1, batchFlags = -1,
            batchModes = -1;
    TerrainLightLocations lights;
    int32_t daylightMap = -1, daylightBounds = -1, platformShading = -1, staticReliefScreen = -1, exactHalo = -1,
            exactHaloScreen = -1, pointOccupancy = -1, pointOcclusionBounds = -1, pointOcclusionGrid = -1;
    int32_t scorchCount = -1, scorchData = -1, scorchDetails = -1;
    int32_t staticLightR = -1, staticLightG = -1, staticLightB = -1;
    int slots = 0;  // texture pairs the program samples

    // Builds and loads the variant; false when it did not compile or link.
    // A source contract break throws.
    // mapOnly: without the grid walk, for frames whose lights read the
    // shadow map; a software rasterizer runs both sides of a branch.
    // folds: the inputs the frame goes without (TerrainFold bits), folded
    // out of the text; false when the text lacks one of their switches.
    // slotCount, arrays: as FragmentSource's.
    bool Load(bool coverage, int part = -1, bool mapOnly = false, unsigned folds = 0, int slotCount = 0,
              bool arrays = false);
};

// A program of one part built for the inputs a frame has, or for records
// of one texture pair.
struct TerrainBatchFoldedProgram {
    bool coverage = false;
    int32_t part = 0;
    unsigned folds = 0;
    bool mapOnly = false;
    int slots = 0;
    bool arrays = false;
    bool usable = false;  // false: it could not be built, and drawParts serve
    TerrainBatchProgram program;
};

struct TerrainBatchItem {
    uint64_t chunk = 0;   // into the chunk list of its pass
    int32_t pass = 0;     // 0 fill, 1 rim, 2 material, 3 late rim
    int32_t first = 0;    // first vertex in the batch buffer
    int32_t count = 0;
    int32_t recordId = 0;
};

struct TerrainBatchIndexBuffer {
    uint32_t id = 0;
    uint64_t count = 0;              // indices last uploaded
    std::vector<uint16_t> uploaded;  // their copy
};

struct TerrainBatchEntry {
    std::array<float, 4> effects{};
    std::array<float, 4> uv{1.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 4> scalars{};
    std::array<float, 2> offset{};
    std::array<int32_t, 4> flags{};
    std::array<int32_t, 4> modes{};
    uint32_t colorTexture = 0;
    uint32_t normalTexture = 0;
    // The texture arrays holding those two and their layers, when both are
    // held (a missing normal map needs none): 0 and -1 otherwise.
    uint32_t colorArray = 0;
    uint32_t normalArray = 0;
    int32_t colorLayer = -1;
    int32_t normalLayer = -1;
};

struct TerrainBatchRecord {
    std::array<int32_t, kBatchRecordEntries> ids{};
    std::array<TerrainBatchEntry, kBatchRecordEntries> entries{};
    std::array<std::array<uint32_t, 2>, kBatchCoverageSlots> slots{};
    int32_t entryCount = 0;
    int32_t slotCount = 0;
    int32_t part = 0;  // every item of a record is of one part
    bool arrays = false;  // its one pair is of texture arrays
    int32_t group = -1;   // with one pair a record: the draw group it serves
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

// An item in view this frame, in drawing order.
struct TerrainBatchVisible {
    uint32_t item = 0;  // into items
    int32_t part = 0;
    TerrainBatchEntry entry;
    std::array<float, 4> bounds{};  // what it may cover: min x, min y, max x, max y
    int32_t group = 0;              // the draw group it joins when records hold one texture pair
};

// Consecutive draws of one part, one texture pair (of 2D textures or of
// texture arrays) and one set of material code; an item may join an
// earlier group only past groups it does not overlap.
struct TerrainBatchGroup {
    int32_t part = 0;
    bool textured = false;
    bool arrays = false;
    uint32_t colorTexture = 0;
    uint32_t normalTexture = 0;
    unsigned materialFolds = 0;
    std::array<float, 4> bounds{};
};

// Map images of one size, format and sampling copied as the layers of one
// texture array, so that a record of one pair serves all of them.
struct TerrainBatchTextureArray {
    uint32_t id = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t mipmaps = 0;
    std::vector<uint32_t> sources;  // 2D texture by layer
    uint64_t bytes = 0;
};

struct TerrainBatchStats {
    uint64_t gpuBytes = 0;
    uint64_t cpuBytes = 0;
    uint64_t uploadedBytes = 0;
    uint64_t uploads = 0;
    uint64_t draws = 0;
    uint64_t mapOnlyFrames = 0;  // frames drawn with the map parts
};

struct TerrainBatchSeenRecord {
    int32_t part = 0;
    unsigned materialFolds = 0;
    bool arrays = false;
};

struct TerrainBatchWarmCase {
    int32_t part = 0;
    unsigned folds = 0;
    bool mapOnly = false;
    bool arrays = false;
};

struct TerrainBatchState {
    TerrainBatchProgram drawProgram;
    TerrainBatchProgram coverageProgram;
    // The same programs with the part folded in, one per part; when they
    // cannot be built the two above draw every part.
    std::array<TerrainBatchProgram, 3> drawParts;
    std::array<TerrainBatchProgram, 3> coverageParts;
    bool partProgramsReady = false;
    // The draw parts for what each frame goes without (and without the grid
    // walk when its lights read the shadow map), each built the first time a
    // frame needs it.
    std::vector<TerrainBatchFoldedProgram> foldedParts;
    bool useMapParts = true;
    // Each record holds one texture pair, drawn through programs that sample
    // only that pair: a software rasterizer samples every pair a program
    // declares on every fragment. Draws are regrouped by texture pair only
    // across draws whose bounds do not overlap, so the picture stays the
    // same. On by default where the renderer is a software one.
    bool oneTexturePerDraw = false;
    // With one texture pair a record, the map images are also held as
    // layers of texture arrays, so that fills and bands of different images
    // share records. OpenGL only; on where oneTexturePerDraw is.
    bool useTextureArrays = true;
    std::vector<TerrainBatchTextureArray> textureArrays;
    // What the arrays were built from: image changes, derived normal maps.
    std::array<uint64_t, 2> textureArrayKey{~uint64_t{0}, ~uint64_t{0}};
    uint32_t vertexArray = 0;
    uint32_t vertexBuffer = 0;
    std::array<TerrainBatchIndexBuffer, 3> indexBuffers;
    uint32_t nextIndexBuffer = 0;
    std::vector<TerrainBatchItem> items;
    std::vector<TerrainBatchRecord> records;
    std::vector<uint16_t> pendingIndices;
    std::vector<TerrainBatchVisible> visible;
    std::vector<TerrainBatchGroup> groups;
    std::vector<uint32_t> drawOrder;  // into visible
    std::vector<const TerrainBatchProgram*> recordPrograms;  // this frame's, by record
    uint64_t recordsUsed = 0;
    uint64_t vertexCount = 0;
    std::array<int32_t, 3> geometryKey{-1, -1, -1};
    bool programsReady = false;
    bool disabled = false;
    bool geometryReady = false;
    bool lastFrameValid = false;
    Rectangle lastView{};
    PointLightData lastLights;
    bool lastDrawEdges = true;
    bool lastSkipFills = false;
    bool lastFeather = true;
    // The folds of the last drawing frame: its daylight, halo and relief are
    // the map's light mode as the match's frames meet it.
    unsigned lastFolds = 0;
    bool lastFoldsValid = false;
    std::vector<TerrainBatchSeenRecord> seenRecords;
    // The next drawing frame also draws visible records with each warm
    // case's program (DrawTerrainBatchWarmCasesNextFrame).
    bool warmDrawsPending = false;
    TerrainBatchStats stats;

    TerrainBatchState() = default;
    TerrainBatchState(const TerrainBatchState&) = delete;
    TerrainBatchState& operator=(const TerrainBatchState&) = delete;
    // Releases the buffers and programs while the window is open.
    ~TerrainBatchState();

    void ReleaseGeometry();  // the texture arrays too
    void ReleaseTextureArrays();
};

// Creates the batch state, loads its programs and rebuilds its geometry when
// a mesh generation changed; cheap when nothing did. Main thread.
void PrepareTerrainBatch(VectorMapRenderState& state);

// True when the batch drew the terrain of `view` (or found nothing visible);
// false when the caller must draw chunk by chunk. Never draws part of it.
bool TryDrawTerrainBatch(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                         const Matrix* transform, const MapVisualRenderState* visual, bool drawEdges, bool skipFills,
                         bool featherEdges, bool coveragePass);

// Replays the last draw-variant call for the current projection, so that the
// first real frame finds its programs and buffers warm. Always true.
bool WarmTerrainBatch(VectorMapRenderState& state, Camera2D camera);
// The part programs a match's frames may meet, to link before play: each
// record kind the arena's entries can make (part and material folds: an
// entry's own, and a group's, which lacks a material only when all its
// entries do), not only those drawn so far, since a view first seen in play
// groups the entries its own way; with and without point lights, scorches
// and the shadow map, at the daylight, halo and relief of the batch's last
// drawing frame.
std::vector<TerrainBatchWarmCase> TerrainBatchWarmCases(VectorMapRenderState& state);
void WarmTerrainBatchCase(VectorMapRenderState& state, const TerrainBatchWarmCase& c);
// The next frame that draws the terrain also draws, after it, one of its
// visible records of the same part with each warm case's program and each
// kind of texture pair the arena binds, in the frame's own state: a
// software rasteriser compiles a program for that state on its first draw,
// not at its link, and a frame of play would wait for it. For a frame that
// is never shown; false takes back one that did not come.
void DrawTerrainBatchWarmCasesNextFrame(VectorMapRenderState& state, bool draw = true);

// Marks chunk `index` of a list (0 fill, 1 rim, 2 material) as drawn this
// frame in the render-debug record, while it collects the scene population.
void RecordTerrainChunk(VectorMapRenderState& state, int kind, uint64_t index);

TerrainBatchStats ReadTerrainBatchStats(const VectorMapRenderState& state);

// Saves the 2D textures of the units the batch binds beyond the terrain
// program's own (2..15 for coverage, 9..15 for drawing) and restores them,
// unit 0 active. Nested scopes on one thread save once.
class TerrainBatchTextureScope {
public:
    explicit TerrainBatchTextureScope(bool coverage);
    ~TerrainBatchTextureScope();
    TerrainBatchTextureScope(const TerrainBatchTextureScope&) = delete;
    TerrainBatchTextureScope& operator=(const TerrainBatchTextureScope&) = delete;

private:
    bool outermost_ = false;
    int first_ = 0;
    std::array<int, 16> saved_{};
};

// The terrain pass of the world frame, under GPU pass marker 13.
void DrawVectorMap(VectorMapRenderState& state, Camera2D camera, Rectangle view, const PointLightData& lights,
                   const Matrix* transform, MapVisualRenderState* visual, bool drawEdges);

}  // namespace infra::render_internal
