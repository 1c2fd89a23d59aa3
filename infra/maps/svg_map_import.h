#pragma once

// Vector maps drawn in an SVG editor: each visible filled shape becomes a
// collision shape whose SVG id names its kind ("solid", "nohook", "death",
// "telein-N", "teleout-N", "spawn", "decor", each optionally followed by "-"
// and anything). One pixel of the drawing is one world unit.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "application/map_document.h"

namespace infra {

inline constexpr uint64_t kMaxSvgMapBytes = 2u * 1024u * 1024u;
inline constexpr float kMaxSvgMapSide = 16000.0f;  // pixels

// On success replaces `document` with the drawing's map; on failure leaves it untouched.
bool LoadSvgMap(application::MapDocument& document, const std::filesystem::path& path);
// The same, with a French message for the user on failure (`error` is left alone on success).
bool LoadSvgMap(application::MapDocument& document, const std::filesystem::path& path, std::string& error);
// The import of a drawing already read (at most kMaxSvgMapBytes); the file
// reader above and the fuzz target share it.
bool ImportSvgMap(application::MapDocument& document, std::string_view text, std::string& error);

}  // namespace infra
