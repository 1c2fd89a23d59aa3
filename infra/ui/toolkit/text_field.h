#pragma once
// Menu text fields: the editing step of one field (pointer selection by
// click, double and triple click and drag, horizontal scrolling, then the
// keys), its drawing, and the framed address field with its clear button,
// plain or registered for keyboard and gamepad focus. The caller owns the
// string and its editing flag; caret, selection and scroll live in the one
// editor state, bound to the string and the field's widget id. Main thread
// only, inside a UI frame.
#include <string>

#include "infra/ui/toolkit/ui_text_editing.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct UiTextFieldLayout {
    Rectangle box{};       // text starts at its left edge, centred vertically; its width is the visible width
    float size = 0.0f;     // pixels
    bool menuFont = false; // the regular menu face with spacing 0.025, else the UI font
    bool masked = false;   // one "*" per character
};

// True when the text changed this frame. A press inside starts editing, one
// outside ends it; a disabled field never edits.
bool EditUiTextField(std::string& text, bool& editing, Rectangle rect, const UiTextFieldLayout& layout, int maxBytes,
                     TextFilter filter, bool enabled);
// The text or placeholder, and while focused and bound the selection and the
// blinking caret, clipped to the box.
void DrawUiTextFieldContent(const std::string& text, const char* placeholder, bool focused,
                            const UiTextFieldLayout& layout, Color textColor, Color placeholderColor);
// For callers that changed the bound string themselves: caret to the end.
void ResetUiTextEdit(const std::string& text);
void SelectAllUiTextEdit(const std::string& text);

// scale is the page scale.
void MenuAddressField(Rectangle rect, std::string& text, bool& editing, float scale, bool enabled,
                      const char* placeholder, int maxBytes, bool masked);
// The address field as a focus target owning Left and Right: while the focus
// shows, the field edits exactly when it holds the focus.
void MenuInput(Rectangle rect, std::string& text, bool& editing, float scale, const char* placeholder, int maxBytes,
               bool masked, bool enabled);

namespace detail {
// Width of the first n bytes as the layout shows them.
float TextFieldWidth(const std::string& text, size_t n, const UiTextFieldLayout& layout);
}  // namespace detail

}  // namespace infra::ui
