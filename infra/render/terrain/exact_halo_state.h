#pragma once

// The exact halo surface: an off-screen float image of the screen holding
// the halo light that reaches terrain surfaces, scaled by 2^-64, with the
// inputs it was last rendered for. Owns the halo mask cache.

#include <cstdint>
#include <memory>

#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct HaloGpuCache;

struct ExactHaloRenderState {
    RenderTexture2D target{};
    bool valid = false;
    Camera2D camera{};
    uint64_t appliedCount = 0;
    uint64_t cacheVersion = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    float gain = 1.0f;
    std::shared_ptr<HaloGpuCache> haloCache;
    uint64_t haloDrawCalls = 0;  // composition draws of the current halo draw
    uint64_t haloProgress = 0;   // GPU steps of the cache
    // The background halo as last composed, the size of the viewport it was
    // drawn for, and the key of everything it was composed from; a frame
    // with the same key adds it in one draw instead of composing again.
    RenderTexture2D background{};
    uint64_t backgroundKey = 0;
    uint64_t backgroundLastKey = 0;  // of the previous background halo
    bool backgroundValid = false;
    uint64_t backgroundRenders = 0;
    uint64_t backgroundReuses = 0;
};

// Gives the target back and drops the cache: every field as new.
void ReleaseExactHalo(ExactHaloRenderState& halo);

}  // namespace infra::render_internal
