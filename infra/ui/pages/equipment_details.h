#pragma once

// The equipment page's action row under the collection grid (edit, buy,
// equip on the account or on this computer, try on) and its colour step;
// Apply turns the wardrobe's piece and colour into the worn loadout.

#include <optional>
#include <string>

#include "application/client/menus/menu_view.h"
#include "infra/ui/pages/equipment_collection.h"

namespace infra::ui::equipment {

float DrawDetails(application::client::MenuViewState& view, application::client::MenuActions& actions,
                  const EquipmentLayout& layout, Wardrobe& wardrobe);
float DrawColors(application::client::MenuViewState& view, application::client::MenuActions& actions,
                 const EquipmentLayout& layout, Wardrobe& wardrobe);
// Shop pieces not worn go through the shop's equip intent; the rest, and a
// new colour for them outside the action row, change the loadout.
void Apply(application::client::MenuViewState& view, application::client::MenuActions& actions,
           const Wardrobe& wardrobe);

namespace detail {
// The loadout the wardrobe's piece and colour would wear.
application::CosmeticLoadout TargetLoadout(const application::CosmeticLoadout& loadout, const Wardrobe& wardrobe);
bool IsLocalOnly(Item item);
bool IsColourable(Item item);
// The achievement that unlocks a robot colour; empty for the four free ones.
const char* ColourAchievement(application::Colorway colour);
// Whether a robot colour is unlocked for the view's player.
bool RobotColourUnlocked(const application::client::MenuViewState& view, application::Colorway colour);
// The shop offer selling a piece not owned: a single-piece offer first.
const application::client::ShopOfferView* OfferForPiece(const application::client::MenuViewState& view, Item item);
}  // namespace detail

}  // namespace infra::ui::equipment
