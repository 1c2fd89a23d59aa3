// The shared window with the shipped robot atlas, the glow texture and the world
// sprite batch, and frames drawn through a world camera and read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

#include "infra/draw/hud_batch.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/render/state/render_assets.h"
#include "infra/render/state/render_state.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/robot/shipped_vedav_atlas.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace zm_robot_test {

inline constexpr Color kBackground{200, 204, 210, 255};

// The shipped robot atlas and the glow texture, in the open window.
inline void LoadRobotAssets(infra::render_internal::RenderAssets& assets) {
    zm_test::LoadShippedVedavSprites(assets.vedav);
    Image glow = infra::render_internal::MakeGlowImage();
    assets.glow = LoadTextureFromImage(glow);
    UnloadImage(glow);
    SetTextureFilter(assets.glow, TEXTURE_FILTER_BILINEAR);
    assets.glowLoaded = assets.glow.id != 0;
}

inline void UnloadRobotAssets(infra::render_internal::RenderAssets& assets) {
    infra::render_internal::UnloadVedavSprites(assets.vedav);
    if (assets.glow.id != 0) UnloadTexture(assets.glow);
    assets.glow = {};
}

// On the program's shared window, which keeps the HUD batch from test to test.
class RobotWindow : public zm_test::WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(kWidth, kHeight, "robots"));
        ASSERT_TRUE(infra::ui::PrepareHudBatch());
        LoadRobotAssets(assets);
        ASSERT_TRUE(assets.vedav.loaded);
        camera.offset = {kWidth / 2.0f, kHeight / 2.0f};
        camera.zoom = 3.5f;
    }
    void TearDown() override {
        UnloadRobotAssets(assets);
        infra::ui::EndHudBatch();
    }

    // One frame drawn in world units through the camera, inside the world
    // sprite batch unless asked otherwise.
    Image Render(const std::function<void()>& draw, bool batch = true) {
        infra::render_internal::GetRenderState().camera = camera;
        BeginDrawing();
        ClearBackground(kBackground);
        BeginMode2D(camera);
        if (batch) { EXPECT_TRUE(infra::ui::BeginWorldSpriteBatch()); }
        draw();
        if (batch) infra::ui::EndHudBatch();
        EndMode2D();
        Image image = Capture();
        EndDrawing();
        return image;
    }

    // The screen pixel of a world point.
    Color At(const Image& image, core::Vec2 world) const {
        const int x = static_cast<int>(std::floor((world.x - camera.target.x) * camera.zoom + camera.offset.x));
        const int y = static_cast<int>(std::floor((world.y - camera.target.y) * camera.zoom + camera.offset.y));
        return GetImageColor(image, x, y);
    }

    infra::render_internal::RenderAssets assets{};
    Camera2D camera{};
};

inline bool IsBackground(Color c, int tolerance = 6) {
    return std::abs(c.r - kBackground.r) <= tolerance && std::abs(c.g - kBackground.g) <= tolerance &&
           std::abs(c.b - kBackground.b) <= tolerance;
}

inline int ChannelGap(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Pixels whose colour differs by more than `tolerance` in some channel.
inline int CountDifferent(const Image& a, const Image& b, int tolerance) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) count += ChannelGap(GetImageColor(a, x, y), GetImageColor(b, x, y)) > tolerance;
    }
    return count;
}

inline int CountNotBackground(const Image& a) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) count += !IsBackground(GetImageColor(a, x, y));
    }
    return count;
}

}  // namespace zm_robot_test
