// The process's shared window for UI tests: the toolkit's shaders and its HUD
// batch stay loaded on it from test to test (their programs compiled once)
// and are released before it closes.
#pragma once

#include "infra/draw/hud_batch.h"
#include "infra/draw/ui_shaders.h"
#include "tests/raylib/display.h"

namespace zm_test {

inline void ReleaseUiShaders() {
    infra::ui::UnloadSdfShader();  // with the HUD batch
    infra::ui::UnloadBoxShader();
}

// A test ends its use with infra::ui::EndHudBatch and leaves the rest.
inline bool OpenSharedUiWindow(int width, int height, const char* title) {
    if (!OpenSharedWindow(width, height, title)) return false;
    OnSharedWindowClose(&ReleaseUiShaders);
    return true;
}

}  // namespace zm_test
