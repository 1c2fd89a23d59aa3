// Menu scroll areas in a real window: the clip and scissor they set and
// restore, the scrollbar's target and boxes, focus kept in view, page steps,
// the focused scrollbar's steps, a thumb drag and the edge fades.

#include <utility>
#include <vector>

#include "infra/draw/ui_draw_recorder.h"
#include "infra/ui/toolkit/menu_scroll.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/scroll_fade.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

// The view covers x 20 to 220 and y 20 to 120 with its far edges excluded, so the samples taken at
// x 225 or y 125 lie just outside it, and row 119 is its last one.
constexpr Rectangle kView{20, 20, 200, 100};

// The toolkit keeps its menu interaction and frame context in globals that outlive a test, so the
// fixture puts both back to defaults afterwards. A new test that changes other toolkit state has
// to restore that as well.
class UiShadersMenuScroll : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so the global pointer to it is cleared before
        // the fixture is destroyed; otherwise the next recorded draw would go through a dangling
        // pointer.
        ui::SetUiDrawRecorder(nullptr);
        ui::ShutdownScrollFadeRenderer();
        ui::MenuInteractionState() = ui::MenuInteraction{};
        ui::GetFrameContext() = ui::FrameContext{};
        UiTest::TearDown();
    }
    // One area over content of the given height, with controls 30 high every 40 pixels.
    Image Area(float& offset, float contentHeight, int controls = 0) {
        // Runs one complete frame and hands back its picture, which the caller must unload. Only
        // the control list and the focus rectangle are emptied here; focus index, page step, bump
        // and drag state carry over, so a test sets them before the call or builds them up over
        // several calls. The offset goes in and comes out by reference.
        return Frame([&] {
            ui::MenuInteractionState().controlCount = 0;
            ui::MenuInteractionState().targets.clear();
            ui::MenuInteractionState().focusRect = Rectangle{};
            const Rectangle content = ui::BeginMenuScroll(kView, offset);
            // The content is 186 wide in the 200 wide view. The 14 pixels at the right are taken
            // off even when the content is too short for a scrollbar.
            EXPECT_EQ(content.width, kView.width - 14);
            DrawRectangle(0, 0, 320, 240, RED);  // the scissor keeps it inside the view
            // Controls are registered between begin and end, in screen coordinates: with offset 0
            // control 4 runs from 160 to 190 below the content's top, and a larger offset moves it
            // up.
            for (int i = 0; i < controls; i++) {
                ui::RegisterMenuControl(Rectangle{content.x, content.y + 40.0f * (float)i - offset, 100, 30}, true,
                                        false);
            }
            ui::EndMenuScroll(kView, offset, contentHeight);
        });
    }
    ui::UiDrawRecorder recorder;
};

TEST_F(UiShadersMenuScroll, ShortContentHasNoScrollbarAndTheClipIsRestored) {
    ui::FrameContext& frame = ui::GetFrameContext();
    // Content of 80 in a view of 100 leaves no scroll range, so any positive offset has to come
    // back as 0.
    float offset = 35;
    Image shot = Area(offset, 80);
    EXPECT_EQ(offset, 0.0f) << "clamped: nothing to scroll";
    EXPECT_EQ(ui::MenuInteractionState().controlCount, 0) << "no scrollbar target";
    EXPECT_TRUE(recorder.OfKind(ui::UiDrawKind::Box).empty());
    EXPECT_FALSE(frame.clipActive || frame.visibleActive);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 30), RED));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 125), BLACK)) << "nothing drawn past the view";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 225, 30), BLACK));
    UnloadImage(shot);
}

TEST_F(UiShadersMenuScroll, LongContentGetsAScrollbarSizedByTheView) {
    // The largest offset is content less view, 400 - 100 = 300, and 1000 is pulled back to it.
    float offset = 1000;
    UnloadImage(Area(offset, 400));
    EXPECT_EQ(offset, 300.0f);
    ui::MenuInteraction& m = ui::MenuInteractionState();
    // No controls are registered by this call, so the single target is the scrollbar itself.
    ASSERT_EQ(m.controlCount, 1);
    EXPECT_TRUE(m.targets[0].ownsUp);
    EXPECT_FALSE(m.targets[0].ownsDown) << "at the bottom Down moves the focus on";
    EXPECT_EQ(m.scrollLayers, 1);
    const std::vector<ui::UiDrawRecord> boxes = recorder.OfKind(ui::UiDrawKind::Box);
    // The track is recorded before the thumb. The track starts at x 212 and spans the view; at the
    // largest offset the thumb ends flush with its bottom, from y 92 to 120.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].rect.x, kView.x + kView.width - 8);
    EXPECT_EQ(boxes[0].rect.height, kView.height);
    EXPECT_FLOAT_EQ(boxes[1].rect.height, 28.0f) << "100² / 400 = 25, at least 28";
    EXPECT_FLOAT_EQ(boxes[1].rect.y, kView.y + kView.height - 28);
}

TEST_F(UiShadersMenuScroll, NavigationKeepsTheFocusedControlInView) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    m.focusIndex = 4;  // the fifth control: 160 to 190 in content
    m.navigated = true;
    float offset = 0;
    UnloadImage(Area(offset, 400, 6));
    EXPECT_FLOAT_EQ(offset, 190 - 100 + 8) << "its bottom 8 pixels above the view's bottom";
    m.focusIndex = 0;
    // Control 0 now lies 120 pixels above the view's top, so the area has to scroll up, the
    // opposite direction from the first half.
    offset = 120;
    UnloadImage(Area(offset, 400, 6));
    EXPECT_FLOAT_EQ(offset, 0.0f) << "120 - (120 + 8), clamped";
}

