#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace application {

struct MapDocument;

// Map files by path: where a map is written, where it is read from, and its files.
class MapRepositoryPort {
public:
    virtual ~MapRepositoryPort() = default;

    // The path under which the map is written or removed.
    virtual std::filesystem::path NormalizePath(const std::filesystem::path& path) const = 0;
    // The path from which the map is read.
    virtual std::filesystem::path ResolveLoadPath(const std::filesystem::path& path) const {
        return NormalizePath(path);
    }
    virtual bool Exists(const std::filesystem::path& path) const = 0;
    virtual bool IsPersonal(const std::filesystem::path&) const { return false; }
    // Every playable map file below the folder, sorted.
    virtual std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path& folder) const = 0;
    virtual bool Save(const MapDocument& document, const std::filesystem::path& path) const = 0;
    // False when the map cannot be read or fails validation.
    virtual bool Load(MapDocument& document, const std::filesystem::path& path) const = 0;
    virtual bool Remove(const std::filesystem::path& path) const = 0;
    // A text that changes whenever the file's last-write time or size does;
    // nothing when either cannot be read. A repository without it disables map watching.
    virtual std::optional<std::string> FileRevision(const std::filesystem::path&) const { return std::nullopt; }
};

}  // namespace application
