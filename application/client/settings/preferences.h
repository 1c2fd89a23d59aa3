#pragma once

// The settings that follow a player from PC to PC, as a flat preference
// document, and the three-way merges used when a PC's document meets the
// account's.

#include <string>

#include "application/client/online/account_feature_events.h"
#include "application/client/settings/client_settings.h"

namespace application::client {

struct PreferenceMergeResult {
    PreferenceMap settings;
    bool changesLocal = false;   // some key of the local document ends with another value
    bool changesRemote = false;  // the merged document differs from the remote one
};

// The 53 account-wide keys of a settings record; numbers are rounded to six
// significant digits so every PC writes the same short decimals.
PreferenceMap ExtractPreferences(const ClientSettings& settings);

// Takes every known key whose value has the right type and range; anything
// else leaves its field as it was.
void ApplyPreferences(ClientSettings& settings, const PreferenceMap& preferences);

// Remote wins unless the local side changed a key since `base`; keys on one
// side only are kept.
PreferenceMergeResult MergePreferences(const PreferenceMap& base, const PreferenceMap& local,
                                       const PreferenceMap& remote);

// The first meeting of a PC and an account: where the account holds only the
// default, the PC's value wins; otherwise the account's.
PreferenceMergeResult MeetPreferences(const PreferenceMap& defaults, const PreferenceMap& local,
                                      const PreferenceMap& remote);

// "gamepad_binding_" and the digit of the pad action.
std::string PadBinding(int action);

}  // namespace application::client
