#pragma once

// The client's translation catalog: user texts are written in French (a few
// account and map-check messages in English) and shown in the player's
// language. `Translate` and the hook `detail::resolver` live in
// application/i18n.h, shared with code the server also links.

#include <array>
#include <string_view>

#include "application/i18n.h"

namespace application::client {

// Column order of every catalog entry.
inline constexpr std::array<std::string_view, 5> kClientLanguageCodes = {"en", "fr", "es", "de", "pt-br"};
inline constexpr std::string_view kDefaultClientLanguage = "en";

}  // namespace application::client

namespace application::client::i18n {

// Builds the table from the catalog built into the client and installs the
// hook. The body runs once per process; concurrent callers wait for it. A
// malformed catalog throws the JSON library's error, leaves the hook unset and
// is tried again by the next call.
void InstallCatalog();

// Selects the column for later lookups: exactly one of kClientLanguageCodes
// (case-sensitive); anything else selects English.
void SetLanguage(std::string_view code);

// The code of the selected column.
std::string_view CurrentLanguage();

}  // namespace application::client::i18n
