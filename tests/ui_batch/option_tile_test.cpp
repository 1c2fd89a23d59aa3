// Angled panels, menu icons and the option tile on screen and in the draw
// recorder, with the surface shader and with its fallback.

#include "infra/draw/ui_draw_recorder.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/menus/menu_session_choice.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;

// Each test here runs twice, with the parameter false for the surface shader and true for its
// fallback, so every expectation has to hold for both ways of drawing.
class UiShadersOptionTile : public UiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The switch is set before a test draws anything, and set on every run, so the value left
        // by the previous run does not matter.
        ui::detail::SetSurfaceShaderBrokenForTests(GetParam());
        ui::SetUiDrawRecorder(&recorder);
    }
    void TearDown() override {
        ui::SetUiDrawRecorder(nullptr);
        // The icon textures sit in the global render state. They are released while the window set
        // up by the base fixture still stands, and each slot is emptied so that no later test
        // draws or frees a stale handle. Slots with id 0 were never loaded.
        for (Texture& icon : ri::GetRenderState().assets.mainMenu.icons.textures) {
            if (icon.id != 0) UnloadTexture(icon);
            icon = Texture{};
        }
        ui::GetFrameContext() = ui::FrameContext{};
        UiTest::TearDown();
    }
    ui::UiDrawRecorder recorder;
};

// Counts the pixels whose red channel is above 100, which works for red or white marks on a dark
// ground. The bounds are truncated to whole pixels, and the right and bottom edges are excluded.
int Lit(const Image& shot, Rectangle r) {
    int lit = 0;
    for (int y = (int)r.y; y < (int)(r.y + r.height); y++) {
        for (int x = (int)r.x; x < (int)(r.x + r.width); x++) lit += PixelAt(shot, x, y).r > 100;
    }
    return lit;
}

TEST_P(UiShadersOptionTile, APanelCutsAtMostHalfItsSmallerSide) {
    Image shot = Frame([] {
        // The smaller side is 40, so the cut is held at 20. Asking for 50 must therefore give the
        // same picture as the second panel, which asks for exactly 20.
        ui::DrawAngledPanel(Rectangle{20, 20, 60, 40}, 50, WHITE, WHITE, BLANK, 0, 0);
        ui::DrawAngledPanel(Rectangle{120, 20, 60, 40}, 20, WHITE, WHITE, BLANK, 0, 0);
        ui::DrawAngledPanel(Rectangle{20, 100, 60, 40}, 0, WHITE, WHITE, BLANK, 0, 0);
        ui::DrawAngledPanel(Rectangle{120, 100, 60, 40}, 20, WHITE, WHITE, BLANK, 0, 1);
    });
    Image over = ImageFromImage(shot, Rectangle{20, 20, 60, 40});
    Image twenty = ImageFromImage(shot, Rectangle{120, 20, 60, 40});
    EXPECT_TRUE(SameRegion(over, twenty, Rectangle{0, 0, 60, 40}, 2));
    UnloadImage(over);
    UnloadImage(twenty);
    // This sample is 4 pixels in from both the left and the top edge, well within a corner cut of
    // 20. The bottom-right sample sits equally deep in the opposite corner.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 24, 24), BLACK)) << "top-left cut";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 76, 24), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 76, 56), BLACK)) << "bottom-right cut";
    // One pixel inside the corner is enough to reveal even a small cut, so this shows that 0 is
    // not raised to some minimum.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 21, 101), WHITE)) << "cut 0 is a plain rectangle";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 78, 138), WHITE));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 123, 136), WHITE)) << "the slant leans right at the bottom-left";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 177, 136), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 123, 104), BLACK));
    EXPECT_EQ(recorder.OfKind(ui::UiDrawKind::Box).size(), 4u);
    UnloadImage(shot);
}

TEST_P(UiShadersOptionTile, IconsFitTheirPictureAndChevronsAreStrokes) {
    Image wide = GenImageColor(20, 10, WHITE);
    // The upload copies the pixels, so the image can be freed straight away. The texture stays in
    // the global state until TearDown releases it.
    ri::GetRenderState().assets.mainMenu.icons.textures[0] = LoadTextureFromImage(wide);
    UnloadImage(wide);
    Image shot = Frame([] {
        ui::DrawMenuIcon(ui::MenuIcon::PlayAgain, Rectangle{20, 20, 40, 40}, RED);  // the play picture
        ui::DrawMenuIcon(ui::MenuIcon::Trophy, Rectangle{80, 20, 40, 40}, RED);     // not loaded
        ui::DrawMenuIcon(ui::MenuIcon::ChevronRight, Rectangle{140, 20, 40, 40}, RED);
        ui::DrawMenuIcon(ui::MenuIcon::None, Rectangle{200, 20, 40, 40}, RED);
        ui::DrawMenuIcon(ui::MenuIcon::Play, Rectangle{260, 20, 40, 40}, BLANK);
    });
    // The scale is 40 / 20 = 2, which puts the picture at y 30 to 50 in its box. The samples at 26
    // and 53 fall in the empty bands above and below.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 40), RED)) << "20 × 10 fitted to 40 × 20, centred";
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 26), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 40, 53), BLACK));
    // An icon whose picture is not loaded leaves the screen untouched but is still recorded, which
    // is why it counts among the three records below.
    EXPECT_EQ(Lit(shot, Rectangle{80, 20, 40, 40}), 0);
    // No texture was loaded for the chevron, so its lit pixels can only come from strokes.
    EXPECT_GT(Lit(shot, Rectangle{140, 20, 40, 40}), 20);
    EXPECT_EQ(Lit(shot, Rectangle{200, 20, 40, 40}), 0);
    EXPECT_EQ(Lit(shot, Rectangle{260, 20, 40, 40}), 0);
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 3u) << "no record for no icon or a transparent one";
    // The records follow the order of the calls: play again, trophy, chevron. The ids are fixed
    // numbers here, so renumbering the icons means updating them.
    EXPECT_EQ(icons[0].id, 18);
    EXPECT_EQ(icons[1].id, 23);
    EXPECT_EQ(icons[2].id, 9);
    UnloadImage(shot);
}

