/*
 * Pure checks on a loadout value, meant to run in order: range first, then the cut to a layout
 * version, then ownership. The last two take the loadout by value and reset what does not fit
 * instead of refusing the whole loadout.
 */
#include "application/server/cosmetic_rules.h"

#include <algorithm>
#include <array>

#include "application/robot_skins.h"

namespace application::server {
namespace {

bool Owns(const std::vector<std::string>& owned, std::string_view item) {
    return std::find(owned.begin(), owned.end(), item) != owned.end();
}

}  // namespace

std::string_view RobotAppearanceItem(uint8_t appearance) {
    // The bounds check also guards the table index: appearance 2 reads entry 0 and appearance 10
    // reads entry 8.
    if (appearance < kFirstRobotAppearance || appearance > kMaxRobotAppearance) return {};
    return RobotSkins[appearance - kFirstRobotAppearance].id;
}

// Only bounds are checked here. Robot appearance 1 passes, although it has no item and is later
// reset to 0.
bool IsLoadoutInRange(const CosmeticLoadout& loadout) {
    return loadout.characterSkin <= kMaxCosmeticSkin && loadout.launcherSkin <= kMaxCosmeticSkin &&
           loadout.grenadeSkin <= kMaxCosmeticSkin && loadout.hookSkin <= kMaxCosmeticSkin &&
           (loadout.aura == kNoAura || (loadout.aura >= 0 && loadout.aura <= kMaxAura)) &&
           loadout.robotAppearance <= kMaxRobotAppearance && loadout.launcherAppearance <= kForgeLauncher;
}

// At version 3, for example, the aura stays while both appearances become 0.
CosmeticLoadout CutLoadoutToVersion(CosmeticLoadout loadout, uint8_t version) {
    if (version < 3) loadout.aura = kNoAura;
    if (version < 4) loadout.launcherAppearance = 0;
    if (version < 5 || RobotAppearanceItem(loadout.robotAppearance).empty()) loadout.robotAppearance = 0;
    return loadout;
}

// The four skin fields pass through untouched, as no item is tied to them here.
CosmeticLoadout KeepOwnedItems(CosmeticLoadout loadout, const std::vector<std::string>& owned) {
    const std::string_view robotItem = RobotAppearanceItem(loadout.robotAppearance);
    if (robotItem.empty() || !Owns(owned, robotItem)) loadout.robotAppearance = 0;
    if (loadout.launcherAppearance != kForgeLauncher || !Owns(owned, kForgeItem)) loadout.launcherAppearance = 0;
    if (loadout.aura != kSolarAura || !Owns(owned, kSolarAuraItem)) loadout.aura = kNoAura;
    return loadout;
}

}  // namespace application::server
