#pragma once

// The exact halo surface: an off-screen float image of the screen and a
// margin around it holding the halo light that reaches terrain surfaces,
// scaled by 2^-64, with the inputs it was last rendered for. Owns the halo
// mask cache.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "infra/render/terrain/screen_cover.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct HaloGpuCache;

struct ExactHaloRenderState {
    RenderTexture2D target{};
    bool valid = false;
    ScreenCover cover;  // the view and margin it was rendered for
    // Where the frame prepared last reads it (see ScreenCoverSampleRect).
    std::array<float, 4> sampleRect{};
    uint64_t appliedCount = 0;
    uint64_t cacheVersion = 0;
    float gain = 1.0f;
    uint64_t renders = 0;
    uint64_t flickerRedraws = 0;  // of the braziers' halos alone, at a new gain
    std::shared_ptr<HaloGpuCache> haloCache;
    uint64_t haloDrawCalls = 0;  // composition draws of the current halo draw
    uint64_t haloProgress = 0;   // GPU steps of the cache
    // The background halo as last composed over the viewport and a margin,
    // the view it was drawn for, and the key of everything else it was
    // composed from; a frame with the same key whose view lies within the
    // margin adds it in one draw instead of composing again.
    RenderTexture2D background{};
    ScreenCover backgroundCover;  // in viewport pixels
    uint64_t backgroundKey = 0;
    uint64_t backgroundLastKey = 0;  // of the previous background halo
    bool backgroundValid = false;
    uint64_t backgroundRenders = 0;
    uint64_t backgroundReuses = 0;
    // Per tile of kBackgroundTile texels of the image, rows from its first
    // texel row: 0 nothing (no light within a texel of it, no quad), 1 a
    // quad's alpha only (no light within a texel of it, alpha one on every
    // texel), 2 anything else, or where that cannot be told from the quads
    // and the lights' reach. Empty when not classified.
    std::vector<uint8_t> backgroundTiles;
    int backgroundTileColumns = 0;
    int backgroundTileRows = 0;
    // The next static halo draw also draws the image's copy programs over
    // nothing (DrawHaloCopiesInNextFrame); how many such draws were made.
    bool warmCopiesPending = false;
    uint64_t warmCopiesDrawn = 0;
};

inline constexpr int kBackgroundTile = 32;

// Gives the target back and drops the cache: every field as new.
void ReleaseExactHalo(ExactHaloRenderState& halo);

}  // namespace infra::render_internal
