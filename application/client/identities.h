#pragma once

// The players' account profiles by slot, as the server publishes them.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "application/accounts/profile.h"
#include "core/input.h"

namespace application::client {

struct PlayerIdentity {
    accounts::Profile profile;
    uint32_t validFromTick = 0;
};

using IdentityTable = std::array<std::optional<PlayerIdentity>, core::kMaxPlayers>;

// Shared, immutable tables: the HUD takes a reference to the current one.
struct IdentityState {
    std::shared_ptr<const IdentityTable> table = std::make_shared<const IdentityTable>();
};

void ReceiveIdentity(IdentityState& identities, int slot, const accounts::Profile& profile, uint32_t tick);
void PruneIdentities(IdentityState& identities);

}  // namespace application::client
