#pragma once
// The grenade's equipment picture in a colour family: the menus' equipment
// icons and the kill feed's grenade mark draw the same picture. It goes
// through the HUD batch while one is open.
#include "application/colorway.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// A colour family above 15 counts as 0.
void DrawGrenadePicture(Rectangle rect, application::Colorway colorway);

}  // namespace infra::ui
