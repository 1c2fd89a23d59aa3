#pragma once

// The equipment page's colour chip and "Modifier" button, and the click test
// they share. Each call draws one frame of the widget, registers it as a
// focus target and answers true on the frame it is activated.

#include "application/colorway.h"
#include "raylib_core/raylib.h"

namespace infra::ui::equipment {

struct ChipPalette {
    Color base{};
    Color accent{};
};
// A colourway above 15 takes the CLASSIC colours.
ChipPalette ChipColours(application::Colorway colour);

bool ColorChip(Rectangle rect, application::Colorway colour, bool selected, bool owned, float scale);
bool EditAction(Rectangle rect, float scale);
// A press and release both inside the clipped rectangle, or the focus target
// accepted from the keyboard or a gamepad; sounds the click.
bool Clicked(Rectangle rect, int control);

}  // namespace infra::ui::equipment
