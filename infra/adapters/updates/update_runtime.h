#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The update runtime of an installed copy: it reads a release feed from a
// custom source, stages the packages that source downloads in the folder
// "packages" of the installation, and, once the client that asked for it has
// exited, unpacks the staged release, checks it again and swaps it in for the
// installed folder at the next start.
namespace infra::adapters::updates {

// One package entry of a feed, as the runtime hands it to the source.
struct UpdateAsset {
    std::string packageId;
    std::string version;
    std::string type;
    std::string fileName;
    std::string sha256;
    std::uint64_t size = 0;
};

// The client's side of a check and a download: the feed (a heap text the
// runtime hands back to freeFeed), and the download of one package to a
// local path, reporting progress through ReportSourceProgress with the id.
struct UpdateSource {
    char* (*feed)(void* user, const char* releasesName) = nullptr;
    void (*freeFeed)(void* user, char* feed) = nullptr;
    bool (*asset)(void* user, const UpdateAsset& asset, const char* localPath, std::uint64_t progressId) = nullptr;
    void* user = nullptr;
};

struct UpdateInfo {
    UpdateAsset targetFullRelease;
};

using DownloadProgress = void (*)(void* user, std::uint64_t percent);

// Forwards a package's progress to the download that handed out the id.
void ReportSourceProgress(std::uint64_t progressId, int percent);

inline constexpr char kInstalledMarker[] = "sq.version";
inline constexpr char kPackagesFolder[] = "packages";
inline constexpr char kPendingUpdate[] = "pending-update.json";

class UpdateManager {
public:
    // `installFolder` holds "sq.version", whose first line is the installed
    // version; `program` is started again after a hand-over asking for it.
    UpdateManager(UpdateSource source, std::filesystem::path installFolder, std::filesystem::path program);

    // 0: a newer full release is in the feed and `info` names it; -1: the
    // feed could not be had or read; 1: nothing newer.
    int CheckForUpdates(std::optional<UpdateInfo>& info);
    // Has the source download the target release into the staging folder
    // and checks its size and SHA-256 there.
    bool DownloadUpdates(const UpdateInfo& info, DownloadProgress progress, void* user);
    // Records the staged release to be applied once this process has exited,
    // and with `restart` starts the program, which waits for that exit. Only
    // the staged file's size is checked: the hash was checked by the download
    // and is checked again when the release is applied.
    bool WaitExitThenApplyUpdates(const UpdateAsset& target, bool silent, bool restart);

private:
    UpdateSource source_;
    std::filesystem::path installFolder_;
    std::filesystem::path program_;
};

// The installed version named by "sq.version"; empty when unreadable.
std::string InstalledVersion(const std::filesystem::path& installFolder);
// True when `candidate` is a later version than `installed` (numeric dotted parts).
bool NewerVersion(const std::string& candidate, const std::string& installed);

enum class ApplyResult {
    Nothing,  // no release was handed over
    Waiting,  // the client that handed it over still runs; kept for later
    Applied,  // the installed folder now holds the new release
    Failed,   // the staged release was refused or could not be swapped in; the old folder stays
};

struct ApplyOptions {
    // How long to wait for the handing-over client to exit.
    std::chrono::milliseconds exitWait = std::chrono::seconds(30);
};

// Applies a handed-over release to `installFolder`; `message` says what
// happened when it is not Nothing.
ApplyResult ApplyPendingUpdate(const std::filesystem::path& installFolder, std::string& message,
                               const ApplyOptions& options = {});

}  // namespace infra::adapters::updates
