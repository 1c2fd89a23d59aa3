#include "infra/adapters/filesystem_map_repository.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "application/map_document.h"
#include "infra/maps/map_files.h"
#include "infra/files/data_folders.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters {
namespace {

namespace fs = std::filesystem;

bool Below(const fs::path& relative) {
    if (relative.empty()) return false;
    if (relative.has_root_name() && relative.has_root_directory()) return false;
    return *relative.begin() != "..";
}

bool EntryExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec)) || fs::exists(path, ec);
}

fs::path AbsoluteNormal(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    return absolute.lexically_normal();
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The map editor's working files and hidden files are never offered as maps.
bool PlayableMapFile(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name[0] == '.' || name == "editor_presets.zmmap" || name == "editor_map.zmmap") {
        return false;
    }
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), AsciiLower);
    return extension == ".zmmap" || extension == ".svg";
}

// Names what stands under a map's name and is no file, which is not offered.
void NameNoMapFile(const fs::path& path) {
    std::string reason = infra::OpenFailureReason(path, 0);
    std::error_code ec;
    // A link to nothing is no file yet to the per-user files, which a save
    // creates; here no save follows, so it is said too.
    if (reason.empty() && fs::is_symlink(fs::symlink_status(path, ec))) reason = "the link in its place leads to nothing";
    if (!reason.empty()) infra::ReportUnreadableFile(AbsoluteNormal(path), reason + "; it is not offered as a map");
}

std::vector<fs::path> ListBelow(const fs::path& folder, bool namesUnreadable) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return found;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        std::error_code typeError;
        bool regular = false;
        if (it->is_symlink(typeError)) {
            regular = fs::is_regular_file(it->path(), typeError);
        } else {
            regular = it->is_regular_file(typeError);
        }
        if (PlayableMapFile(it->path())) {
            if (regular) {
                found.push_back(it->path());
            } else if (namesUnreadable) {
                // Not offered, as it cannot be played, but said: the player
                // put something there under a map's name.
                NameNoMapFile(it->path());
            }
        }
        it.increment(ec);
        if (ec) break;
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

FilesystemMapRepository::FilesystemMapRepository(fs::path personalFolder, bool namesUnreadableMaps)
    : personal_(std::move(personalFolder)),
      shipped_root_(AbsoluteNormal(infra::DataPath("maps"))),
      namesUnreadable_(namesUnreadableMaps) {}

fs::path FilesystemMapRepository::NormalizePath(const fs::path& path) const {
    const fs::path normalized = infra::NormalizeMapPath(path);
    if (personal_.empty()) return normalized;
    const fs::path absolute = AbsoluteNormal(normalized);
    const fs::path relative = absolute.lexically_relative(shipped_root_);
    return Below(relative) ? personal_ / relative : absolute;
}

fs::path FilesystemMapRepository::ReadPath(const fs::path& path) const {
    // Shipped maps are read where the data search finds them, which need not be the working folder.
    if (personal_.empty()) return infra::DataPath(NormalizePath(path));
    const fs::path absolute = AbsoluteNormal(infra::DataPath(infra::NormalizeMapPath(path)));
    const fs::path relative = absolute.lexically_relative(shipped_root_);
    if (!Below(relative) || EntryExists(absolute)) return absolute;
    const fs::path copy = personal_ / relative;
    return EntryExists(copy) ? copy : absolute;
}

fs::path FilesystemMapRepository::ResolveLoadPath(const fs::path& path) const { return ReadPath(path); }

// A folder under a map's name is no map: as the listing does, a choice that
// names one leaves it out and says so, in the listing's words so that the
// one folder is named once.
bool FilesystemMapRepository::Exists(const fs::path& path) const {
    const fs::path source = ReadPath(path);
    std::error_code ec;
    if (!fs::is_directory(source, ec)) return EntryExists(source);
    if (namesUnreadable_) NameNoMapFile(source);
    return false;
}

bool FilesystemMapRepository::IsPersonal(const fs::path& path) const {
    if (personal_.empty()) return false;
    return !Below(AbsoluteNormal(ReadPath(path)).lexically_relative(shipped_root_));
}

std::vector<fs::path> FilesystemMapRepository::ListMapFiles(const fs::path& folder) const {
    // The shipped maps may lie in another folder than the working folder's
    // "maps", where maps saved by name still go: both are offered, the
    // working folder's first, and the shipped ones by their names in the
    // folder asked for (opening such a name reads the shipped file), so that
    // a map's name means the same wherever the data lies. A name found in
    // both is offered once.
    const fs::path shipped = infra::DataPath(folder);
    std::vector<fs::path> files = ListBelow(folder, namesUnreadable_);
    if (AbsoluteNormal(shipped) != AbsoluteNormal(folder)) {
        const std::vector<fs::path> here = files;
        for (const fs::path& file : ListBelow(shipped, namesUnreadable_)) {
            const fs::path named = folder / file.lexically_relative(shipped);
            if (!std::binary_search(here.begin(), here.end(), named)) files.push_back(named);
        }
    }
    if (!personal_.empty() && AbsoluteNormal(shipped) == shipped_root_) {
        std::vector<fs::path> personal = ListBelow(personal_, namesUnreadable_);
        files.insert(files.end(), personal.begin(), personal.end());
    }
    return files;
}

bool FilesystemMapRepository::Save(const application::MapDocument& document, const fs::path& path) const {
    return infra::SaveMapToFile(document, NormalizePath(path));
}

bool FilesystemMapRepository::Load(application::MapDocument& document, const fs::path& path) const {
    const fs::path source = ReadPath(path);
    std::string problem;
    if (infra::LoadMapFromFile(document, source, problem)) return true;
    if (namesUnreadable_ && !problem.empty()) infra::ReportUnreadableFile(source, problem);
    return false;
}

bool FilesystemMapRepository::Remove(const fs::path& path) const {
    std::error_code ec;
    return fs::remove(NormalizePath(path), ec);
}

std::optional<std::string> FilesystemMapRepository::FileRevision(const fs::path& path) const {
    const fs::path target = ReadPath(path);
    std::error_code ec;
    const auto written = fs::last_write_time(target, ec);
    if (ec) return std::nullopt;
    const auto size = fs::file_size(target, ec);
    if (ec) return std::nullopt;
    return std::to_string(written.time_since_epoch().count()) + ":" + std::to_string(size);
}

}  // namespace infra::adapters
