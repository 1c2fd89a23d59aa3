#include "infra/adapters/updates/update_adapter.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "application/i18n.h"
#include "infra/adapters/updates/update_runtime.h"
#include "infra/content/thread_priority.h"
#include "infra/files/client_config_directory.h"

namespace infra::adapters {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using application::client::i18n::Translate;

constexpr char kDefaultFeed[] = R"({"Assets":[]})";
constexpr char kRevisionFile[] = "release-revision.txt";

fs::path RunningProgram() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (length <= 0) return {};
    return fs::path(std::string(path, static_cast<std::size_t>(length)));
}

bool Installed(const fs::path& folder) {
    std::error_code error;
    return !folder.empty() && fs::is_regular_file(folder / updates::kInstalledMarker, error);
}

// This process's arguments as it was started, for starting the new release in its place.
std::vector<std::string> ProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    return arguments;
}

}  // namespace

struct UpdateAdapter::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::thread worker;
    std::atomic<bool> stop{false};
    int state = 0;
    std::string version;
    std::string message;
    int percent = 0;
    bool changed = false;
    bool busy = false;
    bool restart = false;
    int request = 0;
    std::unique_ptr<updates::UpdateManager> manager;
    std::optional<updates::UpdateInfo> update;
    json catalog;
    std::string error;
    std::uint64_t sequence = 0;
    fs::path revisionPath;
    UpdateAdapterOptions options;

    static char* Feed(void* user, const char* releasesName);
    static void FreeFeed(void* user, char* feed);
    static bool Asset(void* user, const updates::UpdateAsset& asset, const char* localPath, std::uint64_t progressId);
    static void Progress(void* user, std::uint64_t percent);

    std::int64_t Now() const {
        if (options.wallClock) return options.wallClock();
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
    void Publish(int newState, std::string newVersion, std::string newMessage, int newPercent) {
        std::lock_guard lock(mutex);
        busy = false;
        state = newState;
        version = std::move(newVersion);
        message = std::move(newMessage);
        percent = newPercent;
        changed = true;
    }
    void Fail(bool check, const std::string& text) {
        std::lock_guard lock(mutex);
        busy = false;
        state = 6;
        if (check) version.clear();
        message = text;
        changed = true;
    }
    void RunCheck();
    void RunDownload();
    void Work();
};

char* UpdateAdapter::Impl::Feed(void* user, const char* /*releasesName*/) {
    auto* impl = static_cast<Impl*>(user);
    impl->error.clear();
    std::string feed = kDefaultFeed;
    try {
        const std::string text = updates::Catalog(impl->options.origin, impl->stop, impl->options.transfer);
        if (!text.empty()) {
            updates::CatalogCheck check;
            check.key = impl->options.releaseKey;
            check.now = [impl] { return impl->Now(); };
            json payload = updates::VerifyCatalog(text, check);
            const auto sequence = payload.at("sequence").get<std::uint64_t>();
            if (sequence < impl->sequence) {
                throw std::runtime_error(Translate("Ancien catalogue refusé."));
            }
            impl->catalog = std::move(payload);
            impl->sequence = sequence;
            updates::WriteRevision(impl->revisionPath, sequence);
            feed = json{{"Assets", impl->catalog.at("Assets")}}.dump();
        }
    } catch (const std::exception& failure) {
        impl->error = failure.what();
        feed = kDefaultFeed;
    }
    char* copy = static_cast<char*>(std::malloc(feed.size() + 1));
    if (copy != nullptr) std::memcpy(copy, feed.c_str(), feed.size() + 1);
    return copy;
}

void UpdateAdapter::Impl::FreeFeed(void* /*user*/, char* feed) { std::free(feed); }

bool UpdateAdapter::Impl::Asset(void* user, const updates::UpdateAsset& asset, const char* localPath,
                                std::uint64_t progressId) {
    auto* impl = static_cast<Impl*>(user);
    try {
        const json* found = nullptr;
        for (const json& entry : impl->catalog.at("Assets")) {
            if (entry.at("FileName") == asset.fileName && entry.at("SHA256") == asset.sha256 &&
                entry.at("Size") == asset.size && entry.at("Version") == asset.version) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) {
            impl->error = Translate("Fichier absent du catalogue signé.");
            return false;
        }
        // Paths here are bytes, not UTF-16 text: the runtime's path is used as
        // it stands, so no conversion of it can fail.
        return updates::Download(
            impl->options.origin, *found, fs::path(localPath), impl->stop,
            [progressId](int value) { updates::ReportSourceProgress(progressId, value); }, impl->options.transfer);
    } catch (const std::exception& failure) {
        impl->error = failure.what();
        return false;
    }
}

void UpdateAdapter::Impl::Progress(void* user, std::uint64_t value) {
    auto* impl = static_cast<Impl*>(user);
    std::lock_guard lock(impl->mutex);
    impl->percent = static_cast<int>(value > 100 ? 100 : value);
    impl->changed = true;
}