TEST_P(UiShadersOptionTile, ATileDrawsItsPartsAndAnswersAClickOnlyWhenEnabled) {
    const Rectangle tile{20, 40, 280, 64};
    ui::FrameContext& frame = ui::GetFrameContext();
    // Starts as true so that the false expected below has to come from the tile.
    bool clicked = true;
    Image shot = Frame([&] {
        clicked = ui::MenuSessionChoice(tile, "Partie locale", "Jouer contre des robots", ui::MenuIcon::Bot, 1.0f,
                                        false, true, false, 40);
    });
    EXPECT_FALSE(clicked);
    EXPECT_EQ(frame.widgetCounter, 1);
    const std::vector<ui::UiDrawRecord> boxes = recorder.OfKind(ui::UiDrawKind::Box);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(ColorNear(boxes[0].color, ui::menu_style::Surface, 0));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 72), ui::menu_style::Surface, 3));
    const ui::UiDrawRecord* title = recorder.FindText("Partie locale");
    ASSERT_NE(title, nullptr);
    // The icon runs from x 40 to 68, and the title starts 17 pixels after it.
    EXPECT_EQ(title->rect.x, 85.0f);
    EXPECT_LE(title->rect.height, 22.0f);
    EXPECT_TRUE(ColorNear(title->color, ui::menu_style::White, 0));
    EXPECT_GT(Lit(shot, title->rect), 10);
    const ui::UiDrawRecord* line = recorder.FindText("Jouer contre des robots");
    ASSERT_NE(line, nullptr);
    // The second line must end 10 pixels before the tile's right edge, at x 290, with half a pixel
    // allowed for rounding.
    EXPECT_LE(line->rect.x + line->rect.width, tile.x + tile.width - 10 + 0.5f);
    const std::vector<ui::UiDrawRecord> icons = recorder.OfKind(ui::UiDrawKind::Icon);
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].rect.x, 40.0f);
    EXPECT_EQ(icons[0].rect.y, 61.0f);
    EXPECT_EQ(icons[0].rect.width, 28.0f);
    UnloadImage(shot);

    // Hovered and clicked: the hover fill, one click sound.
    recorder = ui::UiDrawRecorder{};
    frame.released = true;
    // The press origin, the release point and the pointer all lie inside the tile, so this single
    // frame stands for a whole click.
    frame.position = frame.pressOrigin = frame.releasePoint = Vector2{200, 60};
    UnloadImage(Frame([&] {
        clicked = ui::MenuSessionChoice(tile, "Partie locale", "", ui::MenuIcon::Bot, 1.0f, false, true, false, 0);
    }));
    EXPECT_TRUE(clicked);
    EXPECT_EQ(recorder.clicks, 1);
    EXPECT_TRUE(ColorNear(recorder.OfKind(ui::UiDrawKind::Box)[0].color, ui::menu_style::Raised, 0));

    // Disabled: no hover, no click, a muted title.
    recorder = ui::UiDrawRecorder{};
    // The release and the pointer position set above are left in place, so the disabled tile is
    // offered the very click that the enabled one accepted.
    UnloadImage(Frame([&] {
        clicked = ui::MenuSessionChoice(tile, "Partie locale", "", ui::MenuIcon::Bot, 1.0f, true, false, true, 0);
    }));
    EXPECT_FALSE(clicked);
    EXPECT_EQ(recorder.clicks, 0);
    EXPECT_TRUE(ColorNear(recorder.OfKind(ui::UiDrawKind::Box)[0].color, ui::menu_style::Raised, 0)) << "highlighted";
    ASSERT_NE(recorder.FindText("Partie locale"), nullptr);
    EXPECT_TRUE(ColorNear(recorder.FindText("Partie locale")->color, ui::menu_style::Muted, 0));
}

// The generator yields false and true, and the lambda turns them into readable test names. Names
// must be unique within the suite and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(ShaderAndFallback, UiShadersOptionTile, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Fallback" : "Shader"; });

}  // namespace
}  // namespace zm_test
