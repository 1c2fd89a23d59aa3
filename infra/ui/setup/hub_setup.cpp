/*
 * Handles the input and the picture of a control in a single call, with no object behind it. A
 * control registers with the focus system and uses the index it gets back to ask for keyboard or
 * pad input; pointer input is tested against rectangles computed from the one passed in. Choice,
 * Slider and TextField share one split into label and value box, so stacked rows of equal width
 * line up. Slider keeps its drag in the shared menu interaction, and TextField leaves typing to
 * the toolkit's edit session. Callers own the values and hand them in again each frame.
 */
#include "infra/ui/setup/hub_setup.h"

#include <algorithm>
#include <cmath>

#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::hub_setup {
namespace {

constexpr float kSpacing = 0.025f;
// The value column never takes more than this unscaled width unless 58 % of
// the control is wider.
constexpr float kValueColumnCap = 160.0f;

constexpr Color kButtonSurface{23, 33, 40, 255};
constexpr Color kHoverSurface{47, 63, 70, 255};
constexpr Color kFieldSurface{21, 32, 39, 255};
constexpr Color kEditingSurface{17, 27, 33, 255};
constexpr Color kFieldOutline{64, 80, 90, 255};
constexpr Color kPrimaryBorder{255, 230, 186, 255};
constexpr Color kPrimaryBottom{236, 178, 96, 255};
constexpr Color kPrimaryTopLit{255, 224, 166, 255};
constexpr Color kSliderFill{243, 196, 119, 255};
constexpr Color kPlaceholder{120, 140, 148, 255};

// Both widths are held to at least one pixel so that outlines survive small scales. At scale 2
// they are 2 and 4; at scale 0.5 both are 1, and only the colour still tells focus apart.
float Border(float s) { return std::max(s, 1.0f); }
float FocusBorder(float s) { return std::max(2.0f * s, 1.0f); }

// A box with one radius, a vertical gradient (top to bottom) and one border.
void Box(Rectangle r, Color top, Color bottom, Color border, float width, float radius) {
    Modifier m;
    m.fill = top;
    m.fillEnd = bottom;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    DrawSdfBox(r, m, false);
}

void Label(const char* label, Rectangle area, float s, Color color) {
    // The negated comparison also rejects a NaN width, which a plain test for zero or less would
    // let through.
    if (label == nullptr || label[0] == '\0' || !(area.width > 0.0f)) return;
    DrawMenuTextFitted(label, area, 19.0f * s, color, false);
}

// The box of a choice or slider: hover lit, focus ringed.
void ValueBox(Rectangle box, float s, bool enabled, bool hovered, bool focused) {
    const Color fill = enabled && hovered ? kHoverSurface : kFieldSurface;
    if (focused) {
        Box(box, fill, fill, menu_style::Focus, FocusBorder(s), 5.0f * s);
    } else {
        Box(box, fill, fill, hovered ? hub_style::Quiet : kFieldOutline, Border(s), 5.0f * s);
    }
}

}  // namespace

namespace detail {

// A region counts only while its flag is set, so with neither active the answer is false and the
// control is drawn. Missing one active region is enough to skip it.
bool OutsideDrawClip(Rectangle r) {
    const FrameContext& frame = GetFrameContext();
    if (frame.visibleActive && !CheckCollisionRecs(r, frame.visible)) return true;
    if (frame.cullActive && !CheckCollisionRecs(r, frame.cull)) return true;
    return false;
}

ValueColumn SplitValueColumn(Rectangle rect, const char* label, float s) {
    if (label == nullptr || label[0] == '\0') return ValueColumn{Rectangle{}, rect};
    // At scale 1 a width of 200 gives a box of 160 and a label of 28 after the gap of 12. A width
    // of 400 gives 58 %, so 232 and 156. At 160 or less the box takes the full width and the label
    // area is clamped to zero, which Label then skips.
    const float v = std::max(std::min(rect.width, kValueColumnCap), 0.58f * rect.width);
    ValueColumn c;
    c.box = Rectangle{rect.x + rect.width - v, rect.y, v, rect.height};
    c.label = Rectangle{rect.x, rect.y, std::max(rect.width - v - 12.0f * s, 0.0f), rect.height};
    return c;
}

ChoiceZones ChoiceArrowZones(Rectangle box, float s) {
    // Each zone takes at most a fifth of the box, so the two can't overlap and the text keeps at
    // least 60 % of the width. A box of 160 at scale 1 gets zones of 32; from 170 on they stay at
    // 34.
    const float a = std::min(0.2f * box.width, 34.0f * s);
    return ChoiceZones{Rectangle{box.x, box.y, a, box.height},
                       Rectangle{box.x + box.width - a, box.y, a, box.height}};
}

// For a box 232 wide at scale 1 the text gets 52 and the track 152, running from 14 to 166, with
// the value text starting at 172. The drag zone reaches 10 past each end so that the knob can be
// grabbed at the extremes. The length is at least 1 because Slider divides by it.
SliderTrack SliderGeometry(Rectangle box, float s) {
    SliderTrack t;
    const float v = box.width;
    t.textWidth = std::min(0.3f * v, 52.0f * s);
    t.length = std::max(v - t.textWidth - 28.0f * s, 1.0f);
    t.x0 = box.x + 14.0f * s;
    t.track = Rectangle{t.x0, box.y + box.height * 0.5f - 3.0f * s, t.length, 6.0f * s};
    t.dragZone = Rectangle{t.x0 - 10.0f * s, box.y, t.length + 20.0f * s, box.height};
    return t;
}

}  // namespace detail

