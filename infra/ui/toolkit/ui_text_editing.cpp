/*
 * Applies the frame's keys to one UTF-8 string at a time and supplies the code point arithmetic
 * under those edits. One static state holds the bound string's address, its widget id, the
 * selection and a snapshot of the text. BindTextEdit has to run before TextEditKeyboard, because
 * the keyboard step applies the selection found in that state to the string it is given;
 * EditUiText does both in that order. The snapshot written after an edit lets the next bind tell
 * the editor's own changes from changes made elsewhere.
 */
#include "infra/ui/toolkit/ui_text_editing.h"

#include <algorithm>
#include <cstdint>

#include "application/utf8.h"
#include "infra/ui/toolkit/ui_frame.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

namespace {

constexpr size_t kPasteLimit = 1u << 20;

detail::TextEditState field;
double (*editClock)() = GetTime;

// Masked text leaves a row of stars in the state instead of a second copy of its content, so
// BindTextEdit then compares byte counts.
std::string Snapshot(const std::string& text, bool masked) { return masked ? std::string(text.size(), '*') : text; }

bool PressedOrRepeated(int key) { return IsKeyPressed(key) || IsKeyPressedRepeat(key); }

bool Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The start of a valid sequence covering position, or position itself.
size_t SequenceStart(const std::string& text, size_t position) {
    // Position must be below the size. In the bytes C3 A9, position 1 walks back to 0, decodes two
    // bytes and returns 0. In 61 80 the walk also reaches 0, but the one-byte sequence there ends
    // at 1, so the stray byte stands for itself.
    if (!Continuation((unsigned char)text[position])) return position;
    size_t lead = position;
    while (lead > 0 && Continuation((unsigned char)text[lead])) lead--;
    size_t length = 1;
    if (detail::Decode(text, lead, length) >= 0 && lead + length > position) return lead;
    return position;
}

}  // namespace

namespace detail {

int Decode(std::string_view text, size_t position, size_t& length) {
    length = 1;
    // string_view::substr throws for a start past the end, so this check comes first. Four bytes
    // are enough for the longest UTF-8 sequence.
    if (position >= text.size()) return -1;
    int found = -1;
    application::ForEachCodePoint(text.substr(position, 4), [&](uint32_t c) {
        found = (int)c;
        return false;  // the first code point is all that is asked
    });
    if (found < 0) return -1;
    // Strict UTF-8 has one length per value.
    length = found < 0x80 ? 1 : found < 0x800 ? 2 : found < 0x10000 ? 3 : 4;
    return found;
}

size_t Boundary(const std::string& text, size_t position) {
    if (position >= text.size()) return text.size();
    return SequenceStart(text, position);
}

TextCategory Category(const std::string& text, size_t position) {
    size_t length = 1;
    const int c = Decode(text, position, length);
    // Undecodable bytes and the end of the text both arrive as -1 and count as blank.
    if (c < 0) return TextCategory::Blank;
    if (c < 0x80) {
        if (c < 33) return TextCategory::Blank;
        const bool word = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        return word ? TextCategory::Word : TextCategory::Punctuation;
    }
    if (c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x3000) {
        return TextCategory::Blank;
    }
    if ((c >= 0x200C && c <= 0x2027) || (c >= 0x202A && c <= 0x206F) || (c >= 0x3001 && c <= 0x303F)) {
        return TextCategory::Punctuation;
    }
    // The remaining code points outside ASCII count as word characters, so accented letters and
    // ideographs do not break a word.
    return TextCategory::Word;
}

}  // namespace detail

size_t TextEditNext(const std::string& text, size_t position) {
    if (position >= text.size()) return text.size();
    const size_t start = SequenceStart(text, position);
    size_t length = 1;
    detail::Decode(text, start, length);
    // The result lies past position whenever position is below the size, so a loop stepping with
    // it ends. A stray byte at 5 gives 6; position 1 inside a two-byte sequence at 0 gives 2.
    return std::min(std::max(start + length, position + 1), text.size());
}

