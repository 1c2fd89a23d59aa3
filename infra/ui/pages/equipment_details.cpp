/*
 * Handles what happens to a chosen piece: the actions under the grid in Details and the colour
 * choice in Colors. Both steps describe the outcome through TargetLoadout and compare it with the
 * equipped loadout to tell whether there is anything to apply. Pieces the loadout cannot hold go
 * to the local collection file, while the others reach view.equipped or a shop item request
 * through Apply. A local preference covers its slot, so it has to be rewritten before an account
 * piece is applied. Leaving for the shop or the achievements sets resumeOnReturn in the shared
 * Wardrobe.
 */
#include "infra/ui/pages/equipment_details.h"

#include <algorithm>
#include <array>
#include <vector>

#include "application/client/online/player_achievements.h"
#include "application/client/online/shop_flow.h"
#include "application/colorway.h"
#include "application/i18n.h"
#include "application/robot_skins.h"
#include "infra/draw/menu_text.h"
#include "infra/ui/pages/equipment_widgets.h"
#include "infra/ui/pages/profile_statistics.h"
#include "infra/ui/pages/shop_offer.h"
#include "infra/ui/toolkit/menu_rows.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"

namespace infra::ui::equipment {

namespace ac = application::client;
using application::client::i18n::Translate;

namespace {

// The loadout's aura value for item kind 5. TargetLoadout writes it and Worn compares against it,
// so both must use the same constant.
constexpr int32_t kSolarAura = 0xFFB457;
constexpr int kProfilePage = 10;
constexpr int kAchievementsTab = 3;

struct ColourRow {
    const char* shade;
    const char* achievement;  // empty: always unlocked
};
// Indexed by Colorway, so rows cannot be reordered without changing what each colour needs.
// Colours 0 to 3 are free; colour 4, for example, needs the achievement "wins_1".
constexpr std::array<ColourRow, 16> kColours = {{
    {"ORIGINAL", ""},
    {"BRONZE", ""},
    {"FOREST GREEN", ""},
    {"PLUM", ""},
    {"BURGUNDY", "wins_1"},
    {"PALE PINK", "tutorial_chapter_1"},
    {"COPPER", "matches_1"},
    {"LIGHT SAND", "eliminations_100"},
    {"OLIVE", "modes_2"},
    {"LIGHT JADE", "eliminations_1"},
    {"PETROL BLUE", "matches_10"},
    {"BLUE STEEL", "tutorial_chapter_3"},
    {"MIDNIGHT BLUE", "wins_10"},
    {"SLATE", "rounds_25"},
    {"GRAPHITE", "wins_50"},
    {"IVORY", "eliminations_500"},
}};

// Robots with variants 2 to 10, the launcher of kind 3 and the aura of kind 5. Apply sends these
// through a shop item request.
bool IsShopPiece(Item item) {
    return item.kind == 3 || item.kind == 5 || (item.kind == 0 && item.variant >= 2 && item.variant <= 10);
}

// Compares the piece alone and ignores its colour, so a worn piece in a new colour still counts as
// worn. The kinds covered are those of IsShopPiece; others return false.
bool Worn(const application::CosmeticLoadout& loadout, const Wardrobe& wardrobe) {
    const Item item = wardrobe.item;
    if (item.kind == 0) return wardrobe.section == 0 && loadout.robotAppearance == item.variant;
    if (item.kind == 3) return wardrobe.section == 1 && loadout.launcherAppearance == 1;
    if (item.kind == 5) return wardrobe.section == 4 && loadout.aura == kSolarAura;
    return false;
}

// The result points into the list, so the caller must keep the vector alive and unchanged while
// using it.
const ac::PlayerAchievement* FindAchievement(const std::vector<ac::PlayerAchievement>& list, std::string_view id) {
    for (const ac::PlayerAchievement& record : list) {
        if (record.id == id) return &record;
    }
    return nullptr;
}

bool Unlocked(const ac::PlayerAchievement& record) { return record.available && record.unlocked; }

// Kinds 1, 2 and 6 are named after the object here, not "Standard" or "Cyan" as in the grid,
// because the colour step prints the colour on its own line below.
std::string PieceName(Item item) {
    switch (item.kind) {
        case 0: return CollectionLabel(item);
        case 1: return Translate("Lance-grenades");
        case 2: return Translate("Grenade");
        case 3: return "Forge";
        case 6: return Translate("Grappin");
        default: return CollectionLabel(item);
    }
}

// Must be called just before the intended control is registered, since the current count becomes
// that control's index. Dropping accepted stops the earlier press from triggering it.
void FocusNextControl() {
    MenuInteraction& menu = MenuInteractionState();
    menu.focusIndex = menu.controlCount;
    menu.accepted = false;
    menu.navigated = true;
}

// Kept as the translation key; each use passes it through Translate.
const char* const kSaveFailed = "Choix actif · sauvegarde impossible";

}  // namespace

namespace detail {

// Works on a copy and changes nothing else, so it also serves to test whether a choice differs.
// Kind 3 with colour 5, for example, gives launcherSkin 5 and launcherAppearance 1, leaving the
// rest as worn.
application::CosmeticLoadout TargetLoadout(const application::CosmeticLoadout& loadout, const Wardrobe& wardrobe) {
    application::CosmeticLoadout target = loadout;
    const application::Colorway c = wardrobe.colour;
    switch (wardrobe.item.kind) {
        case 0:
            target.characterSkin = c;
            target.robotAppearance = wardrobe.item.variant;
            break;
        case 1:
            target.launcherSkin = c;
            target.launcherAppearance = 0;
            break;
        case 3:
            target.launcherSkin = c;
            target.launcherAppearance = 1;
            break;
        case 2: target.grenadeSkin = c; break;
        // Kinds 12 and 13 are fixed grenade colours, so they write 1 and 3 whatever colour the
        // wardrobe holds.
        case 12: target.grenadeSkin = 1; break;
        case 13: target.grenadeSkin = 3; break;
        case 6: target.hookSkin = c; break;
        case 4: target.aura = -1; break;
        case 5: target.aura = kSolarAura; break;
        // The kinds that land here are those of IsLocalOnly. Their target equals the loadout, so
        // Apply has nothing to do for them.
        default: break;
    }
    return target;
}

// Must stay in step with TargetLoadout: a kind that gains a case there belongs to the account and
// has to leave this list.
bool IsLocalOnly(Item item) {
    const uint32_t k = item.kind;
    return k == 7 || k == 8 || k == 9 || k == 10 || k == 11 || k == 14 || k == 15;
}

bool IsColourable(Item item) {
    // Robots of variants 2 to 10 are sold with a fixed look and are excluded, whereas the launcher
    // of kind 3 is a shop piece that still takes colours.
    return (item.kind == 0 && (item.variant < 2 || item.variant > 10)) || item.kind == 1 || item.kind == 3 ||
           item.kind == 2 || item.kind == 6;
}

const char* ColourAchievement(application::Colorway colour) {
    // A colour beyond the table has no achievement and therefore counts as unlocked.
    return colour < kColours.size() ? kColours[colour].achievement : "";
}

bool RobotColourUnlocked(const ac::MenuViewState& view, application::Colorway colour) {
    const char* id = ColourAchievement(colour);
    if (id[0] == '\0') return true;
    const auto list = ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
    const ac::PlayerAchievement* record = FindAchievement(list, id);
    // An achievement missing from the list leaves the colour locked.
    return record != nullptr && Unlocked(*record);
}

// Returns null for a piece that is owned, is not a shop piece, or cannot be looked up because the
// shop has not loaded. The pointer refers into view.shop.offers and lasts only as long as that
// list.
const ac::ShopOfferView* OfferForPiece(const ac::MenuViewState& view, Item item) {
    if (!IsShopPiece(item) || IsOwned(view, item) || !view.shop.loaded) return nullptr;
    const std::string id = ArtId(item);
    const ac::ShopOfferView* inPack = nullptr;
    for (const ac::ShopOfferView& offer : view.shop.offers) {
        if (offer.id.empty()) continue;
        const bool holds = std::any_of(offer.items.begin(), offer.items.end(),
                                       [&](const ac::ShopItemView& piece) { return piece.id == id; });
        if (!holds) continue;
        // An offer for the piece alone wins at once, even after a pack was found; otherwise the
        // first pack holding it is used. With a pack listed first and a single offer third, the
        // third is returned.
        if (offer.items.size() == 1) return &offer;
        if (inPack == nullptr) inPack = &offer;
    }
    return inPack;
}

}  // namespace detail

// Unowned pieces and choices that change nothing stop here. A shop piece not yet worn is requested
// by its id; any other piece, or a worn one in a new colour, is written straight to the loadout.
void Apply(ac::MenuViewState& view, ac::MenuActions& actions, const Wardrobe& wardrobe) {
    const application::CosmeticLoadout target = detail::TargetLoadout(view.equipped, wardrobe);
    if (!IsOwned(view, wardrobe.item) || target == view.equipped) return;
    if (IsShopPiece(wardrobe.item) && !Worn(view.equipped, wardrobe)) {
        actions.shopItemId = ArtId(wardrobe.item);
        // In Details the request alone is enough. From Colors a changed colour is also written to
        // the loadout, so the step must still be Colors when this is called.
        if (wardrobe.step == Step::Details) return;
        if (wardrobe.colour != LoadoutColour(wardrobe.item, view.equipped)) view.equipped = target;
        return;
    }
    view.equipped = target;
}

float DrawDetails(ac::MenuViewState& view, ac::MenuActions& actions, const EquipmentLayout& layout, Wardrobe& wardrobe) {
    const float s = layout.scale;
    const float x = layout.body.x, w = layout.body.width;
    const Item item = wardrobe.item;
    const size_t slot = static_cast<size_t>(std::clamp(wardrobe.section, 0, kSectionCount - 1));
    WorkshopOutfit& outfit = OutfitFor(view);

    // 1 and 2.
    const bool account = IsOwned(view, item) && !detail::IsLocalOnly(item);
    // Starts from an empty outfit so that a filled slot means a saved local preference, not a
    // piece merely being tried.
    const WorkshopOutfit local = WithLocalPreferences(WorkshopOutfit{});
    const bool hasLocal = local.slots[slot].has_value();
    // A local preference hides the account's piece in that slot, so a matching loadout does not
    // count as equipped while one exists.
    const bool equipped = account && !hasLocal && detail::TargetLoadout(view.equipped, wardrobe) == view.equipped;
    const ac::ShopOfferView* offer = detail::OfferForPiece(view, item);

    // 3 and 4.
    const float B = detail::CollectionGridBottom(MenuInteractionState().equipmentSection, layout);
    // The left cell stops at 150 px and the right one takes the rest after a 10 px gap: a width of
    // 430 gives 150 and 270, a width of 300 gives 135 and 155.
    const float left = std::min(0.45f * w, 150.0f);
    const Rectangle L{x, B, left, 36};
    const Rectangle R{x + left + 10, B, x + w - (x + left + 10), 36};
    float bottom = B + 36;
    if (wardrobe.focusSelection) {
        FocusNextControl();
        wardrobe.focusSelection = false;
    }

    // 5 and 6.
    const bool colourable = account && detail::IsColourable(item);
    // Only noted here. BeginStep would change the step and colour that Apply and the rest of this
    // function still read, so the move waits until the end.
    const bool edit = colourable && EditAction(L, s);
    // The cases are ordered: local pieces, then a shop offer, then the worn piece, then one ready
    // to equip. An unowned piece without an offer matches none and gets the try link alone.
    if (detail::IsLocalOnly(item)) {
        Ink(Translate("Parties locales"), L, 13, hub_style::Quiet, false, 0);
        const Item current = local.slots[slot] ? *local.slots[slot] : EquippedItem(view.equipped, wardrobe.section);
        const bool inUse = item == current;
        if (MenuButton(R, Translate(inUse ? "Équipé en local" : "Équiper en local"), s, true, false, !inUse,
                       MenuIcon::None)) {
            if (SaveLocalPiece(item)) {
                // Once saved, the piece is no longer a trial, so its slot is emptied; on failure
                // the trial stays and the notice appears.
                outfit.slots[slot].reset();
            } else {
                view.equipmentNotice = Translate(kSaveFailed);
            }
        }
    } else if (offer != nullptr) {
        Ink(ac::FormatShopAmount(offer->price, view.shop).c_str(), L, 14, hub_style::Quiet, false, 0);
        if (MenuButton(R, Translate("Voir en boutique"), s, true, false, true, MenuIcon::None)) {
            wardrobe.resumeOnReturn = true;
            OpenCollectionOffer(view, *offer, ArtId(item), actions);
        }
    } else if (equipped) {
        Ink(Translate("Actif dans cet emplacement."), colourable ? R : Rectangle{x, B, w, 36}, 13, hub_style::Quiet,
            false, 0);
    } else if (account) {
        if (MenuButton(R, Translate("Équiper"), s, true, false, true, MenuIcon::None)) {
            // An existing local preference must be replaced first, or it would go on covering the
            // piece just equipped. If that save fails, the loadout is left as it was.
            if (hasLocal && !SaveLocalPiece(item)) {
                view.equipmentNotice = Translate(kSaveFailed);
            } else {
                outfit.slots[slot].reset();
                Apply(view, actions, wardrobe);
            }
        }
    }

    // 7. Trying the piece on.
    const bool tried = outfit.Active() != outfit.slots.end();
    if (!account || tried) {
        if (PageTextLink(Rectangle{x, bottom + 3, w, 30}, Translate("Essayer"), MenuIcon::ChevronRight, s, false, true,
                         false)) {
            // The slot comes from the piece itself, not from the open section, so the trial lands
            // where the piece belongs.
            outfit.slots[static_cast<size_t>(SectionOf(item))] = item;
            BeginStep(wardrobe, Step::Collection, item, view.equipped);
        }
        bottom += 33;
    }
    // 8 and 9.
    if (!view.equipmentNotice.empty() && offer == nullptr) {
        Ink(view.equipmentNotice.c_str(), Rectangle{x, bottom + 4, w, 20}, 13, hub_style::Quiet, false, 0);
        bottom += 24;
    }
    if (edit) BeginStep(wardrobe, Step::Colors, item, view.equipped);
    return bottom;
}

float DrawColors(ac::MenuViewState& view, ac::MenuActions& actions, const EquipmentLayout& layout, Wardrobe& wardrobe) {
    const float s = layout.scale;
    const float x = layout.body.x, y = layout.body.y, w = layout.body.width;
    const Item item = wardrobe.item;
    const bool robot = item.kind == 0;

    // 1 and 2. What the chosen colour allows.
    std::vector<ac::PlayerAchievement> achievements;
    // Built once per frame and shared by the tests below; RobotColourUnlocked applies the same
    // rule but rebuilds the list at each call, which would add up over 16 chips.
    if (robot) achievements = ac::BuildPlayerAchievements(view.tutorial.progress, view.profile.summary);
    const auto unlocked = [&](application::Colorway colour) {
        if (!robot) return true;
        const char* id = detail::ColourAchievement(colour);
        if (id[0] == '\0') return true;
        const ac::PlayerAchievement* record = FindAchievement(achievements, id);
        return record != nullptr && Unlocked(*record);
    };
    // A copy, so the title, button and achievement text stay on one colour for the frame even if a
    // chip or filter changes the wardrobe's colour further down.
    const application::Colorway c = wardrobe.colour;
    const ac::PlayerAchievement* record = nullptr;
    bool canApply = IsOwned(view, item);
    if (robot && detail::ColourAchievement(c)[0] != '\0') {
        record = FindAchievement(achievements, detail::ColourAchievement(c));
        // A robot colour needs both the achievement and the robot itself. The record stays null
        // for colours without an achievement, which hides the link and the progress text.
        canApply = record != nullptr && Unlocked(*record) && canApply;
    }
    const bool viewable = record != nullptr && (!view.account.hasAccountService || view.account.canPlayLocal);
    const bool differs = detail::TargetLoadout(view.equipped, wardrobe) != view.equipped;

    // 3 and 4.
    Ink(PieceName(item).c_str(), Rectangle{x, y, w, 48 * s}, 28, hub_style::Label, true, 0);
    const std::string subtitle = std::string(application::ColorwayName(c)) + "  ·  " +
                                 Translate(c < kColours.size() ? kColours[c].shade : kColours[0].shade);
    DrawMenuTextFitted(subtitle.c_str(), Rectangle{x, y + 55 * s, w, 29 * s}, 21 * s, menu_style::Text, false);

    // 5 and 6.
    const float bw = std::min(0.58f * w, 254 * s);
    const Rectangle main{x, y + 105 * s, bw, 48 * s};
    bool apply = false;
    if (canApply) {
        // Only remembered here; the change is made after everything is drawn, so the whole frame
        // shows one state.
        apply = MenuButton(main, Translate("Appliquer"), s, true, false, differs, MenuIcon::None);
    } else if (viewable) {
        if (MenuButton(main, Translate("Voir le succès"), s, false, false, true, MenuIcon::None)) {
            MenuInteractionState().profileTab = kAchievementsTab;
            RequestProfileAchievement(record->id);
            wardrobe.resumeOnReturn = true;
            // The return page is recorded only when coming from elsewhere, so going back never
            // leads to the profile page itself.
            if (view.currentPage != kProfilePage) {
                view.returnPage = view.currentPage;
                view.returnPageKnown = true;
            }
            actions.requestedPage = kProfilePage;
        }
    } else {
        MenuButton(main, Translate("Verrouillé"), s, false, false, false, MenuIcon::None);
    }
    if (differs) {
        const float cx = x + bw + 12 * s;
        if (PageTextLink(Rectangle{cx, y + 105 * s, x + w - cx, 48 * s},
                         Translate(wardrobe.comparing ? "Revoir l’essai" : "Comparer"), MenuIcon::None, s, false, true,
                         false)) {
            wardrobe.comparing = !wardrobe.comparing;
        }
    } else {
        // With nothing left to compare, the flag is dropped, or the preview would still be in
        // comparison when the next colour is picked.
        wardrobe.comparing = false;
    }

    // 7 and 8. Filters, for a robot with locked colours.
    int available = 0;
    for (application::Colorway f = 0; f < 16; ++f) available += unlocked(f) ? 1 : 0;
    // At most 15 of 16 means something is locked; with all of them open the filter would change
    // nothing and a plain heading takes its place.
    if (robot && available <= 15) {
        const float lw = std::min(0.35f * w, 110 * s);
        if (PageTextLink(Rectangle{x, y + 167 * s, lw, 46 * s}, Translate("Tous"), MenuIcon::None, s,
                         !wardrobe.availableOnly, true, false)) {
            wardrobe.availableOnly = false;
        }
        const std::string only = std::string(Translate("Disponibles (")) + std::to_string(available) + ")";
        if (PageTextLink(Rectangle{x + lw + 10 * s, y + 167 * s, w - lw - 10 * s, 46 * s}, only.c_str(), MenuIcon::None,
                         s, wardrobe.availableOnly, true, false)) {
            wardrobe.availableOnly = true;
            // The filter is about to hide a locked choice, so the choice returns to the worn
            // colour rather than staying on a chip that is not drawn.
            if (!unlocked(wardrobe.colour)) {
                wardrobe.colour = LoadoutColour(item, view.equipped);
                wardrobe.comparing = false;
            }
        }
    } else {
        DrawMenuTextFitted(Translate("Coloris"), Rectangle{x, y + 174 * s, w, 36 * s}, 23 * s, menu_style::Text, true);
    }

    // 9 and 10. Chips.
    const int m = std::max(layout.colourColumns, 1);
    // With 430 px, 4 columns and scale 1 a chip is (430 - 24) / 4 = 101.5 wide; the sixth one
    // drawn sits in column 1, row 1, at 109.5 across and 298 down.
    const float cw = (w - static_cast<float>(m - 1) * 8 * s) / static_cast<float>(m);
    // Counts the chips shown, not the colours passed, so the filtered grid closes up without
    // holes.
    int drawn = 0;
    for (application::Colorway family = 0; family < 16; ++family) {
        const bool open = unlocked(family);
        if (wardrobe.availableOnly && !open) continue;
        const Rectangle chip{x + static_cast<float>(drawn % m) * (8 * s + cw),
                             y + (230 + static_cast<float>(drawn / m) * 68) * s, cw, 60 * s};
        if (wardrobe.focusSelection && family == wardrobe.colour) {
            // Runs ahead of ColorChip so that the focus lands on the chosen colour's chip.
            FocusNextControl();
            wardrobe.focusSelection = false;
        }
        if (ColorChip(chip, family, family == wardrobe.colour, open, s)) {
            wardrobe.colour = family;
            wardrobe.comparing = false;
        }
        ++drawn;
    }
    // For 16 chips in 4 columns at scale 1 the last row is 15 / 4 = 3, which gives 3 * 68 + 230 +
    // 60 = 494. With no chips drawn, one row is still reserved.
    float bottom = y + (static_cast<float>((std::max(drawn, 1) - 1) / m) * 68 + 230) * s + 60 * s;

    // 11. The achievement of a locked robot colour.
    if (record != nullptr) {
        const std::string progress =
            record->available ? std::to_string(std::min(record->progress, record->target)) + " / " + std::to_string(record->target)
                              : std::string(Translate("Progression indisponible"));
        const std::string line = record->title + "  ·  " + progress;
        DrawMenuTextFitted(line.c_str(), Rectangle{x, bottom + 13 * s, w, 23 * s}, 18 * s,
                           Unlocked(*record) ? menu_style::Success : menu_style::Text, true);
        // Measured with the same width and font size as the paragraph drawn next, so the returned
        // bottom matches the wrapped text.
        const float H = MenuParagraphHeight(record->description.c_str(), w, 18 * s);
        MenuParagraph(record->description.c_str(), Rectangle{x, bottom + 41 * s, w, 2 * s + H}, 18 * s, menu_style::Text);
        bottom += 44 * s + H;
    }

    // 12. Applying the colour.
    if (apply) {
        const size_t slot = static_cast<size_t>(std::clamp(wardrobe.section, 0, kSectionCount - 1));
        const WorkshopOutfit local = WithLocalPreferences(WorkshopOutfit{});
        // A saved local piece in this slot is replaced before anything else changes. If that
        // fails, the player stays on the colour step with the choice intact.
        if (local.slots[slot] && !SaveLocalPiece(item)) {
            view.equipmentNotice = Translate(kSaveFailed);
            return bottom;
        }
        OutfitFor(view).slots[slot].reset();
        // Apply has to come before BeginStep: it reads the Colors step and the chosen colour, and
        // BeginStep overwrites both. The colour is then read back from the loadout as Apply left
        // it.
        Apply(view, actions, wardrobe);
        BeginStep(wardrobe, Step::Details, item, view.equipped);
    }
    return bottom;
}

}  // namespace infra::ui::equipment
