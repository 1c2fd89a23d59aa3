#pragma once

// What a cosmetic loadout may hold: the ranges of a request, what each layout
// version carries, and the items an account must own to wear them.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/cosmetic_messages.h"

namespace application::server {

inline constexpr int32_t kNoAura = -1;
inline constexpr int32_t kSolarAura = 0xFFB457;
inline constexpr std::string_view kSolarAuraItem = "solar-aura";
inline constexpr uint8_t kForgeLauncher = 1;
inline constexpr std::string_view kForgeItem = "forge";
inline constexpr uint8_t kFirstRobotAppearance = 2;

// The item key of robot appearance 2 to 10; empty for any other value.
std::string_view RobotAppearanceItem(uint8_t appearance);

// Every field within the range its message allows.
bool IsLoadoutInRange(const CosmeticLoadout& loadout);

// The loadout as layout `version` carries it: no aura below 3, no launcher
// appearance below 4, and a robot appearance only at 5 and only from 2 to 10.
CosmeticLoadout CutLoadoutToVersion(CosmeticLoadout loadout, uint8_t version);

// Keeps only the paid items that `owned` holds (exact keys); every aura but the
// solar one is refused, since it is the only aura an account can own.
CosmeticLoadout KeepOwnedItems(CosmeticLoadout loadout, const std::vector<std::string>& owned);

}  // namespace application::server
