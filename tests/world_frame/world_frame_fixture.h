#pragma once

// The test program's shared window with a render state per test whose GPU
// objects go back at the test's end, and the frame read back just before it
// is presented (DrawWorld presents by itself).

#include <gtest/gtest.h>

#include <memory>

#include "application/client/view/hud_state.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/render/players/player_neon_trails.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/world/world_abyss.h"
#include "tests/raylib/display.h"

namespace world_frame_test {

inline Image& PresentedFrame() {
    static Image image{};
    return image;
}

inline int CapturePresentedFrame() {
    Image& image = PresentedFrame();
    if (image.data != nullptr) UnloadImage(image);
    image = LoadImageFromScreen();
    return 0;  // the ordinary present follows
}

class WorldWindowTest : public zm_test::WindowTest {
protected:
    // A new window is a new context, for which the software rasteriser starts
    // over; that was a large part of a world frame test's processor time.
    void SetUp() override {
        // The reticle's program lives on the window's context: a test of
        // another fixture that opens its own window would leave it dead.
        zm_test::OnSharedWindowClose(&infra::ui::UnloadAimReticle);
        ASSERT_TRUE(zm_test::OpenSharedWindow(kWidth, kHeight, "test"));
        state = std::make_unique<infra::render_internal::RenderState>();
        state->camera.offset = {kWidth * 0.5f, kHeight * 0.5f};
        state->camera.zoom = 1.0f;
        // The scene clock otherwise counts from when the shared window opened,
        // so what an animated layer shows would depend on the tests before.
        state->sceneTimeOverride = 1.0;
        infra::render_internal::ResetWorldAbyss();
        ZelmoranSetPresentHook(&CapturePresentedFrame);
    }

    void TearDown() override {
        ZelmoranSetPresentHook(nullptr);
        Image& image = PresentedFrame();
        if (image.data != nullptr) UnloadImage(image);
        image = Image{};
        Release(state->worldTarget);
        Release(state->ping);
        Release(state->pong);
        if (state->vectorMap) infra::render_internal::UnloadVectorMap(*state->vectorMap);
        infra::render_internal::UnloadPlayerNeonTrails(state->neonTrails);
        infra::ui::ReleaseHudBatch();  // each test starts without it, as in a new window
        state.reset();
    }

    static void Release(RenderTexture& target) {
        if (target.id != 0 || target.texture.id != 0) UnloadRenderTexture(target);
        target = RenderTexture{};
    }

    std::unique_ptr<infra::render_internal::RenderState> state;
    core::GameState game;
    application::client::HudState hud;
};

}  // namespace world_frame_test
