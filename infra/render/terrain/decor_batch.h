#pragma once

// The decor batch: a whole decor plane (its sprites and drawing meshes) in
// as few draws as possible, one in the common case. Up to 16 layers share a
// draw, their cameras, light and fog passed as uniform arrays and picked per
// vertex; up to 16 textures are bound at once, or on a software rasteriser
// one image and its light, a draw for each run of them. An optional fast
// path: any condition it cannot meet leaves the plane to the per-layer
// drawing, and a failed initialisation disables it for the life of the
// visual-layer state.

#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "infra/render/terrain/decor_atlas.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/shader_texts.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct DecorBatchStats {
    uint64_t gpuBytes = 0;
    uint64_t cpuBytes = 0;
    uint64_t draws = 0;
    uint64_t indices = 0;
    uint64_t uploadBytes = 0;
    uint64_t stateBytes = 0;
    uint64_t residentBytes = 0;
    uint64_t residentUploadBytes = 0;
    uint64_t vertexUploadBytes = 0;
    uint64_t indexUploadBytes = 0;
    uint64_t residentReuses = 0;
    uint64_t residentMisses = 0;
    uint64_t unifiedDraws = 0;
    uint64_t rawDraws = 0;
    uint64_t litDraws = 0;
    uint64_t premultipliedDraws = 0;
    uint64_t modeChanges = 0;
    uint64_t modeFlushes = 0;
    uint64_t capacityFlushes = 0;
    uint64_t unifiedRefusals = 0;
    uint64_t unifiedAvailable = 0;  // flag in the low byte
    uint64_t texturesBound = 0;     // summed over the draws
    uint64_t atlasSprites = 0;      // sprites drawn from the image atlas
    uint64_t atlasPages = 0;        // of the atlas as it stands
    uint64_t atlasBytes = 0;
};

namespace decor_batch {
inline constexpr int kVertexBytes = 32;
inline constexpr int kVertexBufferBytes = 2097152;  // 65,536 vertices
inline constexpr int kIndexBufferBytes = 131072;
inline constexpr uint32_t kMaxDynamicVertices = 32766;
inline constexpr uint32_t kMaxIndices = 65535;
inline constexpr uint32_t kResidentBase = 32768;
inline constexpr uint32_t kMaxResidentVertices = 32766;
inline constexpr size_t kMaxResidentEntries = 64;
inline constexpr size_t kMaxSprites = 8192;
inline constexpr int kSlots = 16;
inline constexpr uint32_t kModeRaw = 1;
inline constexpr uint32_t kModeLit = 2;
inline constexpr uint32_t kModePremultiplied = 4;
}  // namespace decor_batch

struct DecorBatchVertex {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
    unsigned char r = 255, g = 255, b = 255, a = 255;
    float layer = 0.0f;  // layer slot, or a resident drawing's layer tag
    float image = 0.0f;  // image slot, or -1 for a resident drawing vertex
};
static_assert(sizeof(DecorBatchVertex) == decor_batch::kVertexBytes);

struct DecorBatchSprite {
    uint64_t layerPosition = 0;  // 1-based, counting every layer of the visual
    uint64_t decor = 0;
    Texture2D texture{};
};

// One decor layer as the batch draws it in this view.
struct DecorBatchLayer {
    Matrix mvp{};
    DecorReceiverParameters receiver;
    bool lit = false;  // the receiver parameters hold for this view
    uint64_t tag = 0;  // two records with equal tags are the same layer
};

