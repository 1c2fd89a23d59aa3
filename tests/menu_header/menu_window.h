// Menu header tests: the process's shared window under its private Xvfb at the
// size a test asks for, with the shipped robot atlas, hub marks and the HUD
// batch, the menu statics reset around every test, and one menu frame drawn
// and read back.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "application/client/menus/menu_view.h"
#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/render/assets/vedav_sprites.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/robot/shipped_vedav_atlas.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace zm_menu_test {

inline constexpr Color kBackdrop{200, 30, 200, 255};  // a colour no menu part uses

class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        infra::ui::SetUiDrawRecorder(nullptr);
        application::client::i18n::detail::resolver = nullptr;
        // The window, its shaders and the HUD batch stay for the next test.
        if (IsWindowReady()) {
            infra::render_internal::UnloadVedavSprites(infra::render_internal::GetRenderState().assets.vedav);
            infra::ui::UnloadHubArt();
            infra::ui::EndHudBatch();
        }
        Reset();
    }
    static void Reset() {
        infra::ui::GetFrameContext() = infra::ui::FrameContext{};
        infra::ui::MenuInteractionState() = infra::ui::MenuInteraction{};
        application::client::frame_detail::Data() = application::client::frame_detail::Store{};
    }
    void Open(int width, int height, bool robot = true) {
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(width, height, "menu header"));
        infra::ui::LoadHubArtFrom(ZM_SOURCE_DIR);
        ASSERT_TRUE(infra::ui::PrepareHudBatch());
        if (robot) {
            auto& vedav = infra::render_internal::GetRenderState().assets.vedav;
            zm_test::LoadShippedVedavSprites(vedav);
            ASSERT_TRUE(vedav.loaded);
        }
    }

    struct Input {
        float x = -1.0f, y = -1.0f;
        bool down = false, pressed = false, released = false, accept = false;
    };

    // One menu frame of the view's page around `draw`, read back before it ends.
    Image Frame(application::client::MenuViewState& view, const Input& in, const std::function<void()>& draw) {
        view.pointer = core::Vec2{in.x, in.y};
        view.input = application::client::MenuInput{};
        view.input.pointerDown = in.down;
        view.input.primaryPressed = in.pressed;
        view.input.primaryReleased = in.released;
        view.input.accept = in.accept;
        BeginDrawing();
        ClearBackground(kBackdrop);
        infra::ui::BeginFrame(Vector2{in.x, in.y}, in.down, in.pressed, in.released);
        infra::ui::BeginModernMenu(view, view.currentPage);
        draw();
        infra::ui::EndModernMenu();
        rlDrawRenderBatchActive();
        Image image = LoadImageFromScreen();
        infra::ui::EndFrame();
        EndDrawing();
        return image;
    }
    Image Frame(application::client::MenuViewState& view, const std::function<void()>& draw) {
        return Frame(view, Input{}, draw);
    }
    // A press and its release on the rectangle's centre, two frames.
    void Click(application::client::MenuViewState& view, Rectangle r, const std::function<void()>& draw) {
        const float x = r.x + 0.5f * r.width, y = r.y + 0.5f * r.height;
        UnloadImage(Frame(view, Input{x, y, true, true, false, false}, draw));
        UnloadImage(Frame(view, Input{x, y, false, false, true, false}, draw));
    }
    // The focus put on control `index` and accepted, in one frame.
    void Accept(application::client::MenuViewState& view, int index, const std::function<void()>& draw) {
        auto& m = infra::ui::MenuInteractionState();
        m.menuId = view.currentPage;
        m.focusIndex = index;
        m.lastControlCount = 16;
        UnloadImage(Frame(view, Input{-1.0f, -1.0f, false, false, false, true}, draw));
    }
};

// Counts the pixels of a rectangle that differ from the backdrop.
inline int PaintedPixels(const Image& image, Rectangle r) {
    int count = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            const Color c = GetImageColor(image, x, y);
            if (c.r != kBackdrop.r || c.g != kBackdrop.g || c.b != kBackdrop.b) ++count;
        }
    }
    return count;
}

}  // namespace zm_menu_test
