/*
 * Draws one section's grid of pieces and supplies the lists, names, card frames and fitted text
 * that the other equipment steps reuse. Entries fixes the order of the pieces, and a piece's index
 * there decides its cell, so the column, tile and bottom calculations must work from the same
 * section. DrawCollection finds the selected piece, registers and draws the tiles, and passes an
 * activated piece to BeginStep, which moves the shared Wardrobe to Details. The highlight follows
 * three layers in turn: the outfit being tried, the local preferences, then the equipped loadout.
 * The footer undoes the first two.
 */
#include "infra/ui/pages/equipment_collection.h"

#include <algorithm>

#include "application/i18n.h"
#include "application/robot_skins.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::equipment {

using application::client::i18n::Translate;

namespace {

constexpr float kTileGap = 6.0f;
// The pitch is the tile height plus the gap, 78 + 6 = 84, so a change to either must be carried
// over here.
constexpr float kRowPitch = 84.0f;
constexpr float kTileHeight = 78.0f;
constexpr float kGridTop = 33.0f;
// Indexed by section 0 to 5, as kSlotMarks is. The French texts are the keys handed to Translate,
// so rewording one also changes its lookup.
constexpr std::array<const char*, 6> kSectionLabels = {"Personnage", "Lance-grenades", "Munition", "Dos", "Aura", "Grappin"};
constexpr std::array<HubMark, 6> kSlotMarks = {7, 8, 9, 10, 11, 12};

struct TileStyle {
    Color start, end, border;
    float width;
};

// The heads sheet's cell of a skin key, or false.
bool HeadCell(std::string_view key, Rectangle& cell) {
    // The position of the key in HubHeadKeys is the cell number on the sheet. When nothing
    // matches, cell is left as the caller set it.
    for (size_t i = 0; i < HubHeadKeys.size(); ++i) {
        if (HubHeadKeys[i] != key) continue;
        cell = HubHeadCell(static_cast<int>(i));
        return true;
    }
    return false;
}

// A code that no listed skin carries yields "cardinal", so callers get a usable key for any
// variant.
std::string_view SkinKey(uint8_t variant) {
    for (const application::RobotSkin& skin : application::RobotSkins) {
        if (skin.code == variant) return skin.id;
    }
    return "cardinal";
}

// Falls back in steps. A robot takes its head from the sheet, or a rendered portrait if the sheet
// or the key is missing; another piece takes its region of the collection sheet, or the plain mark
// of its section.
void DrawPieceArt(const application::client::MenuViewState& view, Item item, Rectangle tile, int section) {
    const float tw = tile.width;
    if (item.kind == 0) {
        // The art is a square of at most 44 px that leaves 3 px free on either side: a tile 40
        // wide gets 34, a tile 81 wide gets 44.
        const float s = std::min(tw - 6, 44.0f);
        Rectangle cell{};
        if (EnsureHubHeadSheet() && HeadCell(SkinKey(item.variant), cell)) {
            DrawTexturePro(hubHeadSheet, cell,
                           Rectangle{tile.x + 3 + (tw - 6 - s) / 2, tile.y + 6 + (44 - s) / 2, s, s}, Vector2{0, 0}, 0,
                           WHITE);
            return;
        }
        // Starting from the equipped loadout lets the portrait keep the player's current colours
        // while only the robot changes.
        application::CosmeticLoadout loadout = view.equipped;
        loadout.robotAppearance = item.variant;
        DrawRobotPortrait(Rectangle{tile.x + 3 + (tw - 6 - s) / 2, tile.y + 6, s, s}, loadout);
        return;
    }
    const std::string art = ArtId(item);
    const HubItemRegion* region = art.empty() ? nullptr : FindHubItemRegion(art);
    if (region != nullptr && EnsureHubCollectionSheet()) {
        const Rectangle r = region->source;
        // The smaller ratio keeps the proportions and fits both limits. In a tile 100 wide, a 44
        // by 88 region gets min(0.5, 2.14) = 0.5 and is drawn 22 by 44.
        const float k = std::min(44 / r.height, (tw - 6) / r.width);
        // The centre at 28 is the middle of the 44 px art band that starts 6 px below the tile's
        // top, which leaves the label row at 53 clear.
        const float cx = tile.x + 3 + (tw - 6) / 2, cy = tile.y + 28;
        DrawTexturePro(hubCollectionSheet, r, Rectangle{cx - r.width * k / 2, cy - r.height * k / 2, r.width * k, r.height * k},
                       Vector2{0, 0}, 0, WHITE);
        return;
    }
    // The wardrobe's section can be 6, one past the last mark, so the index is clamped before the
    // lookup.
    DrawHubMark(kSlotMarks[(size_t)std::clamp(section, 0, 5)], Rectangle{tile.x + tw / 2 - 15, tile.y + 12, 30, 30},
                hub_style::Quiet);
}

}  // namespace

