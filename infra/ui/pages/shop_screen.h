#pragma once

// The shop page (menu page 15), drawn by DrawShopScreen of the menu pages;
// here the geometry of its offer panel.

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop::detail {

struct ShopPanel {
    Rectangle panel{};
    Rectangle close{};
    Rectangle art{};   // the picture column of the wide panel; empty when narrow
    Rectangle body{};  // where the detail draws
    bool wide = false;
};
// Centred in a window of W × H: at most 820 wide, 384 or 424 high.
ShopPanel ResolveShopPanel(float W, float H);

// What the page shows when it has no offer at all: the title, the robot in
// its current equipment and the way to the equipment page.
void DrawShopEmptyState(application::client::MenuViewState& view, application::client::MenuActions& actions,
                        Rectangle content, float scale);

}  // namespace infra::ui::shop::detail
