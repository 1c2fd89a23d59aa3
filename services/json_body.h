#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace services {

// A request body that is one JSON object and nothing else: no byte after it
// (a NUL included) and no member named twice at any depth, so no reader can
// see another value than the one checked. Every route that reads JSON parses
// it here.
std::optional<nlohmann::json> ParseJsonObject(std::string_view body);

}  // namespace services