// The order here is the order on screen, since DrawCollection uses the index as the tile's place.
// Items are kind and variant; the variant carries a skin code for kinds 0 and 7 and stays 0 for
// the others.
std::vector<Item> Entries(int section) {
    std::vector<Item> items;
    switch (section) {
        case 0:
            items.push_back(Item{0, 0});
            for (const application::RobotSkin& skin : application::RobotSkins) items.push_back(Item{0, skin.code});
            break;
        case 1:
            items = {Item{1, 0}, Item{3, 0}};
            // Kind 7 gives one launcher per robot skin, so this section grows with RobotSkins, as
            // section 0 does.
            for (const application::RobotSkin& skin : application::RobotSkins) items.push_back(Item{7, skin.code});
            break;
        case 2: items = {Item{2, 0}, Item{12, 0}, Item{13, 0}, Item{14, 0}, Item{15, 0}}; break;
        case 3: items = {Item{8, 0}, Item{9, 0}}; break;
        case 4: items = {Item{4, 0}, Item{5, 0}, Item{10, 0}, Item{11, 0}}; break;
        case 5: items = {Item{6, 0}}; break;
        default: break;
    }
    return items;
}

std::string CollectionLabel(Item item) {
    const auto skinName = [](uint8_t variant) -> std::string {
        for (const application::RobotSkin& skin : application::RobotSkins) {
            if (skin.code == variant) return std::string(skin.displayName);
        }
        return "";
    };
    switch (item.kind) {
        case 0: {
            const std::string name = skinName(item.variant);
            // An unmatched robot code still gets a name, while the launcher of kind 7 below
            // returns the empty string in the same case.
            return name.empty() ? "Cardinal" : name;
        }
        case 1: return Translate("Standard");
        case 2: return Translate("Cyan");
        case 3: return "Forge";
        case 4: return Translate("Sans aura");
        case 5: return Translate("Aura solaire");
        case 6: return Translate("Standard");
        case 7: return skinName(item.variant);
        case 8: return Translate("Sans accessoire");
        case 9: return Translate("Ailes stellaires");
        case 10: return Translate("Aura glaciale");
        case 11: return Translate("Aura boréale");
        case 12: return Translate("Ambre");
        case 13: return Translate("Violet");
        case 14: return Translate("Comète");
        case 15: return Translate("Prisme");
        default: return "";
    }
}

const char* SectionLabel(int section) {
    // Rejects section 6 as well as negative values, because the table covers the six piece
    // sections only.
    if (section < 0 || section >= static_cast<int>(kSectionLabels.size())) return "";
    return Translate(kSectionLabels[(size_t)section]);
}

void Tile(Rectangle rect, bool selected, bool hovered, bool focused) {
    constexpr Color warmStart{65, 57, 44, 255}, warmEnd{51, 48, 40, 255};
    constexpr Color coolStart{41, 55, 62, 255}, coolEnd{32, 46, 53, 255};
    TileStyle style{coolStart, coolEnd, Color{61, 77, 85, 255}, 1};
    // Focus is tested first because it must win over selection, and selection over hover. A tile
    // both focused and selected keeps its warm fill, so the selection still shows under the focus
    // border.
    if (focused && selected) {
        style = {warmStart, warmEnd, menu_style::Focus, 2};
    } else if (focused) {
        style = {coolStart, coolEnd, menu_style::Focus, 2};
    } else if (selected) {
        style = {warmStart, warmEnd, Color{228, 187, 117, 255}, 1};
    } else if (hovered) {
        style = {coolStart, coolEnd, Color{166, 208, 210, 255}, 1};
    }
    Modifier m;
    m.fill = style.start;
    m.fillEnd = style.end;
    m.gradientAngle = 145;
    m.borderTop = m.borderRight = m.borderBottom = m.borderLeft = style.border;
    m.borderWidths = {style.width, style.width, style.width, style.width};
    m.radii = {4, 4, 4, 4};
    DrawSdfBox(rect, m, false);
}

