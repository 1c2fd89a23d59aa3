#pragma once

// A visibility mask per drawable static light, computed on the GPU a step at
// a time: the terrain in the light's square rasterised nine times at
// sub-pixel offsets into an occupancy image, an averaged mip pyramid of it,
// and a ray marched from the light to every pixel through the pyramid. The
// first channel says the light reaches the point unobstructed, the second
// that the point is a terrain surface it reaches (up to 12 units into the
// first solid). The cache also owns the programs that compose the halos and
// the relief from the masks.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "application/map_visual.h"
#include "application/static_map_lights.h"
#include "core/map_bounds.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

namespace halo_work_plan {

using Key = std::tuple<float, float, float>;  // x, y, radius

struct DesiredSource {
    Key key{};
    int side = 0;  // a power of two
    uint64_t sourceIndex = 0;
};

struct DrawSource {
    uint32_t color = 0;  // 0xRRGGBBAA
    Key key{};
    application::MapLight light;
    uint64_t sourceIndex = 0;
};

bool SourceOrder(const DesiredSource& a, const DesiredSource& b);
bool SourceOrder(const DrawSource& a, const DrawSource& b);
// Frees a work vector that grew large, so that one big map does not pin memory.
void ReleaseOversized(std::vector<DesiredSource>& work);
void ReleaseOversized(std::vector<DrawSource>& work);

// The mask's pixels per world unit for a world camera of that zoom (screen
// pixels per unit): a little over the screen's, at least 1 and at most 4,
// which a zoom of 0 (no camera known yet) also gets. Finer masks cost four
// times the work per doubling and look the same once filtered to the screen.
float MaskPixelsPerUnit(float cameraZoom);
// The smallest power of two covering the light's square (twice the radius)
// at that many pixels per unit, 1..4096.
int MaskSide(float radius, float pixelsPerUnit = 4.0f);
inline constexpr uint64_t kMaskBudgetBytes = 64ull << 20;
// Halves every side until the masks (2 bytes a pixel) fit the budget; false
// when even 1-pixel masks do not.
bool FitMaskBudget(std::vector<DesiredSource>& desired);

// The drawable lights of `type` whose square meets `view`, sorted, with runs
// of equal position, radius and colour merged into one of summed intensity.
void BuildDraws(std::vector<DrawSource>& out, const std::vector<application::StaticLightSource>& lights,
                application::MapLightType type, core::MapBounds view);

}  // namespace halo_work_plan

struct HaloGpuCache {
    struct Impl;
    struct ImplDeleter {
        void operator()(Impl* impl) const;
    };
    std::unique_ptr<Impl, ImplDeleter> impl;
    uint64_t masksBuilt = 0;
    uint64_t visibilityBytes = 0;
    uint64_t lightsDrawn = 0;
    uint64_t coverageBytes = 0;
    // Grows whenever a finished mask is added, removed or goes stale.
    uint64_t version = 0;
    bool batched = true;
};

// Uniform locations of a composition program.
struct HaloProgram {
    Shader shader{};
    int visibilityMask = -1;  // "visibilityMask" or "visibilityMasks[0]"
    int maskBounds = -1;
    int lightSource = -1;
    int lightColor = -1;  // "lightColor" / "lightColors[0]" / "channelEnergy"
    int surface = -1;
    int mvp = -1;
    bool Loaded() const;
};

struct HaloGpuCache::Impl {
    struct Entry {
        RenderTexture2D target{};  // two 8-bit channels
        Rectangle bounds{};
        int side = 0;
        int step = 0;  // 0 coverage passes, 2 ray march, 3 complete
        int tile = 0;
        int pass = 0;
        uint64_t coverageSignature = 0;
        bool coverageReady = false;
        bool complete = false;
    };
    std::map<halo_work_plan::Key, Entry> entries;
    std::vector<halo_work_plan::DesiredSource> desired;
    std::vector<halo_work_plan::DrawSource> draws;
    halo_work_plan::Key focusKey{};
    bool hasFocus = false;
    RenderTexture2D coverageScratch{};  // R32F, with mips after its first use
    Shader threshold{};
    int thresholdOccupancy = -1;
    int thresholdOrigin = -1;
    Shader march{};
    int marchOccupancy = -1, gridSide = -1, maxLevel = -1, sourcePixel = -1, worldPerPixel = -1, lightRadius = -1;
    HaloProgram singleHalo;
    HaloProgram batchedHalo;
    HaloProgram singleRelief;
    HaloProgram batchedRelief;
    unsigned emptyVertexArray = 0;
    // Adds the composed background halo to the bound target texel for pixel.
    struct BlitProgram {
        Shader shader{};
        int image = -1;
        int origin = -1;
        int shift = -1;
        int area = -1;
    };
    // texel for texel, and filtered for a camera moved between pixels: the
    // rasterizer would run the filtering for every pixel were it a branch.
    BlitProgram backgroundBlit;
    BlitProgram backgroundFilteredBlit;
    bool backgroundBlitFailed = false;
    // The image's tiles of no light but the quads' alpha take a constant
    // instead of a read.
    BlitProgram backgroundAlphaBlit;
    bool backgroundTilesFailed = false;
    bool programsTried = false;
    uint64_t baseSignature = 0;
    bool complete = false;
    bool failed = false;
    std::string error;

    ~Impl();
};

// One step of the cache: the desired masks, their keys, and at most one GPU
// pass for the entry in focus. Nothing without an applied occlusion geometry.
void PrepareHaloGpuCache(VectorMapRenderState& state);
// The coverage scratch for reuse by the point occupancy, only while the
// cache is complete and current; else an all-zero target.
RenderTexture2D BorrowHaloCoverageScratch(const VectorMapRenderState& state);
// The failure text, "" when none.
std::string HaloGpuCacheError(const VectorMapRenderState& state);
// The cache exists, has finished and was built for the current static lights
// and terrain.
bool HaloGpuCacheCurrent(const VectorMapRenderState& state);
HaloGpuCache* FindHaloGpuCache(const VectorMapRenderState& state);
// Links the programs that copy the cached background halo, which the first
// match frame that shows a static halo would otherwise link.
void WarmHaloBlitPrograms(VectorMapRenderState& state);
// The next frame that draws the static halo, halos in view or not, also
// draws each program that copies the background image over nothing, in that
// frame's target and state: a software rasteriser builds a program's code
// on its first draw, not at its link. False takes back one that did not come.
void DrawHaloCopiesInNextFrame(VectorMapRenderState& state, bool draw = true);

inline constexpr const char* kHaloBudgetError = "GPU Halo visibility exceeds its residency budget.";
inline constexpr const char* kHaloProgramsError = "GPU Halo cache shaders/vertex array unavailable.";
inline constexpr const char* kHaloCoverageError = "GPU Halo coverage framebuffer allocation failed.";
inline constexpr const char* kHaloVisibilityError = "GPU Halo visibility framebuffer allocation failed.";

}  // namespace infra::render_internal
