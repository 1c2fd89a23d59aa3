// Functions shared between the library's modules and not part of the public API.
#ifndef RAYLIB_CORE_INTERNAL_H
#define RAYLIB_CORE_INTERNAL_H

#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"

#if defined(__cplusplus)
extern "C" {
#endif

void LoadFontDefault(void);
void UnloadFontDefault(void);

// Size of the framebuffer currently drawn into (screen or render texture).
int GetCurrentFboWidth(void);
int GetCurrentFboHeight(void);

// True from the graphics start in InitWindow until CloseWindow: GPU objects
// can be made. Before it, loads keep their CPU side only.
bool IsGpuReady(void);

// The installed native back end (a copy owned by rlgl), null on OpenGL.
extern const rlNativeBackend *zelmoranNative;

// Points the loader's query entry points at shims over the native table's timers.
void zelmoranInstallNativeQueryShims(void);

// One level of `channels` 8-bit channels from the one above it as the
// driver's linear blit makes it: each texel samples the level above
// bilinearly at its own centre, clamped to the edge, so an exact halving
// averages 2 x 2 texels.
void HalveMipLevel(const unsigned char *from, int fromWidth, int fromHeight, unsigned char *to, int width, int height,
                   int channels);

#if defined(__cplusplus)
}
#endif

#endif
