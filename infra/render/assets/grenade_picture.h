#pragma once
// The grenade's equipment picture in a colour family: the menus' equipment
// icons and the kill feed's grenade mark draw the same picture. With the
// projectile shaders loaded it is the shaded projectile (an open HUD batch is
// ended around it and begun again); without them a disc in the accent.
#include "application/colorway.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// A colour family above 15 counts as 0; a negative time is the clock's now.
void DrawGrenadePicture(Rectangle rect, application::Colorway colorway, double time = -1.0);

}  // namespace infra::ui
