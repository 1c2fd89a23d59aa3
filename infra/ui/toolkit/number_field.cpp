/*
 * Turns typed text into a bounded number and back, and joins such a field with a slider in one
 * settings row. UpdateMenuNumberField compares the editing flag before and after the text edit to
 * tell starting, typing, committing and idling apart, and NumberFieldText and ParseNumberField
 * convert in both directions with the same clamped decimals. MenuNumberSliderRow takes its accept
 * and navigation signals from the menu focus, so it has to run between BeginModernMenu and
 * EndModernMenu. Value, text and flag stay with the caller, who passes the same ones in every
 * frame.
 */
#include "infra/ui/toolkit/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/text_field.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui {

namespace {

using application::client::i18n::Translate;

constexpr int kFieldBytes = 10;
// Keeps a long run of digits finite, at a size where a double still holds whole numbers exactly.
constexpr double kIntegerCap = 1e15;
constexpr Color kFieldFill{21, 32, 39, 255};
constexpr Color kPlaceholder{116, 139, 170, 255};

int Decimals(int decimals) { return std::clamp(decimals, 0, 6); }

UiTextFieldLayout FieldLayout(Rectangle r, float s) {
    UiTextFieldLayout layout;
    // Inset by 10 at the sides and 2 above and below, times the scale: a 100 by 40 field at scale
    // 1 leaves 80 by 36 for the text.
    layout.box = Rectangle{r.x + 10.0f * s, r.y + 2.0f * s, std::max(r.width - 20.0f * s, 0.0f), r.height - 4.0f * s};
    layout.size = 24.0f * s;
    layout.menuFont = true;
    return layout;
}

Modifier Bordered(Color fill, Color border, float width, float radius) {
    Modifier m;
    // Equal start and end colours make the fill flat.
    m.fill = m.fillEnd = fill;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = border;
    m.borderWidths = {width, width, width, width};
    m.radii = {radius, radius, radius, radius};
    return m;
}

}  // namespace

namespace detail {

std::string NumberFieldText(float value, int decimals) {
    // Large enough for any finite float: at most 39 digits, a sign, the point and 6 decimals.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", Decimals(decimals), (double)value);
    std::string text = buffer;
    std::replace(text.begin(), text.end(), ',', '.');  // whatever the C locale says
    return text;
}

bool ParseNumberField(const std::string& text, int decimals, float& value) {
    double integer = 0.0;
    // The digits after the point are collected as text behind "0." and converted in one go, while
    // the integer part is summed digit by digit.
    std::string fraction = "0.";
    bool point = false;
    bool digits = false;
    for (const char c : text) {
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (point) {
                fraction += c;
            } else {
                integer = std::min(integer * 10.0 + (c - '0'), kIntegerCap);
            }
        } else {
            return false;
        }
    }
    // Rejects a lone point, while "5." and ".5" pass. On every false return value is left
    // untouched.
    if (!digits) return false;
    double part = 0.0;
    // from_chars ignores the C locale, so the point is read the same everywhere.
    if (fraction.size() > 2) std::from_chars(fraction.data(), fraction.data() + fraction.size(), part);
    // In double precision: a 64-bit integer would overflow for large texts.
    const double scale = std::pow(10.0, Decimals(decimals));
    // "12.347" with 2 decimals becomes 1234.7, rounds to 1235 and gives 12.35.
    value = (float)(std::round((integer + part) * scale) / scale);
    return true;
}

}  // namespace detail

