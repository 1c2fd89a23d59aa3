#pragma once

// The kill feed and the kills and deaths this client counts per slot.

#include <cstdint>
#include <string>

#include "application/client/view/hud_state.h"

namespace application {
struct MsgSnapshot;
}

namespace application::client {

void AddKillfeedEntry(HudState& hud, int killer, int victim);
// Ages every line once by `dt`; a line whose time runs out goes.
void UpdateKillfeed(HudState& hud, float dt);
void CountCombatEvent(HudState& hud, int killer, int victim);
// Forgets the counts of slots the snapshot no longer has.
void PruneCombat(HudState& hud, const MsgSnapshot& snapshot);
// kills / deaths (deaths 0 counts as 1) in hundredths, rounded half up: "1.50".
std::string CombatRatio(uint32_t kills, uint32_t deaths);

}  // namespace application::client

namespace application::client::internal {

void AddPresenceEntry(HudState& hud, int slot, HudEventKind kind, std::string text);

}  // namespace application::client::internal
