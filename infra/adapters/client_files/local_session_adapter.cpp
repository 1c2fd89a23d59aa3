#include "infra/adapters/client_files/local_session_adapter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "application/client/session/session_setup.h"
#include "application/client/view/ui_queries.h"
#include "application/clock_port.h"
#include "application/utf8.h"
#include "infra/adapters/local_session_files.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "infra/adapters/test_clock.h"
#include "infra/files/atomic_file.h"
#include "infra/files/client_config_directory.h"
#include "infra/files/unreadable_file.h"

extern char** environ;

namespace infra::adapters {
namespace {

namespace fs = std::filesystem;
using application::client::LocalSessionConfig;
using application::client::LocalSessionStatus;

constexpr int kIdle = 0;
constexpr int kStarting = 1;
constexpr int kReady = 2;
constexpr int kStopping = 3;
constexpr int kFailed = 4;

// The stop pipe's read end is always this descriptor in the server, and
// under the test clock the steps pipe's write end the next one.
constexpr int kChildStopFd = 3;
constexpr int kChildStepsFd = kChildStopFd + 1;
// Under the test clock: how many steps the client may allow beyond those its
// server has run before a frame waits for it, and the longest such wait,
// which only bounds a broken run. The server's input stream takes inputs up to
// eight steps ahead of the step it runs.
constexpr uint64_t kTestClockLeadSteps = 4;
constexpr std::chrono::seconds kServerStepsWait{10};
constexpr size_t kMaxServerNameBytes = 63;
constexpr size_t kMaxMapPathBytes = 511;
constexpr int kDestructorRounds = 110;
constexpr double kDestructorRoundSeconds = 0.01;
constexpr double kFinalWaitSeconds = 1.0;

constexpr const char* kStillStoppingText = "Une session locale est encore en cours d'arret.";
constexpr const char* kNoServerText = "Executable serveur introuvable a cote du jeu.";
constexpr const char* kNoFolderText = "Impossible de preparer la session locale.";
constexpr const char* kNoPipeText = "Impossible de preparer le processus serveur.";
constexpr const char* kSpawnFailedText = "Impossible de demarrer le serveur local.";
constexpr const char* kReadyTimeoutText = "Le serveur local n'a pas termine son demarrage.";
constexpr const char* kEndedText = "Le serveur local s'est ferme pendant la session.";

std::string NewSessionId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08" PRIx32, static_cast<uint32_t>(random()));
        id += part;
    }
    return id;
}

// Only a regular file this user may execute is run; nothing is looked up on the path.
bool IsRunnableProgram(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

fs::path ServerBesideClient() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path() / "zelmoran_server";
}

fs::path RuntimeBase() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime != nullptr && runtime[0] != '\0' && fs::is_directory(runtime, ec)) return fs::path(runtime);
    fs::path temporary = fs::temp_directory_path(ec);
    return ec ? fs::path() : temporary;
}

// A folder of this user alone (mkdtemp makes it 0700) for the ready file.
fs::path MakePrivateFolder() {
    const fs::path base = RuntimeBase();
    if (base.empty()) return {};
    std::string pattern = (base / "zelmoran-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return {};
    return fs::path(pattern);
}

// The environment handed down, with this session's id in place of any inherited one.
std::vector<std::string> ChildEnvironment(const std::string& sessionId, bool stepsPipe) {
    std::vector<std::string> entries;
    const std::string prefix = std::string(kSessionIdVariable) + "=";
    const std::string stepsPrefix = std::string(kTestClockStepsVariable) + "=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0 &&
            std::strncmp(*entry, stepsPrefix.c_str(), stepsPrefix.size()) != 0)
            entries.emplace_back(*entry);
    }
    entries.push_back(prefix + sessionId);
    if (stepsPipe) entries.push_back(stepsPrefix + "fd:" + std::to_string(kChildStepsFd));
    return entries;
}

