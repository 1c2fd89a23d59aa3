#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "application/client/menus/menu_view_records.h"

namespace infra::adapters::accounts {

// "The development server list is unavailable." in the player's language.
const char* DevelopmentServersUnavailable();

// Throws "Invalid development servers response" when `condition` is false.
void Require(bool condition);

// A display line of `min` to `max` code points: a string of well-formed
// UTF-8 without control characters or direction marks, returned unchanged.
std::string Line(const nlohmann::json& value, std::size_t min, std::size_t max);

// The list of the service's document, in its order: at most 32 servers with
// distinct ids, each id re-formatted to its canonical text. Any fault throws:
// the reader's error, or the JSON library's for a malformed document, a
// missing member or a wrong type.
std::vector<application::client::DevelopmentServer> ReadDevelopmentServers(const std::string& body);

}  // namespace infra::adapters::accounts
