#pragma once

// The signed-in player's profile in the client: one read at a time through
// the profile port, the history loaded page by page, an automatic refresh
// while a profile page is open (60 s after a clean answer, 15 s after a
// failure), a refresh two seconds after a match result, and a 30 s time-out.
// Game thread only; clock times in seconds.

#include <string>

#include "application/client/session/client_context.h"
#include "application/client/session/service_ports.h"

namespace application::client::internal {

// The flow's step: resets the state when the account changes (an empty
// account sends nothing), applies at most 64 answers, abandons a read older
// than 30 s and sends a full read when one is due; `visible` while a page
// showing the profile is open.
void PollProfileFlow(ClientPlayerProfileState& state, PlayerProfilePort& port, const std::string& accountId,
                     double now, bool visible);
// A full read now, or as soon as the read in flight ends.
void RefreshProfileFlow(ClientPlayerProfileState& state, PlayerProfilePort& port, double now);
// A full read two seconds ahead; an earlier scheduled one stays.
void InvalidateProfileFlow(ClientPlayerProfileState& state, double now);
// The history page after the loaded ones, when there is one, fewer than 200
// matches are loaded and nothing is in flight or scheduled.
void NextProfilePage(ClientPlayerProfileState& state, PlayerProfilePort& port, double now);

// The profile as the menu pages read it.
PlayerProfileView BuildPlayerProfileView(const ClientPlayerProfileState& state);

// Client level: asks for the refresh two seconds ahead a match result needs,
// when public play is possible.
void RefreshClientProfile(ClientContext& ctx);

}  // namespace application::client::internal
