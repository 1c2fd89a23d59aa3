#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/managed_match_messages.h"
#include "application/server/managed_match.h"
#include "core/input.h"

// What players of a managed match are shown of it: identifiers, phase,
// clocks, readiness and one entry per participant with, once the match is
// over, its place in the standings.
namespace application::server::internal {

// The standings' places of `participants`, by index (RankManagedStandings).
std::vector<uint8_t> RankManagedParticipants(const std::vector<ManagedParticipant>& participants,
                                             const std::string& mode);

// The message for `match`. `names` holds the account display name seated in
// each slot; `revision` is the publication counter as it stands.
MsgManagedMatchState BuildManagedMatchState(const ManagedMatch& match,
                                            const std::array<std::string, core::kMaxPlayers>& names,
                                            uint32_t generation, uint32_t revision);

// Equal exactly when the fields that make a state worth sending at once are
// equal: allocation, phase, round, roster membership and each participant's
// connection, readiness, forfeit and round wins. Clocks are left out so
// they travel only with the once-a-second refresh.
std::string ManagedMatchStateKey(const MsgManagedMatchState& message);

}  // namespace application::server::internal
