/*
 * Runs the editing step of a single-line text field and draws the result, sharing one editor state
 * among all fields. EditUiTextField decides whether the field is being edited, binds the state to
 * it, then applies pointer, keyboard and scrolling in that order. DrawUiTextFieldContent reads the
 * same state later in the frame. Hit testing, scrolling and drawing all get their offsets from
 * TextFieldWidth, so they agree for masked text as well. MenuAddressField joins both steps with a
 * clear button, and MenuInput lets menu focus drive the editing flag.
 */
#include "infra/ui/toolkit/text_field.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

constexpr double kMultiClickSeconds = 0.35;
// Squared pixels, so a repeated press may land up to 5 pixels from the last one and no square root
// is needed.
constexpr float kMultiClickDistanceSquared = 25.0f;
constexpr float kCaretMargin = 3.0f;
// Measuring and drawing must use the same spacing, or the caret would drift away from the letters.
constexpr float kMenuSpacing = 0.025f;
constexpr Color kSelection{38, 141, 168, 170};
constexpr Color kCaret{47, 233, 243, 255};
constexpr Color kFieldPanelFill{12, 23, 39, 245};
constexpr Color kPanelFillEnd{10, 19, 32, 240};
constexpr Color kTextPlaceholder{116, 139, 170, 255};
constexpr Color kClearIcon{126, 153, 187, 255};

// Fields that are not being edited call this every frame, so it must leave the state alone while
// another field holds it.
void Release(const std::string& text) {
    detail::TextEditState& field = detail::BoundTextEdit();
    if (!detail::BoundToCurrentWidget(text)) return;
    field.active = false;
    field.dragging = false;
}

// The code point boundary nearest to the pointer's x.
uint64_t PointerIndex(const std::string& text, const UiTextFieldLayout& layout, float pointerX) {
    // Converts from screen to text coordinates; scroll is what FollowCaret left, which matches the
    // text the user last saw.
    const float px = pointerX - layout.box.x + detail::BoundTextEdit().scroll;
    for (size_t m = 0; m < text.size(); m = TextEditNext(text, m)) {
        const size_t next = TextEditNext(text, m);
        // A character spanning 10 to 18 has its middle at 14: a pointer at 13 picks the boundary
        // before it, one at 15 goes on to the next character.
        const float middle = (detail::TextFieldWidth(text, m, layout) + detail::TextFieldWidth(text, next, layout)) * 0.5f;
        if (px < middle) return m;
    }
    return text.size();
}

// Handles either a new press in the field or the continuation of a drag. It needs the state bound
// to this text already, since click count, drag mode and scroll are read from it.
void PointerSelection(const std::string& text, const UiTextFieldLayout& layout, bool pressInside) {
    detail::TextEditState& field = detail::BoundTextEdit();
    const FrameContext& frame = GetFrameContext();
    TextEditSelection& s = field.selection;
    const double now = detail::TextEditNow();
    const uint64_t p = PointerIndex(text, layout, frame.position.x);
    if (pressInside) {
        const float dx = frame.position.x - field.lastClickPos.x;
        const float dy = frame.position.y - field.lastClickPos.y;
        const bool again = now - field.lastClickTime < kMultiClickSeconds && dx * dx + dy * dy <= kMultiClickDistanceSquared;
        // After a triple click the count restarts: the next press is a single one.
        if (again && field.clickCount > 0) {
            field.clickCount++;
            field.dragging = true;
            field.wordDrag = field.clickCount == 2;
            if (field.clickCount >= 3) {
                s.SelectAll(text);
                field.dragging = false;
                field.clickCount = 0;
            } else {
                s.SelectWord(text, p);
                // The double-clicked word is remembered apart from the selection, because a drag
                // moves both ends of the selection and may come back across the word.
                field.wordBegin = s.Begin();
                field.wordEnd = s.End();
            }
        } else {
            field.clickCount = 1;
            field.dragging = true;
            field.wordDrag = false;
            // With Shift held the anchor stays, so the click extends the selection to the pointer.
            s.Collapse(text, p, IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT));
        }
        field.lastClickTime = now;
        field.lastClickPos = frame.position;
        field.blinkStart = now;
    } else if (field.dragging) {
        // The release frame still moves the caret to its final place. When neither flag is set, as
        // after BeginFrame sees the pointer outside the window, the drag ends without moving it.
        if (!frame.down && !frame.released) {
            field.dragging = false;
        } else {
            if (field.wordDrag) {
                TextEditSelection word;
                word.SelectWord(text, p);
                // In "foo bar baz" with "bar" (4 to 7) double-clicked, dragging to 1 gives anchor
                // 7 and caret 0; dragging to 9 gives anchor 4 and caret 11.
                if (p < field.wordBegin) {
                    s.anchor = field.wordEnd;
                    s.caret = word.Begin();
                } else {
                    // The double-clicked word always stays selected.
                    s.anchor = field.wordBegin;
                    s.caret = p >= field.wordEnd ? word.End() : field.wordEnd;
                }
            } else {
                s.Collapse(text, p, true);
            }
            field.blinkStart = now;
        }
    }
    // Comes last so that a press and release within one frame does not leave a drag running.
    if (!frame.down) field.dragging = false;
}