std::string TextEditUtf8(int c) {
    std::string out;
    if (c < 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;
    application::AppendUtf8(out, (uint32_t)c);
    return out;
}

namespace detail {

TextEditState& BoundTextEdit() { return field; }

bool BoundToCurrentWidget(const std::string& text) {
    return field.text == &text && field.widgetId == GetFrameContext().widgetCounter;
}

void SetTextEditClock(double (*clock)()) { editClock = clock != nullptr ? clock : GetTime; }
double TextEditNow() { return editClock(); }

std::string VisibleText(const std::string& text, size_t upTo, bool masked) {
    const size_t n = std::min(upTo, text.size());
    if (!masked) return text.substr(0, n);
    std::string stars;
    for (size_t at = 0; at < n; at = TextEditNext(text, at)) stars += '*';
    return stars;
}

void BindTextEdit(const std::string& text, bool masked) {
    const int32_t id = GetFrameContext().widgetCounter;
    const std::string current = Snapshot(text, masked);
    if (field.active && field.text == &text && field.widgetId == id) {
        // Changed by someone else since the last edit: the caret goes to the end.
        if (current != field.snapshot) {
            // The old offsets may lie past the end of the new text or inside one of its code
            // points.
            field.selection.Collapse(text, text.size(), false);
            field.dragging = false;
            field.scroll = 0.0f;
        }
    } else {
        field = TextEditState{};
        field.text = &text;
        field.widgetId = id;
        field.lastClickTime = -10.0;  // the first click is never a double click
        field.selection.Collapse(text, text.size(), false);
        field.blinkStart = detail::TextEditNow();
    }
    field.snapshot = current;
    field.active = true;
}

bool TextEditKeyboard(std::string& text, int maxBytes, TextFilter filter, bool masked) {
    if (!IsWindowFocused()) return false;
    const bool shift = IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT);
    const bool ctrl = IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL);
    const bool alt = IsKeyDown(KEY_LEFT_ALT) || IsKeyDown(KEY_RIGHT_ALT);
    const bool shortcut = ctrl && !alt;
    const TextEditFilter insertion = filter == TextFilter::Decimal ? TextEditFilter::Decimal : TextEditFilter::Text;
    TextEditSelection& s = field.selection;
    const TextEditSelection before = s;
    bool changed = false;

    if (shortcut && IsKeyPressed(KEY_A)) s.SelectAll(text);
    // Read after Ctrl+A, so select all and copy pressed in one frame act on the whole text.
    const bool selected = s.Begin() != s.End();
    if (selected && ((shortcut && IsKeyPressed(KEY_C)) || (ctrl && IsKeyPressed(KEY_INSERT)))) {
        if (!masked) SetClipboardText(s.Selected(text).c_str());
    }
    // Shift+Delete also meets the plain Delete test further down; this flag stops one key press
    // from erasing twice.
    bool cut = false;
    if (selected && ((shortcut && IsKeyPressed(KEY_X)) || (shift && IsKeyPressed(KEY_DELETE)))) {
        // A masked cut still erases but leaves the clipboard alone.
        if (!masked) SetClipboardText(s.Selected(text).c_str());
        changed |= s.Erase(text, false, false);
        cut = true;
    }
    if ((shortcut && IsKeyPressed(KEY_V)) || (shift && IsKeyPressed(KEY_INSERT))) {
        const char* clip = GetClipboardText();
        if (clip != nullptr) {
            size_t length = 0;
            while (length < kPasteLimit && clip[length] != '\0') length++;
            changed |= s.Insert(text, std::string_view(clip, length), maxBytes, insertion);
        }
    }
    if (PressedOrRepeated(KEY_LEFT)) s.Move(text, ctrl ? TextEditMove::WordLeft : TextEditMove::Left, shift);
    if (PressedOrRepeated(KEY_RIGHT)) s.Move(text, ctrl ? TextEditMove::WordRight : TextEditMove::Right, shift);
    if (PressedOrRepeated(KEY_HOME)) s.Move(text, TextEditMove::Home, shift);
    if (PressedOrRepeated(KEY_END)) s.Move(text, TextEditMove::End, shift);
    if (PressedOrRepeated(KEY_BACKSPACE)) changed |= s.Erase(text, true, ctrl);
    if (!cut && PressedOrRepeated(KEY_DELETE)) changed |= s.Erase(text, false, ctrl);
    // AltGr arrives as Ctrl and Alt together, or on X11 as the level-three
    // shift that the window reports as the right Alt key (the window system
    // already holds back characters typed with Ctrl or the real Alt); Ctrl or
    // Alt alone is a shortcut.
    const bool levelThree = IsKeyDown(KEY_RIGHT_ALT) && !IsKeyDown(KEY_LEFT_ALT) && !ctrl;
    const bool typing = (!ctrl && !alt) || (ctrl && alt) || levelThree;
    // The queue is drained even when typing is false, so characters that come with a shortcut are
    // dropped and not left for a later reader in the frame.
    for (int c = GetCharPressed(); c != 0; c = GetCharPressed()) {
        if (typing) changed |= s.Insert(text, TextEditUtf8(c), maxBytes, insertion);
    }
    if (changed || s.anchor != before.anchor || s.caret != before.caret) field.blinkStart = detail::TextEditNow();
    // Without this the next BindTextEdit would take the edit for an outside change and send the
    // caret to the end.
    field.snapshot = Snapshot(text, masked);
    return changed;
}

}  // namespace detail

bool EditUiText(std::string& text, int maxBytes, TextFilter filter) {
    detail::BindTextEdit(text, false);
    return detail::TextEditKeyboard(text, maxBytes, filter, false);
}

}  // namespace infra::ui