// The descriptor moved above the ones the child's copies are made onto,
// which it must not be; -1 when it cannot be.
int AboveChildDescriptors(int fd) {
    if (fd > kChildStepsFd) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kChildStepsFd + 1);
    ::close(fd);
    return moved;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<std::string> LocalServerArguments(const fs::path& program, const LocalSessionConfig& config,
                                              const fs::path& readyPath, int stopFd) {
    std::vector<std::string> args = {program.string(),
                                     "--local-session",
                                     config.mapPath,
                                     config.serverName,
                                     std::to_string(config.maxPlayers),
                                     std::to_string(config.mode),
                                     std::to_string(config.scoreLimit),
                                     std::to_string(config.timeLimitMinutes),
                                     // The id grants host rights: it travels in the environment instead.
                                     "-",
                                     readyPath.string(),
                                     "fd:" + std::to_string(stopFd)};
    if (config.tutorialChapter >= 0) {
        args.emplace_back("--tutorial");
        args.push_back(std::to_string(config.tutorialChapter));
        args.push_back(std::to_string(config.ruleMask));
        args.push_back(std::to_string(config.featureMask));
    }
    return args;
}

std::string QuotePresetText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool ReadPresetText(std::istream& in, std::string& text) {
    in >> std::ws;
    if (in.peek() != '"') return static_cast<bool>(in >> text);
    in.get();
    std::string value;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '"') {
            text = std::move(value);
            return true;
        }
        if (c == '\\') {
            c = in.get();
            if (c == std::char_traits<char>::eof()) break;
        }
        value += static_cast<char>(c);
    }
    in.setstate(std::ios::failbit);
    return false;
}

static_assert(static_cast<float>(kTestClockLongestGameStepMilliseconds) / 1000.0f ==
              application::client::internal::kMaxFrameSeconds);

struct LocalSessionAdapter::Process {
    fs::path presetPath;
    fs::path serverProgram;
    application::ClockPort* clock = nullptr;
    SteadyClockAdapter steadyClock;
    LocalSessionStatus status;
    fs::path folder;
    fs::path readyPath;
    double startedAt = 0.0;
    double stopRequestedAt = 0.0;
    pid_t pid = 0;
    int stopFd = -1;  // the write end of the stop pipe; closing it stops the server
    // Under the test clock: where the server's game time starts on it, and the
    // steps written to the stop pipe since.
    uint64_t allowedFromMs = 0;
    uint64_t stepsAllowed = 0;
    int stepsFd = -1;  // the read end of the steps pipe, under the test clock
    uint64_t stepsRun = 0;

    double Now() const { return clock != nullptr ? clock->NowSeconds() : steadyClock.NowSeconds(); }

    // Under the test clock the server runs one step for each byte on the stop
    // pipe: the steps the frames drawn since it became ready moved the
    // client's game by, whose input is on its way. A frame longer than the
    // client's cap moves its game by the cap alone, and so its server: the
    // game's time on both sides is the client's, so the server keeps to the
    // inputs sent (to within one step where the client's steps began
    // between two of the server's). The byte may overtake that input: the
    // stepped server waits for the input due at a step before it runs it.
    void AllowSteps() {
        if (stopFd < 0 || !TestClockOn()) return;
        const uint64_t drawn = TestClockDrawnGameMilliseconds();
        const uint64_t due = drawn > allowedFromMs ? (drawn - allowedFromMs) / kTestClockStepMilliseconds : 0;
        char steps[256] = {};
        while (stepsAllowed < due) {
            const ssize_t n = ::write(stopFd, steps, static_cast<size_t>(std::min<uint64_t>(due - stepsAllowed, sizeof steps)));
            if (n <= 0) return;  // a full pipe takes the rest on a later frame
            stepsAllowed += static_cast<uint64_t>(n);
        }
        AwaitServerSteps();
    }

