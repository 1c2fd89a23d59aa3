#pragma once

// The top of the equipment page: the six section cards naming the piece in
// use, the profile-frame card, and the try-on status. The cards select the
// page's section.

#include <string>

#include "application/client/menus/menu_view.h"
#include "application/colorway.h"
#include "infra/ui/pages/equipment_collection.h"
#include "infra/ui/pages/equipment_items.h"

namespace infra::ui::equipment {

// Draws the head; the card clicked or accepted this frame (0 to 5 the
// sections, 6 the profile frame), else -1.
int DrawWardrobeHead(const EquipmentLayout& layout, const application::client::MenuViewState& view,
                     const WorkshopOutfit& outfit, application::Colorway ammo_family, int section, bool trying);

// The text shortened by whole characters, with "…", to fit the width at the
// cards' value size.
std::string SlotValue(std::string text, float width);

namespace detail {
// The name a section card shows: the tried piece, else the worn one.
std::string SlotName(const application::client::MenuViewState& view, const WorkshopOutfit& outfit,
                     application::Colorway ammo_family, int section);
// The frame the player wears when they may wear it, else -1.
int UsableFrame(const application::client::MenuViewState& view);
// The name of a frame (0 to 11), "Rang actuel" for any other value.
std::string FrameName(int tier);
}  // namespace detail

}  // namespace infra::ui::equipment