NumberFieldResult UpdateMenuNumberField(Rectangle rect, float& value, const NumberFieldSpec& spec, std::string& text,
                                        bool& editing, float s, bool toggle, bool stop) {
    GetFrameContext().nextWidgetId();
    const float old = value;
    const bool was = editing;
    // toggle wins when both signals arrive in the same frame.
    if (toggle) {
        editing = !editing;
    } else if (stop) {
        editing = false;
    }
    // Refreshed until editing starts, so typing begins from the current value.
    if (!was) text = detail::NumberFieldText(value, spec.decimals);
    EditUiTextField(text, editing, rect, FieldLayout(rect, s), kFieldBytes, TextFilter::Decimal, true);

    // Commit. With a range of 1 to 100, typing "250" sets the value to 2, then 25, then only
    // warns; ending the edit clamps it to 100. Text that is no number keeps the last good value,
    // and the shown text is rewritten either way.
    if (was && !editing) {
        float parsed = 0.0f;
        if (detail::ParseNumberField(text, spec.decimals, parsed)) value = std::min(spec.max, std::max(spec.min, parsed));
        text = detail::NumberFieldText(value, spec.decimals);
        return NumberFieldResult{value != old, false};
    }
    if (!was && !editing) {
        text = detail::NumberFieldText(value, spec.decimals);
        return NumberFieldResult{value != old, false};
    }
    // Typing replaces the whole shown value.
    if (!was) SelectAllUiTextEdit(text);
    // An emptied field keeps its value and gives no warning, so the user can clear it and type
    // anew.
    if (text.empty()) return NumberFieldResult{value != old, false};
    float v = 0.0f;
    // Text that does not parse or is out of range leaves the value alone until the commit.
    if (!detail::ParseNumberField(text, spec.decimals, v)) return NumberFieldResult{value != old, true};
    if (v < spec.min || v > spec.max) return NumberFieldResult{value != old, true};
    value = v;
    return NumberFieldResult{v != old, false};
}

void DrawMenuNumberField(Rectangle rect, const std::string& text, bool editing, bool warning, float s) {
    Color border = hub_style::Outline;
    float width = s > 1.0f ? s : 1.0f;
    // A warning outranks editing, and both outrank hovering.
    if (warning || editing) {
        border = warning ? kMenuNumberWarning : menu_style::Focus;
        width = std::max(2.0f * s, 1.0f);
    } else if (IsWidgetHovered(rect)) {
        border = hub_style::Quiet;
    }
    DrawSdfBox(rect, Bordered(kFieldFill, border, width, 4.0f * s), true);
    DrawUiTextFieldContent(text, "", editing, FieldLayout(rect, s), warning ? kMenuNumberWarning : menu_style::White,
                           kPlaceholder);
}

bool MenuNumberSliderRow(Rectangle rect, const char* label, float& value, const NumberFieldSpec& spec, float sliderMax,
                         float s, std::string& text, bool& editing, bool acceptToggles) {
    const float start = value;
    // Slider and field share one focus index; owning the horizontal keys sends left and right to
    // the row instead of moving the focus.
    const int index = RegisterMenuControl(rect, true, true);
    // The field covers 81 to 98 percent of the width: in a row 500 wide it starts at 405 and is 85
    // wide.
    const Rectangle field{rect.x + 0.81f * rect.width, rect.y + 6.0f * s, 0.17f * rect.width, rect.height - 12.0f * s};
    const bool toggle = acceptToggles && MenuControlAccepted(index);
    // Moving the keyboard focus ends typing, and commits.
    const bool stop = editing && MenuInteractionState().navigated;
    // Updated before the slider is drawn, so the slider shows a typed value in the same frame.
    const NumberFieldResult r = UpdateMenuNumberField(field, value, spec, text, editing, s, toggle, stop);
    detail::DrawSlider(rect, index, label, value, spec.min, sliderMax, s, !editing, MenuRowStyle::Open);
    // The slider may have changed the value after the field wrote its text.
    if (!editing) text = detail::NumberFieldText(value, spec.decimals);
    DrawMenuNumberField(field, text, editing, r.invalid, s);
    if (r.invalid) {
        const std::string message = std::string(Translate("Entre ")) + detail::NumberFieldText(spec.min, spec.decimals) +
                                    Translate(" et ") + detail::NumberFieldText(spec.max, spec.decimals);
        // The message box starts 6 units below the middle of the row and ends 1 above its bottom.
        // In a row at y 0, 60 high at scale 1, k is 27 and the box runs from 36 to 59.
        const float k = rect.y + rect.height * 0.5f - 3.0f * s;
        DrawMenuTextFitted(message.c_str(),
                           Rectangle{rect.x + 0.5f * rect.width, k + 9.0f * s, 0.29f * rect.width,
                                     rect.y + rect.height - k - 10.0f * s},
                           17.0f * s, kMenuNumberWarning, false);
    }
    // Measured from the start of the call, so it covers a change by the slider as well as by
    // typing.
    return value != start;
}

}  // namespace infra::ui
