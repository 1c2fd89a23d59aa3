#pragma once

// The names the HUD shows for player slots.

#include <string>
#include <string_view>

#include "application/client/view/hud_state.h"

namespace core {
struct GameState;
}

namespace application::client {

// The published display name of the slot, the tutorial's target name, or the
// fallback. The result points into the identity table, the catalog or the
// fallback and lives as long as they do.
std::string_view ResolvePlayerName(const HudState& hud, int slot, std::string_view fallback);

}  // namespace application::client

namespace application::client::internal {

// The simulated player's name, "Player" when it has none, "UNKNOWN" without
// such a player.
std::string LookupPlayerName(const core::GameState& state, int slot);

}  // namespace application::client::internal
