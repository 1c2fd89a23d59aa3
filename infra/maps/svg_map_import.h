#pragma once

// Vector maps drawn in an SVG editor: each visible filled shape becomes a
// collision shape whose SVG id names its kind.

#include <filesystem>

#include "application/map_document.h"

namespace infra {

// On success replaces `document` with the drawing's map; on failure leaves it untouched.
bool LoadSvgMap(application::MapDocument& document, const std::filesystem::path& path);

}  // namespace infra
