/*
 * Translates a cosmetic piece between its text id, its page section and the loadout fields that
 * show it. OutfitFor keeps the pieces being tried, WithLocalPreferences fills that outfit's gaps
 * from this computer, and ApplyPiece turns a piece into changed loadout fields. A loadout has no
 * value of its own for comet or prism ammunition or for a launcher skin, so SaveLocalPiece keeps
 * those in the local collection. In that record -1 means no local choice, and a piece already in
 * the outfit wins over it.
 */
#include "infra/ui/pages/equipment_items.h"

#include <algorithm>

#include "application/robot_skins.h"
#include "infra/adapters/client_files/local_collection_file.h"

namespace infra::ui::equipment {
namespace {

constexpr uint32_t kRobot = 0;
constexpr uint32_t kStandardLauncher = 1;
constexpr uint32_t kCyanAmmunition = 2;
constexpr uint32_t kForgeLauncher = 3;
constexpr uint32_t kNoAura = 4;
constexpr uint32_t kItemSolarAura = 5;
constexpr uint32_t kHook = 6;
constexpr uint32_t kSkinLauncher = 7;
constexpr uint32_t kNoBack = 8;
constexpr uint32_t kWings = 9;
constexpr uint32_t kGlacialAura = 10;
constexpr uint32_t kBorealAura = 11;
constexpr uint32_t kAmberAmmunition = 12;
constexpr uint32_t kVioletAmmunition = 13;
constexpr uint32_t kCometAmmunition = 14;
constexpr uint32_t kPrismAmmunition = 15;

// A loadout stores its aura as a packed colour, with -1 for none. EquippedItem recognises the
// solar aura by matching this exact number, so a loadout saved with another value reads as no
// aura.
constexpr int32_t kSolarAuraColour = 0xFFB457;
constexpr int32_t kGlacialAuraColour = 0x9EE8FF;
constexpr int32_t kBorealAuraColour = 0x81EFCE;
constexpr uint8_t kAmberGrenade = 1;
constexpr uint8_t kVioletGrenade = 3;
constexpr uint8_t kStarAppearance = 3;  // "astre" wears the wings

constexpr std::string_view kLauncherPrefix = "launcher-";

// A code with no row in RobotSkins gives an empty view, which the callers test to pick their
// fallback.
std::string_view SkinId(uint8_t appearance) {
    for (const application::RobotSkin& skin : application::RobotSkins) {
        if (skin.code == appearance) return skin.id;
    }
    return {};
}

}  // namespace

// The lowest section wins: with pieces tried in slots 1 and 4 this points at slot 1. With nothing
// tried the result is one past the last slot, so compare it with the end before reading it.
const std::optional<Item>* WorkshopOutfit::Active() const {
    return std::find_if(slots.begin(), slots.end(), [](const std::optional<Item>& slot) { return slot.has_value(); });
}

// A robot or launcher skin whose code is unknown falls back to "cardinal" or "standard". ItemById
// compares against these strings for the fixed pieces, so changing one here also changes which id
// is accepted there.
std::string ArtId(Item item) {
    switch (item.kind) {
        case kRobot: {
            const std::string_view id = SkinId(item.variant);
            return id.empty() ? "cardinal" : std::string(id);
        }
        case kStandardLauncher: return "standard";
        case kCyanAmmunition: return "ammo-cyan";
        case kForgeLauncher: return "forge";
        case kItemSolarAura: return "solar-aura";
        case kHook: return "hook";
        case kSkinLauncher: {
            const std::string_view id = SkinId(item.variant);
            return id.empty() ? "standard" : std::string(kLauncherPrefix) + std::string(id);
        }
        case kWings: return "wings";
        case kGlacialAura: return "glacial-aura";
        case kBorealAura: return "boreal-aura";
        case kAmberAmmunition: return "ammo-amber";
        case kVioletAmmunition: return "ammo-violet";
        case kCometAmmunition: return "ammo-comet";
        case kPrismAmmunition: return "ammo-prism";
        default: return {};
    }
}

std::optional<Item> ItemById(std::string_view id) {
    for (const application::RobotSkin& skin : application::RobotSkins) {
        if (id == skin.id) return Item{kRobot, skin.code};
    }
    for (const application::RobotSkin& skin : application::RobotSkins) {
        // "launcher-nacre" has 14 characters, 9 for the prefix and 5 for the skin, so the length
        // test rules out other skins before the text is compared.
        if (id.size() == kLauncherPrefix.size() + skin.id.size() && id.starts_with(kLauncherPrefix) &&
            id.substr(kLauncherPrefix.size()) == skin.id) {
            return Item{kSkinLauncher, skin.code};
        }
    }
    for (const uint32_t kind : {kForgeLauncher, kItemSolarAura, kWings, kGlacialAura, kBorealAura, kCyanAmmunition,
                                kAmberAmmunition, kVioletAmmunition, kCometAmmunition, kPrismAmmunition}) {
        if (id == ArtId(Item{kind, 0})) return Item{kind, 0};
    }
    return std::nullopt;
}

// One outfit serves the whole process and is returned by reference, so edits last between frames.
// A change of player id empties that same object, and a reference held from before sees it emptied
// too.
WorkshopOutfit& OutfitFor(const application::client::MenuViewState& view) {
    static WorkshopOutfit outfit;
    static std::string player;
    if (view.account.playerId != player) {
        player = view.account.playerId;
        outfit = WorkshopOutfit{};
    }
    return outfit;
}

// Reads back what ApplyPiece wrote, with less detail. Comet ammunition is written as grenade skin
// 1 and comes back as amber, prism is written as 3 and comes back as violet, and a glacial or
// boreal aura reads as no aura.
Item EquippedItem(const application::CosmeticLoadout& loadout, int section) {
    switch (section) {
        case 0: return Item{kRobot, loadout.robotAppearance};
        case 1: return Item{loadout.launcherAppearance == 1 ? kForgeLauncher : kStandardLauncher, 0};
        case 2:
            if (loadout.grenadeSkin == kAmberGrenade) return Item{kAmberAmmunition, 0};
            if (loadout.grenadeSkin == kVioletGrenade) return Item{kVioletAmmunition, 0};
            return Item{kCyanAmmunition, 0};
        // The back piece has no loadout field: it follows from the robot, and appearance 3 is the
        // one with wings.
        case 3: return Item{loadout.robotAppearance == kStarAppearance ? kWings : kNoBack, 0};
        case 4: return Item{loadout.aura == kSolarAuraColour ? kItemSolarAura : kNoAura, 0};
        default: return Item{kHook, 0};
    }
}

int SectionOf(Item item) {
    if (item.kind == kRobot) return 0;
    // Tested before the variant: a launcher skin carries a robot code, so with code 5 the next
    // test would put it under ammunition.
    if (item.kind == kSkinLauncher) return 1;
    if (item.variant != 0) return 2;
    switch (item.kind) {
        case kStandardLauncher:
        case kForgeLauncher: return 1;
        case kNoBack:
        case kWings: return 3;
        case kNoAura:
        case kItemSolarAura:
        case kGlacialAura:
        case kBorealAura: return 4;
        case kHook: return 5;
        default: return 2;
    }
}

// The forge launcher, the solar aura and the robots from code 2 up to the maximum are looked up in
// the shop's list under their text id; other pieces return true without a lookup.
bool IsOwned(const application::client::MenuViewState& view, Item item) {
    std::string id;
    if (item.kind == kForgeLauncher) {
        id = "forge";
    } else if (item.kind == kItemSolarAura) {
        id = "solar-aura";
    } else if (item.kind == kRobot && item.variant >= 2 && item.variant <= application::kMaxRobotAppearance) {
        id = std::string(SkinId(item.variant));
        // A code inside the range but without a skin row has no id to look up, so it counts as
        // owned.
        if (id.empty()) return true;
    } else {
        return true;
    }
    // No list yet: what must be owned stays locked.
    const application::client::ShopView& shop = view.shop;
    return shop.loaded && std::find(shop.owned.begin(), shop.owned.end(), id) != shop.owned.end();
}

// Takes the outfit by value, so the stored trial outfit is not filled in by this. A local
// ammunition of 0 becomes comet and 1 becomes prism, while -1 leaves the slot empty; a slot with a
// tried piece is skipped.
WorkshopOutfit WithLocalPreferences(WorkshopOutfit outfit) {
    const adapters::LocalCollectionPreference& local = adapters::LocalCollection();
    if (!outfit.slots[1] && local.launcherStyle >= 0) {
        outfit.slots[1] = Item{kSkinLauncher, static_cast<uint8_t>(local.launcherStyle)};
    }
    if (!outfit.slots[3] && local.wings >= 0) outfit.slots[3] = Item{local.wings == 1 ? kWings : kNoBack, 0};
    if (!outfit.slots[2] && local.ammunition >= 0) {
        outfit.slots[2] = Item{local.ammunition == 1 ? kPrismAmmunition : kCometAmmunition, 0};
    }
    if (!outfit.slots[4] && local.aura >= 0) outfit.slots[4] = Item{local.aura == 1 ? kBorealAura : kGlacialAura, 0};
    return outfit;
}

// Edits a copy of the stored record and hands it over whole, so choices in the other sections
// carry over. A robot or the hook has no field in the record and returns true without a write.
bool SaveLocalPiece(Item item) {
    adapters::LocalCollectionPreference next = adapters::LocalCollection();
    if (item.kind == kRobot) return true;
    if (item.kind == kSkinLauncher) {
        next.launcherStyle = item.variant;
    } else if (item.variant != 0) {
        next.ammunition = -1;
    } else {
        switch (item.kind) {
            case kStandardLauncher:
            // A launcher the loadout can express clears the local style; otherwise
            // WithLocalPreferences would go on covering it with the old skin. The solar aura and
            // the plain ammunition colours clear their fields for the same reason.
            case kForgeLauncher: next.launcherStyle = -1; break;
            case kNoAura:
            case kItemSolarAura: next.aura = -1; break;
            case kGlacialAura: next.aura = 0; break;
            case kBorealAura: next.aura = 1; break;
            case kNoBack: next.wings = 0; break;
            case kWings: next.wings = 1; break;
            case kHook: return true;
            case kCometAmmunition: next.ammunition = 0; break;
            case kPrismAmmunition: next.ammunition = 1; break;
            default: next.ammunition = -1; break;
        }
    }
    return adapters::SaveLocalCollection(next);
}

// Writes the loadout field that a piece maps to and leaves the others alone. Wings, the empty back
// and the hook change nothing here.
application::CosmeticLoadout ApplyPiece(application::CosmeticLoadout loadout, Item item) {
    if (item.kind == kRobot) {
        loadout.robotAppearance = item.variant;
        return loadout;
    }
    if (item.variant != 0 || item.kind > kPrismAmmunition) {
        loadout.aura = -1;  // a launcher skin or an unknown piece shows no aura
        return loadout;
    }
    switch (item.kind) {
        case kStandardLauncher:
        case kSkinLauncher: loadout.launcherAppearance = 0; break;
        case kCyanAmmunition: loadout.grenadeSkin = 0; break;
        case kForgeLauncher: loadout.launcherAppearance = 1; break;
        case kNoAura: loadout.aura = -1; break;
        case kItemSolarAura: loadout.aura = kSolarAuraColour; break;
        case kGlacialAura: loadout.aura = kGlacialAuraColour; break;
        case kBorealAura: loadout.aura = kBorealAuraColour; break;
        // Comet borrows amber's grenade skin and prism borrows violet's, the nearest a loadout can
        // hold.
        case kAmberAmmunition:
        case kCometAmmunition: loadout.grenadeSkin = kAmberGrenade; break;
        case kVioletAmmunition:
        case kPrismAmmunition: loadout.grenadeSkin = kVioletGrenade; break;
        default: break;  // hook, no back piece, wings
    }
    return loadout;
}

// Runs ApplyPiece first, so the colour has the last word. For cyan ammunition both write
// grenadeSkin: the piece sets 0, then colour 5 replaces it with 5.
application::CosmeticLoadout ApplyPieceWithColour(application::CosmeticLoadout loadout, Item item,
                                                  application::Colorway colour) {
    loadout = ApplyPiece(loadout, item);
    // For a robot the variant is its appearance and a colour still applies; for another piece a
    // variant other than 0 means it takes no colour.
    if (item.variant != 0 && item.kind != kRobot) return loadout;
    switch (item.kind) {
        case kRobot: loadout.characterSkin = colour; break;
        case kStandardLauncher:
        case kForgeLauncher: loadout.launcherSkin = colour; break;
        case kCyanAmmunition: loadout.grenadeSkin = colour; break;
        case kHook: loadout.hookSkin = colour; break;
        default: break;
    }
    return loadout;
}

}  // namespace infra::ui::equipment
