#pragma once
// Where a finished service-run match shows up in the player's profile: the
// history entry the result page reads the rating change from.
#include "application/client/menus/menu_view_records.h"
#include "application/managed_match_messages.h"

namespace application::client::internal {

// The completed history entry of the same match and mode, or null; always
// null before the match is finished or without a match id.
const PlayerHistoryMatch* FindManagedResultHistory(const MsgManagedMatchState& state,
                                                   const PlayerProfileView& profile);

}  // namespace application::client::internal
