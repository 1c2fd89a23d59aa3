// Menu text measures, fitting sizes and paragraph wrapping, headless: the
// faces have their glyphs without a window, and a face counts as loaded
// through its texture id alone.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/draw/menu_text.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"

namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;

// Both sizes of the MenuTextFaces fixture are rasterised from this one file; its SetUp asserts
// stop a test when the face could not be loaded.
constexpr const char* kRegular = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";

using Lines = std::vector<std::string>;

// The 0.025 is letter spacing as a fraction of the size: 1 pixel at size 40, 0.75 at 30. Wrapping
// tests take their line widths from this measure instead of fixed numbers, so they hold whatever
// the metrics of the face in use, provided the wrapper measures with the same spacing.
float MenuTextWidth(const char* text, float size) { return ui::MeasureMenuText(text, size, false, 0.025f).x; }

class MenuTextWrap : public ::testing::Test {};

TEST_F(MenuTextWrap, BlankOrNullTextsHaveNoLines) {
    // The last string holds all six ASCII white-space characters, so vertical tabs and form feeds
    // count as blank too.
    for (const char* text : {"", "   ", " \t\n\r\v\f "}) {
        EXPECT_EQ(ui::WrapMenuParagraph(text, 300, 20), Lines{}) << '"' << text << '"';
        EXPECT_EQ(ui::MenuParagraphHeight(text, 300, 20), 0.0f);
    }
    EXPECT_EQ(ui::WrapMenuParagraph(nullptr, 300, 20), Lines{});
    EXPECT_EQ(ui::MenuParagraphHeight(nullptr, 300, 20), 0.0f);
}

TEST_F(MenuTextWrap, WordsAreNeverSplitAndLineFeedsOnlySeparate) {
    const float a = MenuTextWidth("Avancer", 20), both = MenuTextWidth("Avancer Bondir", 20);
    // The next width lies halfway between one word and both. Without this inequality it would
    // prove nothing, as both words could fit on the line.
    ASSERT_LT(a, both);
    EXPECT_EQ(ui::WrapMenuParagraph("Avancer Bondir", (a + both) / 2, 20), (Lines{"Avancer", "Bondir"}));
    EXPECT_EQ(ui::WrapMenuParagraph("Avancer Bondir", a / 2, 20), (Lines{"Avancer", "Bondir"}))
        << "a word wider than the line stands alone";
    // Outer blanks vanish and the two line feeds act as one space, without an empty line between
    // the words. The extra pixel keeps the joined text clear of the wrapping limit.
    EXPECT_EQ(ui::WrapMenuParagraph("  Avancer\n\nBondir  ", both + 1, 20), (Lines{"Avancer Bondir"}));
}

// One line is 20 high and three are 70, so each line after the first adds 25 at this size, while
// the last adds no trailing gap.
TEST_F(MenuTextWrap, ThreeLinesAtTwentyAreSeventyHigh) {
    const char* text = "grappin fusée bouclier";
    // The widest single word sets the line width, so each word fits alone.
    const float width = std::max({MenuTextWidth("grappin", 20), MenuTextWidth("fusée", 20), MenuTextWidth("bouclier", 20)});
    // With the next assert this proves that no two neighbouring words fit together; otherwise two
    // lines would be a correct answer and the 70 below would not apply.
    ASSERT_GT(MenuTextWidth("grappin fusée", 20), width);
    ASSERT_GT(MenuTextWidth("fusée bouclier", 20), width);
    EXPECT_EQ(ui::WrapMenuParagraph(text, width, 20).size(), 3u);
    EXPECT_FLOAT_EQ(ui::MenuParagraphHeight(text, width, 20), 70.0f);
    EXPECT_FLOAT_EQ(ui::MenuParagraphHeight("grappin", width, 20), 20.0f);
}

// The two menu faces loaded as their 64- and 192-pixel atlases.
class MenuTextFaces : public ::testing::Test {
protected:
    // LoadFontEx gets no character list, so raylib loads its default set. The ids are written
    // after loading, because loading replaces the whole Font; they differ so that a test can tell
    // from the id which atlas was picked.
    void SetUp() override {
        small = LoadFontEx(kRegular, 64, nullptr, 0);
        large = LoadFontEx(kRegular, 192, nullptr, 0);
        ASSERT_NE(small.glyphs, nullptr);
        ASSERT_NE(large.glyphs, nullptr);
        small.texture.id = 101;
        large.texture.id = 102;
    }
    // The render state and the display fonts are globals that outlive a test. They are emptied
    // before the fonts are unloaded, so no global keeps pointers to freed glyphs and the next test
    // starts with no face installed.
    void TearDown() override {
        ri::GetRenderState().assets = ri::RenderAssets{};
        ri::menuDisplayFonts = ri::MenuDisplayFonts{};
        // No GL texture stands behind the ids.
        small.texture.id = large.texture.id = 0;
        UnloadFont(small);
        UnloadFont(large);
    }
    // The globals receive copies of the Font structs, which share the glyph memory of the
    // fixture's own; the fixture alone frees it. With display false the large face is an empty
    // Font, and a null scale means that no hook is set.
    void Install(bool display, float (*scale)()) {
        ri::GetRenderState().assets.mainMenu.bodyFont = small;
        ri::menuDisplayFonts.regular = display ? large : Font{};
        ri::menuDisplayFonts.framebufferScale = scale;
    }
    Font small{};
    Font large{};
};

