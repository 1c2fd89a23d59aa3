#include "infra/adapters/updates/update_runtime.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "infra/adapters/updates/catalog.h"
#include "infra/adapters/updates/package_archive.h"
#include "infra/crypto/crypto.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"

extern char** environ;

namespace infra::adapters::updates {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kMaxMarkerBytes = 4096;
constexpr std::uint64_t kMaxVersionFileBytes = 4096;

struct DownloadContext {
    DownloadProgress progress = nullptr;
    void* user = nullptr;
};

fs::path PackagesFolder(const fs::path& installFolder) { return installFolder / kPackagesFolder; }

// SHA-256 of a file as 64 lower-case digits, read in slices; nothing when unreadable.
std::optional<std::string> FileSha256(const fs::path& path, std::uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::vector<char> buffer(64 * 1024);
    size = 0;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize read = in.gcount();
        if (read > 0 && EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(read)) != 1) {
            return std::nullopt;
        }
        size += static_cast<std::uint64_t>(read);
    }
    if (in.bad()) return std::nullopt;
    accounts::Digest256 digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) return std::nullopt;
    return accounts::Hex(digest);
}

bool StagedPackageMatches(const fs::path& path, const std::string& sha256, std::uint64_t size) {
    std::uint64_t actual = 0;
    const std::optional<std::string> hash = FileSha256(path, actual);
    return hash && actual == size && *hash == sha256;
}

std::vector<std::uint64_t> VersionParts(const std::string& version) {
    std::vector<std::uint64_t> parts;
    std::size_t i = 0;
    while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
        std::uint64_t value = 0;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(version[i] - '0');
            ++i;
        }
        parts.push_back(value);
        if (i < version.size() && version[i] == '.') ++i;
        else break;
    }
    return parts;
}

// Field 22 of /proc/<pid>/stat, after the parenthesised command name.
std::string ProcessStartTime(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 22) return field;
    }
    return {};
}

bool ProcessRuns(long pid, const std::string& startTime) {
    if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    // A recycled id belongs to another process.
    return startTime.empty() || ProcessStartTime(pid) == startTime;
}

UpdateAsset AssetFromEntry(const json& entry) {
    UpdateAsset asset;
    asset.packageId = entry.at("PackageId").get<std::string>();
    asset.version = entry.at("Version").get<std::string>();
    asset.type = entry.at("Type").get<std::string>();
    asset.fileName = entry.at("FileName").get<std::string>();
    asset.sha256 = entry.at("SHA256").get<std::string>();
    asset.size = entry.at("Size").get<std::uint64_t>();
    return asset;
}

void DiscardStaged(const fs::path& installFolder, const std::string& fileName) {
    std::error_code ignored;
    if (ValidPackageName(fileName)) fs::remove(PackagesFolder(installFolder) / fileName, ignored);
    fs::remove(PackagesFolder(installFolder) / kPendingUpdate, ignored);
}

}  // namespace

void ReportSourceProgress(std::uint64_t progressId, int percent) {
    const auto* context = reinterpret_cast<const DownloadContext*>(static_cast<std::uintptr_t>(progressId));
    if (context != nullptr && context->progress != nullptr) {
        context->progress(context->user, static_cast<std::uint64_t>(percent < 0 ? 0 : percent));
    }
}

