// The keyboard step of the editor state in a real window, with keys typed
// through the X server's test extension.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "infra/ui/toolkit/ui_frame.h"
#include "infra/ui/toolkit/ui_text_editing.h"
#include "tests/raylib/x11_inject.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;

constexpr unsigned long kControl = 0xffe3;
constexpr unsigned long kBackSpace = 0xff08;
constexpr unsigned long kEnd = 0xff57;
constexpr unsigned long kAlt = 0xffe9;

// Without a window manager the keyboard focus follows the pointer.
class TextSelectionKeyboard : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        x11 = std::make_unique<X11Injector>();
        ASSERT_TRUE(x11->ok());
        const Vector2 window = GetWindowPosition();
        x11->MovePointer((int)window.x + kWidth / 2, (int)window.y + kHeight / 2);
        ASSERT_TRUE(FramesUntil([] { return IsWindowFocused(); }));
    }
    void TearDown() override {
        x11.reset();
        ui::detail::BoundTextEdit() = ui::detail::TextEditState{};
        UiTest::TearDown();
    }
    // Frames of editing until the condition holds; a loaded display server
    // may take long to deliver what was injected.
    template <class Condition>
    bool FramesUntil(Condition condition) {
        for (int i = 0; i < 4000; i++) {
            x11->Sync();
            PollInputEvents();
            if (IsWindowFocused()) changed |= ui::EditUiText(text, maxBytes, ui::TextFilter::Text);
            if (condition()) return true;
            usleep(5000);
        }
        return false;
    }
    bool Hold(unsigned long keysym, int key) {
        x11->Key(keysym, true);
        return FramesUntil([key] { return IsKeyDown(key); });
    }
    bool Release(unsigned long keysym, int key) {
        x11->Key(keysym, false);
        return FramesUntil([key] { return !IsKeyDown(key); });
    }
    bool Tap(unsigned long keysym, int key) { return Hold(keysym, key) && Release(keysym, key); }
    bool Type(unsigned long keysym, int key, const std::string& expected) {
        x11->Key(keysym, true);
        const bool typed = FramesUntil([&] { return text == expected; });
        return Release(keysym, key) && typed;
    }

    std::unique_ptr<X11Injector> x11;
    std::string text;
    int maxBytes = 10;
    bool changed = false;
};

TEST_F(TextSelectionKeyboard, TypesErasesAndReplacesTheSelection) {
    ASSERT_TRUE(Type('a', KEY_A, "a"));
    ASSERT_TRUE(Type('b', KEY_B, "ab"));
    EXPECT_TRUE(changed);
    ASSERT_TRUE(Type(kBackSpace, KEY_BACKSPACE, "a"));

    // Ctrl+A selects all; the letter typed with Ctrl held is a shortcut, not text.
    ASSERT_TRUE(Hold(kControl, KEY_LEFT_CONTROL));
    ASSERT_TRUE(Tap('a', KEY_A));
    ASSERT_TRUE(Tap('b', KEY_B));
    ASSERT_TRUE(Release(kControl, KEY_LEFT_CONTROL));
    EXPECT_EQ(text, "a");
    EXPECT_EQ(ui::detail::BoundTextEdit().selection.Begin(), 0u);
    EXPECT_EQ(ui::detail::BoundTextEdit().selection.End(), 1u);
    ASSERT_TRUE(Type('c', KEY_C, "c")) << "the typed letter replaces the selection";
}

TEST_F(TextSelectionKeyboard, AFullTextTakesNothingAndAnOutsideChangeMovesTheCaret) {
    ASSERT_TRUE(Type('d', KEY_D, "d"));
    // Full: nothing more is taken.
    text = "1234567890";
    changed = false;
    x11->Key('x', true);
    FramesUntil([] { return IsKeyDown(KEY_X); });
    ASSERT_TRUE(Release('x', KEY_X));
    EXPECT_EQ(text, "1234567890");
    EXPECT_FALSE(changed);
    EXPECT_EQ(ui::detail::BoundTextEdit().selection.caret, 10u) << "an outside change moved the caret to the end";
}

using TextEditingKeyboard = TextSelectionKeyboard;

// Ctrl or Alt held alone make the letter a shortcut: nothing is typed.
TEST_F(TextEditingKeyboard, CtrlOrAltAloneTypeNothing) {
    ASSERT_TRUE(Type('a', KEY_A, "a"));
    for (const auto& [keysym, key] : {std::pair{kControl, KEY_LEFT_CONTROL}, std::pair{kAlt, KEY_LEFT_ALT}}) {
        ASSERT_TRUE(Hold(keysym, key));
        ASSERT_TRUE(Tap('e', KEY_E));
        ASSERT_TRUE(Release(keysym, key));
        EXPECT_EQ(text, "a") << key;
    }
    ASSERT_TRUE(Type('e', KEY_E, "ae")) << "released, the letter types again";
}

// A held Backspace erases one character at the press and one at each repeat,
// a two-byte character as a whole, until the text is empty.
TEST_F(TextEditingKeyboard, HeldBackspaceErasesOneCharacterPerRepeat) {
    ASSERT_TRUE(Type('a', KEY_A, "a"));
    text = "ab\xC3\xA9" "cd";  // five characters; the caret goes to the end
    FramesUntil([] { return true; });
    std::vector<std::string> seen{text};
    int repeats = 0;
    x11->Key(kBackSpace, true);
    const bool emptied = FramesUntil([&] {
        if (IsKeyPressedRepeat(KEY_BACKSPACE)) repeats++;
        if (text != seen.back()) seen.push_back(text);
        return text.empty();
    });
    ASSERT_TRUE(Release(kBackSpace, KEY_BACKSPACE));
    ASSERT_TRUE(emptied) << "the key's repeats erased everything";
    const std::vector<std::string> expected{"ab\xC3\xA9" "cd", "ab\xC3\xA9" "c", "ab\xC3\xA9", "ab", "a", ""};
    EXPECT_EQ(seen, expected) << "one character at a time";
    EXPECT_GE(repeats, 4);
}

// On X11 AltGr is the level-three shift, which the window reports as the
// right Alt key: with a French layout AltGr+E types the euro sign.
TEST_F(TextEditingKeyboard, AltGrTypesTheLayoutsThirdLevel) {
    constexpr unsigned long kLevel3 = 0xfe03;
    const std::string display = getenv("DISPLAY") != nullptr ? getenv("DISPLAY") : "";
    ASSERT_EQ(std::system(("setxkbmap -display '" + display + "' -layout fr").c_str()), 0);
    struct UsLayout {
        std::string display;
        ~UsLayout() { (void)std::system(("setxkbmap -display '" + display + "' -layout us").c_str()); }
    } restore{display};
    ASSERT_TRUE(Type('e', KEY_E, "e"));
    ASSERT_TRUE(Hold(kLevel3, KEY_RIGHT_ALT));
    x11->Key('e', true);
    const bool typed = FramesUntil([&] { return text == "e\xE2\x82\xAC"; });
    x11->Key('e', false);
    ASSERT_TRUE(Release(kLevel3, KEY_RIGHT_ALT));
    EXPECT_TRUE(typed) << text;
}

}  // namespace
}  // namespace zm_test
