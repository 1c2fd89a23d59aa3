#pragma once

// The ".zmmap" family: one byte string per map document, the same bytes on
// disk, in the map message, in replays and in the content transfer.
// "ZMMAP01" tile maps, "ZMMAP02" vector maps, "ZMMAP03" vector maps with ring
// ends, "ZMMAP05" world maps, and "ZMMAP04" containers that add the visual
// package to one of those. Writers pick the oldest version that holds the
// document, so plain maps stay readable by older programs.
//
// Every reader treats its bytes as hostile and builds into a fresh document;
// the caller's document is replaced only when the whole read succeeded.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "application/map_document.h"

namespace infra {

inline constexpr size_t kMapMagicBytes = 8;
inline constexpr char kMapMagic[kMapMagicBytes] = {'Z', 'M', 'M', 'A', 'P', '0', '1', 0};
inline constexpr char kVectorMagic[kMapMagicBytes] = {'Z', 'M', 'M', 'A', 'P', '0', '2', 0};
inline constexpr char kRegionMagic[kMapMagicBytes] = {'Z', 'M', 'M', 'A', 'P', '0', '3', 0};
inline constexpr char kContainerMagic[kMapMagicBytes] = {'Z', 'M', 'M', 'A', 'P', '0', '4', 0};
inline constexpr char kWorldMagic[kMapMagicBytes] = {'Z', 'M', 'M', 'A', 'P', '0', '5', 0};

// A map file or serialised map, whatever its version, is at most this long.
inline constexpr size_t kMaxMapFileBytes = 16u * 1024u * 1024u;

namespace storage_internal {
inline constexpr const char* MAP_FILE_EXTENSION = ".zmmap";
}

// Appends the document's bytes to `out` (nothing is cleared). False when the
// document cannot be written; the plain versions then append nothing, and a
// container leaves `out` as it was too.
bool AppendSerializedMap(const application::MapDocument& document, std::vector<uint8_t>& out);
// Clears `out`, then AppendSerializedMap.
bool SerializeMap(const application::MapDocument& document, std::vector<uint8_t>& out);
// Reads any version. On success replaces the whole document; on failure leaves it untouched.
bool DeserializeMap(application::MapDocument& document, const uint8_t* data, size_t size);

// Saves atomically under the normalised path with the ".zmmap" extension,
// creating the folders; a failed save leaves any old file intact.
bool SaveMapToFile(const application::MapDocument& document, const std::filesystem::path& path);
// Loads a ".zmmap" file (or an ".svg" drawing). Tries the normalised path
// when nothing exists at `path`. The document changes only on success.
bool LoadMapFromFile(application::MapDocument& document, const std::filesystem::path& path);
// The same; on failure `problem` says why in a few English words, empty when
// there is simply no file there.
bool LoadMapFromFile(application::MapDocument& document, const std::filesystem::path& path, std::string& problem);
// Paths ending exactly in ".zmmap" or ".svg" stay as they are; any other
// extension (or none) becomes ".zmmap".
std::filesystem::path NormalizeMapPath(const std::filesystem::path& path);

}  // namespace infra
