#pragma once

// The equipment page's sections: the wardrobe the page keeps between frames,
// the pieces each section lists, the collection grid of the active section,
// and the tile and text routines the other sections share.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/fitting_room.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Built by the equipment page each frame; every rectangle is moved up by the
// page's scroll offset before the sections read it.
struct EquipmentLayout {
    std::array<Rectangle, 6> tabs{};  // the six piece sections' cards
    Rectangle frameRow{};             // the profile-frame card under them
    Rectangle viewport{};             // the scroll area, the content with the bar's gutter
    Rectangle room{};                 // the fitting room
    Rectangle panel{};                // its width decides the columns of the character section
    Rectangle body{};                 // the section body's origin and width
    float scale = 1.0f;               // the page scale clamped to 0.7..1
    float gap = 0.0f;                 // the panel's content is inset by gap + 1
    bool stacked = false;             // the fitting room sits above the panel
    int colourColumns = 4;            // 4 from a body width of 430 px, else 3
};

namespace equipment {

enum class Step : int32_t { Collection = 0, Details = 1, Colors = 2 };

// What the equipment page remembers between frames.
struct Wardrobe {
    std::string owner;
    int section = 0;  // 0 to 6
    Item item;        // the chosen piece
    Step step = Step::Collection;
    application::Colorway colour = 0;  // the colour being chosen for the piece
    bool comparing = false;            // the fitting room shows the equipped look
    bool availableOnly = false;      // the colour grid lists unlocked colours only
    bool resumeOnReturn = false;        // sent to the shop or the achievements: kept on the way back
    bool returnToAchievements = false;  // stepping back returns to the achievements page
    bool focusSelection = false;  // the chosen piece's control takes the focus when next drawn
    FittingRoomSession fittingRoom;  // released to start the room over
};

// The pieces of sections 0 to 5 in their order; empty for any other section.
std::vector<Item> Entries(int section);
// The piece's name in the grid (translated, but "Forge" and skin names as
// they stand); empty for the launcher of the default robot.
std::string CollectionLabel(Item item);
const char* SectionLabel(int section);

// One card of the page in its state's colours.
void Tile(Rectangle rect, bool selected, bool hovered, bool focused);
// One line in the box: heading or body face, align 0 left, 1 right, else
// centred; shrunk to the width.
void Ink(const char* text, Rectangle box, float size, Color color, bool heading, int align);
void Ink(const char* text, Rectangle box, float size, Color color, int align);

// Starts a step on the piece with the loadout's colour of it.
void BeginStep(Wardrobe& wardrobe, Step step, Item item, const application::CosmeticLoadout& loadout);
// The colour BeginStep takes for the piece.
application::Colorway LoadoutColour(Item item, const application::CosmeticLoadout& loadout);

// The active section's grid and its footer; the y of its bottom edge.
float DrawCollection(application::client::MenuViewState& view, application::client::MenuActions& actions,
                     const EquipmentLayout& layout, Wardrobe& wardrobe);

namespace detail {
// Columns of the section's grid at the layout's width.
int CollectionColumns(int section, const EquipmentLayout& layout);
// The grid's bottom before its footer.
float CollectionGridBottom(int section, const EquipmentLayout& layout);
Rectangle CollectionTile(int section, const EquipmentLayout& layout, int index);
// The grid's selected piece: the chosen one in Details, else the tried or
// locally kept one, else the worn one.
Item SelectedItem(const application::client::MenuViewState& view, const Wardrobe& wardrobe);
}  // namespace detail

}  // namespace equipment

}  // namespace infra::ui
