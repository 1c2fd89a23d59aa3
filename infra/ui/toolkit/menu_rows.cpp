/*
 * Draws each menu widget and reads its input in the same call, so nothing about a row is stored
 * here between frames. An interactive row first registers to get its focus index, then uses that
 * index to ask whether it is focused or was accepted, draws itself and returns the outcome.
 * MenuButton adds focus to the tile that MenuOption draws, and MenuSliderRow does the same for
 * DrawSlider. Slider drags and arrow-key steps live in the shared MenuInteraction state, and
 * pointer state comes from the frame context.
 */
#include "infra/ui/toolkit/menu_rows.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

constexpr Color kOpenRowLabel{246, 242, 233, 255};
constexpr Color kCopperEnd{97, 45, 18, 255};
constexpr Color kDisabledValue{125, 142, 165, 255};
// MenuOption passes this to both measuring and drawing; different values would put the text off
// centre.
constexpr float kSpacing = 0.025f;

// Both fill ends get the same colour, which makes the box flat instead of a gradient.
Modifier Plain(Color fill, float radius) {
    Modifier m;
    m.fill = m.fillEnd = fill;
    m.radii = {radius, radius, radius, radius};
    return m;
}

Modifier Outlined(Color fill, Color border, float width, float radius) {
    Modifier m = Plain(fill, radius);
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    return m;
}

void RowBackground(Rectangle r, float scale, bool focused, bool hovered, MenuRowStyle style) {
    // Keeps the focus border visible on small layouts: at scale 0.5 it is 1.5 wide, not 1.
    const float focusWidth = std::max(2.0f * scale, 1.5f);
    if (style == MenuRowStyle::Framed) {
        DrawAngledPanel(r, 3.0f * scale, menu_style::Surface, menu_style::Surface,
                        focused ? menu_style::Focus : menu_style::Frame, focused ? focusWidth : scale, 0);
        return;
    }
    // The divider is one pixel at any scale and is drawn first, so the panel of a focused or
    // hovered row lies over it.
    DrawRectangleRec(Rectangle{r.x, r.y + r.height - 1.0f, r.width, 1.0f}, Color{113, 138, 150, 46});
    if (!focused && !hovered) return;
    DrawAngledPanel(r, 2.0f * scale, Color{35, 42, 61, 227}, Color{35, 42, 61, 125},
                    focused ? menu_style::Focus : BLANK, focused ? focusWidth : 0.0f, 0);
}

}  // namespace

