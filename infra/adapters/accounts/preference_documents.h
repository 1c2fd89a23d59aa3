#pragma once

// The preference map's limits and its JSON forms on the account service:
// the stored document, the body of a write and the body of a conflict. The
// readers throw on any invalid input; callers turn that into a failed answer.

#include <cstdint>
#include <string>

#include "application/client/online/account_feature_events.h"

namespace infra::adapters::accounts {

using application::client::PreferenceMap;

// At most 128 entries, keys of 1 to 48 bytes of [a-z][a-z0-9_]*, finite
// numbers, texts of valid UTF-8 without NUL of at most 64 code points, and a
// compact text of at most 8192 bytes. Never throws.
bool ValidPreferences(const PreferenceMap& map);

// The compact JSON object; numbers always as floating point (2 is "2.0").
std::string WritePreferenceMap(const PreferenceMap& map);

// {"baseRevision":n,"schemaVersion":1,"settings":{...}}.
std::string WritePreferencesRequest(uint32_t baseRevision, const PreferenceMap& map);

// One JSON object under the map's rules except the size of its text.
PreferenceMap ReadPreferenceMap(const std::string& text);

application::client::AccountPreferences ReadPreferencesDocument(const std::string& text);

// The "current" document of a write conflict's body.
application::client::AccountPreferences ReadPreferencesConflict(const std::string& text);

}  // namespace infra::adapters::accounts
