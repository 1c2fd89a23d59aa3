// A window fixture for the setup and pause screens: each frame hands the
// view's pointer and navigation flags to a UI frame (or to a screen that
// opens its own), with characters and focus given to the window library's
// callbacks, and records what the toolkit drew.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "application/client/menus/menu_view.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "infra/ui/toolkit/ui_text_editing.h"
#include "tests/ui_batch/scripted_input.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {

inline Vector2 CentreOf(Rectangle r) { return Vector2{r.x + r.width * 0.5f, r.y + r.height * 0.5f}; }

inline bool SameRect(Rectangle a, Rectangle b, float tolerance = 0.01f) {
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
           std::fabs(a.width - b.width) < tolerance && std::fabs(a.height - b.height) < tolerance;
}

class SetupFrameTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Reset();
        input = std::make_unique<ScriptedInput>();
        ASSERT_TRUE(input->ok());
        infra::ui::SetUiDrawRecorder(&recorder);
        // A caret clock a second ahead at every read: no two clicks make a double click.
        infra::ui::detail::SetTextEditClock(&SetupFrameTest::Clock);
    }
    void TearDown() override {
        infra::ui::detail::SetTextEditClock(nullptr);
        infra::ui::SetUiDrawRecorder(nullptr);
        input.reset();
        Reset();
        UiTest::TearDown();
    }
    static double Clock() {
        static double now = 0.0;
        return now += 1.0;
    }
    static void Reset() {
        infra::ui::GetFrameContext() = infra::ui::FrameContext{};
        infra::ui::MenuInteractionState() = infra::ui::MenuInteraction{};
        infra::ui::detail::BoundTextEdit() = infra::ui::detail::TextEditState{};
    }
    void Size(int w, int h) {
        SetWindowSize(w, h);
        for (int i = 0; i < 20 && (GetScreenWidth() != w || GetScreenHeight() != h); i++) PollInputEvents();
        ASSERT_EQ(GetScreenWidth(), w);
        ASSERT_EQ(GetScreenHeight(), h);
        // The frame after a resize still draws into the old framebuffer.
        for (int i = 0; i < 2; i++) {
            BeginDrawing();
            ClearBackground(BLACK);
            EndDrawing();
        }
    }

    // The body of every frame; by default it runs inside a UI frame and the
    // focus scope `scope`. A screen that opens its own frame sets ownsFrame.
    std::function<void()> body;
    bool ownsFrame = false;
    int scope = 110;

    // One frame; a picture of it when asked for.
    Image Frame(const std::string& typed = "", bool shot = false) {
        PollInputEvents();
        input->Focus(true);
        input->Type(typed);
        recorder.draws.clear();
        recorder.clicks = 0;
        Image picture{};
        if (ownsFrame) {
            // The screen ends the drawing itself: no picture of it here.
            body();
        } else {
            BeginDrawing();
            ClearBackground(BLACK);
            infra::ui::BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown,
                                  view.input.primaryPressed, view.input.primaryReleased);
            infra::ui::BeginModernMenu(view, scope);
            body();
            infra::ui::EndModernMenu();
            if (shot) picture = Capture();
            infra::ui::EndFrame();
            EndDrawing();
        }
        view.input = application::client::MenuInput{};
        view.input.pointerDown = held;
        return picture;
    }
    void Press(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        view.input.pointerDown = view.input.primaryPressed = held = true;
        Frame();
    }
    void Move(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        Frame();
    }
    void Release(Vector2 at) {
        view.pointer = core::Vec2{at.x, at.y};
        held = false;
        view.input.pointerDown = false;
        view.input.primaryReleased = true;
        Frame();
    }
    void Click(Vector2 at) {
        Press(at);
        Release(at);
    }
    void Key(void (*set)(application::client::MenuInput&)) {
        set(view.input);
        Frame();
    }
    static void Next(application::client::MenuInput& i) { i.next = true; }
    static void Accept(application::client::MenuInput& i) { i.accept = true; }
    static void Right(application::client::MenuInput& i) { i.right = true; }
    static void Left(application::client::MenuInput& i) { i.left = true; }

    // A box drawn on exactly this rectangle with this fill, or null.
    const infra::ui::UiDrawRecord* BoxAt(Rectangle rect, Color fill, float tolerance = 0.01f) const {
        for (const infra::ui::UiDrawRecord& r : recorder.draws) {
            if (r.kind == infra::ui::UiDrawKind::Box && SameRect(r.rect, rect, tolerance) &&
                ColorNear(r.color, fill, 0)) {
                return &r;
            }
        }
        return nullptr;
    }
    // The text drawn with this content, or null.
    const infra::ui::UiDrawRecord* Text(const std::string& text) const { return recorder.FindText(text); }

    std::unique_ptr<ScriptedInput> input;
    infra::ui::UiDrawRecorder recorder;
    application::client::MenuViewState view;
    bool held = false;
};

}  // namespace zm_test
