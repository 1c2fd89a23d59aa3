/*
 * Applies caret moves, selection, erasing and typing to a UTF-8 string that the caller passes in
 * on each call; between calls only two byte offsets are kept. The string may have changed in the
 * meantime, so the operations that cut or step from those offsets snap them to code point
 * boundaries first. Word moves and word selection walk runs of equal Category. Erase borrows Move
 * to turn a bare caret into a range, while Insert filters the input into a buffer and touches the
 * text only once, at the end.
 */
#include "infra/ui/toolkit/text_edit_model.h"

#include <algorithm>

#include "infra/ui/toolkit/ui_text_editing.h"

namespace infra::ui {

namespace {

using detail::Boundary;
using detail::Category;

// The minimum is taken in 64 bits before narrowing, so a stale offset past the end becomes the
// text's length: 9 in a 4-byte text gives 4.
size_t Snap(const std::string& text, uint64_t position) {
    return Boundary(text, (size_t)std::min<uint64_t>(position, text.size()));
}

// Depends on Boundary rounding down: for a two-byte character at 3 and 4, stepping back from 5
// asks for 4 and must get 3.
size_t Previous(const std::string& text, size_t position) { return position == 0 ? 0 : Boundary(text, position - 1); }

// Blanks left of the caret are skipped first, then one run of a single category. In "foo bar"
// followed by two spaces, 9 goes to 7 over the blanks and then to 4.
size_t WordLeftFrom(const std::string& text, size_t c) {
    while (c > 0) {
        const size_t d = Previous(text, c);
        const TextCategory k = Category(text, d);
        if (k == TextCategory::Blank) {
            c = d;
            continue;
        }
        c = d;
        while (c > 0 && Category(text, Previous(text, c)) == k) c = Previous(text, c);
        break;
    }
    return c;
}

// The mirror order: the run under the caret, then the blanks after it, so "foo bar" goes from 0
// over 3 to 4, the start of the next word.
size_t WordRightFrom(const std::string& text, size_t c) {
    if (c >= text.size()) return c;
    const TextCategory k = Category(text, c);
    while (c < text.size() && Category(text, c) == k) c = TextEditNext(text, c);
    while (c < text.size() && Category(text, c) == TextCategory::Blank) c = TextEditNext(text, c);
    return c;
}

// The code point's bytes if the filter takes it: a Decimal separator becomes ".".
bool Accepts(int c, TextEditFilter filter, bool& point, std::string& taken) {
    if (filter == TextEditFilter::Decimal) {
        if (c >= '0' && c <= '9') {
            taken.assign(1, (char)c);
            return true;
        }
        // The flag lets one separator through, whichever form it has: "1,5.2" is taken as "1.52".
        if ((c == ',' || c == '.') && !point) {
            point = true;
            taken = ".";
            return true;
        }
        return false;
    }
    // Control characters and the Unicode line and paragraph separators are dropped, which keeps
    // pasted text on one line: "a", newline, "b" becomes "ab".
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
    taken = TextEditUtf8(c);
    return true;
}

}  // namespace

uint64_t TextEditSelection::Begin() const { return std::min(anchor, caret); }
uint64_t TextEditSelection::End() const { return std::max(anchor, caret); }

std::string TextEditSelection::Selected(const std::string& text) const {
    const size_t from = Snap(text, Begin()), to = Snap(text, End());
    return text.substr(from, to - from);
}

void TextEditSelection::SelectAll(const std::string& text) {
    anchor = 0;
    caret = text.size();
}

void TextEditSelection::Clamp(const std::string& text) {
    anchor = Snap(text, anchor);
    caret = Snap(text, caret);
}

void TextEditSelection::Collapse(const std::string& text, uint64_t position, bool extend) {
    caret = Snap(text, position);
    anchor = extend ? Snap(text, anchor) : caret;
}

void TextEditSelection::Move(const std::string& text, TextEditMove move, bool extend) {
    const size_t a = Snap(text, anchor);
    size_t c = Snap(text, caret);
    // Stored now because an extending move changes only the caret below.
    anchor = a;
    caret = c;
    if (!extend && a != c) {
        // A selection collapses to its edge; word moves still start from the caret.
        const size_t begin = std::min(a, c), end = std::max(a, c);
        switch (move) {
        case TextEditMove::Left: anchor = caret = begin; return;
        case TextEditMove::Right: anchor = caret = end; return;
        case TextEditMove::Home: anchor = caret = 0; return;
        default: break;
        }
    }
    switch (move) {
    case TextEditMove::Left: c = Previous(text, c); break;
    case TextEditMove::Right: c = TextEditNext(text, c); break;
    case TextEditMove::WordLeft: c = WordLeftFrom(text, c); break;
    case TextEditMove::WordRight: c = WordRightFrom(text, c); break;
    case TextEditMove::Home: c = 0; break;
    case TextEditMove::End: c = text.size(); break;
    }
    caret = Boundary(text, c);
    if (!extend) anchor = caret;
}

void TextEditSelection::SelectWord(const std::string& text, uint64_t position) {
    if (text.empty()) {
        anchor = caret = 0;
        return;
    }
    size_t b = Snap(text, position);
    // At the end there is no character to classify, so the last one stands in: position 7 in "foo
    // bar" selects 4 to 7.
    if (b == text.size()) b = Boundary(text, text.size() - 1);
    const TextCategory k = Category(text, b);
    size_t from = b, to = TextEditNext(text, b);
    while (from > 0 && Category(text, Previous(text, from)) == k) from = Previous(text, from);
    while (to < text.size() && Category(text, to) == k) to = TextEditNext(text, to);
    anchor = from;
    caret = to;
}

bool TextEditSelection::Erase(std::string& text, bool backward, bool byWord) {
    anchor = Snap(text, anchor);
    caret = Snap(text, caret);
    if (anchor == caret) {
        const TextEditMove step = backward ? (byWord ? TextEditMove::WordLeft : TextEditMove::Left)
                                           : (byWord ? TextEditMove::WordRight : TextEditMove::Right);
        // With no selection, the move's span is what gets erased; at the edge of the text the ends
        // stay equal and nothing is removed. Erasing a word forward from 0 in "foo bar" leaves
        // "bar", as the blank goes too.
        Move(text, step, true);
        if (anchor == caret) return false;
    }
    const size_t from = (size_t)Begin(), to = (size_t)End();
    text.erase(from, to - from);
    anchor = caret = from;
    return true;
}

bool TextEditSelection::Insert(std::string& text, std::string_view input, int maxBytes, TextEditFilter filter) {
    const size_t a = Snap(text, anchor), c = Snap(text, caret);
    const size_t lo = std::min(a, c), hi = std::max(a, c);
    // Selected bytes count as free because they are replaced: a limit of 10, 9 bytes of text and 3
    // selected leave room for 4. Signed arithmetic lets a text already over the limit come out
    // negative, which becomes 0.
    const long long room = (long long)maxBytes - (long long)(text.size() - (hi - lo));
    const size_t budget = room > 0 ? (size_t)room : 0;
    // Only points outside the selection count, so replacing a selected "." with another one works.
    bool point = text.substr(0, lo).find('.') != std::string::npos || text.find('.', hi) != std::string::npos;

    std::string collected;
    std::string taken;
    for (size_t i = 0; i < input.size();) {
        size_t length = 1;
        const int code = detail::Decode(input, i, length);
        i += length;
        if (code < 0) continue;  // one invalid byte at a time
        bool pointAfter = point;
        if (!Accepts(code, filter, pointAfter, taken)) continue;
        // The first code point that does not fit ends the input.
        if (collected.size() + taken.size() > budget) break;
        point = pointAfter;
        collected += taken;
    }
    // When no character was accepted, the selected text stays; typing a letter over a selection in
    // a Decimal field deletes nothing.
    if (collected.empty()) return false;
    text.replace(lo, hi - lo, collected);
    anchor = caret = lo + collected.size();
    return true;
}

}  // namespace infra::ui