bool Button(Rectangle rect, const char* label, float s, bool primary, bool enabled, MenuIcon icon) {
    const int index = RegisterMenuControl(rect, enabled, false);
    bool activated = false;
    if (enabled) {
        activated = IsWidgetClicked(rect) || MenuControlAccepted(index);
        if (activated) PlayUiClick();
    }
    // Input is settled by now, so leaving here saves only the drawing and must still report the
    // activation.
    if (detail::OutsideDrawClip(rect)) return activated;

    const bool focused = enabled && MenuControlFocused(index);
    const bool hovered = enabled && IsWidgetHovered(rect);
    Color ink = hub_style::Label;
    if (!enabled) {
        Box(rect, kButtonSurface, kButtonSurface, hub_style::Outline, Border(s), 6.0f * s);
        ink = menu_style::Muted;
    } else if (!primary) {
        const Color fill = hovered || focused ? kHoverSurface : kButtonSurface;
        if (focused) {
            Box(rect, fill, fill, menu_style::Focus, FocusBorder(s), 6.0f * s);
        } else {
            Box(rect, fill, fill, hovered ? hub_style::Quiet : hub_style::Outline, Border(s), 6.0f * s);
        }
    } else {
        // The focused primary button gets a second ring 3 units outside its box. It is drawn
        // first, so the button's own fill and border lie on top.
        if (focused) {
            const float g = 3.0f * s;
            Box(Rectangle{rect.x - g, rect.y - g, rect.width + 2.0f * g, rect.height + 2.0f * g}, BLANK, BLANK,
                menu_style::Focus, FocusBorder(s), 8.0f * s);
        }
        const Color top = hovered || focused ? kPrimaryTopLit : hub_style::Gold;
        Box(rect, top, kPrimaryBottom, focused ? menu_style::Focus : kPrimaryBorder,
            focused ? FocusBorder(s) : Border(s), 6.0f * s);
        ink = menu_style::AccentInk;
    }

    const char* text = label != nullptr ? label : "";
    const float f = (primary ? 21.0f : 18.0f) * s;
    const bool hasIcon = icon != MenuIcon::None;
    // Icon, gap and text are centred as one group. In a button of 200 by 40 at scale 1, an icon of
    // 20, a gap of 9 and text measuring 80 (81 with one unit of slack) start 45 from the left
    // edge. Long text is limited to what remains after a total side margin of 24, and without an
    // icon both icon and gap are zero.
    const float i = hasIcon ? std::min(rect.height * 0.5f, 20.0f * s) : 0.0f;
    const float g = i > 0.0f ? 9.0f * s : 0.0f;
    const float measured = text[0] != '\0' ? MeasureMenuText(text, f, true, kSpacing).x : 0.0f;
    const float t = std::min(measured + 1.0f, std::max(rect.width - 24.0f * s - i - g, 0.0f));
    const float x0 = rect.x + (rect.width - i - g - t) * 0.5f;
    if (hasIcon) DrawMenuIcon(icon, Rectangle{x0, rect.y + (rect.height - i) * 0.5f, i, i}, ink);
    if (text[0] != '\0' && t > 0.0f) DrawMenuTextFitted(text, Rectangle{x0 + i + g, rect.y, t, rect.height}, f, ink, true);
    return activated;
}

