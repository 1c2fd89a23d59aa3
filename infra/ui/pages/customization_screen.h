#pragma once

// The equipment page: its layout at the window's size, the wardrobe it keeps
// between frames, and the preview of what the player is trying.

#include "application/client/menus/menu_view.h"
#include "infra/render/robot/fitting_room.h"
#include "infra/ui/pages/equipment_collection.h"
#include "raylib_core/raylib.h"

namespace infra::ui::equipment {

// The page's rectangles for the hub page's content rectangle and scale.
EquipmentLayout ResolveEquipmentLayout(Rectangle content, float scale);

namespace detail {
// The page's wardrobe, alive for the run.
Wardrobe& PageWardrobe();
// The loadout the page previews: the equipped one with the tried pieces and
// the piece in focus with its colour, or the equipped one while comparing.
application::CosmeticLoadout PreviewLoadout(const application::client::MenuViewState& view, const Wardrobe& wardrobe);
// The pieces the fitting room draws that the loadout does not hold: the
// launcher skin, the wings and a grenade's flight sprite.
render_internal::FittingRoomParts PreviewParts(const application::client::MenuViewState& view,
                                              const Wardrobe& wardrobe);
// Whether the page previews something other than the equipped look.
bool Trying(const application::client::MenuViewState& view, const Wardrobe& wardrobe,
            const application::CosmeticLoadout& preview);
// The panel's bottom edge for the wardrobe's section and step.
float PanelBottom(const application::client::MenuViewState& view, const Wardrobe& wardrobe,
                  const EquipmentLayout& layout);
// A corrupt loadout repaired: colours above 15 classic, an aura out of range
// none, an unknown robot or launcher the default one.
application::CosmeticLoadout Sanitised(application::CosmeticLoadout loadout);
}  // namespace detail

}  // namespace infra::ui::equipment