void Ink(const char* text, Rectangle box, float size, Color color, bool heading, int align) {
    // The negated comparisons also reject a NaN size, which a plain "<= 0" test would let through.
    if (text == nullptr || text[0] == '\0' || !(box.width > 0.0f) || !(box.height > 0.0f)) return;
    const float spacing = heading ? -0.018f : 0.0f;
    float font = size * (heading ? 1.276f : 1.172f);
    const float width = MeasureMenuText(text, font, heading, spacing).x;
    float x = box.x;
    if (width > box.width) {
        // Scaling by the ratio makes the line fit: a text 200 wide in a box of 100 goes from font
        // 30 to 15. It then fills the box, so x stays at the left edge whatever the alignment.
        font *= box.width / width;
    } else if (align == 1) {
        x = box.x + box.width - width;
    } else if (align != 0) {
        x = box.x + (box.width - width) / 2;
    }
    const infra::ui::detail::FittedBoxScope fitted(box);
    DrawMenuText(text, Vector2{x, box.y + (box.height - font) / 2}, font, color, heading, false, spacing);
}

// The heading face is implied here, so the last argument is the alignment.
void Ink(const char* text, Rectangle box, float size, Color color, int align) { Ink(text, box, size, color, true, align); }

// Kinds without a colour of their own, such as auras, fall to the robot's colour. That is harmless
// for them because TargetLoadout ignores the wardrobe's colour for those kinds.
application::Colorway LoadoutColour(Item item, const application::CosmeticLoadout& loadout) {
    switch (item.kind) {
        case 1:
        case 3: return loadout.launcherSkin;
        case 2: return loadout.grenadeSkin;
        case 6: return loadout.hookSkin;
        default: return loadout.characterSkin;
    }
}

// Every change of step goes through here so that no comparison, filter or half-chosen colour
// carries over from the last piece. The section and the return flags are left alone.
void BeginStep(Wardrobe& wardrobe, Step step, Item item, const application::CosmeticLoadout& loadout) {
    wardrobe.item = item;
    wardrobe.step = step;
    wardrobe.colour = LoadoutColour(item, loadout);
    wardrobe.comparing = false;
    wardrobe.availableOnly = false;
    // The next step takes over the focus only if a focus was being shown, so a player using the
    // pointer does not see one appear.
    wardrobe.focusSelection = MenuInteractionState().focusShown;
}

namespace detail {

int CollectionColumns(int section, const EquipmentLayout& layout) {
    if (section == 0) return layout.panel.width < 340 ? 3 : 5;
    // At least 1, because section 6 has no entries and std::clamp requires its upper bound not to
    // be below its lower one.
    const int count = std::max(static_cast<int>(Entries(section).size()), 1);
    // About 101 px per column, never more columns than pieces: a body 430 wide gives 436 / 101 = 4
    // columns, but a section of two pieces gets 2 wider ones.
    return std::clamp(static_cast<int>((layout.body.width + kTileGap) / 101.0f), 1, count);
}

Rectangle CollectionTile(int section, const EquipmentLayout& layout, int index) {
    const int c = CollectionColumns(section, layout);
    // The gaps come off first, then the rest is shared. With 430 px and 5 columns a tile is (430 -
    // 24) / 5 = 81.2 wide; index 7 falls in column 2, row 1, at 174.4 across and 33 + 84 = 117
    // down.
    const float tw = (layout.body.width - static_cast<float>(c - 1) * kTileGap) / static_cast<float>(c);
    return Rectangle{layout.body.x + static_cast<float>(index % c) * (tw + kTileGap),
                     layout.body.y + kGridTop + static_cast<float>(index / c) * kRowPitch, tw, kTileHeight};
}

float CollectionGridBottom(int section, const EquipmentLayout& layout) {
    const int n = static_cast<int>(Entries(section).size());
    const int c = CollectionColumns(section, layout);
    // Taking 1 off before dividing keeps a full row from opening another. With 4 columns, 4 pieces
    // end at 33 + 78 + 12 = 123 and 5 pieces at 207. An empty section still reserves one row.
    return layout.body.y + kGridTop + static_cast<float>((std::max(n, 1) - 1) / c) * kRowPitch + kTileHeight + 12;
}

Item SelectedItem(const application::client::MenuViewState& view, const Wardrobe& wardrobe) {
    // In Details the grid marks the piece being looked at, even when another one is tried or worn.
    if (wardrobe.step == Step::Details) return wardrobe.item;
    const WorkshopOutfit working = WithLocalPreferences(OutfitFor(view));
    const size_t slot = static_cast<size_t>(std::clamp(wardrobe.section, 0, kSectionCount - 1));
    if (working.slots[slot]) return *working.slots[slot];
    return EquippedItem(view.equipped, wardrobe.section);
}

}  // namespace detail

