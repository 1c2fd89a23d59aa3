/*
 * Draws the top of the equipment page and tells the caller which card was activated in this frame.
 * DrawWardrobeHead lays out the six section cards and then the profile-frame card. Each card goes
 * through Card, which registers it as a menu control, paints its tile and reports the activation.
 * The names come from SlotName and FrameName and pass through FittedValue, which cuts the ones too
 * long to shrink. No selection is stored here: the current section comes in as an argument, and
 * the returned index is the caller's to apply.
 */
#include "infra/ui/pages/wardrobe_head.h"

#include "application/client/online/profile_frame_history.h"
#include "application/i18n.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/rank_frame.h"
#include "infra/ui/toolkit/robot_portrait.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::equipment {

using application::client::i18n::Translate;

namespace {

constexpr std::array<HubMark, 6> kWardrobeSlotMarks = {7, 8, 9, 10, 11, 12};
constexpr float kValueSize = 14.0f * 1.276f;
constexpr float kValueSpacing = -0.018f;
// A name is drawn fitted to its column, as the menus fit their texts; only a
// name too wide even at the smallest size it stays legible at is shortened,
// so a narrow tab shows a whole name smaller rather than a cut one.
constexpr float kSmallestValueSize = 9.0f;

// Widens the limit by 17.864 / 9, about 1.98, because Fits measures at the full value size. In a
// column 100 wide, a name measuring up to about 198 stays whole and is left to be drawn smaller; a
// longer one is cut.
std::string FittedValue(const std::string& name, float width) {
    return SlotValue(name, width * kValueSize / kSmallestValueSize);
}

bool Fits(const std::string& text, float width) {
    return MeasureMenuText(text.c_str(), kValueSize, true, kValueSpacing).x <= width;
}

// A card's tile; true when it was clicked or accepted this frame.
bool Card(Rectangle card, bool selected) {
    // Registration comes first because the focus and accept queries below need the index it
    // returns.
    const int control = RegisterMenuControl(card, true, false);
    const bool hovered = IsWidgetHovered(card);
    Tile(card, selected, hovered, MenuControlFocused(control));
    // Click and accept share one branch, so the sound plays once even when both happen in the same
    // frame.
    if (IsWidgetClicked(card) || MenuControlAccepted(control)) {
        PlayUiClick();
        return true;
    }
    return false;
}

}  // namespace

std::string SlotValue(std::string text, float width) {
    if (text.empty() || Fits(text, width)) return text;
    while (!text.empty()) {
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to the start of the last character.
        // For "é", bytes C3 A9, the cut moves from A9 to C3 and both bytes go.
        size_t cut = text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.erase(cut);
        if (Fits(text + "…", width)) break;
    }
    // When not even one character fits beside it, the "…" is returned alone, whatever the width.
    return text + "…";
}

namespace detail {

std::string SlotName(const application::client::MenuViewState& view, const WorkshopOutfit& outfit,
                     application::Colorway ammo_family, int section) {
    // The section indexes the slots unchecked, so it must be a valid slot index; the head passes 0
    // to 5.
    const auto& slot = outfit.slots[static_cast<size_t>(section)];
    const Item item = slot ? *slot : EquippedItem(view.equipped, section);
    // Pieces of kind 2 are named by the ammo colour family instead of their collection label.
    if (item.kind == 2) return ammo_family == 0 ? Translate("Cyan") : application::ColorwayName(ammo_family);
    return CollectionLabel(item);
}

int UsableFrame(const application::client::MenuViewState& view) {
    if (view.account.playerId.empty()) return -1;
    const auto& record = application::client::frame_detail::Account(view.account.playerId);
    const int e = record.equipped;
    if (e < 0 || e > 11) return -1;
    // Frames 0 to 9 must have been reached: with a highest tier of 4, an equipped 3 is returned
    // and an equipped 6 gives -1. Frames 10 and 11 depend on the account instead.
    if (e <= 9) return record.highestTier >= e ? e : -1;
    return view.account.accountState == 3 && view.account.isAdministrator ? e : -1;
}

std::string FrameName(int tier) {
    if (tier >= 0 && tier <= 9) return Translate(application::client::RankedTiers[static_cast<size_t>(tier)].label);
    if (tier == 10) return Translate("Obsidienne");
    if (tier == 11) return Translate("Porcelaine");
    return Translate("Rang actuel");
}

}  // namespace detail

