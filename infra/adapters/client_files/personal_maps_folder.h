#pragma once

#include <filesystem>

namespace infra::adapters {

// Where the maps a player saves really go: the "maps" folder of the
// per-user folder for an installed copy (one whose program folder holds the
// "sq.version" marker), none (an empty path) for a portable copy, which
// saves beside its shipped maps.
std::filesystem::path PersonalMapsFolder(const std::filesystem::path& programFolder);

}  // namespace infra::adapters
