#pragma once
// Typed number fields: a decimal text field that shows its value with fixed
// decimals, follows the text live while it is a number in range, warns
// otherwise and clamps on commit; and the settings row that sets such a field
// beside a slider, with the range under an invalid text. The caller owns the
// value, the text buffer and the editing flag. Main thread only, inside a UI
// frame.
#include <cstdint>
#include <string>

#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr Color kMenuNumberWarning{255, 196, 87, 255};

struct NumberFieldSpec {
    float min = 0.0f;
    float max = 0.0f;
    int32_t decimals = 0;  // used clamped to 0..6
};

struct NumberFieldResult {
    bool changed = false;  // the value differs from its value at the call
    bool invalid = false;  // the typed text is not a number in [min, max]
};

// toggle flips editing, else stop ends it; both commit when editing ends.
NumberFieldResult UpdateMenuNumberField(Rectangle rect, float& value, const NumberFieldSpec& spec, std::string& text,
                                        bool& editing, float scale, bool toggle, bool stop);
void DrawMenuNumberField(Rectangle rect, const std::string& text, bool editing, bool warning, float scale);
// The slider ends at sliderMax; typed values go up to spec.max. With
// acceptToggles, accept on the focused row starts and ends typing. True when
// the value changed.
bool MenuNumberSliderRow(Rectangle rect, const char* label, float& value, const NumberFieldSpec& spec, float sliderMax,
                         float scale, std::string& text, bool& editing, bool acceptToggles);

namespace detail {
// "%.*f" with the clamped decimals, the point always ".".
std::string NumberFieldText(float value, int decimals);
// Digits with at most one ".", rounded half away from zero to the clamped
// decimals; false for anything else, the empty text included.
bool ParseNumberField(const std::string& text, int decimals, float& value);
}  // namespace detail

}  // namespace infra::ui
