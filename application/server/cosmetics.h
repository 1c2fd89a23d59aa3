#pragma once

// Each player's cosmetic loadout, checked and relayed in the layout version
// each recipient negotiated.

#include <cstdint>

#include "application/cosmetic_messages.h"

namespace application::server::internal {

struct ServerRuntimeState;

// A slot may change its loadout at most this often.
inline constexpr double kCosmeticChangeSeconds = 0.25;

// Records the peer's layout version and sends it every player's loadout.
void HandleCosmeticCapabilities(ServerRuntimeState& state, uint32_t peer, const MsgCosmeticCapabilities& message);
// Checks a loadout change against its ranges, version and owned items, and
// sends the result to every player.
void HandleCosmeticRequest(ServerRuntimeState& state, uint32_t peer, const MsgCosmeticRequest& message);
// Resets the slot's record and tells every player.
void ClearPlayerCosmetics(ServerRuntimeState& state, int slot);

}  // namespace application::server::internal
