#pragma once
// The menu widgets: buttons and the option tile they draw, section headings
// and the settings rows (slider, choice, toggle). Each is called once per
// frame, draws itself, registers itself for the keyboard and gamepad focus
// where it is interactive and returns what the user did; the caller owns
// every value. Texts arrive translated. Main thread only, inside a UI frame.
#include <cstdint>
#include <string>
#include <vector>

#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

enum class MenuRowStyle : int32_t {
    Framed = 0,  // a boxed row on an angled panel, labels scaled
    Open = 1,    // a flat row over a divider, its panel only while focused or hovered
};

// True when clicked or accepted from the keyboard or gamepad.
bool MenuButton(Rectangle bounds, const char* label, float scale, bool prominent, bool selected, bool enabled,
                MenuIcon icon);
// The tile alone, with no focus target: true when enabled and clicked.
bool MenuOption(Rectangle bounds, const char* label, float scale, bool selected, bool enabled, bool focused,
                bool prominent, MenuIcon icon);
void MenuSection(const char* text, Vector2 position, float scale);
// True when the value changed this frame; min < max.
bool MenuSliderRow(Rectangle bounds, const char* label, float& value, float min, float max, float scale,
                   const char* format, float displayScale, MenuRowStyle style);
// The index to use from now on: stepped with wrap-around, clamped into the
// options, or unchanged when there are none.
int MenuChoiceRow(Rectangle bounds, const char* label, const std::vector<std::string>& options, int index,
                  float scale, bool enabled, MenuRowStyle style);
// True when toggled this frame; the caller flips its value.
bool MenuToggleRow(Rectangle bounds, const char* label, bool on, float scale);

namespace detail {
struct OptionTileColors {
    Color fill{};
    Color fillEnd{};
    Color border{};
    float borderWidth = 0.0f;
};
OptionTileColors OptionTileLook(bool enabled, bool hovered, bool down, bool selected, bool prominent, bool focused,
                                float scale);
// One keyboard step of a slider: whole hundredths of the range, clamped.
float SliderKeyStep(float value, float min, float max, int step);
// The row slider under a focus index taken by the caller; keyboardStep lets a
// focused row step with Left and Right. True when the value changed.
bool DrawSlider(Rectangle r, int focusIndex, const char* label, float& value, float min, float max, float scale,
                bool keyboardStep, MenuRowStyle style);
}  // namespace detail

}  // namespace infra::ui