    // Keeps the client within kTestClockLeadSteps of the steps its server
    // ran. A server held up (a loaded machine's scheduler) let the client run
    // on, and the inputs it then sent came further ahead of the server's step
    // than its stream takes: dropped, they were played as the last one taken,
    // a robot walking on for steps where the player had let go.
    void AwaitServerSteps() {
        const auto limit = std::chrono::steady_clock::now() + kServerStepsWait;
        while (stepsFd >= 0) {
            char bytes[256];
            const ssize_t n = ::read(stepsFd, bytes, sizeof bytes);
            if (n > 0) {
                stepsRun += static_cast<uint64_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                // The server has ended: nothing more to wait for.
                CloseSteps();
                return;
            }
            if (stepsAllowed <= stepsRun + kTestClockLeadSteps) return;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            pollfd entry{stepsFd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
        }
    }

    void CloseSteps() {
        if (stepsFd >= 0) ::close(stepsFd);
        stepsFd = -1;
    }

    void SignalStop() {
        if (stopFd >= 0) ::close(stopFd);
        stopFd = -1;
    }

    void KillGroup() const {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
        }
    }

    // True once the server has ended and was collected.
    bool Reaped() {
        if (pid <= 0) return true;
        int wstatus = 0;
        const pid_t got = ::waitpid(pid, &wstatus, WNOHANG);
        return got == pid || (got < 0 && errno == ECHILD);
    }

    void RemoveFiles() {
        if (readyPath.empty()) return;
        std::error_code ec;
        fs::remove(readyPath, ec);
        fs::remove(fs::path(readyPath.string() + ".tmp"), ec);
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    void Cleanup() {
        SignalStop();
        CloseSteps();
        pid = 0;
        RemoveFiles();
    }

    bool Fail(std::string& error, const char* text) {
        error = text;
        return false;
    }
};

LocalSessionAdapter::LocalSessionAdapter(fs::path presetPath, LocalSessionAdapterOptions options)
    : process_(std::make_unique<Process>()) {
    process_->presetPath = presetPath.empty() ? ClientConfigDirectory() / "local_session.cfg" : std::move(presetPath);
    process_->serverProgram = std::move(options.serverProgram);
    process_->clock = options.clock;
}

LocalSessionAdapter::~LocalSessionAdapter() {
    Process& p = *process_;
    if (p.pid > 0 && p.status.state != kStopping) Stop();
    for (int round = 0; round < kDestructorRounds && p.pid > 0; ++round) {
        Poll();
        if (p.pid > 0) p.steadyClock.SleepFor(kDestructorRoundSeconds);
    }
    if (p.pid > 0) {
        p.KillGroup();
        const double until = p.steadyClock.NowSeconds() + kFinalWaitSeconds;
        while (!p.Reaped() && p.steadyClock.NowSeconds() < until) p.steadyClock.SleepFor(kDestructorRoundSeconds);
    }
    p.Cleanup();
}

bool LocalSessionAdapter::Start(const LocalSessionConfig& config, std::string& error) {
    Process& p = *process_;
    (void)Poll();
    if (p.pid > 0) return p.Fail(error, kStillStoppingText);

    const fs::path program = p.serverProgram.empty() ? ServerBesideClient() : p.serverProgram;
    if (program.empty() || !IsRunnableProgram(program)) return p.Fail(error, kNoServerText);

    const std::string id = NewSessionId();
    p.status = LocalSessionStatus{kStarting, 0, id, {}};
    // The last session's folder is gone with it; a new one is made per start.
    p.folder = MakePrivateFolder();
    if (p.folder.empty()) {
        p.status.state = kFailed;
        p.readyPath.clear();
        return p.Fail(error, kNoFolderText);
    }
    p.readyPath = p.folder / ("zelmoran-" + id + ".ready");
    p.startedAt = p.Now();

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        p.Cleanup();
        return p.Fail(error, kNoPipeText);
    }
    int readFd = fds[0];
    p.stopFd = fds[1];
    // The steps written under the test clock never hold up a frame, nor end
    // the client when the server has just ended.
    if (TestClockOn()) {
        ::fcntl(p.stopFd, F_SETFL, ::fcntl(p.stopFd, F_GETFL) | O_NONBLOCK);
        ::signal(SIGPIPE, SIG_IGN);
    }
    // Under the test clock the server tells of the steps it ran on a pipe of its own.
    int stepsWriteFd = -1;
    p.stepsRun = 0;
    if (TestClockOn()) {
        int steps[2] = {-1, -1};
        if (::pipe2(steps, O_CLOEXEC | O_NONBLOCK) != 0) {
            ::close(readFd);
            p.Cleanup();
            return p.Fail(error, kNoPipeText);
        }
        p.stepsFd = steps[0];
        stepsWriteFd = AboveChildDescriptors(steps[1]);
    }
    // The child's copies are made by dup2 onto kChildStopFd and kChildStepsFd, which must not be sources.
    readFd = AboveChildDescriptors(readFd);
    if (readFd < 0 || (p.stepsFd >= 0 && stepsWriteFd < 0)) {
        if (readFd >= 0) ::close(readFd);
        if (stepsWriteFd >= 0) ::close(stepsWriteFd);
        p.Cleanup();
        return p.Fail(error, kNoPipeText);
    }

