// The UTF-8 text model and the selection model of edited texts, as tables.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "infra/ui/toolkit/text_edit_model.h"
#include "infra/ui/toolkit/ui_text_editing.h"

namespace {

namespace ui = infra::ui;
using ui::TextEditFilter;
using ui::TextEditMove;
using ui::TextEditSelection;

// The anchor comes first and the caret second. Equal values mean that nothing is selected, and the
// anchor may lie after the caret.
TextEditSelection At(uint64_t anchor, uint64_t caret) { return TextEditSelection{anchor, caret}; }

// A refused sequence gives −1 and a length of 1, so a caller can always step on by one byte.
// Refused here are an overlong form (C0 80), a lone continuation byte, an encoded surrogate (ED A0
// 80), a value above U+10FFFF (F4 90 80 80) and a sequence cut short.
TEST(TextSelectionUtf8, DecodesOnlyStrictUtf8) {
    struct Case {
        std::string bytes;
        int codepoint;
        size_t length;
    } cases[] = {
        {"\xC3\xA9", 0xE9, 2},       {"\xC0\x80", -1, 1},     {"\xA9", -1, 1},
        {"\xED\xA0\x80", -1, 1},     {"\xE2\x82\xAC", 0x20AC, 3}, {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x90\x80\x80", -1, 1}, {"\xE2\x82", -1, 1},     {"a\xA9", 'a', 1},
    };
    for (const Case& c : cases) {
        size_t length = 0;
        EXPECT_EQ(ui::detail::Decode(c.bytes, 0, length), c.codepoint) << c.bytes;
        EXPECT_EQ(length, c.length) << c.bytes;
    }
    size_t length = 0;
    // Reading at the end of the text is permitted and gives −1.
    EXPECT_EQ(ui::detail::Decode("ab", 2, length), -1);
}

TEST(TextSelectionUtf8, StepsSnapsAndSortsCharacters) {
    // Positions are byte offsets: a is at 0, the euro sign covers 1 to 3, b is at 4 and the size
    // is 5. The literal is split before the b because a hex escape would otherwise take it as a
    // further digit.
    const std::string euro = "a\xE2\x82\xAC" "b";  // a, three bytes, b
    EXPECT_EQ(ui::TextEditNext(euro, 2), 4u) << "inside the sequence: its end";
    EXPECT_EQ(ui::TextEditNext(euro, 1), 4u);
    EXPECT_EQ(ui::TextEditNext(euro, 9), euro.size());
    EXPECT_EQ(ui::TextEditNext("a\xFF" "b", 1), 2u) << "an invalid byte is one character";
    // Boundary goes back from inside a sequence to its lead byte, 3 to 1, whereas TextEditNext
    // goes forward to 4. Positions past the end become the size.
    EXPECT_EQ(ui::detail::Boundary(euro, 3), 1u);
    EXPECT_EQ(ui::detail::Boundary(euro, 40), euro.size());
    EXPECT_EQ(ui::detail::Boundary("\xA9\xA9", 1), 1u) << "no lead byte: the position stays";

    using K = ui::TextCategory;
    // The rows beyond ASCII sit close to the rules' edges: the no-break and ideographic spaces are
    // blank, the ellipsis and the ideographic full stop are punctuation, but superscript zero is a
    // word character. A byte that cannot be decoded counts as blank.
    struct Case {
        std::string text;
        K category;
    } cases[] = {
        {"a", K::Word},          {"Z", K::Word},          {"\xC3\xA9", K::Word},   {"7", K::Word},
        {"_", K::Word},          {"-", K::Punctuation},   {".", K::Punctuation},   {"~", K::Punctuation},
        {"\x7F", K::Punctuation}, {" ", K::Blank},        {"\t", K::Blank},        {"\xC2\xA0", K::Blank},
        {"\xE3\x80\x80", K::Blank}, {"\xE2\x80\xA6", K::Punctuation}, {"\xE3\x80\x82", K::Punctuation},
        {"\xE2\x81\xB0", K::Word}, {"\xFF", K::Blank},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::detail::Category(c.text, 0), c.category) << c.text;

    EXPECT_EQ(ui::TextEditUtf8(0xE9), "\xC3\xA9");
    EXPECT_EQ(ui::TextEditUtf8(0x20AC), "\xE2\x82\xAC");
    // What Decode refuses cannot be encoded either: surrogates, values above U+10FFFF and
    // negatives give an empty string.
    EXPECT_EQ(ui::TextEditUtf8(0xD800), "");
    EXPECT_EQ(ui::TextEditUtf8(0x110000), "");
    EXPECT_EQ(ui::TextEditUtf8(-1), "");
}

TEST(TextSelectionMove, CharacterMovesSnapFirstAndStopAtTheEnds) {
    const std::string text = "ab\xC3\xA9";  // four bytes
    TextEditSelection s = At(4, 4);
    s.Move(text, TextEditMove::Left, false);
    EXPECT_EQ(s.caret, 2u);
    s = At(3, 3);
    s.Move(text, TextEditMove::Right, false);
    EXPECT_EQ(s.caret, 4u) << "3 is snapped to 2 before the move";
    // The same snap comes before a step to the left: 3 becomes 2, the start of é, and the step
    // then leads to 1.
    s = At(3, 3);
    s.Move(text, TextEditMove::Left, false);
    EXPECT_EQ(s.caret, 1u);

    struct Case {
        uint64_t at;
        TextEditMove move;
    } still[] = {{4, TextEditMove::Right}, {0, TextEditMove::Left}, {0, TextEditMove::WordLeft},
                 {4, TextEditMove::WordRight}};
    for (const Case& c : still) {
        s = At(c.at, c.at);
        s.Move(text, c.move, false);
        EXPECT_EQ(s.caret, c.at);
        EXPECT_EQ(s.anchor, c.at);
    }
}

TEST(TextSelectionMove, WordMovesStopAtRunStartsAndSkipBlanks) {
    // The runs are foo at 0, the point at 3, bar at 4, two blanks at 7 and baz at 9, with the end
    // at 12. Going right from 4 passes bar and the blanks in one move, which gives 9.
    const std::string text = "foo.bar  baz";
    TextEditSelection s;
    std::vector<uint64_t> right, left;
    for (int i = 0; i < 4; i++) {
        s.Move(text, TextEditMove::WordRight, false);
        right.push_back(s.caret);
    }
    // Goes on from the caret the first loop left at 12, so the order of the loops matters. From 9
    // it skips the blanks and then bar, and stops at 4.
    for (int i = 0; i < 4; i++) {
        s.Move(text, TextEditMove::WordLeft, false);
        left.push_back(s.caret);
    }
    EXPECT_EQ(right, (std::vector<uint64_t>{3, 4, 9, 12}));
    EXPECT_EQ(left, (std::vector<uint64_t>{9, 4, 3, 0}));

    s = At(0, 4);
    s.Move(text, TextEditMove::WordRight, true);
    EXPECT_EQ(s.anchor, 0u) << "extending keeps the anchor";
    EXPECT_EQ(s.caret, 9u);
    // The caret is at the selection's left end here. Starting from the right edge, 9, the move
    // would have reached 12.
    s = At(9, 4);
    s.Move(text, TextEditMove::WordRight, false);
    EXPECT_EQ(s.caret, 9u) << "a word move starts from the caret, not the selection's edge";
    EXPECT_EQ(s.anchor, 9u);
}

TEST(TextSelectionMove, ASelectionCollapsesToItsEdge) {
    const std::string text = "abcdefgh";
    struct Case {
        TextEditMove move;
        uint64_t at;
    } cases[] = {{TextEditMove::Right, 5}, {TextEditMove::Left, 2}, {TextEditMove::Home, 0}, {TextEditMove::End, 8}};
    for (const Case& c : cases) {
        TextEditSelection s = At(2, 5);
        s.Move(text, c.move, false);
        EXPECT_EQ(s.anchor, c.at);
        EXPECT_EQ(s.caret, c.at);
    }
}

TEST(TextSelectionWord, SelectsTheRunAroundAPosition) {
    const std::string text = "bonjour   monde!!";
    struct Case {
        uint64_t at;
        uint64_t anchor, caret;
    } cases[] = {{2, 0, 7}, {8, 7, 10}, {10, 10, 15}, {16, 15, 17}, {17, 15, 17}, {40, 15, 17}};
    for (const Case& c : cases) {
        TextEditSelection s;
        s.SelectWord(text, c.at);
        EXPECT_EQ(s.anchor, c.anchor) << c.at;
        EXPECT_EQ(s.caret, c.caret) << c.at;
        EXPECT_EQ(s.Selected(text), text.substr(c.anchor, c.caret - c.anchor));
    }
    TextEditSelection empty = At(3, 3);
    // With no run to select, the old position 3 would lie outside the text, so the caret goes to
    // 0.
    empty.SelectWord("", 3);
    EXPECT_EQ(empty.caret, 0u);
}

TEST(TextSelectionErase, RemovesTheSelectionOrOneStep) {
    // The first flag of Erase means backwards and the second a whole word. Each step works on the
    // text and the caret left by the one before.
    std::string text = "foo.bar  baz";
    TextEditSelection s;
    EXPECT_FALSE(s.Erase(text, true, false)) << "nothing before the start";
    EXPECT_EQ(text, "foo.bar  baz");
    s = At(12, 12);
    EXPECT_FALSE(s.Erase(text, false, true)) << "nothing after the end";
    EXPECT_TRUE(s.Erase(text, true, true));
    EXPECT_EQ(text, "foo.bar  ");
    EXPECT_EQ(s.caret, 9u);
    // From 9 one word step removes the two blanks together with bar, just as a word move to the
    // left would pass them.
    EXPECT_TRUE(s.Erase(text, true, true));
    EXPECT_EQ(text, "foo.");
    s = At(1, 3);
    // With a selection the flags do not matter: bytes 1 and 2 go, and both ends collapse to 1.
    EXPECT_TRUE(s.Erase(text, false, false));
    EXPECT_EQ(text, "f.");
    EXPECT_EQ(s.anchor, 1u);
    EXPECT_EQ(s.caret, 1u);

    std::string accent = "\xC3\xA9t\xC3\xA9";
    s = At(5, 5);
    EXPECT_TRUE(s.Erase(accent, true, false));
    EXPECT_EQ(accent, "\xC3\xA9t") << "a whole code point";
}

TEST(TextSelectionInsert, TakesWhatFitsAndWhatTheFilterAllows) {
    // The limit counts the bytes of the resulting text after the selection is removed: 4 − 2 + 3 =
    // 5 fits into 5. A character that does not fit ends the input, while one the filter refuses is
    // skipped and the rest goes on, so "1.2.3,4" becomes "1.234". A point may be typed again when
    // the selection covers the old one.
    struct Case {
        std::string text;
        TextEditSelection selection;
        std::string input;
        int maxBytes;
        TextEditFilter filter;
        std::string result;
        bool changed;
    } cases[] = {
        {"", {}, "1234", 3, TextEditFilter::Text, "123", true},
        {"", {}, "\xC3\xA9" "a", 1, TextEditFilter::Text, "", false},  // the first misfit ends the input
        {"", {}, "1,5", 8, TextEditFilter::Decimal, "1.5", true},
        {"3.2", {3, 3}, ".", 8, TextEditFilter::Decimal, "3.2", false},
        {"3.2", {0, 3}, ".", 8, TextEditFilter::Decimal, ".", true},
        {"", {}, "1.2.3,4", 8, TextEditFilter::Decimal, "1.234", true},
        {"", {}, "a\tb\nc\xC2\x85" "d", 16, TextEditFilter::Text, "abcd", true},
        {"", {}, "a\xFF\xC0\x80" "b\xED\xA0\x80" "c\xE2\x82", 16, TextEditFilter::Text, "abc", true},
        {"abcd", {1, 3}, "\xE2\x82\xAC", 5, TextEditFilter::Text, "a\xE2\x82\xAC" "d", true},
        {"abcdefghij", {10, 10}, "k", 10, TextEditFilter::Text, "abcdefghij", false},
        {"12", {0, 2}, "x\t", 8, TextEditFilter::Decimal, "12", false},  // refused input keeps the selection's text
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        TextEditSelection s = c.selection;
        EXPECT_EQ(s.Insert(text, c.input, c.maxBytes, c.filter), c.changed) << c.text << " + " << c.input;
        EXPECT_EQ(text, c.result) << c.text << " + " << c.input;
        if (c.changed) {
            EXPECT_EQ(s.anchor, s.caret);
            // The caret ends after the inserted bytes, counted as the new size less the part that
            // was kept. For the euro sign in "abcd" that is 1 + (5 − (4 − 2)) = 4.
            EXPECT_EQ(s.caret, c.selection.Begin() + (text.size() - (c.text.size() - (c.selection.End() - c.selection.Begin()))));
        } else {
            // When nothing was accepted the selection must survive as it was, so the next key
            // still acts on it.
            EXPECT_EQ(s.anchor, c.selection.anchor);
            EXPECT_EQ(s.caret, c.selection.caret);
        }
    }
}

}  // namespace

namespace {

// Eight characters in ten bytes (two of them é): the field shows a star per
// character, the snapshot keeps one per byte so an outside change of a byte
// count is still noticed.
TEST(TextEditingMasked, StarsPerCharacterShownAndPerByteInTheSnapshot) {
    const std::string secret = "p\xC3\xA9tanqu\xC3\xA9";
    ASSERT_EQ(secret.size(), 10u);
    // The limit counts bytes, and a character that begins before it is shown whole: 2 falls inside
    // the first é, yet gives two stars, as 3 does. Limits past the end show everything.
    struct Case {
        size_t upTo;
        bool masked;
        std::string shown;
    } cases[] = {
        {100, true, "********"}, {10, true, "********"}, {3, true, "**"}, {2, true, "**"}, {0, true, ""},
        {3, false, "p\xC3\xA9"}, {100, false, secret},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::detail::VisibleText(secret, c.upTo, c.masked), c.shown) << c.upTo << " " << c.masked;
    }
    // Binding writes to a shared edit state that BoundTextEdit reads back, and the second bind
    // replaces the first snapshot. Masked, it holds ten stars for ten bytes, not the eight that
    // are shown.
    ui::detail::BindTextEdit(secret, true);
    EXPECT_EQ(ui::detail::BoundTextEdit().snapshot, std::string(10, '*'));
    ui::detail::BindTextEdit(secret, false);
    EXPECT_EQ(ui::detail::BoundTextEdit().snapshot, secret);
}

}  // namespace
