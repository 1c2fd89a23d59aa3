#pragma once

// The profile-frame choice of the equipment page: every frame the player may
// wear as a medallion around the robot's head.

#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

namespace detail {
// One medallion on the largest square centred in r: the head on its dark
// tile inside the frame of the tier, or inside a thin neutral ring when the
// tier is negative.
void FacedFrame(Rectangle r, int tier, const application::CosmeticLoadout& loadout);
}  // namespace detail

}  // namespace infra::ui
