#pragma once

// The steps the preference sync is made of: the document of the running
// settings as an account sees it, the agreement a PC keeps per account, the
// back-off after a failure, the record of an accepted write, the save of the
// settings in use and the hand-over of a PC from one account to another.
// The per-frame driver `PollPreferencesSync` (client_flows.h) calls them.

#include <optional>
#include <string>

#include "application/client/session/client_context.h"

namespace application::client::internal {

// ExtractPreferences, plus "profile_frame" (the account's equipped frame)
// while the profile-frame store is installed.
PreferenceMap AccountSettings(const ClientSettings& settings, const std::string& account);
// The agreement's base with its held values laid over it: what this PC stands by.
PreferenceMap HeldAtAgreement(const PreferencesSyncState& state);
// The followed account's stored agreement, loaded until one is found.
std::optional<PreferencesSyncState>& Agreement(ClientContext& ctx);
// Back to the initial state following `account`; the request counter stays.
void Forget(ClientPreferencesSyncState& sync, const std::string& account);
// Waits 30, 60, 120, 240, then 300 s after failures in a row.
void Fail(ClientContext& ctx);
// The service took a write and answered with `document`.
void Stored(ClientContext& ctx, const AccountPreferences& document);
// Writes the settings in use, then any agreement that waited for them.
bool SaveInUse(ClientContext& ctx);
// Keeps the previous owner's settings in its state and puts the followed
// account's own in use on this PC.
void TakeOver(ClientContext& ctx);

}  // namespace application::client::internal
