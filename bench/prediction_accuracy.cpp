// How well the client's prediction agrees with the real server: the client
// logic runs headless (the real controller, snapshot handling, prediction and
// network adapter over stand-in platform ports) through 60 s of scripted
// running, jumps, hooks and grenades alone in the arena, first on loopback,
// then on an impaired link (50 ms +- 10 ms each way, 10 % loss both ways).
// The impaired link is netem on the loopback of a network namespace of our
// own when the kernel has netem, else a seeded UDP relay in this program.
//
// Printed per run: acknowledged steps, mispredicted steps (acknowledged ticks
// whose authoritative position differs from the prediction made for that tick
// by more than 0.01 units), the largest and 95th-percentile correction, the
// snaps (corrections of 96 units or more) and the longest mispredicted run.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "application/client/session/client_application.h"
#include "application/client/session/client_connection.h"
#include "bench/bots/server_runner.h"
#include "infra/adapters/client_network_adapter.h"
#include "infra/adapters/steady_clock_adapter.h"
#include "tests/client/client_fakes.h"

// Passed on by Spawn, so that child programs inherit this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using application::client::GameplayInput;
using application::client::internal::ClientContext;
using application::client::internal::ClientController;

constexpr double kPlaySeconds = 60.0;
constexpr double kJoinTimeoutSeconds = 30.0;
// The client is paced to at most 120 frames a second, about 8.3 ms each.
constexpr double kFrameSeconds = 1.0 / 120.0;
constexpr float kMispredictionUnits = 0.01f;
constexpr float kSnapUnits = 96.0f;
// The relay's impairment. With the jitter each direction takes 40 to 60 ms, so a round trip takes
// 80 to 120 ms, and with 10 % loss each way about 81 % of round trips survive. The netem command
// in main spells out the same numbers and has to change with these.
constexpr double kDelaySeconds = 0.05;
constexpr double kJitterSeconds = 0.01;
constexpr double kLossRate = 0.10;
constexpr uint32_t kRelaySeed = 27;

// Monotonic seconds from an arbitrary origin: only differences between two calls mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frames paced in real time; the frame time handed to the client is the real one.
class PacedRuntime final : public application::client::RuntimePort {
public:
    // Both callbacks are optional; Play sets them to end the run and to measure it. An empty one
    // is skipped.
    std::function<bool()> quitWhen;
    std::function<void()> onBeginFrame;
    bool ShouldQuit() const override { return quit_ || (quitWhen && quitWhen()); }
    void RequestQuit() override { quit_ = true; }
    void BeginFrame() override {
        // Sleeps for what is left of the frame: 3 ms after the last start it waits about 5.3 ms,
        // and a frame already over its time does not wait.
        const double now = Now();
        if (last_ > 0.0 && now - last_ < kFrameSeconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(kFrameSeconds - (now - last_)));
        }
        // The clock is read again because a sleep can overrun. The delta then covers the whole
        // time since the previous start; the first frame has no predecessor and reports the
        // nominal length.
        const double start = Now();
        delta_ = last_ > 0.0 ? static_cast<float>(start - last_) : static_cast<float>(kFrameSeconds);
        last_ = start;
        if (onBeginFrame) onBeginFrame();
    }
    bool IsToggleFullscreenPressed() const override { return false; }
    float GetDeltaTime() const override { return delta_; }
    void ToggleBorderlessFullscreen() override {}
    bool IsWindowFocused() const override { return true; }
    void SetCursorCaptured(bool) override {}
    void ResetRelativeMouse() override {}
    int ActiveGraphicsBackend() const override { return 0; }
    void ReportMapLoading(const application::MapLoadingMetrics&) override {}

private:
    bool quit_ = false;
    double last_ = 0.0;
    float delta_ = 0.0f;
};