struct DecorBatchState {
    struct Impl {
        struct Locations {
            int32_t layerMvp = -1, images = -1, worldOriginX = -1, worldYViewport = -1, lightBounds = -1,
                    atmospheres = -1, fogModes = -1, receiverModes = -1, colDiffuse = -1, recordIds = -1,
                    layerImageSlots = -1;
        };
        // One program of the batch with `slots` image samplers.
        struct Program {
            Shader shader{};
            Locations at;
            int32_t slots = 0;
            int32_t samplers = -1;  // textures whose units the sampler array was last given
            bool failed = false;    // did not build: the 16-sampler program stands in
        };
        static constexpr size_t kVariants = std::size(kDecorBatchSlotVariants);
        // By kind (raw, lit, unified) and by size. The 16-sampler programs
        // are built at start-up; the smaller ones by their first flush.
        std::array<std::array<Program, kVariants>, 3> programs{};
        unsigned vertexArray = 0;
        unsigned vertexBuffer = 0;
        unsigned indexBuffer = 0;
        bool disabled = false;
        bool currentPremultiplied = false;
        bool currentLit = false;
        bool dualSource = false;  // chosen at the start of each plane draw
        // A software rasteriser fetches from every sampler of the program on
        // every fragment, whichever the record picks: a draw there holds one
        // record's image and light alone, consecutive records of the same
        // textures still sharing it. On where the renderer is a software one.
        bool oneTexturePerDraw = false;
        int32_t maxDrawBuffers = 1;
        std::vector<DecorBatchVertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<DecorBatchSprite> sprites;
        struct Resident {
            uint32_t vertexArray = 0;
            uint32_t vertexCount = 0;
            uint32_t tag = 0;
            uint64_t first = 0;
            bool whiteCell = false;  // its texture coordinates point at the atlas's white cell
        };
        std::array<Resident, decor_batch::kMaxResidentEntries> resident{};
        size_t residentCount = 0;
        uint64_t residentFill = 0;
        std::array<uint32_t, decor_batch::kSlots> textures{};
        int32_t textureCount = 0;
        std::array<DecorBatchLayer, decor_batch::kSlots> layers{};
        std::array<int32_t, decor_batch::kSlots> layerLightSlots{};
        std::array<int32_t, decor_batch::kSlots> layerImageSlots{};
        int32_t layerCount = 0;
        uint32_t modeBits = 0;
        DecorBatchStats stats;
        bool unifiedAvailable = false;
        DecorAtlas atlas;

        bool Initialize();
        // Room for one layer's geometry with one texture, flushing first when
        // it would not fit: the texture's slot in the high 32 bits, the
        // layer's in the low 32. The caller appends exactly that geometry.
        uint64_t Record(const DecorBatchLayer& layer, uint32_t texture, uint32_t indexCount, uint32_t vertexCount);
        // Submits what was recorded in one draw and empties the batch.
        void Flush();
        // The smallest built program of `kind` that holds `textures` images,
        // building it on first use; the 16-sampler one when it does not build.
        Program& ProgramFor(DecorBatchProgram kind, int32_t textures);
        // Builds one program and gives its samplers their units: nullptr, or
        // what failed (the program is then marked failed and left empty).
        const char* Build(Program& program, DecorBatchProgram kind, int32_t slots);
    };

    std::unique_ptr<Impl> impl;
    bool preferUnified = false;  // nothing sets it: every draw uses the split programs
    bool useAtlas = true;        // off: every sprite samples its image's own texture (for comparisons)

    DecorBatchState();
    DecorBatchState(const DecorBatchState&) = delete;
    DecorBatchState& operator=(const DecorBatchState&) = delete;
    ~DecorBatchState();
};

// Flushes raylib's batch and saves what a batch draw changes: program,
// vertex array, array buffer, active unit, blending and the textures of
// units 0 to 15; puts them back when it ends, or raylib's default alpha
// blending in place of the saved blending once restoreDefault is set.
class StateGuard {
public:
    StateGuard();
    ~StateGuard();
    StateGuard(const StateGuard&) = delete;
    StateGuard& operator=(const StateGuard&) = delete;
    bool restoreDefault = false;

private:
    int program_ = 0;
    int vertexArray_ = 0;
    int arrayBuffer_ = 0;
    int activeTexture_ = 0;
    std::array<int, 6> blend_{};
    bool blending_ = false;
    std::array<int, decor_batch::kSlots> textures_{};
};

// The allocated bytes of a buffer as the driver (or native device) reports
// them; -1 without the query.
int AllocatedBufferBytes(unsigned buffer);

// Creates the batch state and initialises it once, when the batch switch is
// on, the window is ready and the visual has decor or drawings.
void PrepareDecorBatch(MapVisualRenderState& state, const application::MapVisual& visual);

// Brings the batch's image atlas up to the visual's decor images when the
// image cache changed since it was made.
void RefreshDecorBatchAtlas(MapVisualRenderState& state, const application::MapVisual& visual);

DecorBatchStats GetDecorBatchStats(const MapVisualRenderState& state);

// Forgets the resident drawing meshes, for a rebuild of the drawings.
void ForgetDecorBatchResidents(MapVisualRenderState& state);

// Draws every layer of the plane through the batch, or returns false with
// nothing drawn and the GPU state untouched, one refusal event counted.
bool TryDrawDecorBatch(MapVisualRenderState& state, const application::MapVisual& visual, Camera2D camera,
                       application::LayerPlane plane, float time, bool onRequestLayers);

}  // namespace infra::render_internal
