#pragma once

// The cosmetic pieces chosen on this computer without an account, kept in
// "local-collection-v1.txt" as one line: the version 1 and four numbers.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace infra::adapters {

struct LocalCollectionPreference {
    int32_t launcherStyle = -1;  // -1 none, else 2 to 10
    int32_t wings = -1;          // -1 none, 0 or 1
    int32_t ammunition = -1;     // -1 none, 0 or 1
    int32_t aura = -1;           // -1 none, 0 or 1
    bool operator==(const LocalCollectionPreference&) const = default;
};

// The largest file read; a written one holds at most 14 bytes.
inline constexpr uint64_t kMaxLocalCollectionFileBytes = 128;

// The file in the per-user folder, computed at every call.
std::filesystem::path LocalCollectionFile();

// The choice a file's text holds, or the empty choice when it holds no
// valid line.
LocalCollectionPreference ParseLocalCollectionText(std::string_view text);

// The choice in `path`, or the empty choice (all -1) on any problem.
LocalCollectionPreference ReadLocalCollectionFile(const std::filesystem::path& path);

// Replaces the file atomically, creating its folder; false without touching
// anything when a field is out of range.
bool WriteLocalCollectionFile(const std::filesystem::path& path, const LocalCollectionPreference& preference);

// The process-wide choice, read from LocalCollectionFile() on first use.
LocalCollectionPreference& LocalCollection();

// Writes the choice to LocalCollectionFile() and, when that worked, makes it
// the process-wide choice at once.
bool SaveLocalCollection(const LocalCollectionPreference& preference);

}  // namespace infra::adapters