namespace detail {

bool DrawSlider(Rectangle r, int focusIndex, const char* label, float& value, float min, float max, float scale,
                bool keyboardStep, MenuRowStyle style) {
    // The result compares the final value with this one, so drags and key steps are reported
    // alike, and holding the pointer still reports no change.
    const float entry = value;
    const FrameContext& frame = GetFrameContext();
    MenuInteraction& menu = MenuInteractionState();
    const bool focused = MenuControlFocused(focusIndex);
    RowBackground(r, scale, focused, IsWidgetHovered(r), style);
    const bool open = style == MenuRowStyle::Open;
    DrawMenuTextFitted(label, Rectangle{r.x, r.y, 0.47f * r.width, r.height}, open ? 17.0f : 27.0f * scale,
                       open ? kOpenRowLabel : menu_style::Text, false);

    // The track runs from 0.50 to 0.79 of the row's width. On a row 1000 wide at x = 0 that is 500
    // to 790, which stays clear of the label ending at 470 and of MenuSliderRow's number starting
    // at 810.
    const float u = r.x + 0.5f * r.width, t = 0.29f * r.width;
    // Reaches 10 scaled pixels past each end of the track, so the knob can still be grabbed at the
    // minimum and maximum.
    const Rectangle hit{u - 10.0f * scale, r.y, t + 20.0f * scale, r.height};
    if (IsWidgetPressed(hit)) menu.draggedSlider = focusIndex;
    // No drag is stored as -1, so without the second test a row whose index is negative would
    // behave as if it were being dragged.
    if (menu.draggedSlider == focusIndex && focusIndex >= 0) {
        // The drag follows the pointer past the track until release.
        if (frame.down) {
            // With u = 500 and t = 290, a pointer at 645 gives 0.5, which is 5 in a range of 0 to
            // 10. Positions beyond the track give min or max.
            value = min + std::clamp((frame.position.x - u) / t, 0.0f, 1.0f) * (max - min);
        } else {
            menu.draggedSlider = -1;
        }
    } else if (!frame.down) {
        // A row that is no longer drawn cannot end its own drag, so another slider drawn with the
        // button up clears it.
        menu.draggedSlider = -1;
    }
    if (keyboardStep && focused && menu.horizontalStep != 0) {
        // Runs after the drag, so a key press in the same frame steps from the dragged value.
        value = detail::SliderKeyStep(value, min, max, menu.horizontalStep);
    }

    const float mid = r.y + r.height * 0.5f;
    // The clamp affects only the picture: a caller's value outside the range shows at the nearer
    // end but is not corrected. An equal min and max would divide by zero.
    const float filled = t * std::clamp((value - min) / (max - min), 0.0f, 1.0f);
    DrawSdfBox(Rectangle{u, mid - 3.0f * scale, t, 6.0f * scale}, Plain(menu_style::Frame, 3.0f * scale), false);
    DrawSdfBox(Rectangle{u, mid - 3.0f * scale, filled, 6.0f * scale}, Plain(Color{243, 196, 119, 255}, 3.0f * scale),
               false);
    // The knob is 14 scaled pixels wide and starts 7 before the end of the fill, so its centre
    // marks the value.
    DrawSdfBox(Rectangle{u + filled - 7.0f * scale, mid - 7.0f * scale, 14.0f * scale, 14.0f * scale},
               Plain(Color{255, 210, 130, 255}, 7.0f * scale), false);
    return value != entry;
}


// The first matching case wins, and focus then replaces the border whatever the case was. The
// pressed state matters only for a hovered prominent tile. A prominent tile that is not hovered
// looks the same selected or not, since both cases give the copper colours.
OptionTileColors OptionTileLook(bool enabled, bool hovered, bool down, bool selected, bool prominent, bool focused,
                                float scale) {
    OptionTileColors look;
    if (enabled && hovered && prominent) {
        look = {down ? menu_style::CopperPressed : menu_style::CopperHover, kCopperEnd, menu_style::Accent};
    } else if (enabled && (hovered || selected)) {
        look = prominent ? OptionTileColors{menu_style::Copper, kCopperEnd, menu_style::Accent}
                         : OptionTileColors{menu_style::Raised, menu_style::Surface, menu_style::Accent};
    } else if (enabled && prominent) {
        look = {menu_style::Copper, kCopperEnd, menu_style::Accent};
    } else if (enabled) {
        look = {menu_style::Surface, menu_style::Surface, menu_style::Frame};
    } else {
        // A disabled tile still shows through its border that it is the selected one.
        look = {menu_style::Ink, menu_style::Ink, selected ? menu_style::Accent : menu_style::Frame};
    }
    look.borderWidth = std::max(scale, 1.0f);
    if (focused) {
        look.border = menu_style::Focus;
        // At scale 0.5 the normal border is 1.0 and the focused one 1.5, so focus stays visible
        // when 2.2 * scale gets thin.
        look.borderWidth = std::max(2.2f * scale, 1.5f);
    }
    return look;
}

// Rounds to the nearest hundredth of the range before stepping, so a value left between steps by a
// drag lands on the grid. In a range of 0 to 200, 50.6 is 25.3 hundredths, rounds to 25, steps to
// 26 and returns 52.
float SliderKeyStep(float value, float min, float max, int step) {
    const long p = std::lround((value - min) / (max - min) * 100.0f) + step;
    // The ends return min and max themselves, so float rounding cannot leave the value slightly
    // short of them or past them.
    if (p <= 0) return min;
    if (p >= 100) return max;
    return min + (float)p * (max - min) / 100.0f;
}

}  // namespace detail

