// The scroll fade on screen: an area's edge strips blend its content into the
// background kept from before it was drawn, at pixels computed from the ramp.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "infra/ui/toolkit/scroll_fade.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

constexpr Color kFadeBackground{0, 0, 200, 255};
constexpr Color kContent{200, 0, 0, 255};
constexpr Rectangle kArea{40, 40, 200, 120};

struct FinishCall {
    int slot;
    float start, end;
};
std::vector<FinishCall> finishCalls;
void RecordFinish(int slot, ui::ScrollFadeEdges edges) { finishCalls.push_back({slot, edges.start, edges.end}); }

// A held slot reaches the finish exactly once: with zero edges when it is
// dropped still held, never when it was taken or moved away.
TEST(ScrollFadeSlot, ADroppedSlotIsFinishedWithZeroEdgesAndAMoveTakesItAlong) {
    finishCalls.clear();
    ui::ScrollFadeBackend().finish = &RecordFinish;
    {
        std::vector<ui::HeldScrollFadeSlot> held;
        for (int slot = 0; slot < 9; ++slot) held.emplace_back(slot);  // grows, moving what it holds
        EXPECT_TRUE(finishCalls.empty()) << "moving a slot does not finish it";
        ui::HeldScrollFadeSlot moved = std::move(held[3]);
        EXPECT_EQ(held[3].Get(), -1);
        EXPECT_EQ(held[4].Take(), 4);
        moved = std::move(held[5]);  // the slot it held is dropped
        ASSERT_EQ(finishCalls.size(), 1u);
        EXPECT_EQ(finishCalls[0].slot, 3);
    }
    std::vector<int> finished;
    for (const FinishCall& call : finishCalls) {
        finished.push_back(call.slot);
        EXPECT_EQ(call.start, 0.0f);
        EXPECT_EQ(call.end, 0.0f);
    }
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8})) << "each once, the taken one never";

    // Without a fade installed a dropped slot goes quietly.
    ui::ScrollFadeBackend() = ui::ScrollFadeOperations{};
    finishCalls.clear();
    { ui::HeldScrollFadeSlot alone(2); }
    EXPECT_TRUE(finishCalls.empty());
}

class UiShadersScrollFade : public UiTest {
protected:
    void TearDown() override {
        ui::ShutdownScrollFadeRenderer();
        UiTest::TearDown();
    }
    // One frame: the background, the capture, the content over the area, the finish.
    Image Faded(ui::ScrollFadeEdges edges, int* slot) {
        return Frame([&] {
            DrawRectangle(0, 0, kWidth, kHeight, kFadeBackground);
            *slot = ui::ScrollFadeBackend().capture(kArea, ui::ScrollAxis::Vertical, edges);
            DrawRectangleRec(kArea, kContent);
            ui::ScrollFadeBackend().finish(*slot, edges);
        });
    }
};

// The colour of screen row y inside a strip of length 16 whose edge is at edgeY.
Color Blend(float distance) {
    const float t = distance / 16.0f;
    const float s = t >= 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t);
    return Color{(unsigned char)std::lround(200 * s), 0, (unsigned char)std::lround(200 * (1 - s)), 255};
}

TEST_F(UiShadersScrollFade, StartInstallsBothOperationsAndStopClearsThem) {
    EXPECT_EQ(ui::ScrollFadeBackend().capture, nullptr);
    EXPECT_EQ(ui::ScrollFadeBackend().finish, nullptr);
    ui::InitializeScrollFadeRenderer();
    EXPECT_NE(ui::ScrollFadeBackend().capture, nullptr);
    EXPECT_NE(ui::ScrollFadeBackend().finish, nullptr);
    ui::ShutdownScrollFadeRenderer();
    EXPECT_EQ(ui::ScrollFadeBackend().capture, nullptr);
    EXPECT_EQ(ui::ScrollFadeBackend().finish, nullptr);
}

TEST_F(UiShadersScrollFade, ContentFadesIntoTheKeptBackgroundAtBothEdges) {
    ui::InitializeScrollFadeRenderer();
    int slot = -1;
    Image shot = Faded(ui::ScrollFadeEdges{16, 16}, &slot);
    EXPECT_GE(slot, 0);
    // The strips' copies need colour only: no depth buffer beside them.
    EXPECT_NE(ui::detail::ScrollFadeSlotTarget(slot).texture.id, 0u);
    EXPECT_EQ(ui::detail::ScrollFadeSlotTarget(slot).depth.id, 0u);
    // A pixel's centre lies half a pixel inside its row.
    for (int row : {0, 4, 8, 12, 15}) {
        EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 40 + row), Blend((float)row + 0.5f), 4)) << "top, row " << row;
        EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 159 - row), Blend((float)row + 0.5f), 4)) << "bottom, row " << row;
    }
    EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 100), kContent));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 41, 100), kContent));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 30), kFadeBackground));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 44), kFadeBackground));
    UnloadImage(shot);

    // The slot is free again and serves the next frame.
    int again = -1;
    Image next = Faded(ui::ScrollFadeEdges{16, 16}, &again);
    EXPECT_EQ(again, slot);
    UnloadImage(next);
}

TEST_F(UiShadersScrollFade, OnlyEdgesWithLengthFadeAndARotationFadesNothing) {
    ui::InitializeScrollFadeRenderer();
    int slot = -1;
    Image shot = Faded(ui::ScrollFadeEdges{0, 16}, &slot);
    EXPECT_GE(slot, 0);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 40), kContent)) << "at offset 0 the top does not fade";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 140, 159), Blend(0.5f), 4));
    UnloadImage(shot);

    Image none = Frame([&] {
        DrawRectangle(0, 0, kWidth, kHeight, kFadeBackground);
        EXPECT_EQ(ui::ScrollFadeBackend().capture(kArea, ui::ScrollAxis::Vertical, {0, 0}), -1);
        rlPushMatrix();
        rlTranslatef(160, 100, 0);
        rlRotatef(10, 0, 0, 1);
        EXPECT_EQ(ui::ScrollFadeBackend().capture(kArea, ui::ScrollAxis::Vertical, {16, 16}), -1);
        rlPopMatrix();
        DrawRectangleRec(kArea, kContent);
        ui::ScrollFadeBackend().finish(-1, {16, 16});
        ui::ScrollFadeBackend().finish(40, {16, 16});
    });
    EXPECT_TRUE(ColorNear(PixelAt(none, 140, 40), kContent));
    EXPECT_TRUE(ColorNear(PixelAt(none, 140, 159), kContent));
    UnloadImage(none);
}

}  // namespace
}  // namespace zm_test
