#include "infra/files/data_folders.h"

#include <unistd.h>

#include <climits>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "infra/files/build_folders.h"

namespace infra {
namespace {

namespace fs = std::filesystem;

std::mutex folderLock;
std::vector<fs::path> searched;

// Only the game's two data folders are searched: a path a player typed means
// what it says, relative to the working folder. A path that climbs out with
// ".." is never searched, so no data folder becomes a way out of another.
bool NamesData(const fs::path& path) {
    if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
    bool named = false;
    bool first = true;
    for (const fs::path& part : path) {
        if (part == "..") return false;
        if (part == "." || !first) continue;
        named = part == "assets" || part == "maps";
        first = false;
    }
    return named;
}

bool Exists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The part of an absolute path below the checkout, when it names the
// checkout's data; empty otherwise.
fs::path CheckoutDataPart(const fs::path& path) {
    const fs::path part = path.lexically_normal().lexically_relative(SourceFolder().lexically_normal());
    return NamesData(part) ? part : fs::path();
}

bool WorkingFolderIsCheckout() {
    std::error_code error;
    return fs::equivalent(fs::current_path(error), SourceFolder(), error);
}

}  // namespace

fs::path ProgramFolder() {
    char buffer[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) return {};
    return fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path();
}

fs::path BuildDataFolder() { return fs::path(ZM_BUILD_DATA_FOLDER); }
fs::path SourceFolder() { return fs::path(ZM_CHECKOUT_FOLDER); }

void UseProgramDataFolders() {
    const fs::path program = ProgramFolder();
    std::error_code error;
    if (!program.empty() && fs::is_directory(program / "assets", error)) {
        SetDataFolders({program});
        return;
    }
    // The generated files come first: an older build may have left its own
    // copies in the checkout.
    SetDataFolders({BuildDataFolder(), SourceFolder()});
}

void SetDataFolders(std::vector<fs::path> folders) {
    std::lock_guard<std::mutex> hold(folderLock);
    searched = std::move(folders);
}

std::vector<fs::path> DataFolders() {
    std::lock_guard<std::mutex> hold(folderLock);
    return searched;
}

fs::path DataPath(const fs::path& path) {
    if (path.is_absolute()) {
        // A file of the checkout's data that the build generates is found
        // among the build's files, wherever a caller rooted its search.
        const fs::path part = CheckoutDataPart(path);
        if (part.empty()) return path;
        fs::path generated = BuildDataFolder() / part;
        return Exists(generated) ? generated : path;
    }
    if (!NamesData(path)) return path;
    std::vector<fs::path> folders = DataFolders();
    if (folders.empty()) {
        if (!WorkingFolderIsCheckout()) return path;
        folders = {BuildDataFolder(), fs::path()};
    }
    for (const fs::path& folder : folders) {
        fs::path candidate = folder.empty() ? path : folder / path;
        if (Exists(candidate)) return candidate;
    }
    return path;
}

std::string DataFile(const std::string& path) { return DataPath(path).string(); }

}  // namespace infra