bool MenuOption(Rectangle bounds, const char* label, float scale, bool selected, bool enabled, bool focused,
                bool prominent, MenuIcon icon) {
    FrameContext& frame = GetFrameContext();
    frame.nextWidgetId();
    // The first character is read below, so a null label has to become an empty one.
    if (label == nullptr) label = "";
    const bool hovered = IsWidgetHovered(bounds);
    const detail::OptionTileColors look =
        detail::OptionTileLook(enabled, hovered, frame.down, selected, prominent, focused, scale);
    DrawAngledPanel(bounds, prominent ? 20.0f * scale : 4.0f * scale, look.fill, look.fillEnd, look.border,
                    look.borderWidth, prominent ? 1 : 0);
    // The line is inset by 9 scaled pixels on both sides; the width test keeps it longer than 6
    // and prevents a negative width on tiny tiles.
    if (enabled && selected && !prominent && bounds.width > 24.0f * scale) {
        DrawRectangleRec(Rectangle{bounds.x + 9.0f * scale, bounds.y + bounds.height - 3.0f * scale,
                                   bounds.width - 18.0f * scale, 2.0f * scale},
                         menu_style::Accent);
    }

    const Color ink = enabled ? menu_style::White : menu_style::Muted;
    float size = std::min((prominent ? 45.0f : 25.0f) * scale, bounds.height);
    const bool hasIcon = icon != MenuIcon::None;
    const float iconSize = hasIcon ? (prominent ? 34.0f : 22.0f) * scale : 0.0f;
    // The gap exists only between an icon and a text, so either one alone is centred by itself.
    const float gap = hasIcon && label[0] != '\0' ? 14.0f * scale : 0.0f;
    const float margin = (prominent ? 40.0f : 16.0f) * scale;
    float textWidth = MeasureMenuText(label, size, prominent, kSpacing, prominent).x;
    // The margin is the total for both sides. A plain tile 300 wide with an icon at scale 1 leaves
    // 300 - 16 - 22 - 14 = 248 for the text. The floor of 1 keeps the shrink factor below positive
    // on very narrow tiles.
    const float room = std::max(bounds.width - margin - iconSize - gap, 1.0f);
    if (textWidth > room) {
        // A text 310 wide in a room of 248 goes from size 25 to 20. It is measured again because
        // the centring needs the width at the new size.
        size *= room / textWidth;
        textWidth = MeasureMenuText(label, size, prominent, kSpacing, prominent).x;
    }
    // Icon, gap and text are centred as one block: with 248 of text, 22 of icon and 14 of gap in
    // 300, it starts 8 from the left.
    const float left = bounds.x + (bounds.width - (textWidth + iconSize + gap)) * 0.5f;
    if (hasIcon) {
        DrawMenuIcon(icon, Rectangle{left, bounds.y + (bounds.height - iconSize) * 0.5f, iconSize, iconSize}, ink);
    }
    if (label[0] != '\0') {
        DrawMenuText(label, Vector2{left + iconSize + gap, bounds.y + (bounds.height - size) * 0.5f - 2.0f * scale},
                     size, ink, prominent, prominent, kSpacing);
    }
    const bool clicked = enabled && IsWidgetClicked(bounds);
    if (clicked) PlayUiClick();
    return clicked;
}

bool MenuButton(Rectangle bounds, const char* label, float scale, bool prominent, bool selected, bool enabled,
                MenuIcon icon) {
    // Registration comes first because both the focus look and the accept test need the index.
    const int index = RegisterMenuControl(bounds, enabled, false);
    const bool clicked =
        MenuOption(bounds, label, scale, selected, enabled, MenuControlFocused(index), prominent, icon);
    // MenuOption has already played the sound for a pointer click. Testing for no click keeps one
    // frame with both inputs to one sound and one result.
    if (!clicked && MenuControlAccepted(index)) {
        PlayUiClick();
        return true;
    }
    return clicked;
}

void MenuSection(const char* text, Vector2 position, float scale) {
    DrawMenuText(text, position, 34.0f * scale, menu_style::White, true, true, kSpacing);
}

