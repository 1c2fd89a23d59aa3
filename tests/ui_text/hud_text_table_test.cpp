// Layout and text-fit tables of the HUD's texts, headless: fonts measure
// without a window, as the game's layouts do before the first frame.

#include <string>

#include <gtest/gtest.h>

#include "infra/draw/hud_text.h"
#include "infra/draw/ui_text.h"
#include "infra/render/state/render_state.h"
#include "raylib_core/raylib.h"

namespace {

using infra::ui::FitHudText;
using infra::ui::MatchClock;
using infra::ui::MeasureUiText;

float Width(const std::string& text, float size) { return MeasureUiText(text.c_str(), size).x; }

// Walks the UTF-8 sequences: each lead byte gives a length, and that many bytes must be present
// with the rest marked as continuations. It detects cut characters but does not reject overlong
// forms. An empty string passes.
bool WholeCodePoints(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = (unsigned char)text[i];
        // For example 0xC3, the lead byte of "é", shifted right by 5 is 0x6 and gives 2. Its
        // second byte 0xA9 matches no pattern and gives 0, so a text starting in the middle of a
        // character is refused.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The zero check also keeps the loop moving, since a length of 0 would never advance i.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; k++) {
            if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST(HudTextFit, FitsCutsOrGivesUp) {
    ASSERT_FALSE(IsWindowReady());
    const std::string text = "Elimination de Robot";
    const float size = 20.0f;
    const float full = Width(text, size);
    ASSERT_GT(full, 0.0f);
    // The limit is inclusive: a text exactly as wide as the space is returned unchanged.
    EXPECT_EQ(FitHudText(text, size, full), text);
    EXPECT_EQ(FitHudText(text, size, full + 50.0f), text);

    const std::string cut = FitHudText(text, size, full * 0.5f);
    ASSERT_GE(cut.size(), 3u);
    // The ellipsis is one character but three bytes in UTF-8, hence the 3 in the size arithmetic
    // here and below.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    // The ellipsis counts towards the limit, so the kept prefix is narrower than half the full
    // width.
    EXPECT_LE(Width(cut, size), full * 0.5f);
    // Searching backwards from position 0 can match only at the start, which makes this a
    // starts-with test.
    EXPECT_EQ(text.rfind(cut.substr(0, cut.size() - 3), 0), 0u) << "a prefix of the text";
    // One more character would not have fitted.
    const std::string longer = text.substr(0, cut.size() - 3 + 1) + "\xE2\x80\xA6";
    // Adding one byte adds one whole character only because this text is ASCII. The check shows
    // that the cut is as long as the width allows.
    EXPECT_GT(Width(longer, size), full * 0.5f);

    const float ellipsis = Width("\xE2\x80\xA6", size);
    // When not even the ellipsis fits, the result is empty rather than a lone cut character or an
    // overflowing mark.
    EXPECT_EQ(FitHudText(text, size, ellipsis - 0.5f), "");
    EXPECT_EQ(FitHudText(text, size, 0.0f), "");
    EXPECT_EQ(FitHudText(text, size, -3.0f), "");
}

TEST(HudTextFit, NeverCutsInsideAMultiByteCharacter) {
    const std::string text = "ééééééééééééééé";  // two bytes each
    const float size = 18.0f;
    const float full = Width(text, size);
    // Thirteen widths from 10 to about 94 percent of the full width place the cut at many
    // positions. An empty result satisfies both checks, so the narrowest widths need no special
    // case.
    for (float fraction = 0.1f; fraction < 1.0f; fraction += 0.07f) {
        const std::string fitted = FitHudText(text, size, full * fraction);
        EXPECT_TRUE(WholeCodePoints(fitted)) << fraction;
        EXPECT_LE(Width(fitted, size), full * fraction) << fraction;
    }
}

TEST(HudTextMatchClock, MinutesBelowAnHourHoursFromThen) {
    const struct {
        unsigned long long ms;
        const char* text;
    } cases[] = {
        {0, "00:00"},          {59999, "00:59"},        {60000, "01:00"},
        {3599999, "59:59"},    {3600000, "1:00:00"},    {90061000, "25:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchClock(c.ms), c.text) << c.ms;
}

// framebufferScale is a plain function pointer that may be null, so the test supplies a named
// function.
float TwiceTheScreen() { return 2.0f; }

TEST(UiTextMenuFont, TheDisplayFaceServesLargeTextOnDenseScreens) {
    auto& assets = infra::render_internal::GetRenderState().assets;
    auto& display = infra::render_internal::menuDisplayFonts;
    // Copies, not references: the ids below are made up and must not remain in the global state,
    // where later code could take them for real textures.
    const auto savedAssets = assets;
    const auto savedDisplay = display;
    // The choice reads only whether each face has a texture.
    assets.mainMenu.bodyFont.texture.id = 11;
    assets.mainMenu.titleFont.texture.id = 12;
    display.regular.texture.id = 21;
    display.bold.texture.id = 22;
    display.framebufferScale = TwiceTheScreen;
    // The size is compared in framebuffer pixels: 33 × 2 = 66 is above 64 and takes the display
    // face, while 32 × 2 = 64 is not above it and keeps the body face.
    EXPECT_EQ(infra::ui::detail::MenuFont(false, 33.0f).texture.id, 21u);
    EXPECT_EQ(infra::ui::detail::MenuFont(false, 32.0f).texture.id, 11u);
    EXPECT_EQ(infra::ui::detail::MenuFont(true, 33.0f).texture.id, 22u);
    display.framebufferScale = nullptr;  // scale 1
    EXPECT_EQ(infra::ui::detail::MenuFont(true, 65.0f).texture.id, 22u);
    EXPECT_EQ(infra::ui::detail::MenuFont(true, 64.0f).texture.id, 12u);
    // A large size alone is not enough: without a texture in the bold display face, the title face
    // serves even 200 pixels.
    display.bold.texture.id = 0;  // no display face loaded
    EXPECT_EQ(infra::ui::detail::MenuFont(true, 200.0f).texture.id, 12u);
    assets = savedAssets;
    display = savedDisplay;
}

// No menu face is loaded here, so the bold flag and the spacing must not change the measured size.
TEST(UiTextMenu, WithoutFacesMeasuresAsUiText) {
    const Vector2 menu = infra::ui::MeasureMenuText("Jouer", 24.0f, true, 0.025f);
    const Vector2 ui = MeasureUiText("Jouer", 24.0f);
    EXPECT_FLOAT_EQ(menu.x, ui.x);
    EXPECT_FLOAT_EQ(menu.y, ui.y);
}

TEST(HudTextExpressionName, NamesEveryEmoteAndTheWheelForTheRest) {
    EXPECT_STREQ(infra::ui::ExpressionName(0), "ÉMOTES");
    // Index 12 still has a name of its own and 13 falls back to the wheel's label, which pins the
    // upper bound. Index 0 shares that label.
    EXPECT_STREQ(infra::ui::ExpressionName(13), "ÉMOTES");
    EXPECT_STREQ(infra::ui::ExpressionName(255), "ÉMOTES");
    EXPECT_STREQ(infra::ui::ExpressionName(2), "Cœur");
    EXPECT_STREQ(infra::ui::ExpressionName(6), "GG");
    EXPECT_STREQ(infra::ui::ExpressionName(8), "^ ^");
    EXPECT_STREQ(infra::ui::ExpressionName(12), "Glissade");
}

}  // namespace
