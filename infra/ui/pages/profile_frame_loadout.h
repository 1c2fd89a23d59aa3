#pragma once

// The profile-frame choice of the equipment page: every frame the player may
// wear as a medallion around the robot's head, chosen into the account's
// frame record.

#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

struct ProfileFrameLoadoutLayout {
    Rectangle title{}, status{}, preview{}, line1{}, line2{}, line3{}, paragraph{};
    std::vector<Rectangle> tiles;  // at most 13
    Rectangle footer{};
    float contentHeight = 0.0f;
    int columns = 3;
};

// The choice's rectangles for count tiles in the area (its height unused).
ProfileFrameLoadoutLayout ResolveProfileFrameLoadoutLayout(Rectangle area, int count);

// The frame shown now, the tiers unlocked and a tile per frame the player may
// choose; the choice goes to the account's frame record. The footer's bottom.
float DrawProfileFrameLoadout(const application::client::MenuViewState& view, Rectangle area,
                              const application::CosmeticLoadout& loadout, float scale);


namespace detail {
// One medallion on the largest square centred in r: the head on its dark
// tile inside the frame of the tier, or inside a thin neutral ring when the
// tier is negative.
void FacedFrame(Rectangle r, int tier, const application::CosmeticLoadout& loadout);
}  // namespace detail

}  // namespace infra::ui