bool MenuSliderRow(Rectangle bounds, const char* label, float& value, float min, float max, float scale,
                   const char* format, float displayScale, MenuRowStyle style) {
    // The last argument is true for the rows that use the left and right step, sliders and
    // choices, and false for buttons and toggles.
    const int index = RegisterMenuControl(bounds, true, true);
    const bool changed = detail::DrawSlider(bounds, index, label, value, min, max, scale, true, style);
    // Drawn after the slider, so the number shows this frame's value. The format has to take one
    // floating-point argument; displayScale changes only the text, so 0.5 with a scale of 100 is
    // shown as 50.
    DrawMenuTextFitted(TextFormat(format, displayScale * value),
                       Rectangle{bounds.x + 0.81f * bounds.width, bounds.y, 0.17f * bounds.width, bounds.height},
                       26.0f * scale, menu_style::White, true);
    return changed;
}

bool MenuToggleRow(Rectangle bounds, const char* label, bool on, float scale) {
    const int index = RegisterMenuControl(bounds, true, false);
    RowBackground(bounds, scale, MenuControlFocused(index), IsWidgetHovered(bounds), MenuRowStyle::Open);
    DrawMenuTextFitted(label, Rectangle{bounds.x, bounds.y, bounds.width - 50.0f, bounds.height}, 17.0f,
                       kOpenRowLabel, false);
    // Rows at least 22 high get the full 34 by 20 track. Lower ones shrink it in proportion: a row
    // 12 high gives f = 10 and a track of 17 by 10.
    const float f = bounds.height - 2.0f;
    const float trackW = f < 20.0f ? 1.7f * f : 34.0f, trackH = f < 20.0f ? f : 20.0f;
    const Rectangle track{bounds.x + bounds.width - trackW, bounds.y + (bounds.height - trackH) * 0.5f, trackW,
                          trackH};
    DrawSdfBox(track,
               Outlined(on ? Color{121, 89, 49, 255} : Color{26, 41, 50, 255},
                        on ? Color{255, 210, 130, 255} : Color{101, 128, 138, 255}, 1.0f, trackH * 0.5f),
               false);
    // For a track 20 high the knob is 12 wide with an inset of 4, so its left edge is 4 into the
    // track when off and 18 when on.
    const float d = 0.6f * trackH, inset = (trackH - d) * 0.5f;
    const float knobX = on ? track.x + track.width - inset - d : track.x + inset;
    DrawSdfBox(Rectangle{knobX, track.y + inset, d, d},
               Plain(on ? Color{255, 221, 151, 255} : Color{169, 188, 195, 255}, d * 0.5f), false);
    // The switch was drawn from the value passed in, so a toggle shows from the next call, once
    // the caller has flipped it.
    return IsWidgetClicked(bounds) || MenuControlAccepted(index);
}