std::string InstalledVersion(const fs::path& installFolder) {
    std::vector<std::uint8_t> bytes;
    if (ReadFileBounded(installFolder / kInstalledMarker, kMaxVersionFileBytes, bytes) != FileReadStatus::Ok) return {};
    std::string text(bytes.begin(), bytes.end());
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool NewerVersion(const std::string& candidate, const std::string& installed) {
    const std::vector<std::uint64_t> next = VersionParts(candidate);
    const std::vector<std::uint64_t> current = VersionParts(installed);
    if (next.empty()) return false;
    return next > current;
}

UpdateManager::UpdateManager(UpdateSource source, fs::path installFolder, fs::path program)
    : source_(source), installFolder_(std::move(installFolder)), program_(std::move(program)) {}

int UpdateManager::CheckForUpdates(std::optional<UpdateInfo>& info) {
    info.reset();
    if (source_.feed == nullptr) return -1;
    char* feed = source_.feed(source_.user, "releases.linux-x64.json");
    if (feed == nullptr) return -1;
    std::string text(feed);
    if (source_.freeFeed != nullptr) source_.freeFeed(source_.user, feed);
    try {
        const json document = json::parse(text);
        const std::string installed = InstalledVersion(installFolder_);
        std::optional<UpdateAsset> best;
        for (const json& entry : document.at("Assets")) {
            if (entry.at("Type") != "Full" || entry.at("PackageId") != kProduct) continue;
            UpdateAsset asset = AssetFromEntry(entry);
            if (!NewerVersion(asset.version, installed)) continue;
            if (!best || NewerVersion(asset.version, best->version)) best = std::move(asset);
        }
        if (!best) return 1;
        info = UpdateInfo{std::move(*best)};
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

bool UpdateManager::DownloadUpdates(const UpdateInfo& info, DownloadProgress progress, void* user) {
    const UpdateAsset& target = info.targetFullRelease;
    if (source_.asset == nullptr || !ValidPackageName(target.fileName)) return false;
    std::error_code code;
    fs::create_directories(PackagesFolder(installFolder_), code);
    if (code) return false;
    const fs::path local = PackagesFolder(installFolder_) / target.fileName;
    DownloadContext context{progress, user};
    const auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&context));
    if (!source_.asset(source_.user, target, local.c_str(), id)) return false;
    // The runtime trusts no source: the staged file is checked once more.
    if (!StagedPackageMatches(local, target.sha256, target.size)) {
        fs::remove(local, code);
        return false;
    }
    if (progress != nullptr) progress(user, 100);
    return true;
}

bool UpdateManager::WaitExitThenApplyUpdates(const UpdateAsset& target, bool /*silent*/, bool restart) {
    if (!ValidPackageName(target.fileName)) return false;
    const fs::path staged = PackagesFolder(installFolder_) / target.fileName;
    // The download checked the package's SHA-256 and the next start checks it
    // again before anything is replaced: hashing up to 512 MiB here, on the
    // game's thread, would freeze the frame that asked for the restart.
    std::error_code code;
    if (!fs::is_regular_file(staged, code) || fs::file_size(staged, code) != target.size || code) return false;
    const long pid = static_cast<long>(::getpid());
    const json marker = {{"package", target.fileName}, {"sha256", target.sha256}, {"size", target.size},
                         {"version", target.version},  {"pid", pid},              {"started", ProcessStartTime(pid)}};
    const std::string text = marker.dump();
    if (!WriteFileAtomically(PackagesFolder(installFolder_) / kPendingUpdate,
                             reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) {
        return false;
    }
    if (!restart) return true;
    std::string program = program_.string();
    std::vector<char*> argv{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    // Should the new process not start, the release is applied at the next start all the same.
    (void)posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return true;
}

ApplyResult ApplyPendingUpdate(const fs::path& installFolder, std::string& message, const ApplyOptions& options) {
    const fs::path markerPath = PackagesFolder(installFolder) / kPendingUpdate;
    std::vector<std::uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(markerPath, kMaxMarkerBytes, bytes);
    if (status == FileReadStatus::Missing) return ApplyResult::Nothing;
    UpdateAsset target;
    long pid = 0;
    std::string started;
    try {
        const json marker = json::parse(bytes.begin(), bytes.end());
        target.fileName = marker.at("package").get<std::string>();
        target.sha256 = marker.at("sha256").get<std::string>();
        target.size = marker.at("size").get<std::uint64_t>();
        target.version = marker.at("version").get<std::string>();
        pid = marker.at("pid").get<long>();
        started = marker.at("started").get<std::string>();
    } catch (const std::exception&) {
        DiscardStaged(installFolder, target.fileName);
        message = "Update: the pending release record is unreadable; nothing was applied.";
        return ApplyResult::Failed;
    }
    const auto until = std::chrono::steady_clock::now() + options.exitWait;
    while (ProcessRuns(pid, started)) {
        if (std::chrono::steady_clock::now() >= until) {
            message = "Update: the previous client is still running; the release waits for the next start.";
            return ApplyResult::Waiting;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const fs::path staged = PackagesFolder(installFolder) / target.fileName;
    if (!ValidPackageName(target.fileName) || !StagedPackageMatches(staged, target.sha256, target.size)) {
        DiscardStaged(installFolder, target.fileName);
        message = "Update: the staged release failed its check and was deleted; the installed one stays.";
        return ApplyResult::Failed;
    }

    const fs::path parent = installFolder.parent_path();
    const std::string name = installFolder.filename().string();
    const fs::path incoming = parent / (name + ".incoming");
    const fs::path previous = parent / (name + ".previous");
    std::error_code code;
    fs::remove_all(incoming, code);
    std::string error;
    if (!ExtractPackage(staged, incoming, error) || !fs::is_regular_file(incoming / kInstalledMarker, code)) {
        if (error.empty()) error = std::string("the package has no ") + kInstalledMarker;
        fs::remove_all(incoming, code);
        DiscardStaged(installFolder, target.fileName);
        message = "Update: release " + target.version + " was refused (" + error + "); the installed one stays.";
        return ApplyResult::Failed;
    }
    fs::remove_all(previous, code);
    // One exchange of the two folders: a crash can leave the old or the new
    // release installed, never neither. File systems without it take the
    // two renames below.
    if (renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, installFolder.c_str(), RENAME_EXCHANGE) == 0) {
        fs::remove_all(incoming, code);
        message = "Update: release " + target.version + " installed.";
        return ApplyResult::Applied;
    }
    fs::rename(installFolder, previous, code);
    if (code) {
        fs::remove_all(incoming, code);
        message = "Update: the installed folder could not be moved aside; release " + target.version + " waits.";
        return ApplyResult::Failed;
    }
    fs::rename(incoming, installFolder, code);
    if (code) {
        std::error_code ignored;
        fs::rename(previous, installFolder, ignored);
        fs::remove_all(incoming, ignored);
        message = "Update: release " + target.version + " could not be swapped in; the installed one stays.";
        return ApplyResult::Failed;
    }
    fs::remove_all(previous, code);
    message = "Update: release " + target.version + " installed.";
    return ApplyResult::Applied;
}

}  // namespace infra::adapters::updates