void UpdateAdapter::Impl::RunCheck() {
    update.reset();
    // A text the last job left must not stand for this one's failure when the runtime reads no feed.
    error.clear();
    const int result = manager->CheckForUpdates(update);
    if (!error.empty()) return Fail(true, error);
    if (result == -1) return Fail(true, Translate("Recherche de mise à jour impossible."));
    if (result == 0 && update) {
        return Publish(3, update->targetFullRelease.version, Translate("Une nouvelle version est disponible."), 0);
    }
    Publish(2, {}, {}, 0);
}

void UpdateAdapter::Impl::RunDownload() {
    if (!update) return;
    // A text the last job left must not stand for this one's failure when the runtime asks for no package.
    error.clear();
    if (manager->DownloadUpdates(*update, &Impl::Progress, this)) {
        return Publish(5, update->targetFullRelease.version, Translate("Installation au redémarrage…"), 100);
    }
    Fail(false, error.empty() ? std::string(Translate("Téléchargement interrompu. Réessaie.")) : error);
}

void UpdateAdapter::Impl::Work() {
    content::LowerThreadPriority();
    for (;;) {
        int job = 0;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stop.load() || request != 0; });
            if (stop.load()) return;
            busy = true;
            job = request;
            request = 0;
        }
        try {
            if (job == 1) RunCheck();
            if (job == 2) RunDownload();
        } catch (const std::exception& failure) {
            Fail(job == 1, failure.what());
        }
        std::lock_guard lock(mutex);
        busy = false;
    }
}

UpdateAdapter::UpdateAdapter(bool restart) : UpdateAdapter(restart, UpdateAdapterOptions{}) {}

UpdateAdapter::UpdateAdapter(bool restart, UpdateAdapterOptions options) : impl_(std::make_unique<Impl>()) {
    Impl& impl = *impl_;
    impl.restart = restart;
    impl.options = std::move(options);
    if (impl.options.program.empty()) impl.options.program = RunningProgram();
    if (impl.options.programFolder.empty()) impl.options.programFolder = impl.options.program.parent_path();
    if (!Installed(impl.options.programFolder)) return;
    const fs::path userFolder =
        impl.options.userFolder.empty() ? ClientConfigDirectory() : impl.options.userFolder;
    std::error_code ignored;
    fs::create_directories(userFolder, ignored);
    impl.revisionPath = userFolder / kRevisionFile;
    impl.sequence = updates::ReadRevision(impl.revisionPath);
    updates::UpdateSource source;
    source.feed = &Impl::Feed;
    source.freeFeed = &Impl::FreeFeed;
    source.asset = &Impl::Asset;
    source.user = &impl;
    impl.manager =
        std::make_unique<updates::UpdateManager>(source, impl.options.programFolder, impl.options.program);
    impl.worker = std::thread([&impl] { impl.Work(); });
}

UpdateAdapter::~UpdateAdapter() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stop = true;
        impl_->wake.notify_all();
    }
    if (impl_->worker.joinable()) impl_->worker.join();
}

void UpdateAdapter::Check() {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.state == 5 || !impl.manager || impl.busy || impl.request != 0) return;
    impl.request = 1;
    impl.state = 1;
    impl.percent = 0;
    impl.message.clear();
    impl.changed = true;
    impl.wake.notify_all();
}

void UpdateAdapter::Download() {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.state == 5) {
        impl.changed = true;
        return;
    }
    if (!impl.manager || impl.busy || impl.request != 0 || !impl.update) return;
    impl.request = 2;
    impl.state = 4;
    impl.percent = 0;
    impl.message = Translate("Téléchargement en cours…");
    impl.changed = true;
    impl.wake.notify_all();
}

std::optional<application::client::UpdateStatus> UpdateAdapter::Poll() {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (!impl.changed) return std::nullopt;
    impl.changed = false;
    return application::client::UpdateStatus{impl.state, impl.version, impl.message, impl.percent};
}

bool UpdateAdapter::PrepareRestart(std::string& message) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (!impl.busy && impl.state == 5 && impl.update) {
        if (impl.manager->WaitExitThenApplyUpdates(impl.update->targetFullRelease, false, impl.restart)) return true;
        message = Translate("Impossible de lancer la mise à jour. Réessaie.");
        return false;
    }
    message = Translate("Mise à jour pas encore prête.");
    return false;
}

void InitializeUpdateRuntime() {
    const fs::path program = RunningProgram();
    const fs::path folder = program.parent_path();
    if (!Installed(folder)) return;
    if (::chdir(folder.c_str()) != 0) return;
    std::string message;
    const updates::ApplyResult result = updates::ApplyPendingUpdate(folder, message);
    if (result == updates::ApplyResult::Nothing) return;
    std::fprintf(stderr, "%s\n", message.c_str());
    if (result != updates::ApplyResult::Applied) return;
    // The folder was swapped under this process: move into the new one and run its program.
    if (::chdir(folder.c_str()) != 0) return;
    std::vector<std::string> arguments = ProcessArguments();
    if (arguments.empty()) arguments.push_back(program.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    std::fprintf(stderr, "Update: the new release could not be started; this run goes on with the old one.\n");
}

}  // namespace infra::adapters
