#pragma once

// The players' account profiles by slot, as the server publishes them. A
// table is never changed once built: every change makes a new one, so a
// renderer holding the old pointer keeps a consistent view.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "application/accounts/profile.h"
#include "core/input.h"

namespace application {
struct MsgSnapshot;
}

namespace application::client {

using IdentitySlots = std::array<std::optional<accounts::Profile>, core::kMaxPlayers>;
// Null: no identity is known for any slot.
using IdentityTable = std::shared_ptr<const IdentitySlots>;

struct IdentityState {
    IdentityTable table;
    std::array<uint32_t, core::kMaxPlayers> receivedAt{};  // the server tick from which each identity holds
};

// The table with one slot set or cleared; the same pointer when nothing changes.
IdentityTable WithPlayerIdentity(const IdentityTable& table, int slot, std::optional<accounts::Profile> value);
void ReceiveIdentity(IdentityState& state, int slot, const accounts::Profile& profile, uint32_t tick);
// Drops the identities of players the snapshot no longer has, unless they
// were published after the snapshot's tick.
void PruneIdentities(IdentityState& state, const MsgSnapshot& snapshot);
// The slot's display name in the table, else the fallback.
std::string_view IdentityName(const IdentityTable& table, int slot, std::string_view fallback);

}  // namespace application::client
