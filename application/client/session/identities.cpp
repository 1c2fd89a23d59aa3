/*
 * Keeps the table of player profiles by copying the slot array for each real change and swapping
 * the pointer in IdentityState. ReceiveIdentity validates a profile and stamps its slot with a
 * tick; PruneIdentities compares that stamp with a snapshot before clearing an absent player.
 */
#include "application/client/session/identities.h"

#include "application/accounts/display_name.h"
#include "application/snapshot_messages.h"

namespace application::client {
namespace {

bool InRange(int slot) { return slot >= 0 && slot < core::kMaxPlayers; }

// Only id and displayName count; a difference elsewhere does not produce a new table.
bool SameIdentity(const std::optional<accounts::Profile>& a, const std::optional<accounts::Profile>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->id == b->id && a->displayName == b->displayName);
}

}  // namespace

IdentityTable WithPlayerIdentity(const IdentityTable& table, int slot, std::optional<accounts::Profile> value) {
    if (!InRange(slot)) return table;
    std::shared_ptr<IdentitySlots> next;
    if (!table) {
        if (!value) return table;
        next = std::make_shared<IdentitySlots>();
    } else {
        if (SameIdentity((*table)[static_cast<size_t>(slot)], value)) return table;
        next = std::make_shared<IdentitySlots>(*table);
    }
    (*next)[static_cast<size_t>(slot)] = std::move(value);
    return next;
}

void ReceiveIdentity(IdentityState& state, int slot, const accounts::Profile& profile, uint32_t tick) {
    if (!InRange(slot) || profile.id.empty() || !accounts::IsValidDisplayName(profile.displayName)) return;
    state.table = WithPlayerIdentity(state.table, slot, profile);
    // Stamped even when the table stays the same, so a repeated identity is protected up to its
    // newer tick.
    state.receivedAt[static_cast<size_t>(slot)] = tick;
}

void PruneIdentities(IdentityState& state, const MsgSnapshot& snapshot) {
    if (!state.table) return;
    std::array<bool, core::kMaxPlayers> present{};
    // The second bound guards against a playerCount larger than the array.
    for (size_t i = 0; i < snapshot.playerCount && i < snapshot.players.size(); ++i) {
        const int32_t id = snapshot.players[i].id;
        if (InRange(id)) present[static_cast<size_t>(id)] = true;
    }
    for (int slot = 0; slot < core::kMaxPlayers; ++slot) {
        const auto index = static_cast<size_t>(slot);
        if (present[index] || !(*state.table)[index]) continue;
        // An identity stamped 120 survives a snapshot of tick 118 without its player, but not one
        // of tick 120.
        if (snapshot.tick >= state.receivedAt[index]) state.table = WithPlayerIdentity(state.table, slot, std::nullopt);
    }
}

// The result points into the table or the fallback, and must not outlive them.
std::string_view IdentityName(const IdentityTable& table, int slot, std::string_view fallback) {
    if (table && InRange(slot)) {
        const auto& entry = (*table)[static_cast<size_t>(slot)];
        if (entry) return entry->displayName;
    }
    return fallback;
}

}  // namespace application::client
