#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_map.h"

// The collision layer of a DDNet map (the datafile format, versions 3 and 4)
// as a tile map of this game: the game layer's solid, unhookable, death and
// spawn tiles, and the teleporters of its teleport layer. Nothing else of the
// file is taken.
namespace infra::adapters::ddnet {

// On success replaces `map` and returns true; otherwise leaves `map` as it
// was and says why in `error`. Every count, offset and size the file gives is
// checked against what the file holds before anything is allocated or read.
// Only what the header announces is read, never more than 64 MiB, and a path
// that is not a readable plain file (a folder, a pipe) is refused like a
// missing one.
bool ImportDdnetMap(const std::filesystem::path& path, core::GameMap& map, std::string& error);

// The same on the file's bytes, for callers that hold them already.
bool ImportDdnetMapBytes(const std::vector<std::uint8_t>& file, core::GameMap& map, std::string& error);

}  // namespace infra::adapters::ddnet
