#pragma once

// Point lights stopped by terrain: an occupancy grid over a world square
// around the frame's lights (1 where the terrain is opaque, averaged mips,
// so that a mip texel of exactly 0 or 1 proves its cell empty or solid),
// and, with light shadows on, a shadow map of entry and exit distances per
// light and direction that the terrain reads instead of walking the grid.

#include <cstdint>
#include <memory>

#include "infra/render/terrain/point_lights.h"
#include "infra/render/terrain/terrain_coverage.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct PointLightGpuState {
    struct Impl;
    struct ImplDeleter {
        void operator()(Impl* impl) const;
    };
    std::unique_ptr<Impl, ImplDeleter> impl;
    uint64_t builds = 0;  // grids installed
    uint64_t gpuBytes = 0;
    uint64_t terrainUses = 0;
    uint64_t coveragePasses = 0;
    uint64_t shadowBuilds = 0;
    uint64_t aheadBuilds = 0;
    uint64_t aheadSteps = 0;
    uint64_t aheadPixels = 0;
    uint64_t abandonedBuilds = 0;
    uint64_t failedPredictions = 0;
    uint64_t frameSteps = 0;
    uint64_t framePixels = 0;
};

struct PointLightGpuState::Impl {
    RenderTexture2D occupancy{};     // R32F with mips: the grid
    RenderTexture2D accumulation{};  // 8-bit: the 0-or-1 result being accumulated
    Shader diskProgram{};
    unsigned emptyVertexArray = 0;
    int occupancyLocation = -1;
    int sampleOriginLocation = -1;
    int side = 0;  // a power of two; 0: no grid
    int maxMip = 0;
    Rectangle bounds{};
    uint64_t signature = 0;
    // The next grid, built ahead of time in tiles while the lights move.
    Rectangle pendingBounds{};
    uint64_t pendingSignature = 0;
    int pendingSide = 0;
    int pendingTile = 0;
    int progress = 0;
    int total = 0;
    bool pending = false;
    PixelRect pendingRect{};
    Rectangle lastArea{};
    bool lastAreaValid = false;
    bool stampValid = false;
    uint64_t stamp = 0;
    uint64_t callCounter = 0;
    Rectangle lightBounds{};
    bool active = false;
    bool ready = false;
    bool failed = false;
    Rectangle requestArea{};
    uint32_t flags = 0;
    uint64_t calls = 0;
    uint64_t reused = 0;
    uint64_t outside = 0;
    uint64_t signatureChanged = 0;
    uint64_t notResident = 0;
    // Time and GPU work of the preparation calls made with the render debug on.
    double lastMs = 0.0;
    double totalMs = 0.0;
    uint64_t drawsDelta = 0;
    uint64_t bindsDelta = 0;
    // The shadow map: `columns` directions by 16 lights.
    RenderTexture2D shadowMap{};
    Shader shadowProgram{};
    int shadowLocations[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint64_t shadowSignature = 0;
    bool shadowValid = false;
    bool shadowFailed = false;
    // The map is traced into `shadowBlocks`, four texel rows a light with
    // 16 neighbouring directions in each 4 x 4 block, then copied into
    // `shadowMap`: the rasteriser shades a block in one go and walks every
    // ray of it as long as its longest, so a block of one light's
    // neighbouring rays costs less than one of four lights.
    RenderTexture2D shadowBlocks{};
    Shader shadowCopyProgram{};
    int shadowCopySource = -1;
    // What each row was last traced for; a row whose light and grid are
    // the same keeps its texels.
    uint64_t shadowRowKeys[16] = {};
    bool shadowRowsKnown = false;
    uint64_t shadowRowsTraced = 0;

    ~Impl();
};

inline constexpr uint32_t kOcclusionNoGrid = 1;
inline constexpr uint32_t kOcclusionOutside = 2;
inline constexpr uint32_t kOcclusionSignatureChanged = 4;
inline constexpr uint32_t kOcclusionWaitsForStones = 8;
inline constexpr uint32_t kOcclusionGpuFailed = 16;

// The grid's side for a square of world size s: the smallest power of two
// of at least 2 pixels per unit, at most 2048.
int PointGridSide(float worldSize);
// The number of shadow map columns for a light shadow size: a power of two,
// 256..4096.
int PointShadowColumns(int lightShadowSize);

// The widest disk a light that appears during play lights (a blast's): the
// light area leaves room for one anywhere in view.
inline constexpr float kWidestPointLightRadius = 448.0f;

// Links the grid's disk program ahead of the first frame a light needs it.
void WarmPointDiskProgram(VectorMapRenderState& state);
// Keeps the grid current over `area`, the union of the frame's light disks.
void PreparePointDisk(VectorMapRenderState& state, Rectangle area, bool clipToTerrain);
// The frame's light area, the grid over it and, with shadows on, the map.
// The area is the union of the lights' disks, widened over the view as far
// as a light of the widest radius anywhere in it could reach.
void PreparePointOcclusionGpu(VectorMapRenderState& state, Camera2D camera, Rectangle view,
                              const PointLightData& lights, bool clipToTerrain);
// For the arena warm-up: false when the grid of the active light area
// cannot be made.
bool WarmPointOcclusionGpu(VectorMapRenderState& state);

PointLightGpuState* FindPointLightGpu(const VectorMapRenderState& state);
Texture2D PointOcclusionGpuTexture(const VectorMapRenderState& state);
bool PointOcclusionGpuFailed(const VectorMapRenderState& state);
// The shadow map when it is valid for exactly these lights, else id 0.
Texture2D PointShadowMapTexture(const VectorMapRenderState& state, const PointLightData& lights);

struct PointOcclusionDiagnostics {
    Rectangle requestArea{};
    Rectangle bounds{};
    int32_t side = 0;
    uint32_t flags = 0;
    uint64_t calls = 0;
    uint64_t reused = 0;
    uint64_t outside = 0;
    uint64_t signatureChanged = 0;
    uint64_t notResident = 0;
    double lastMs = 0.0;
    double totalMs = 0.0;
    uint64_t drawsDelta = 0;
    uint64_t bindsDelta = 0;
    bool ready = false;
};
PointOcclusionDiagnostics ReadPointOcclusionDiagnostics(const VectorMapRenderState& state);

}  // namespace infra::render_internal

namespace infra::render_internal {

// What a terrain draw binds for point occlusion: the grid (mode 1) or the
// shadow map for these lights (mode 2); texture 0 and zeros without a grid.
struct PointOcclusionBinding {
    unsigned texture = 0;
    float bounds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float grid[3] = {0.0f, 0.0f, 0.0f};
};
// Counts a terrain use of the grid when there is one.
PointOcclusionBinding BindPointOcclusion(VectorMapRenderState& state, const PointLightData& lights);

}  // namespace infra::render_internal