// Scrolls so that the caret stays kCaretMargin inside the box.
void FollowCaret(const std::string& text, const UiTextFieldLayout& layout) {
    detail::TextEditState& field = detail::BoundTextEdit();
    const float c = detail::TextFieldWidth(text, field.selection.caret, layout);
    if (c < field.scroll) field.scroll = c;
    // In a box 100 wide the usable width is 97, so a caret at 150 scrolls to 53. The minimum of 1
    // keeps this positive for tiny boxes.
    const float v = std::max(layout.box.width - kCaretMargin, 1.0f);
    if (c > field.scroll + v) field.scroll = c - v;
    // Pulls the text back after deletions: once it is only 120 wide, scroll can be at most 23.
    field.scroll = std::clamp(field.scroll, 0.0f, std::max(detail::TextFieldWidth(text, text.size(), layout) - v, 0.0f));
}

UiTextFieldLayout AddressLayout(Rectangle rect, const std::string& text, float s, bool enabled, bool masked) {
    // Both insets include the 12 units on the left. At scale 1 a field 300 wide shows text from 12
    // to 257 with the clear button starting at 264, or up to 288 without it.
    const float inset = enabled && !text.empty() ? 55.0f : 24.0f;
    UiTextFieldLayout layout;
    layout.box = Rectangle{rect.x + 12.0f * s, rect.y + 3.0f * s, std::max(rect.width - inset * s, 0.0f),
                           rect.height - 6.0f * s};
    layout.size = 28.0f * s;
    layout.menuFont = true;
    layout.masked = masked;
    return layout;
}

}  // namespace

namespace detail {

float TextFieldWidth(const std::string& text, size_t n, const UiTextFieldLayout& layout) {
    // Measures what is shown rather than the stored bytes, so offsets in a masked field line up
    // with its stars.
    const std::string shown = VisibleText(text, n, layout.masked);
    if (shown.empty()) return 0.0f;
    return layout.menuFont ? MeasureMenuText(shown.c_str(), layout.size, false, kMenuSpacing).x
                           : MeasureUiText(shown.c_str(), layout.size).x;
}

}  // namespace detail

bool EditUiTextField(std::string& text, bool& editing, Rectangle rect, const UiTextFieldLayout& layout, int maxBytes,
                     TextFilter filter, bool enabled) {
    if (!enabled) {
        editing = false;
        Release(text);
        return false;
    }
    const FrameContext& frame = GetFrameContext();
    const bool pressedHere = IsWidgetPressed(rect);
    // Only a press changes the flag here; in other frames the caller's value stands, which lets
    // MenuInput or the clear button start editing without a press in the text.
    if (frame.pressed) editing = pressedHere;
    if (!editing) {
        Release(text);
        return false;
    }
    detail::BindTextEdit(text, layout.masked);
    detail::TextEditState& field = detail::BoundTextEdit();
    // Losing window focus pauses input but keeps the field editing, with its caret and selection
    // intact.
    if (!IsWindowFocused()) {
        field.dragging = false;
        return false;
    }
    // The pointer goes first so that keys of the same frame act at the new caret, and FollowCaret
    // runs last to cover both.
    PointerSelection(text, layout, pressedHere);
    const bool changed = detail::TextEditKeyboard(text, maxBytes, filter, layout.masked);
    FollowCaret(text, layout);
    return changed;
}