int Choice(Rectangle rect, const char* label, const std::vector<std::string>& options, int index, float s,
           bool enabled) {
    const int focus = RegisterMenuControl(rect, enabled, true);
    const detail::ValueColumn column = detail::SplitValueColumn(rect, label, s);
    Label(label, column.label, s, enabled ? hub_style::Label : menu_style::Muted);
    const bool focused = MenuControlFocused(focus);
    const Rectangle box = column.box;
    ValueBox(box, s, enabled, IsWidgetHovered(rect), focused);
    // Without options only the box and label are drawn. Going on would clamp to an upper bound of
    // -1 and divide by zero in the wrap-around below.
    if (options.empty()) return index;
    const int n = (int)options.size();
    index = std::clamp(index, 0, n - 1);

    const detail::ChoiceZones zones = detail::ChoiceArrowZones(box, s);
    const float cw = 6.0f * s, ch = 11.0f * s;
    for (int side = 0; side < 2; side++) {
        const Rectangle& zone = side == 0 ? zones.left : zones.right;
        const Color ink = !enabled ? Disabled : IsWidgetHovered(zone) ? hub_style::Gold : hub_style::Quiet;
        DrawUiChevron(Rectangle{zone.x + (zone.width - cw) * 0.5f, zone.y + (zone.height - ch) * 0.5f, cw, ch},
                      side == 1, ink, 1.8f * s);
    }

    const char* shown = options[(size_t)index].c_str();
    const float a = zones.left.width;
    const float room = std::max(box.width - 2.0f * a, 0.0f);
    float f = 19.0f * s;
    const float m = MeasureMenuText(shown, f, true, kSpacing).x;
    // Text wider than the space between the arrows is scaled down in proportion: 120 wide in a
    // room of 96 turns size 19 into 15.2. It is measured again afterwards because the centring
    // needs the width at the final size.
    if (m > room && m > 0.0f) f = f * room / m;
    const float mf = MeasureMenuText(shown, f, true, kSpacing).x;
    if (shown[0] != '\0' && room > 0.0f) {
        DrawMenuTextFitted(shown,
                           Rectangle{box.x + a + std::max((room - mf) * 0.5f, 0.0f), box.y, std::min(room, mf + 1.0f),
                                     box.height},
                           f, enabled ? hub_style::Label : Disabled, true);
    }

    // A disabled choice still returns the clamped index, so a caller that stores the result may
    // see an out-of-range value corrected without any input.
    if (!enabled) return index;
    int step = 0;
    // Both arrows are tested before the decision because the click sound below needs both results.
    // Accepting acts like the right arrow, so one key can cycle through all options. The
    // horizontal step counts only with focus and when no click or accept came first.
    const bool rightClicked = IsWidgetClicked(zones.right);
    const bool leftClicked = IsWidgetClicked(zones.left);
    if (rightClicked || MenuControlAccepted(focus)) {
        step = 1;
    } else if (leftClicked) {
        step = -1;
    } else if (focused) {
        step = std::clamp(MenuInteractionState().horizontalStep, -1, 1);
    }
    if (rightClicked || leftClicked) PlayUiClick();
    // The remainder of a negative number is negative in C++, hence the added n. With three
    // options, stepping back from 0 gives -1, then 2, and stepping on from 2 gives 0.
    return ((index + step) % n + n) % n;
}

bool Slider(Rectangle rect, const char* label, float& value, float min, float max, float s, const char* format,
            float multiplier) {
    // The entry value is kept because both the drag and the key step may write to value before the
    // final comparison.
    const float entry = value;
    const int focus = RegisterMenuControl(rect, true, true);
    const detail::ValueColumn column = detail::SplitValueColumn(rect, label, s);
    Label(label, column.label, s, hub_style::Label);
    const bool focused = MenuControlFocused(focus);
    const Rectangle box = column.box;
    ValueBox(box, s, true, IsWidgetHovered(rect), focused);

    const FrameContext& frame = GetFrameContext();
    MenuInteraction& menu = MenuInteractionState();
    const detail::SliderTrack g = detail::SliderGeometry(box, s);
    // IsWidgetPressed holds the press to the scroll clip as well.
    if (IsWidgetPressed(g.dragZone)) menu.draggedSlider = focus;
    // The drag is recognised by its focus index, so it follows this slider only while the slider
    // gets the same index each frame. Any slider clears it once the pointer is up. While held, a
    // pointer halfway along the track sets a range of 0 to 120 to 60, and positions past the ends
    // give exactly min or max.
    if (!frame.down) {
        menu.draggedSlider = -1;
    } else if (menu.draggedSlider == focus) {
        // The drag follows the pointer beyond the track until release.
        value = min + std::clamp((frame.position.x - g.x0) / g.length, 0.0f, 1.0f) * (max - min);
    }
    if (focused && menu.horizontalStep != 0) {
        // The ui:: prefix is needed, since detail alone would find hub_setup::detail here.
        value = ui::detail::SliderKeyStep(value, min, max, std::clamp(menu.horizontalStep, -1, 1));
    }

    // std::clamp passes NaN through because its comparisons fail, so a NaN value is caught below
    // and draws an empty track instead of reaching the box coordinates.
    const float share = std::clamp((value - min) / (max - min), 0.0f, 1.0f);
    const float filled = g.length * (std::isnan(share) ? 0.0f : share);
    Box(g.track, hub_style::Outline, hub_style::Outline, BLANK, 0.0f, 3.0f * s);
    if (filled > 0.0f) {
        Box(Rectangle{g.x0, g.track.y, filled, g.track.height}, kSliderFill, kSliderFill, BLANK, 0.0f, 3.0f * s);
    }
    const float mid = rect.y + rect.height * 0.5f;
    // The knob is 14 wide and centred on the end of the fill, so at either extreme it sticks out 7
    // past the track. The 14 left free before the track leaves room for that.
    Box(Rectangle{g.x0 + filled - 7.0f * s, mid - 7.0f * s, 14.0f * s, 14.0f * s}, hub_style::Gold, hub_style::Gold,
        BLANK, 0.0f, 7.0f * s);
    // The multiplier affects only the text; value and the returned result stay in the caller's own
    // unit.
    DrawMenuTextFitted(TextFormat(format != nullptr ? format : "%.0f", multiplier * value),
                       Rectangle{box.x + box.width - g.textWidth - 8.0f * s, rect.y, g.textWidth, rect.height},
                       19.0f * s, hub_style::Label, true);
    // NaN on either side counts as a change.
    return !(value == entry);
}