float DrawCollection(application::client::MenuViewState& view, application::client::MenuActions&,
                     const EquipmentLayout& layout, Wardrobe& wardrobe) {
    const float x = layout.body.x, y = layout.body.y, w = layout.body.width;
    // Held by reference: clearing it in the footer changes the stored outfit, not a copy.
    WorkshopOutfit& outfit = OutfitFor(view);
    const int section = wardrobe.section;
    const std::vector<Item> items = Entries(section);
    // Resolved before the loop, so a click handled inside it does not move the highlight halfway
    // through the frame.
    const Item selected = detail::SelectedItem(view, wardrobe);

    Ink(SectionLabel(section), Rectangle{x, y, 0.68f * w, 21}, 21, hub_style::Label, true, 0);
    const std::string count =
        std::to_string(items.size()) + " " + Translate(section == 0 ? "modèles" : "choix");
    Ink(count.c_str(), Rectangle{x + 0.67f * w, y + 3, 0.33f * w, 17}, 12, hub_style::Quiet, false, 1);

    const int gridSection = MenuInteractionState().equipmentSection;
    const FrameContext& frame = GetFrameContext();
    MenuInteraction& menu = MenuInteractionState();
    for (size_t i = 0; i < items.size(); ++i) {
        const Item item = items[i];
        const Rectangle tile = detail::CollectionTile(gridSection, layout, static_cast<int>(i));
        if (item == wardrobe.item && wardrobe.focusSelection) {
            // The count before registering is the index the next control will take, so this must
            // run ahead of RegisterMenuControl. Clearing accepted keeps the press that led here
            // from activating the tile too.
            menu.focusIndex = menu.controlCount;
            menu.accepted = false;
            menu.navigated = true;
            wardrobe.focusSelection = false;
        }
        // Registered before the visibility test so that tiles scrolled out of view still count as
        // controls; otherwise the focus indices would shift with the scroll position.
        const int control = RegisterMenuControl(tile, true, false);
        if (frame.visibleActive && !CheckCollisionRecs(tile, frame.visible)) continue;
        const bool focused = MenuControlFocused(control);
        const bool hovered = IsWidgetHovered(tile);
        const bool isSelected = item == selected;
        Tile(tile, isSelected, hovered, focused);
        DrawPieceArt(view, item, tile, section);
        const std::string label = CollectionLabel(item);
        Ink(label.c_str(), Rectangle{tile.x + 4, tile.y + 53, tile.width - 8, 20}, 15,
            isSelected ? hub_style::Gold : hub_style::Quiet, true, 2);
        if (!IsOwned(view, item)) {
            DrawMenuIcon(MenuIcon::Lock, Rectangle{tile.x + tile.width - 15, tile.y + 4, 11, 11}, hub_style::Quiet);
        }
        if (IsWidgetClicked(tile) || MenuControlAccepted(control)) {
            PlayUiClick();
            BeginStep(wardrobe, Step::Details, item, view.equipped);
        }
    }

    float bottom = detail::CollectionGridBottom(gridSection, layout);
    // Details has its own actions under the grid, placed by DrawDetails from this same bottom, so
    // the footer is left out.
    if (wardrobe.step == Step::Details) return bottom;
    const Rectangle footer{x, bottom, w, 36};
    const adapters::LocalCollectionPreference& local = adapters::LocalCollection();
    // A tried outfit takes precedence over the local reset, so the player cancels the trial before
    // being offered to clear the saved choices.
    if (outfit.Active() != outfit.slots.end()) {
        if (PageTextLink(footer, Translate("Annuler l’essayage"), MenuIcon::ArrowLeft, layout.scale, false, true, false)) {
            outfit = WorkshopOutfit{};
        }
    } else if (local == adapters::LocalCollectionPreference{}) {
        Ink(Translate("Actif dans cet emplacement."), footer, 13, hub_style::Quiet, false, 0);
    } else if (PageTextLink(footer, Translate("Réinitialiser la tenue locale"), MenuIcon::ArrowLeft, layout.scale, false,
                            true, false)) {
        const adapters::LocalCollectionPreference cleared{};
        // The file is written before the copy in memory changes. If the write fails, the local
        // preferences stay in force and the page shows the notice instead.
        if (adapters::WriteLocalCollectionFile(adapters::LocalCollectionFile(), cleared)) {
            adapters::LocalCollection() = cleared;
        } else {
            view.equipmentNotice = Translate("Choix actif · sauvegarde impossible");
        }
    }
    return bottom + 36;
}

}  // namespace infra::ui::equipment
