#pragma once
// The UTF-8 text model under the menus' edited texts: strict decoding, caret
// positions snapped to code point starts, the next caret position, character
// categories for word moves and the encoding of typed characters. Positions
// are byte offsets. Binding and the keyboard step of the editor state too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "infra/ui/toolkit/text_edit_model.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

enum class TextCategory { Blank = 0, Word = 1, Punctuation = 2 };

// What a field accepts: digits and one decimal point, or free text.
enum class TextFilter : int32_t { Text = 0, Decimal = 1 };

// Binds the one editor state to the text (unmasked) and applies this frame's
// keys; true when the text changed. Keyboard-only editing without a field.
bool EditUiText(std::string& text, int maxBytes, TextFilter filter);

// The end of the code point holding position (an invalid byte counts as
// one), capped at the size.
size_t TextEditNext(const std::string& text, size_t position);
// 1 to 4 bytes; empty for surrogates, negative values and values above U+10FFFF.
std::string TextEditUtf8(int codepoint);

namespace detail {

// The code point at position and its length; -1 and length 1 for anything
// that is not strict UTF-8 (and at the end).
int Decode(std::string_view text, size_t position, size_t& length);
// The start of the code point holding position; the size past the end.
size_t Boundary(const std::string& text, size_t position);
TextCategory Category(const std::string& text, size_t position);

// The process's one editor state: bound to one string and one widget id of
// the frame, with its selection, the text after its last edit and the field
// widget's pointer state.
struct TextEditState {
    const std::string* text = nullptr;
    int32_t widgetId = 0;
    bool active = false;
    std::string snapshot;  // masked: one "*" per byte
    TextEditSelection selection;
    double blinkStart = 0.0;
    bool dragging = false;
    bool wordDrag = false;  // the drag began with a double click: it extends by words
    uint64_t wordBegin = 0;
    uint64_t wordEnd = 0;
    double lastClickTime = 0.0;
    Vector2 lastClickPos{};
    int32_t clickCount = 0;
    float scroll = 0.0f;
};
TextEditState& BoundTextEdit();
// Whether the state is bound to this string under the frame's current widget id.
bool BoundToCurrentWidget(const std::string& text);
// The clock of the caret blink and of multiple clicks; null restores raylib's.
void SetTextEditClock(double (*clock)());
double TextEditNow();
// The text as drawn up to a byte position: masked, one "*" per character.
std::string VisibleText(const std::string& text, size_t upTo, bool masked);
void BindTextEdit(const std::string& text, bool masked);
// The frame's keys on the bound text; true when the text changed.
bool TextEditKeyboard(std::string& text, int maxBytes, TextFilter filter, bool masked);

}  // namespace detail

}  // namespace infra::ui