void TextField(Rectangle rect, const char* label, std::string& text, bool& editing, float s,
               const char* placeholder, int maxBytes, bool enabled) {
    const detail::ValueColumn column = detail::SplitValueColumn(rect, label, s);
    Label(label, column.label, s, enabled ? hub_style::Label : menu_style::Muted);
    const Rectangle box = column.box;
    // Only the value box is registered, not the whole row, so the label isn't part of the focus
    // target.
    const int focus = RegisterMenuControl(box, enabled, true);
    const bool focused = MenuControlFocused(focus);
    // Moving the keyboard focus onto the field starts editing; away, ends it.
    if (MenuInteractionState().focusShown) editing = focused;
    GetFrameContext().nextWidgetId();

    // Decided before editing, so the click zones match the text as it stood on entry. The edit
    // zone gives up 38 on the right while the cross starts 34 from that edge, which keeps a click
    // on the cross from also landing in the text.
    const bool clearShown = enabled && !text.empty();
    const Rectangle editZone{box.x, box.y, clearShown ? std::max(box.width - 38.0f * s, 0.0f) : box.width,
                             box.height};
    UiTextFieldLayout layout;
    layout.box = Rectangle{box.x + 12.0f * s, box.y + 3.0f * s,
                           std::max(clearShown ? box.width - 52.0f * s : box.width - 24.0f * s, 0.0f),
                           box.height - 6.0f * s};
    layout.size = 19.0f * s;
    layout.menuFont = true;
    EditUiTextField(text, editing, editZone, layout, maxBytes, TextFilter::Text, enabled);

    const Rectangle clear{box.x + box.width - 34.0f * s, box.y + 9.0f * s, 24.0f * s, box.height - 18.0f * s};
    // Clearing keeps the field in editing so the user can type on at once. The edit session is
    // reset after the text is emptied, so that it restarts from the empty string.
    if (clearShown && IsWidgetClicked(clear)) {
        text.clear();
        editing = true;
        ResetUiTextEdit(text);
    }

    const Color fill = editing ? kEditingSurface : kFieldSurface;
    // Editing outranks focus, and focus outranks the disabled and hover looks, so a field being
    // edited shows gold even when it also holds the focus.
    if (editing) {
        Box(box, fill, fill, hub_style::Gold, FocusBorder(s), 5.0f * s);
    } else if (focused) {
        Box(box, fill, fill, menu_style::Focus, FocusBorder(s), 5.0f * s);
    } else if (!enabled) {
        Box(box, fill, fill, kFieldOutline, Border(s), 5.0f * s);
    } else {
        Box(box, fill, fill, IsWidgetHovered(box) ? hub_style::Quiet : kFieldOutline, Border(s), 5.0f * s);
    }
    // The layout follows the text as it stands after a clear.
    if (text.empty()) layout.box.width = std::max(box.width - 24.0f * s, 0.0f);
    DrawUiTextFieldContent(text, placeholder, editing, layout, enabled ? hub_style::Label : menu_style::Muted,
                           kPlaceholder);
    // This looks at the current text rather than clearShown: the cross appears with the first
    // typed character and vanishes in the frame of the clear, but a new one takes clicks only from
    // the next frame.
    if (enabled && !text.empty()) {
        DrawMenuIcon(MenuIcon::Close, clear, IsWidgetHovered(clear) ? hub_style::Label : hub_style::Quiet);
    }
}

}  // namespace infra::ui::hub_setup