// Running both ways, jump presses, a hook thrown and held, a grenade every
// 1.3 s, the aim sweeping the upper half.
class ScriptedInput final : public application::client::ClientInputPort {
public:
    double playStart = -1.0;  // set when play begins
    void BeginFrame() override {}
    GameplayInput PollGameplayInput() override {
        GameplayInput input;
        // Until Play sets playStart the input stays neutral, so the script begins at t = 0 when
        // play does and not during the join.
        if (playStart < 0.0) return input;
        // The script follows elapsed time and not a frame count, so a slow frame skips part of it
        // but does not stretch it.
        const double t = Now() - playStart;
        const bool right = std::fmod(t, 3.0) < 1.5;
        input.moveRight = right ? 1 : 0;
        input.moveLeft = right ? 0 : 1;
        // Pressed for the first 0.12 s of every 0.9 s, about 14 frames, then released so that the
        // next press is a new one.
        input.jump = std::fmod(t, 0.9) < 0.12 ? 1 : 0;
        // Held from 1.0 to 1.8 s of each 2.2 s cycle. The periods of running, jumping, hooking and
        // firing differ, so their combinations keep changing.
        input.hook = std::fmod(t, 2.2) > 1.0 && std::fmod(t, 2.2) < 1.8 ? 1 : 0;
        input.fire = std::fmod(t, 1.3) < 0.05 ? 1 : 0;
        // Sweeps between 0.4 and 2.7 radians in about 9 s. At t = 0 the angle is 1.55 and the
        // stick about (0.02, -1), nearly straight up, since the sine is negated for a y axis that
        // points down.
        const double angle = 0.4 + 2.3 * (0.5 + 0.5 * std::sin(t * 0.7));
        input.aimStickX = static_cast<float>(std::cos(angle));
        input.aimStickY = static_cast<float>(-std::sin(angle));
        return input;
    }
    // The remaining queries report nothing pressed, so the gameplay input above is the only input
    // the client gets.
    bool IsGameplayBindingPressed(application::client::GameplayBinding) const override { return false; }
    void SetGameplayKeyBindings(const application::client::GameplayKeyBindings&) override {}
    application::client::GameplayKeyBindings GetGameplayKeyBindings() const override { return {}; }
    application::client::GameplayKeyBindings DefaultGameplayKeyBindings() const override { return {}; }
    std::string DescribeInputBinding(int) const override { return {}; }
    bool IsKeyDown(application::client::UiKey) const override { return false; }
    bool IsKeyPressed(application::client::UiKey) const override { return false; }
    bool IsMouseButtonDown(application::client::UiMouseButton) const override { return false; }
    bool IsMouseButtonPressed(application::client::UiMouseButton) const override { return false; }
    bool IsMouseButtonReleased(application::client::UiMouseButton) const override { return false; }
    core::Vec2 GetMousePosition() const override { return {}; }
    bool IsPointerInsideWindow() const override { return true; }
    float GetMouseWheelMove() const override { return 0.0f; }
    int PollPressedBindingKey() override { return 0; }
};

// A UDP relay between one client and the server that delays, jitters and
// drops datagrams both ways, from a fixed seed.
class ImpairedRelay {
public:
    // Joins the thread on every way out of the owner's scope; destroying a std::thread that is
    // still joinable would end the program.
    ~ImpairedRelay() { Stop(); }