void DrawUiTextFieldContent(const std::string& text, const char* placeholder, bool focused,
                            const UiTextFieldLayout& layout, Color textColor, Color placeholderColor) {
    const FrameContext& frame = GetFrameContext();
    const Rectangle box = layout.box;
    const Rectangle r = frame.visibleActive ? GetCollisionRec(box, frame.visible) : box;
    // Written as negated comparisons so that NaN sizes return too. Leaving before the scissor is
    // set keeps it paired with EndScissorMode.
    if (!(r.width > 0.0f) || !(r.height > 0.0f)) return;
    ApplyMenuScissor(r);

    const detail::TextEditState& field = detail::BoundTextEdit();
    // The editing flag alone is not enough: if the state is bound elsewhere, another field's
    // scroll and selection would be drawn here.
    const bool shown = focused && detail::BoundToCurrentWidget(text);
    const float top = box.y + (box.height - layout.size) * 0.5f;
    const Vector2 origin{shown ? box.x - field.scroll : box.x, top};
    const TextEditSelection& s = field.selection;
    if (shown && s.Begin() != s.End()) {
        const float begin = detail::TextFieldWidth(text, s.Begin(), layout);
        const float end = detail::TextFieldWidth(text, s.End(), layout);
        Modifier m;
        m.fill = m.fillEnd = kSelection;
        m.radii = {2.0f, 2.0f, 2.0f, 2.0f};
        DrawSdfBox(Rectangle{origin.x + begin, top, std::max(end - begin, 0.0f), layout.size + 2.0f}, m, true);
    }
    const std::string visible = detail::VisibleText(text, text.size(), layout.masked);
    const char* drawn = !visible.empty() ? visible.c_str() : placeholder;
    const Color color = !visible.empty() ? textColor : placeholderColor;
    if (drawn != nullptr && drawn[0] != '\0') {
        if (layout.menuFont) {
            DrawMenuText(drawn, origin, layout.size, color, false, false, kMenuSpacing);
        } else {
            DrawUiText(drawn, origin, layout.size, color);
        }
    }
    if (shown && IsWindowFocused()) {
        const double t = detail::TextEditNow() - field.blinkStart;
        // 0.6 s on, 0.4 s off, from the last edit or move.
        if (t <= 0.0 || t - std::floor(t) < 0.6) {
            const float x = origin.x + detail::TextFieldWidth(text, s.caret, layout);
            DrawUiLine(Vector2{x, origin.y + 2.0f}, Vector2{x, origin.y + layout.size - 2.0f},
                       std::max(layout.size / 28.0f, 1.0f), kCaret);
        }
    }
    EndScissorMode();
    // Ending the scissor mode drops the outer clip as well, so it is set again for the widgets
    // drawn after this one.
    if (frame.visibleActive) ApplyMenuScissor(frame.visible);
}

// Call it after changing the string, because the caret and the snapshot are taken from the new
// contents. It does nothing when the state is bound to another field.
void ResetUiTextEdit(const std::string& text) {
    detail::TextEditState& field = detail::BoundTextEdit();
    if (!detail::BoundToCurrentWidget(text)) return;
    field.selection.Collapse(text, text.size(), false);
    field.snapshot = text;
    field.dragging = false;
    field.scroll = 0.0f;
    field.blinkStart = detail::TextEditNow();
}

void SelectAllUiTextEdit(const std::string& text) {
    detail::TextEditState& field = detail::BoundTextEdit();
    if (!detail::BoundToCurrentWidget(text)) return;
    field.selection.SelectAll(text);
    field.dragging = false;
    field.blinkStart = detail::TextEditNow();
}

void MenuAddressField(Rectangle rect, std::string& text, bool& editing, float s, bool enabled,
                      const char* placeholder, int maxBytes, bool masked) {
    // Taken before the editing step and whatever the field's condition, so that disabling or
    // emptying it does not shift the ids of later widgets.
    GetFrameContext().nextWidgetId();
    const bool clearShown = enabled && !text.empty();
    // The button's strip is left out of the editing area, so pressing the button does not move the
    // caret.
    const Rectangle edit{rect.x, rect.y, std::max(rect.width - (clearShown ? 40.0f * s : 0.0f), 0.0f), rect.height};
    EditUiTextField(text, editing, edit, AddressLayout(rect, text, s, enabled, masked), maxBytes, TextFilter::Text,
                    enabled);
    const Rectangle clear{rect.x + rect.width - 36.0f * s, rect.y + 8.0f * s, 26.0f * s, rect.height - 16.0f * s};
    if (clearShown && IsWidgetClicked(clear)) {
        text.clear();
        // The press on the button lay outside the editing area and ended editing; the completed
        // click resumes it.
        editing = true;
        ResetUiTextEdit(text);
    }
    DrawAngledPanel(rect, 4.0f * s, kFieldPanelFill, kPanelFillEnd, editing ? menu_style::Cyan : menu_style::Frame, s, 0);
    // The layout is worked out again because typing or clearing may have changed whether the text
    // is empty, and with it the inset.
    DrawUiTextFieldContent(text, placeholder, editing, AddressLayout(rect, text, s, enabled, masked),
                           menu_style::White, kTextPlaceholder);
    if (enabled && !text.empty()) DrawMenuIcon(MenuIcon::Close, clear, kClearIcon);
}

void MenuInput(Rectangle rect, std::string& text, bool& editing, float s, const char* placeholder, int maxBytes,
               bool masked, bool enabled) {
    const int index = RegisterMenuControl(rect, enabled, true);
    // Set before the field runs, so a focus change takes effect in the same frame. While no focus
    // is shown, presses alone decide.
    if (MenuInteractionState().focusShown) editing = MenuControlFocused(index);
    MenuAddressField(rect, text, editing, s, enabled, placeholder, maxBytes, masked);
}

}  // namespace infra::ui