int DrawWardrobeHead(const EquipmentLayout& layout, const application::client::MenuViewState& view,
                     const WorkshopOutfit& outfit, application::Colorway ammo_family, int section, bool trying) {
    const float x = layout.body.x, w = layout.body.width;
    const float top = layout.panel.y + layout.gap + 1;
    Ink(Translate("Emplacements"), Rectangle{x, top, 0.7f * w, 28}, 28, hub_style::Label, true, 0);
    Ink(Translate(trying ? "Essayage en cours" : "Équipement actif"), Rectangle{x + 0.69f * w, top + 11, 0.31f * w, 17},
        12, hub_style::Quiet, false, 1);

    int result = -1;
    for (int i = 0; i < kSectionCount; ++i) {
        const Rectangle card = layout.tabs[static_cast<size_t>(i)];
        // Card runs for all six cards even after one has fired, so the set of registered controls
        // does not change with a click.
        const bool fired = Card(card, i == section);
        DrawHubMark(kWardrobeSlotMarks[static_cast<size_t>(i)], Rectangle{card.x + 8, card.y + 13, 21, 21},
                    i == section ? hub_style::Gold : hub_style::Quiet);
        // Cards under 131 wide move the text 5 closer to the mark: a 120 wide card leaves 120 - 7
        // - 34 = 79 for the name.
        const float lx = card.x + (card.width < 131 ? 34.0f : 39.0f);
        const float cw = card.x + card.width - 7 - lx;
        Ink(SectionLabel(i), Rectangle{lx, card.y + 10, cw, 15}, 11, hub_style::Quiet, false, 0);
        const std::string value = FittedValue(detail::SlotName(view, outfit, ammo_family, i), cw);
        Ink(value.c_str(), Rectangle{lx, card.y + 26, cw, 24}, 18, hub_style::Label, true, 0);
        if (fired) result = i;
    }

    const Rectangle card = layout.frameRow;
    const bool fired = Card(card, section == 6);
    const float a = card.height - 8;
    const Rectangle box{card.x + 6, card.y + 4, a, a};
    DrawRobotPortrait(Rectangle{box.x + 0.21f * a, box.y + 0.21f * a, 0.58f * a, 0.58f * a}, view.equipped);
    const int usable = detail::UsableFrame(view);
    // A usable chosen frame wins over the automatic tier. When both are -1 the portrait stays
    // without a frame.
    const int tier = usable >= 0 ? usable : AutomaticProfileFrameTier(view);
    if (tier >= 0) DrawRankFrame(box, tier);
    const float lx = box.x + a + 8;
    const float cw = (card.x + card.width - 10 - lx) * 0.6f;
    Ink(Translate("Cadre de profil"), Rectangle{lx, card.y + 10, cw, 15}, 11,
        section == 6 ? hub_style::Gold : hub_style::Quiet, false, 0);
    // Named from the usable frame and not from the drawn tier, so an automatic frame reads "Rang
    // actuel".
    const std::string name = FittedValue(detail::FrameName(usable), cw);
    Ink(name.c_str(), Rectangle{lx, card.y + 26, cw, 24}, 18, hub_style::Label, true, 0);
    if (fired) result = 6;

    DrawRectangleRec(Rectangle{x, layout.body.y - 19, w, 1}, Color{66, 84, 93, 255});
    return result;
}

}  // namespace infra::ui::equipment