int MenuChoiceRow(Rectangle bounds, const char* label, const std::vector<std::string>& options, int index,
                  float scale, bool enabled, MenuRowStyle style) {
    const int focus = RegisterMenuControl(bounds, enabled, true);
    const bool focused = MenuControlFocused(focus);
    const bool open = style == MenuRowStyle::Open;
    // A disabled open row gets no background at all, not even its divider.
    if (!open || enabled) RowBackground(bounds, scale, focused, enabled && IsWidgetHovered(bounds), style);
    const bool labelled = label != nullptr && label[0] != '\0';
    if (labelled) {
        const float labelX = open ? bounds.x : bounds.x + 15.0f * scale;
        const Color ink = open ? (enabled ? kOpenRowLabel : menu_style::Text) : menu_style::Text;
        DrawMenuTextFitted(label, Rectangle{labelX, bounds.y, 0.48f * bounds.width - 20.0f * scale, bounds.height},
                           open ? 17.0f : 28.0f * scale, ink, false);
    }
    // Leaves before the clamp, the element access and the modulo, which all need at least one
    // option. The background and label are already drawn.
    if (options.empty()) return index;
    const int count = (int)options.size();
    // An index left over from a longer list is pulled into range, and the corrected index is
    // returned even without input.
    index = std::clamp(index, 0, count - 1);

    // Without a label the selector fills the whole row. With one it moves to the right: a box of
    // at most 185 by 32 in an open row, otherwise the right half.
    Rectangle area{bounds.x + 5.0f * scale, bounds.y + 3.0f * scale, bounds.width - 10.0f * scale,
                   bounds.height - 6.0f * scale};
    if (labelled && open) {
        const float w = std::min(bounds.width * 0.5f - 5.0f * scale, 185.0f);
        const float h = std::min(bounds.height - 6.0f * scale, 32.0f);
        area = Rectangle{bounds.x + bounds.width - w, bounds.y + (bounds.height - h) * 0.5f, w, h};
        DrawSdfBox(area, Outlined(Color{21, 32, 39, 255}, Color{64, 80, 90, 255}, 1.0f, 4.0f), false);
    } else if (labelled) {
        area = Rectangle{bounds.x + bounds.width * 0.5f, bounds.y + 3.0f * scale, bounds.width * 0.5f - 5.0f * scale,
                         bounds.height - 6.0f * scale};
    }
    const float arrowW = 30.0f * scale;
    const Rectangle left{area.x, area.y, arrowW, area.height};
    const Rectangle right{area.x + area.width - arrowW, area.y, arrowW, area.height};
    for (const Rectangle& arrow : {left, right}) {
        if (!open) {
            // Used for the tile's look and click sound only; its result is dropped, and the clicks
            // are read again further down.
            MenuOption(arrow, "", scale, false, enabled, false, false, MenuIcon::None);
        } else if (enabled && IsWidgetHovered(arrow)) {
            DrawAngledPanel(arrow, 2.0f * scale, menu_style::Raised, menu_style::Raised, BLANK, 0.0f, 0);
        }
    }
    const Color ink = enabled ? menu_style::White : kDisabledValue;
    const float cw = 7.0f * scale, ch = 12.0f * scale;
    for (int side = 0; side < 2; side++) {
        const Rectangle& arrow = side == 0 ? left : right;
        DrawUiChevron(Rectangle{arrow.x + (arrow.width - cw) * 0.5f, arrow.y + (arrow.height - ch) * 0.5f, cw, ch},
                      side == 1, ink, 2.0f * scale);
    }

    const char* shown = options[(size_t)index].c_str();
    // 39 scaled pixels on each side hold the 30 wide arrow and a gap of 9.
    const Rectangle valueBox{area.x + 39.0f * scale, area.y, std::max(area.width - 78.0f * scale, 0.0f),
                             area.height};
    float size = open ? 16.4f : 27.0f * scale;
    if (labelled) {
        DrawMenuTextFitted(shown, valueBox, size, ink, false);
    } else {
        float width = MeasureMenuText(shown, size, false, 0.0f).x;
        while (size > 1.0f && width > valueBox.width) {
            // Shrinks until the text fits or reaches size 1. A text 200 wide in a box of 150 takes
            // size 27 to about 20.24. A pass at most roughly halves the size, and the 0.01 makes
            // sure it gets smaller each time, so the loop ends.
            size = std::max(size * std::max(valueBox.width / width, 0.5f) - 0.01f, 1.0f);
            width = MeasureMenuText(shown, size, false, 0.0f).x;
        }
        DrawMenuText(shown, Vector2{valueBox.x + (valueBox.width - width) * 0.5f,
                                    valueBox.y + (valueBox.height - size) * 0.5f},
                     size, ink, false, false, 0.0f);
    }

    if (!enabled) return index;
    // Arrow keys count only for the focused row; a pointer click below replaces their step.
    int step = focused ? MenuInteractionState().horizontalStep : 0;
    const bool leftClicked = IsWidgetClicked(left), rightClicked = IsWidgetClicked(right);
    if (leftClicked) step = -1;
    if (rightClicked) step = 1;
    // Accept moves forward like the right arrow, and it also overrides a left click made in the
    // same frame.
    if (!rightClicked && MenuControlAccepted(focus)) step = 1;
    if (step == 0) return index;
    // Framed arrows have already played their click inside MenuOption, so only open rows play it
    // here.
    if (open && (leftClicked || rightClicked)) PlayUiClick();
    // Adding count handles the negative remainder that C++ gives: with 3 options, stepping back
    // from 0 gives -1, then 2.
    return ((index + step) % count + count) % count;
}

}  // namespace infra::ui