    bool Start(uint16_t serverPort, std::string& error) {
        // One socket faces the client and the other the server. The server therefore sees a single
        // peer, serverSide_, and its replies come back there. Sockets left open by a failed start
        // are closed by Stop.
        clientSide_ = socket(AF_INET, SOCK_DGRAM, 0);
        serverSide_ = socket(AF_INET, SOCK_DGRAM, 0);
        if (clientSide_ < 0 || serverSide_ < 0) {
            error = "no UDP socket";
            return false;
        }
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port. bind does not write the choice back, so the
        // same address serves both sockets, and getsockname below has to ask for the client-side
        // port.
        if (bind(clientSide_, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0 ||
            bind(serverSide_, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
            error = "cannot bind the relay";
            return false;
        }
        socklen_t length = sizeof(any);
        getsockname(clientSide_, reinterpret_cast<sockaddr*>(&any), &length);
        port_ = ntohs(any.sin_port);
        server_.sin_family = AF_INET;
        server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server_.sin_port = htons(serverPort);
        // Started last: the thread reads the sockets and server_ without a lock, so they must be
        // complete before it exists.
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    uint16_t Port() const { return port_; }
    void Stop() {
        // The order matters: flag, join, then close. Closing first would leave the thread polling
        // descriptors that may already belong to something else. The -1 values make a second call
        // harmless, which happens when RunOnce calls Stop and the destructor follows.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (clientSide_ >= 0) close(clientSide_);
        if (serverSide_ >= 0) close(serverSide_);
        clientSide_ = serverSide_ = -1;
    }

private:
    struct Datagram {
        double due = 0.0;
        bool toServer = false;
        std::vector<uint8_t> bytes;
        // Together with std::greater this puts the earliest due time on top of the queue. Jitter
        // can therefore reorder datagrams: one received at 0 ms and due at 60 is overtaken by one
        // received at 5 ms and due at 45.
        bool operator>(const Datagram& other) const { return due > other.due; }
    };

    void Receive(int socket, bool toServer) {
        // Larger than any UDP payload, so no datagram is cut short.
        uint8_t buffer[65536];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        // Does not block even if poll's readiness turns out to be stale; a blocked thread would
        // hold up both directions and Stop. Errors and empty datagrams are ignored.
        const ssize_t n = recvfrom(socket, buffer, sizeof(buffer), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                   &length);
        if (n <= 0) return;
        if (toServer) {
            // The address is learned before the loss draw, so even a dropped datagram tells the
            // relay where to send replies. The latest sender replaces the one before, which is why
            // the relay serves one client only.
            client_ = from;
            hasClient_ = true;
        }
        // Both directions draw from the one generator in order of arrival. The seed fixes the
        // sequence of draws, but which datagram gets which draw still depends on timing.
        if (loss_(random_)) return;
        // With the present constants the delay stays between 0.04 and 0.06 s; the clamp matters
        // only if the jitter is made larger than the delay.
        const double delay = std::max(0.0, kDelaySeconds + jitter_(random_));
        queue_.push({Now() + delay, toServer, std::vector<uint8_t>(buffer, buffer + n)});
    }

    void Run() {
        while (!stop_) {
            pollfd fds[2] = {{clientSide_, POLLIN, 0}, {serverSide_, POLLIN, 0}};
            // The 1 ms timeout bounds how late a queued datagram leaves and how long Stop waits.
            // Each pass takes at most one datagram per socket; if more are waiting, the next poll
            // returns at once.
            poll(fds, 2, 1);
            if (fds[0].revents & POLLIN) Receive(clientSide_, true);
            if (fds[1].revents & POLLIN) Receive(serverSide_, false);
            const double now = Now();
            while (!queue_.empty() && queue_.top().due <= now) {
                // The reference is valid only until the pop, so the send has to come first.
                const Datagram& d = queue_.top();
                if (d.toServer) {
                    sendto(serverSide_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server_),
                           sizeof(server_));
                } else if (hasClient_) {
                    sendto(clientSide_, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&client_),
                           sizeof(client_));
                }
                queue_.pop();
            }
        }
    }

    int clientSide_ = -1;
    int serverSide_ = -1;
    uint16_t port_ = 0;
    sockaddr_in server_{};
    sockaddr_in client_{};
    bool hasClient_ = false;
    // Atomic because Stop sets it from another thread. The generator, the queue and the client
    // address are used by the relay thread alone and need no lock.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mt19937 random_{kRelaySeed};
    std::bernoulli_distribution loss_{kLossRate};
    std::uniform_real_distribution<double> jitter_{-kJitterSeconds, kJitterSeconds};
    std::priority_queue<Datagram, std::vector<Datagram>, std::greater<Datagram>> queue_;
};

struct Figures {
    uint64_t acknowledged = 0;
    uint64_t mispredicted = 0;
    // Rises by one per compared acknowledgement in a row that missed, and starts again after a
    // match. Print converts it to seconds at 0.02 s each.
    uint32_t longestRunTicks = 0;
    std::vector<float> corrections;
    uint64_t snaps = 0;
    // Acknowledgements that passed over a sequence: the server consumed two
    // inputs in one step because one arrived after its due tick, and repeated
    // the previous input in the step before.
    uint64_t skipped = 0;
    uint64_t mispredictedAfterSkip = 0;
    // Stays false when the join times out; Print then shows the status text in place of the
    // figures.
    bool played = false;
    std::string status;
};

// Plays the script against the server at `port` and measures the prediction.
Figures Play(uint16_t port) {
    Figures figures;
    zm_client_test::FakePorts fakes;
    PacedRuntime runtime;
    ScriptedInput input;
    infra::adapters::SteadyClockAdapter clock;
    ClientController controller{nullptr, nullptr};

    std::map<uint32_t, core::Vec2> predicted;  // the first prediction made with each tick newest
    uint32_t lastAcknowledged = 0;
    uint32_t run = 0;
    int skipWindow = 0;  // acknowledgements left that follow a skipped one
    uint64_t correctionsSeen = 0;
    double joinStart = Now();
    bool started = false;

    // Two limits in turn: the join timeout until the script starts, then the play time counted
    // from its start.
    runtime.quitWhen = [&] {
        const double now = Now();
        if (input.playStart < 0.0) return now - joinStart > kJoinTimeoutSeconds;
        return now - input.playStart > kPlaySeconds;
    };
    runtime.onBeginFrame = [&] {
        ClientContext& ctx = controller.Context();
        if (!started) {
            // Connecting happens inside the first frame, and the join time is counted from here.
            // Nothing is measured before it has succeeded.
            started = application::client::internal::StartClientConnection(ctx, port);
            joinStart = Now();
            return;
        }
        // Scoring waits for this screen; the first frame that reaches it also starts the script's
        // clock and, with it, the play time.
        if (ctx.screen != 4) return;
        if (input.playStart < 0.0) input.playStart = Now();
        figures.played = true;
        const auto& session = ctx.session;
        const auto& prediction = session.prediction;
        if (prediction.predictionActive && !prediction.pendingInputs.empty()) {
            // emplace keeps the value already stored for a tick. Later frames rebuild the
            // prediction from newer server states, and overwriting would compare the server with
            // an already corrected position and hide the error.
            predicted.emplace(prediction.pendingInputs.back().tick, prediction.currentLocal.position);
        }
        const core::GameWorld* world = session.authoritative.world.get();
        const int slot = session.localPlayerSlot;
        const core::PlayerStateComponent* state = world ? world->TryGetPlayerState(slot) : nullptr;
        const core::Position* position = world ? world->TryGetPlayerPosition(slot) : nullptr;
        if (state != nullptr && position != nullptr) {
            const uint32_t acknowledged = static_cast<uint32_t>(state->inputSequence);
            // The same server state is seen on many frames; only a change of the sequence is
            // scored.
            if (acknowledged != lastAcknowledged) {
                // Going from 100 to 102 gives a difference of 2 and counts as a skip. Zero means
                // that nothing has been acknowledged yet, so the first value is not mistaken for
                // one.
                const bool skip = lastAcknowledged != 0 && acknowledged - lastAcknowledged > 1;
                if (skip) {
                    ++figures.skipped;
                    // Covers the skipping acknowledgement itself and the two after it, because the
                    // window is tested first and decremented at the end of each new
                    // acknowledgement.
                    skipWindow = 3;
                }
                lastAcknowledged = acknowledged;
                // A tick for which no prediction was stored is not scored and leaves the current
                // run as it is.
                const auto it = predicted.find(acknowledged);
                if (it != predicted.end()) {
                    ++figures.acknowledged;
                    // The straight-line distance in world units: 0.3 off in x and 0.4 in y makes
                    // 0.5, well over the 0.01 limit.
                    const float gap = std::sqrt(core::LengthSquared(it->second - position->value));
                    if (gap > kMispredictionUnits) {
                        ++figures.mispredicted;
                        if (skipWindow > 0) ++figures.mispredictedAfterSkip;
                        figures.longestRunTicks = std::max(figures.longestRunTicks, ++run);
                    } else {
                        run = 0;
                    }
                    // Drops this tick and all older ones, which later acknowledgements will not
                    // ask for; this keeps the map short over the whole run.
                    predicted.erase(predicted.begin(), std::next(it));
                }
                if (skipWindow > 0) --skipWindow;
            }
        }
        const auto& ring = session.positionCorrections;
        // `total` keeps growing while the ring holds only the latest samples. With a total of 130
        // and 125 seen, 5 are fresh; the cap at `count` avoids reading slots that have been
        // overwritten or never filled.
        const uint64_t fresh = std::min<uint64_t>(ring.total - correctionsSeen, ring.count);
        for (uint64_t k = fresh; k > 0; --k) {
            // Walks from the oldest fresh sample to the newest, k steps behind the write position.
            // Adding the ring size before subtracting keeps the index from going below zero: with
            // next = 2 and k = 5 it is the ring size minus 3.
            const float c = ring.samples[(ring.next + application::client::internal::kHistorySamples - k) %
                                         application::client::internal::kHistorySamples];
            figures.corrections.push_back(c);
            if (c >= kSnapUnits) ++figures.snaps;
        }
        correctionsSeen = ring.total;
    };

    auto network = std::make_unique<infra::adapters::ClientNetworkAdapter>(infra::content::ClientOptions{});
    application::client::ClientPorts bundle = fakes.Bundle();
    bundle.runtime = &runtime;
    bundle.input = &input;
    bundle.clock = &clock;
    application::client::ClientApplication app(bundle, controller, std::move(network));
    app.Run();
    // Read after the run, when it can still tell why a join did not succeed.
    figures.status = controller.Context().statusMessage;
    return figures;
}

// Taken by value because sorting rearranges the corrections.
void Print(const char* name, Figures f) {
    if (!f.played) {
        std::printf("%s: never entered play (%s)\n", name, f.status.c_str());
        return;
    }
    std::sort(f.corrections.begin(), f.corrections.end());
    const float largest = f.corrections.empty() ? 0.0f : f.corrections.back();
    // For 200 samples this is index 190, for a single one index 0; the index stays below the size
    // for any list that is not empty.
    const float p95 = f.corrections.empty() ? 0.0f : f.corrections[f.corrections.size() * 95 / 100];
    std::printf("%s: %llu acknowledged steps, %llu mispredicted; corrections: largest %.3f, p95 %.3f units, "
                "%llu snaps; longest mispredicted run %u ticks (%.2f s); %llu acknowledgements skipped a late "
                "input, %llu mispredicted steps within 3 acknowledgements of one\n",
                name, static_cast<unsigned long long>(f.acknowledged), static_cast<unsigned long long>(f.mispredicted),
                largest, p95, static_cast<unsigned long long>(f.snaps), f.longestRunTicks, f.longestRunTicks * 0.02,
                static_cast<unsigned long long>(f.skipped), static_cast<unsigned long long>(f.mispredictedAfterSkip));
}

int RunOnce(const char* name, bool relay) {
    bots::ServerRunner server;
    fs::path folder;
    // Every run gets a server and a folder of its own, so nothing carries over from the previous
    // run.
    if (!bots::StartInTemporaryFolder(server, ZM_SERVER_PROGRAM, "prediction-accuracy", 2, folder)) return 1;
    ImpairedRelay impaired;
    uint16_t port = server.Port();
    if (relay) {
        std::string error;
        if (!impaired.Start(port, error)) {
            std::fprintf(stderr, "%s: %s\n", name, error.c_str());
            return 1;
        }
        // The client connects to the relay in place of the server; Play does not know the
        // difference.
        port = impaired.Port();
    }
    Print(name, Play(port));
    // Play has returned, so the client is gone before the relay stops, and the server stops before
    // its folder is removed. The error_code overload keeps a failed cleanup from throwing.
    impaired.Stop();
    server.Stop(5.0);
    std::error_code ec;
    fs::remove_all(folder, ec);
    // Zero says that the setup worked. A run that never entered play is reported by Print and also
    // ends here.
    return 0;
}

// Runs argv under posix_spawnp and waits; its exit code, -1 when it could not run.
int Spawn(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    // The pointers lead into `args`, which is this function's own copy and outlives the spawn. The
    // list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // Descriptors 1 and 2 are the child's standard output and error; this process keeps its
        // own.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error itself, and then there is no child to wait for.
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit code and counts as -1, as if it had not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Differs from the 0 and 1 that RunOnce returns, so the outer process can tell a missing netem
// from a missing namespace.
constexpr int kNoNetem = 3;

}  // namespace

int main(int argc, char** argv) {
    if (enet_initialize() != 0) {
        std::fprintf(stderr, "prediction accuracy: the transport does not start\n");
        return 1;
    }
    // Inside our own network namespace: impair its loopback, then play.
    if (argc > 1 && std::string(argv[1]) == "--impaired-namespace") {
        // Loopback starts down in a new network namespace. Both directions leave through it, so
        // the delay and the loss apply once each way, as in the relay.
        if (Spawn({"ip", "link", "set", "lo", "up"}, true) != 0 ||
            Spawn({"tc", "qdisc", "add", "dev", "lo", "root", "netem", "delay", "50ms", "10ms", "loss", "10%"}, true) !=
                0) {
            return kNoNetem;
        }
        return RunOnce("impaired (netem on a private loopback)", false);
    }

    std::printf("prediction accuracy over %.0f s of scripted play alone in the arena\n", kPlaySeconds);
    // The child started below writes to the same output. Without the flushes, buffered text could
    // appear after the child's when the output is a file or pipe.
    std::fflush(stdout);
    if (RunOnce("loopback", false) != 0) return 1;
    std::fflush(stdout);
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the size reduced by one supply it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // unshare -rn creates a user namespace in which this user is mapped to root, plus a network
    // namespace, so the link can be configured without real privileges. The output is not silenced
    // because the child prints the result.
    const int namespaced = n > 0 ? Spawn({"unshare", "-rn", self, "--impaired-namespace"}, false) : -1;
    if (namespaced == 0) return 0;
    // Every other code, -1 for a failed spawn included, also ends in the relay run below; only
    // kNoNetem skips this note, since the namespace itself was there.
    if (namespaced != kNoNetem) std::printf("(no private network namespace here)\n");
    std::printf("(netem is not available: the impairment is applied by a seeded relay in this program, %u)\n",
                kRelaySeed);
    std::fflush(stdout);
    return RunOnce("impaired (seeded UDP relay, 50 ms +- 10 ms each way, 10 % loss both ways)", true);
}