// A captureless function, as the hook is a plain function pointer; it plays a framebuffer with
// twice the window's pixels.
float Twice() { return 2.0f; }

TEST_F(MenuTextFaces, TheLargeAtlasServesSizesAboveSixtyFourFramebufferPixels) {
    Install(true, &Twice);
    EXPECT_EQ(ui::detail::MenuFont(false, 40).texture.id, 102u) << "40 × 2 = 80 > 64";
    EXPECT_EQ(ui::detail::MenuFont(false, 30).texture.id, 101u) << "30 × 2 = 60";
    // The scale only chooses the atlas. Measuring still uses the size in window units, 40 and not
    // 80, with a spacing of 40 × 0.025 = 1.
    EXPECT_FLOAT_EQ(ui::MeasureMenuText("Jouer", 40, false, 0.025f).x, MeasureTextEx(large, "Jouer", 40, 1.0f).x);
    EXPECT_FLOAT_EQ(ui::MeasureMenuText("Jouer", 30, false, 0.025f).x, MeasureTextEx(small, "Jouer", 30, 0.75f).x);
    Install(true, nullptr);
    EXPECT_EQ(ui::detail::MenuFont(false, 40).texture.id, 101u) << "no scale hook counts as 1";
    Install(false, &Twice);
    EXPECT_EQ(ui::detail::MenuFont(false, 40).texture.id, 101u) << "both atlases must be loaded";
}

TEST_F(MenuTextFaces, ItalicAddsTheSlantOnlyToALoadedFaceAndAText) {
    const float upright = ui::MeasureMenuText("Classé", 24, false, 0.025f).x;  // the UI font: no face yet
    // This must run before Install: with no face loaded, asking for italic leaves the width
    // unchanged.
    EXPECT_FLOAT_EQ(ui::MeasureMenuText("Classé", 24, false, 0.025f, true).x, upright);
    Install(false, nullptr);
    const float face = ui::MeasureMenuText("Classé", 24, false, 0.025f).x;
    // The slant is added once for the whole text, not per character: 0.15 × 24 = 3.6 pixels.
    EXPECT_FLOAT_EQ(ui::MeasureMenuText("Classé", 24, false, 0.025f, true).x, face + 0.15f * 24);
    EXPECT_FLOAT_EQ(ui::MeasureMenuText("", 24, false, 0.025f, true).x, ui::MeasureMenuText("", 24, false, 0.025f).x);
}

TEST_F(MenuTextFaces, FittingTakesTheHeightFirstThenShrinksOnceToTheWidth) {
    Install(false, nullptr);
    // The width of 1000 leaves ample room, so only the height acts: 30 is below the wanted 40 and
    // wins, while the height of 100 below leaves 40 as it is.
    EXPECT_FLOAT_EQ(ui::detail::FittedMenuTextSize("Retour", Rectangle{0, 0, 1000, 30}, 40, false, false), 30.0f);
    EXPECT_FLOAT_EQ(ui::detail::FittedMenuTextSize("Retour", Rectangle{0, 0, 1000, 100}, 40, false, false), 40.0f);
    const float wide = ui::MeasureMenuText("Retour", 40, false, 0.025f).x;
    // The size is scaled by available width over measured width, in one step. That is enough
    // because glyphs and spacing both grow in proportion to the size when one atlas serves all
    // sizes, as it does here without the large face.
    EXPECT_FLOAT_EQ(ui::detail::FittedMenuTextSize("Retour", Rectangle{0, 0, 10, 100}, 40, false, false),
                    40.0f * 10.0f / wide);
    const float slanted = ui::MeasureMenuText("Retour", 40, false, 0.025f, true).x;
    // The slant belongs to the measured width, so italic text ends up smaller than upright text in
    // the same box.
    EXPECT_FLOAT_EQ(ui::detail::FittedMenuTextSize("Retour", Rectangle{0, 0, 10, 100}, 40, false, true),
                    40.0f * 10.0f / slanted);
}

}  // namespace
