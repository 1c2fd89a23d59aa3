#pragma once

// The cosmetic pieces of the equipment page: their text ids, the section
// each belongs to, which piece a loadout shows, ownership, the pieces kept
// only on this computer, and how a tried piece changes a loadout.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "application/client/menus/menu_view.h"
#include "application/cosmetic_messages.h"

namespace infra::ui::equipment {

// Kinds 0 to 15: robot, standard launcher, cyan ammunition, forge launcher,
// no aura, solar aura, hook, launcher of a robot skin, no back piece, wings,
// glacial aura, boreal aura, then amber, violet, comet and prism ammunition.
struct Item {
    uint32_t kind = 0;
    uint8_t variant = 0;  // the robot appearance for kinds 0 and 7, else 0
    bool operator==(const Item&) const = default;
};

inline constexpr int kSectionCount = 6;  // character, launcher, ammunition, back, aura, hook

// The piece tried in each section; none engaged when nothing is tried.
struct WorkshopOutfit {
    std::array<std::optional<Item>, kSectionCount> slots{};
    // The first engaged slot, or the end.
    const std::optional<Item>* Active() const;
};

// The item's text id ("nacre", "launcher-nacre", "ammo-cyan"…); empty for a
// kind that has none.
std::string ArtId(Item item);
// The item a text id names; "cardinal", "standard", "hook" and the empty
// text name none.
std::optional<Item> ItemById(std::string_view id);

// The trial outfit of the view's signed-in player, emptied when another
// player signs in.
WorkshopOutfit& OutfitFor(const application::client::MenuViewState& view);

Item EquippedItem(const application::CosmeticLoadout& loadout, int section);
int SectionOf(Item item);
// Pieces sold by the account service are owned only once the shop lists them.
bool IsOwned(const application::client::MenuViewState& view, Item item);

// The empty slots filled from the pieces kept on this computer.
WorkshopOutfit WithLocalPreferences(WorkshopOutfit outfit);
// Keeps the player's choice of a local piece; false leaves everything as it was.
bool SaveLocalPiece(Item item);

// A tried piece on the preview loadout; the colours of its slot stay.
application::CosmeticLoadout ApplyPiece(application::CosmeticLoadout loadout, Item item);
// The piece in focus tried with a chosen colour.
application::CosmeticLoadout ApplyPieceWithColour(application::CosmeticLoadout loadout, Item item,
                                                  application::Colorway colour);

}  // namespace infra::ui::equipment