    std::vector<std::string> args = LocalServerArguments(program, config, p.readyPath, kChildStopFd);
    std::vector<std::string> env = ChildEnvironment(id, stepsWriteFd >= 0);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, readFd, kChildStopFd);
    if (stepsWriteFd >= 0) posix_spawn_file_actions_adddup2(&actions, stepsWriteFd, kChildStepsFd);
    // The server holds nothing of the client's but its standard streams and its pipes.
    posix_spawn_file_actions_addclosefrom_np(&actions, stepsWriteFd >= 0 ? kChildStepsFd + 1 : kChildStopFd + 1);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(readFd);
    if (stepsWriteFd >= 0) ::close(stepsWriteFd);
    if (spawned != 0) {
        p.Cleanup();
        return p.Fail(error, kSpawnFailedText);
    }
    p.pid = pid;
    return true;
}

LocalSessionStatus LocalSessionAdapter::Poll() {
    Process& p = *process_;
    if (p.pid <= 0) return p.status;
    if (!p.Reaped()) {
        if (p.status.state == kStarting) {
            std::ifstream in(p.readyPath);
            std::string word;
            long long port = 0;
            if (in && (in >> word) && (in >> port) && word == p.status.sessionId && port >= 1 && port <= 65535) {
                p.status.state = kReady;
                p.status.port = static_cast<uint16_t>(port);
                p.allowedFromMs = TestClockDrawnGameMilliseconds();
                p.stepsAllowed = 0;
                std::error_code ec;
                fs::remove(p.readyPath, ec);
            } else if (p.Now() - p.startedAt > kLocalServerReadySeconds) {
                Stop();
                p.status.message = kReadyTimeoutText;
            }
        } else if (p.status.state == kStopping) {
            if (p.Now() - p.stopRequestedAt > kLocalServerStopGraceSeconds) p.KillGroup();
        } else if (p.status.state == kReady) {
            p.AllowSteps();
        }
        return p.status;
    }
    p.Cleanup();
    if (p.status.state == kStopping) {
        p.status.state = kIdle;
    } else {
        p.status.state = kFailed;
        p.status.message = kEndedText;
    }
    return p.status;
}

void LocalSessionAdapter::Stop() {
    Process& p = *process_;
    if (p.pid <= 0) {
        p.status.state = kIdle;
        return;
    }
    if (p.status.state == kStopping) return;
    p.status.state = kStopping;
    p.stopRequestedAt = p.Now();
    p.SignalStop();
}