TEST_F(UiShadersMenuScroll, PageStepsAndAFocusedScrollbarsStepsScroll) {
    ui::MenuInteraction& m = ui::MenuInteractionState();
    // One page step moves 85 pixels in a view of 100, so part of the previous page stays visible.
    m.pageStep = 1;
    float offset = 0;
    UnloadImage(Area(offset, 400));
    EXPECT_FLOAT_EQ(offset, 85.0f);
    EXPECT_EQ(m.pageStep, 0) << "consumed";
    m.focusIndex = 0;  // the scrollbar is the only control
    m.focusShown = true;
    m.verticalBump = 1;
    UnloadImage(Area(offset, 400));
    EXPECT_FLOAT_EQ(offset, 85.0f + 48.0f) << "max(18 % of 100, 48)";
    // The recorder is not cleared between the two frames, so the last box is the thumb of the
    // second one, drawn while the scrollbar has the focus.
    EXPECT_TRUE(ColorNear(recorder.OfKind(ui::UiDrawKind::Box).back().color, Color{255, 197, 123, 255}, 0));
}

TEST_F(UiShadersMenuScroll, DraggingTheThumbKeepsItsGrabPointUnderThePointer) {
    ui::FrameContext& frame = ui::GetFrameContext();
    // The thumb of 400 over a 100 view at offset 0: (214, 20, 6, 28); press its middle.
    frame.pressed = frame.down = true;
    // The grab point is measured from the thumb's top: 34 - 20 = 14.
    frame.position = frame.pressOrigin = Vector2{216, 34};
    float offset = 0;
    UnloadImage(Area(offset, 400));
    EXPECT_TRUE(ui::MenuInteractionState().thumbDragging);
    EXPECT_FLOAT_EQ(ui::MenuInteractionState().thumbGrab, 14.0f);
    // The button stays down without a new press, so this frame continues the drag from the stored
    // state. The press origin is left where the drag began.
    frame.pressed = false;
    frame.position = Vector2{216, 70};
    UnloadImage(Area(offset, 400));
    // The thumb can travel 100 - 28 = 72 pixels and its top is now 36 down, half the way, which
    // gives half of the 300 range: 150.
    EXPECT_FLOAT_EQ(offset, (70.0f - 20 - 14) / (100 - 28) * 300);
    frame.down = false;
    UnloadImage(Area(offset, 400));
    EXPECT_FALSE(ui::MenuInteractionState().thumbDragging);
}

TEST_F(UiShadersMenuScroll, AtTheTopOnlyTheBottomEdgeFades) {
    ui::InitializeScrollFadeRenderer();
    float offset = 0;
    Image shot = Area(offset, 400);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 20), RED)) << "the top row at offset 0";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 119), BLACK, 6)) << "the bottom row fades into the background";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 70), RED));
    UnloadImage(shot);
    // Halfway through the range of 0 to 300 there is content hidden on both sides.
    offset = 150;
    shot = Area(offset, 400);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 20), BLACK, 6)) << "in between both edges fade";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 60, 119), BLACK, 6));
    UnloadImage(shot);
}

// The fade backend takes plain function pointers, which cannot capture, so the counters live at
// namespace scope and the test clears them before use.
std::vector<std::pair<int, ui::ScrollFadeEdges>> nestedFinishes;
int nestedSlots = 0;
// Hands out slots 0, 1, 2 and so on in the order the areas open, which makes a slot number name
// its area.
int CountingCapture(Rectangle, ui::ScrollAxis, ui::ScrollFadeEdges) { return nestedSlots++; }
void CountingFinish(int slot, ui::ScrollFadeEdges edges) { nestedFinishes.emplace_back(slot, edges); }

// Deeply nested areas: each end finishes its own area's slot once, with the
// edges of that area, however the open areas were moved about while nesting.
TEST_F(UiShadersMenuScroll, NestedAreasFinishEachTheirOwnSlotOnce) {
    nestedFinishes.clear();
    nestedSlots = 0;
    ui::ScrollFadeBackend() = ui::ScrollFadeOperations{&CountingCapture, &CountingFinish};
    constexpr int kDepth = 9;
    // Offset 40 lies strictly between 0 and the 300 maximum, so both edges of each area have
    // something hidden and both report a fade of 16.
    std::vector<float> offsets(kDepth, 40.0f);
    UnloadImage(Frame([&] {
        for (int i = 0; i < kDepth; ++i) ui::BeginMenuScroll(kView, offsets[(size_t)i]);
        // Areas close in the reverse order of opening, so the first finish must carry slot 8 and
        // the last one slot 0.
        for (int i = kDepth - 1; i >= 0; --i) ui::EndMenuScroll(kView, offsets[(size_t)i], 400);
    }));
    ASSERT_EQ(nestedFinishes.size(), (size_t)kDepth);
    for (int i = 0; i < kDepth; ++i) {
        EXPECT_EQ(nestedFinishes[(size_t)i].first, kDepth - 1 - i) << "innermost first";
        EXPECT_EQ(nestedFinishes[(size_t)i].second.start, 16.0f);
        EXPECT_EQ(nestedFinishes[(size_t)i].second.end, 16.0f);
    }
}

}  // namespace
}  // namespace zm_test
