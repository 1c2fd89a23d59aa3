#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "application/map_repository_port.h"

namespace infra::adapters {

// Map files on disk. The shipped maps live in "maps" of the data folders
// (infra/files/data_folders.h), listed after the working folder's own; an
// installed copy passes a personal folder, where maps saved
// under the shipped folder really go. With no personal folder every
// operation works on the paths it is given, extension completed.
class FilesystemMapRepository final : public application::MapRepositoryPort {
public:
    // With `namesUnreadableMaps`, a map file that is there but does not read,
    // and an entry named as a map that is no file, are named in the log with
    // what is wrong (infra/files/unreadable_file.h), as the client does for
    // the maps it offers.
    explicit FilesystemMapRepository(std::filesystem::path personalFolder, bool namesUnreadableMaps = false);

    std::filesystem::path NormalizePath(const std::filesystem::path& path) const override;
    std::filesystem::path ResolveLoadPath(const std::filesystem::path& path) const override;
    bool Exists(const std::filesystem::path& path) const override;
    bool IsPersonal(const std::filesystem::path& path) const override;
    std::vector<std::filesystem::path> ListMapFiles(const std::filesystem::path& folder) const override;
    bool Save(const application::MapDocument& document, const std::filesystem::path& path) const override;
    bool Load(application::MapDocument& document, const std::filesystem::path& path) const override;
    bool Remove(const std::filesystem::path& path) const override;
    // "<last-write ticks>:<size>", a change marker only.
    std::optional<std::string> FileRevision(const std::filesystem::path& path) const override;

    // Where a map is read from: the shipped file first, else the personal copy.
    std::filesystem::path ReadPath(const std::filesystem::path& path) const;

private:
    std::filesystem::path personal_;
    std::filesystem::path shipped_root_;
    bool namesUnreadable_ = false;
};

}  // namespace infra::adapters
