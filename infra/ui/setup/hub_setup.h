#pragma once
// The controls of the setup screens (the in-game session panel, the pause
// overlay and the local setup screen): a push button, a cycling choice with
// two arrows, a horizontal slider and a one-line text field. Each call
// registers exactly one focus target, tests the pointer against the frame
// input, draws itself at the scale it is handed and returns what the user did
// this frame. Nothing is kept between frames beyond the toolkit's focus, its
// dragged slider and its one text-edit session. Labels arrive translated.
// Main thread only, inside a UI frame and a focus scope.
#include <string>
#include <vector>

#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui::hub_setup {

// Value text and arrows of a disabled choice.
inline constexpr Color Disabled{125, 142, 165, 255};

// True in the frame the button is clicked or accepted; never when disabled.
// MenuIcon::None draws no icon.
bool Button(Rectangle rect, const char* label, float s, bool primary, bool enabled, MenuIcon icon);
// The index clamped into the options, stepped once with wrap-around when the
// user asked; unchanged without options.
int Choice(Rectangle rect, const char* label, const std::vector<std::string>& options, int index, float s,
           bool enabled);
// True when the value differs from its value on entry; min < max. Always enabled.
bool Slider(Rectangle rect, const char* label, float& value, float min, float max, float s, const char* format,
            float multiplier);
// Edits the text in place; editing is true while the field owns the keyboard.
void TextField(Rectangle rect, const char* label, std::string& text, bool& editing, float s,
               const char* placeholder, int maxBytes, bool enabled);

namespace detail {
// Drawing is skipped for a control wholly outside the scroll area's visible
// region or the screen's cull rectangle; its input still counts.
bool OutsideDrawClip(Rectangle rect);
// A labelled control's label area and value box; without a label the box is
// the whole rectangle.
struct ValueColumn {
    Rectangle label{};
    Rectangle box{};
};
ValueColumn SplitValueColumn(Rectangle rect, const char* label, float s);
// The two arrow zones of a choice's value box.
struct ChoiceZones {
    Rectangle left{};
    Rectangle right{};
};
ChoiceZones ChoiceArrowZones(Rectangle box, float s);
// Where a slider's track lies in its value box.
struct SliderTrack {
    float x0 = 0.0f;
    float length = 0.0f;
    Rectangle track{};
    Rectangle dragZone{};
    float textWidth = 0.0f;
};
SliderTrack SliderGeometry(Rectangle box, float s);
}  // namespace detail

}  // namespace infra::ui::hub_setup
