#pragma once
// The gamepad block of the settings form: heading, connection line, the
// enable switch, two dead zones and the trigger threshold, a help paragraph,
// one button choice per pad action and the emote wheel note. It edits the
// view's gamepad fields in place; the client copies them back after the
// frame. Always the same height, so the rows below it never move when a pad
// is plugged in. Main thread only, inside a UI frame.
#include <array>
#include <cstdint>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// content gives x and width; returns top + 1104 × scale.
float DrawGamepadSettings(application::client::MenuViewState& view, Rectangle content, float top, float scale);

namespace detail {
// Gives action the button; another action holding it takes action's old one.
// Button 0 ("Non affecté") only clears action.
void ChoosePadButton(std::array<int32_t, application::client::kGamepadBindingCount>& bindings, int action,
                     int32_t button);
}  // namespace detail
}  // namespace infra::ui