bool LocalSessionAdapter::LoadPreset(LocalSessionConfig& config) const {
    const fs::path& path = process_->presetPath;
    // The setup keeps its defaults; the log says which file failed and why.
    // A folder opens as a stream here, so it is told before the open.
    std::error_code status;
    const bool folder = fs::is_directory(path, status);
    std::ifstream in;
    if (!folder) in.open(path);
    if (folder || !in) {
        const std::string reason = OpenFailureReason(path, 0);
        if (reason.empty()) return false;  // no file yet
        ReportUnreadableFile(path, reason);
        return false;
    }
    // Each value that breaks the file's rules is refused and named; the
    // values that keep them are used, so that one value edited out of range
    // does not cost the player the rest of the setup (the answer is still
    // false, and the setup keeps its own value for what was refused). A
    // value that cannot be read at all
    // ends the reading: what follows it is out of step, and is named as not
    // read with it.
    LocalSessionConfig read = config;
    std::vector<std::string> refused;
    std::vector<std::string> unread;
    const auto text = [&](const char* what, size_t maxBytes, std::string& field) {
        std::string value;
        if (!unread.empty() || !ReadPresetText(in, value)) {
            unread.emplace_back(what);
            return;
        }
        if (value.size() > maxBytes) {
            refused.push_back(std::string(what) + " is longer than " + std::to_string(maxBytes) + " bytes");
        } else if (!application::ForEachCodePoint(value, [](uint32_t) { return true; })) {
            refused.push_back(std::string(what) + " is not UTF-8 text");
        } else {
            field = std::move(value);
        }
    };
    const auto number = [&](const char* what, long long low, long long high, int& field) {
        long long value = 0;
        if (!unread.empty() || !(in >> value)) {
            unread.emplace_back(what);
            return;
        }
        if (value < low || value > high) {
            refused.push_back(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) +
                              " to " + std::to_string(high));
        } else {
            field = static_cast<int>(value);
        }
    };
    text("the server name", kMaxServerNameBytes, read.serverName);
    text("the map path", kMaxMapPathBytes, read.mapPath);
    number("the player count", 1, 16, read.maxPlayers);
    number("the mode", 1, 3, read.mode);
    number("the score limit", 0, 100, read.scoreLimit);
    number("the time limit", 0, 120, read.timeLimitMinutes);
    read.tutorialChapter = -1;
    read.ruleMask = 0;
    read.featureMask = 0;
    config = std::move(read);
    if (!unread.empty()) {
        std::string names;
        for (size_t i = 0; i < unread.size(); ++i) {
            names += (i == 0 ? "" : i + 1 == unread.size() ? " and " : ", ") + unread[i];
        }
        refused.push_back(names + " cannot be read");
    }
    if (refused.empty()) return true;
    std::string reason;
    for (const std::string& fault : refused) reason += (reason.empty() ? "" : ", ") + fault;
    ReportUnreadableFile(path, reason + "; the setup keeps its own values for these and the file's other values");
    return false;
}

void LocalSessionAdapter::SavePreset(const LocalSessionConfig& config) const {
    const fs::path& path = process_->presetPath;
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return;
    }
    std::ostringstream text;
    text << QuotePresetText(config.serverName) << '\n'
         << QuotePresetText(config.mapPath) << '\n'
         << config.maxPlayers << ' ' << config.mode << ' ' << config.scoreLimit << ' ' << config.timeLimitMinutes
         << '\n';
    const std::string bytes = text.str();
    // The project's one atomic write: it also removes its temporary file when
    // the write fails, as a left-over file would only gather in the folder.
    (void)WriteFileAtomically(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int LocalSessionAdapter::ServerProcess() const { return process_->pid; }
fs::path LocalSessionAdapter::SessionFolder() const { return process_->folder; }
const fs::path& LocalSessionAdapter::PresetPath() const { return process_->presetPath; }

}  // namespace infra::adapters
