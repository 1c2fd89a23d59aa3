// Functions shared between the library's modules and not part of the public API.
#ifndef RAYLIB_CORE_INTERNAL_H
#define RAYLIB_CORE_INTERNAL_H

#include "raylib_core/raylib.h"

#if defined(__cplusplus)
extern "C" {
#endif

void LoadFontDefault(void);
void UnloadFontDefault(void);

// Size of the framebuffer currently drawn into (screen or render texture).
int GetCurrentFboWidth(void);
int GetCurrentFboHeight(void);

#if defined(__cplusplus)
}
#endif

#endif
