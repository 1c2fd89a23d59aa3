#pragma once

// Relief lights shade the terrain's surfaces: three screen-aligned float
// images over the view and a margin around it, one per colour channel, each holding the irradiance the relief
// lights send to every visible surface point in four directional lobes
// (+x, -x, +y, -y), scaled by 2^-64. Written in one three-attachment pass
// when the GPU allows it, else one pass per channel.

#include <array>
#include <cstdint>
#include <memory>

#include "infra/render/terrain/screen_cover.h"
#include "infra/render/terrain/vector_map_state.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct StaticReliefGpuState {
    struct Recorded {
        uint64_t signature = 0;
        uint64_t cacheVersion = 0;
        unsigned mrtFramebuffer = 0;
        bool mrtTried = false;
        bool mrtAllowedAtRender = false;
    };
    std::unique_ptr<Recorded> recorded = std::make_unique<Recorded>();
    std::array<RenderTexture2D, 3> targets{};  // red, green, blue
    ScreenCover cover;                         // the view and margin they were rendered for
    // Where the frame prepared last reads them (see ScreenCoverSampleRect).
    std::array<float, 4> sampleRect{};
    bool valid = false;
    bool mrtAllowed = true;
    // The targets' filter: 1 nearest, 2 bilinear, 0 not set since they
    // were made.
    int filter = 0;
    float gain = 1.0f;  // the braziers' gain they were made at
    uint64_t buildCount = 0;
    uint64_t flickerRedraws = 0;  // of the braziers' relief alone, at a new gain
    uint64_t targetBytes = 0;

    StaticReliefGpuState() = default;
    StaticReliefGpuState(const StaticReliefGpuState&) = delete;
    StaticReliefGpuState& operator=(const StaticReliefGpuState&) = delete;
    ~StaticReliefGpuState();
};

inline constexpr double kMaxReliefPixels = 1398101.0;
inline constexpr uint64_t kMaxReliefBytes = 64ull << 20;

struct ReliefSize {
    int width = 1;
    int height = 1;
    double scale = 1.0;  // target texels per screen unit
};
// The targets' size for a screen of w x h at the given render scale, margin
// aside.
ReliefSize StaticReliefSize(int w, int h, double renderScale);

// Re-rendered only when the relief lights, cache, screen or zoom changed, or
// the camera moved past the targets' margin; a new brazier gain alone makes
// again only the texels the braziers' relief lights reach.
void PrepareStaticReliefGpu(VectorMapRenderState& state, Camera2D camera);
bool StaticReliefReady(const VectorMapRenderState& state);
const StaticReliefGpuState* FindStaticRelief(const VectorMapRenderState& state);
// Where the frame prepared last reads the targets: (origin, extent) in window
// pixels for texture((gl_FragCoord.xy - origin) / extent); zeros when not ready.
std::array<float, 4> StaticReliefSampleRect(const VectorMapRenderState& state);

}  // namespace infra::render_internal
