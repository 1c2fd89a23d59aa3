// The setup pages' test bench: the process's shared window under its private
// Xvfb at the size a test asks for, the pages' art released after every test, the
// draw recorder, whole page frames driven by the view's pointer and keys with
// the last frame read back as it is presented, and small real maps written by
// the map files into a temporary folder and read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/map_document.h"
#include "core/game_map.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_shaders.h"
#include "infra/maps/map_files.h"
#include "infra/render/assets/assets.h"
#include "infra/render/assets/main_menu_assets.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"
#include "tests/ui_batch/shared_ui_window.h"

namespace zm_setup_test {

namespace ac = application::client;

inline Image presented{};
inline int PresentedFrame() {
    if (presented.data != nullptr) UnloadImage(presented);
    rlDrawRenderBatchActive();
    presented = LoadImageFromScreen();
    return 0;
}

class SetupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        char pattern[] = "/tmp/zm-setup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        infra::ui::SetUiDrawRecorder(nullptr);
        ZelmoranSetPresentHook(nullptr);
        if (presented.data != nullptr) UnloadImage(presented);
        presented = Image{};
        // The window, its shaders and the HUD batch stay for the next test.
        if (IsWindowReady()) {
            infra::render_internal::UnloadMainMenuAssets(infra::render_internal::GetRenderState().assets.mainMenu);
            infra::ui::EndHudBatch();
        }
        Reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static void Reset() {
        infra::ui::GetFrameContext() = infra::ui::FrameContext{};
        infra::ui::MenuInteractionState() = infra::ui::MenuInteraction{};
        infra::render_internal::GetRenderState().assets.mainMenu = infra::render_internal::MainMenuAssets{};
    }
    void Open(int width, int height) {
        ASSERT_TRUE(zm_test::OpenSharedUiWindow(width, height, "setup"));
        ZelmoranSetPresentHook(PresentedFrame);
        infra::ui::SetUiDrawRecorder(&recorder);
    }

    struct Input {
        float x = -1.0f, y = -1.0f;
        bool down = false, pressed = false, released = false;
        bool accept = false, left = false, right = false;
    };
    // One page frame; the recorder and the actions hold this frame's alone.
    void Frame(const std::function<void(ac::MenuViewState&, ac::MenuActions&)>& page) { Frame(page, Input{}); }
    void Frame(const std::function<void(ac::MenuViewState&, ac::MenuActions&)>& page, const Input& in) {
        PollInputEvents();
        view.pointer = core::Vec2{in.x, in.y};
        view.input = ac::MenuInput{};
        view.input.pointerDown = in.down;
        view.input.primaryPressed = in.pressed;
        view.input.primaryReleased = in.released;
        view.input.accept = in.accept;
        view.input.left = in.left;
        view.input.right = in.right;
        recorder = infra::ui::UiDrawRecorder{};
        actions = ac::MenuActions{};
        page(view, actions);
    }
    // A press and its release at the point, one frame each; the actions are the release frame's.
    void Click(const std::function<void(ac::MenuViewState&, ac::MenuActions&)>& page, Vector2 at) {
        Frame(page, Input{at.x, at.y, true, true, false});
        Frame(page, Input{at.x, at.y, false, false, true});
    }
    // The focus put on control `index` and shown for one quiet frame (so a
    // control that owns left and right says so), then a frame with the keys.
    void Keys(const std::function<void(ac::MenuViewState&, ac::MenuActions&)>& page, int index, const Input& keys) {
        auto& m = infra::ui::MenuInteractionState();
        m.menuId = view.currentPage;
        m.focusIndex = index;
        m.focusShown = true;
        m.lastControlCount = std::max(m.lastControlCount, index + 1);
        m.lastPointer = Vector2{keys.x, keys.y};
        Frame(page, Input{keys.x, keys.y});
        m.focusIndex = index;
        m.focusShown = true;
        Frame(page, keys);
    }

    // The first recorded box whose rectangle equals r within half a pixel.
    const infra::ui::UiDrawRecord* BoxAt(Rectangle r) const {
        for (const infra::ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind != infra::ui::UiDrawKind::Box) continue;
            if (std::abs(d.rect.x - r.x) < 0.5f && std::abs(d.rect.y - r.y) < 0.5f &&
                std::abs(d.rect.width - r.width) < 0.5f && std::abs(d.rect.height - r.height) < 0.5f) {
                return &d;
            }
        }
        return nullptr;
    }
    int TextCount(const std::string& text) const {
        int count = 0;
        for (const infra::ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind == infra::ui::UiDrawKind::Text && d.text == text) ++count;
        }
        return count;
    }

    // A map `tilesWide` × `tilesHigh` tiles with a solid floor along its
    // bottom and a death pit at its left, written and read back.
    std::shared_ptr<const core::GameMap> WrittenMap(const std::string& name, int tilesWide = 40, int tilesHigh = 20) {
        application::MapDocument document;
        document.map.width = tilesWide;
        document.map.height = tilesHigh;
        document.map.tiles.assign((size_t)tilesWide * (size_t)tilesHigh, core::MapTile{});
        document.map.vectorMode = true;
        const float w = (float)tilesWide * core::kTileSize, h = (float)tilesHigh * core::kTileSize;
        EXPECT_TRUE(document.AddShape(Box(0.25f * w, h - 128.0f, 0.75f * w, 128.0f, 1), {}));
        EXPECT_TRUE(document.AddShape(Box(0.0f, h - 96.0f, 0.25f * w, 96.0f, 3), {}));
        const std::filesystem::path path = folder / (name + ".zmmap");
        EXPECT_TRUE(infra::SaveMapToFile(document, path)) << path;
        application::MapDocument loaded;
        EXPECT_TRUE(infra::LoadMapFromFile(loaded, path)) << path;
        EXPECT_TRUE(loaded.map.ConvertToVector());
        return std::make_shared<const core::GameMap>(std::move(loaded.map));
    }
    static core::MapShape Box(float x, float y, float w, float h, uint8_t type) {
        core::MapShape shape;
        shape.type = type;
        shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        return shape;
    }

    std::filesystem::path folder;
    infra::ui::UiDrawRecorder recorder;
    ac::MenuViewState view;
    ac::MenuActions actions;
};

inline Vector2 Centre(Rectangle r) { return Vector2{r.x + 0.5f * r.width, r.y + 0.5f * r.height}; }

}  // namespace zm_setup_test
