#pragma once

// The two arenas the game ships in "maps/": the classic arena for up to 16
// robots and the duel map. Their shapes are plain boxes and slopes and their
// look is painted from seeds, so the same program always writes the same
// bytes.

#include <filesystem>

#include "application/map_document.h"

namespace zm_tools {

inline constexpr const char* kClassicMapFile = "ziv5.zmmap";
inline constexpr const char* kDuelMapFile = "la-traverse.zmmap";

// 120 x 60 tiles: a floor split by a pit under a bridge, four tiers of
// platforms a side, pillars hanging from a hookable ceiling, 16 spawns.
// The bare form has the shapes alone, with no visual layer.
bool BuildBareClassicArena(application::MapDocument& document);
// The bare classic arena dressed as the moonlit ruin it ships as.
bool BuildClassicArena(application::MapDocument& document);
// 80 x 40 tiles, mirror-symmetric about its middle: two floors across a
// deadly pit, an island and hanging beams to cross it; one spawn in each
// lower corner.
bool BuildBareDuelArena(application::MapDocument& document);
bool BuildDuelArena(application::MapDocument& document);
// Writes both into `<root>/maps`, dressed, or bare when `bare` is set (for
// measuring what the dressing costs); false when a map cannot be built or
// saved.
bool WriteShippedMaps(const std::filesystem::path& root, bool bare = false);

}  // namespace zm_tools
