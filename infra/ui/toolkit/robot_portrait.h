#pragma once
// The robot's portrait part, as the header, the profile card and the player
// cards show it. Main thread only.
#include "application/colorway.h"
#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// A robot appearance with a rig shows the rig's portrait part, fitted and
// centred; otherwise the default robot's portrait for the loadout's colour
// family (above 15 the classic one) stretched over the rectangle, nothing
// before that atlas loads.
void DrawRobotPortrait(Rectangle rect, application::CosmeticLoadout loadout);
void DrawRobotPortrait(Rectangle rect, application::Colorway colorway);

}  // namespace infra::ui
