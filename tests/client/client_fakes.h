/*
 * Lets the client logic run in a test without a window, sound, transport or settings file. The
 * fakes answer from public fields that a test sets beforehand, and record calls in public lists
 * and counters that it reads afterwards; calls of no interest do nothing. FakePorts owns the frame
 * ports and hands out plain pointers to them. WiredContext joins them to a ClientContext and gives
 * that context a RecordingNetwork to own. Because the pointers lead to members, neither object may
 * be moved or copied while client code uses it.
 */
#pragma once

// Stand-ins for the client's platform ports that record what the logic asked
// of them, and a client state record wired to them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "application/client/session/client_context.h"
#include "application/clock_port.h"

namespace zm_client_test {

using namespace application::client;
using application::client::internal::ClientContext;

// Time moves only when a test changes now or the code under test sleeps, so deadlines and
// durations can be compared exactly.
class ManualClock final : public application::ClockPort {
public:
    // Starting away from zero lets a test tell a recorded time from a field left at 0.
    double now = 100.0;
    double NowSeconds() const override { return now; }
    // Returns at once and moves the clock forward by the time asked for, so code that waits still
    // sees time pass.
    void SleepFor(double seconds) override { now += seconds; }
};

// Holds its own copy of the message, so it can be read after the sender's message is gone.
struct SentMessage {
    std::optional<uint32_t> peer;  // none: to the server
    application::NetworkMessage message;
    bool reliable = false;
};

// Delivers nothing by itself: a test calls the client's handlers directly or feeds events through
// onPoll.
class RecordingNetwork final : public application::ClientNetworkPort {
public:
    // Send and SendToServer share this list, so an index gives a message's place in the whole
    // order of sending.
    std::vector<SentMessage> sent;
    std::vector<std::pair<std::string, uint16_t>> connects;
    // When false, InitClient fails, but the attempt is still added to connects.
    bool initResult = true;
    // Zero plays a send that put nothing on the wire; the message is recorded all the same.
    uint64_t sendBytes = 10;  // what every send reports
    int flushes = 0;
    int shutdowns = 0;
    application::MapTransferProgress progress;
    // Delivers the frame's events from inside Poll, as a transport would.
    std::function<void(const application::NetworkCallbacks&)> onPoll;

    bool InitClient(const std::string& host, uint16_t port) override {
        connects.emplace_back(host, port);
        return initResult;
    }
    // No round trip has ever been measured here, so callers get the case without a value.
    std::optional<uint32_t> RoundTripTimeMs() const override { return std::nullopt; }
    application::MapTransferProgress LoadingProgress() const override { return progress; }
    void Poll(int, const application::NetworkCallbacks& callbacks) override {
        // Calling an empty std::function throws, so a test that sets no events needs this check.
        if (onPoll) onPoll(callbacks);
    }
    uint64_t Send(uint32_t peer, const application::NetworkMessage& message, bool reliable) override {
        sent.push_back({peer, message, reliable});
        return sendBytes;
    }
    uint64_t SendToServer(const application::NetworkMessage& message, bool reliable) override {
        sent.push_back({std::nullopt, message, reliable});
        return sendBytes;
    }
    void Flush() override { ++flushes; }
    // Only counts, leaving the recorded messages readable after the client has closed the
    // connection.
    void Shutdown() override { ++shutdowns; }

    // Returns copies in sending order, so the result stays valid when later sends make the list
    // grow. M must be one of the message variant's alternatives, or the call does not compile.
    template <typename M>
    std::vector<M> SentOf() const {
        std::vector<M> found;
        for (const auto& s : sent) {
            // get_if gives null when the message holds another type, which skips it.
            if (const auto* m = std::get_if<M>(&s.message)) found.push_back(*m);
        }
        return found;
    }
};

// Steers a frame loop by counting BeginFrame calls against a cap, so a run ends without a window
// to close.
class FakeRuntime final : public RuntimePort {
public:
    int frames = 0;
    // With the default of 1, ShouldQuit is false before the first BeginFrame and true after it,
    // which gives a run of one frame.
    int frameCap = 1;
    std::function<bool()> quitWhen;  // ends the run early when it returns true
    std::function<void(int frame)> onBeginFrame;
    float deltaTime = 0.016f;
    bool focused = true;
    int activeBackend = 0;
    std::vector<bool> cursorCaptures;
    int relativeMouseResets = 0;
    std::vector<application::MapLoadingMetrics> loadingReports;

    // The cap is tested first, so quitWhen is not called once the cap is reached; an unset
    // quitWhen counts as false.
    bool ShouldQuit() const override { return frames >= frameCap || (quitWhen && quitWhen()); }
    // Lowers the cap to the frames already begun: the current frame can finish and the next
    // ShouldQuit returns true.
    void RequestQuit() override { frameCap = frames; }
    void BeginFrame() override {
        // Counted before the callback, so onBeginFrame receives 1 for the first frame.
        ++frames;
        if (onBeginFrame) onBeginFrame(frames);
    }
    bool IsToggleFullscreenPressed() const override { return false; }
    float GetDeltaTime() const override { return deltaTime; }
    void ToggleBorderlessFullscreen() override {}
    bool IsWindowFocused() const override { return focused; }
    void SetCursorCaptured(bool captured) override { cursorCaptures.push_back(captured); }
    void ResetRelativeMouse() override { ++relativeMouseResets; }
    int ActiveGraphicsBackend() const override { return activeBackend; }
    // Being built in and being able to start are separate answers, so a test can pose a backend
    // that is present but does not start.
    bool vulkanBuilt = false, vulkanStarts = false;
    // Backend 0 is there whatever the flags say, 2 follows its flag, and other numbers are
    // refused.
    bool IsGraphicsBackendBuilt(int api) const override { return api == 0 || (api == 2 && vulkanBuilt); }
    bool IsGraphicsBackendAvailable(int api) const override { return api == 0 || (api == 2 && vulkanStarts); }
    void ReportMapLoading(const application::MapLoadingMetrics& metrics) override { loadingReports.push_back(metrics); }
};

// Plays an idle user: no key or button is ever down and the mouse stays at the origin. Only the
// key bindings hold state.
class FakeInput final : public ClientInputPort {
public:
    GameplayKeyBindings bindings;
    // Kept apart from the current bindings, so a test can give the defaults other values and see
    // which set the client applied.
    GameplayKeyBindings defaults;
    void BeginFrame() override {}
    GameplayInput PollGameplayInput() override { return {}; }
    bool IsGameplayBindingPressed(GameplayBinding) const override { return false; }
    GameplayKeyBindings DefaultGameplayKeyBindings() const override { return defaults; }
    void SetGameplayKeyBindings(const GameplayKeyBindings& b) override { bindings = b; }
    GameplayKeyBindings GetGameplayKeyBindings() const override { return bindings; }
    std::string DescribeInputBinding(int) const override { return {}; }
    bool IsKeyDown(UiKey) const override { return false; }
    bool IsKeyPressed(UiKey) const override { return false; }
    bool IsMouseButtonDown(UiMouseButton) const override { return false; }
    bool IsMouseButtonPressed(UiMouseButton) const override { return false; }
    bool IsMouseButtonReleased(UiMouseButton) const override { return false; }
    core::Vec2 GetMousePosition() const override { return {}; }
    bool IsPointerInsideWindow() const override { return true; }
    float GetMouseWheelMove() const override { return 0.0f; }
    int PollPressedBindingKey() override { return 0; }
};

// UpdateMenuMusic adds to musicActive and frameTimes together, so the same index in both belongs
// to the same call.
class FakeAudio final : public ClientAudioPort {
public:
    std::vector<bool> musicActive;
    std::vector<float> frameTimes;
    int killSounds = 0;
    std::vector<AudioVolumes> volumes;
    void SetVolumes(const AudioVolumes& v) override { volumes.push_back(v); }
    void UpdateMenuMusic(bool active, float dt) override {
        musicActive.push_back(active);
        frameTimes.push_back(dt);
    }
    void PlayKillSound() override { ++killSounds; }
};

class FakeDisplay final : public ClientDisplayPort {
public:
    std::vector<int> windowModes;
    std::vector<std::pair<int, int>> windowedSizes;
    int ScreenWidth() const override { return 1280; }
    int ScreenHeight() const override { return 720; }
    // Reads back the last mode the client set, or 1 before any was set; an empty windowModes shows
    // that none was.
    int GetWindowMode() const override { return windowModes.empty() ? 1 : windowModes.back(); }
    void SetWindowMode(int mode) override { windowModes.push_back(mode); }
    void SetWindowedSize(int width, int height) override { windowedSizes.emplace_back(width, height); }
    void SetTextSharpness(float) override {}
    std::vector<RenderQualityOptions> qualities;
    void SetRenderQualityOptions(const RenderQualityOptions& options) override { qualities.push_back(options); }
    void SetPresentationMode(int, bool) override {}
    int FpsIndexToValue(int) const override { return -1; }
    int FpsValueToIndex(int) const override { return 0; }
};

// Describes one state of the work: done equal to total is finished, a smaller done is still
// running, and a non-empty error is a failure whatever the counts.
inline GamePreparation Preparation(uint32_t done, uint32_t total, std::string error = {}) {
    GamePreparation preparation;
    preparation.done = done;
    preparation.total = total;
    preparation.error = std::move(error);
    return preparation;
}

// Draws nothing and prepares nothing; it counts the requests and reports whatever progress the
// test has chosen.
class FakeRender final : public ClientRenderPort {
public:
    std::vector<std::string> connectingTexts;
    int gameFrames = 0;
    int prepares = 0;
    int cancels = 0;
    GamePreparation preparation = Preparation(1, 1);  // done at once unless a test says otherwise
    // Which draw each frame made, in order: "connecting" or "game".
    std::vector<std::string> draws;

    void RenderGame(const core::GameState&, const application::MapVisual&, int, const HudState&, float,
                    const core::Vec2*) override {
        ++gameFrames;
        draws.push_back("game");
    }
    void RenderConnecting(const std::string& status) override {
        connectingTexts.push_back(status);
        draws.push_back("connecting");
    }
    void RenderMenu(MenuViewState&, int, MenuActions&) override {}
    void RenderSettings(MenuViewState&, SettingsActions&) override {}
    void RenderPausedGame(const core::GameState&, const application::MapVisual&, int, const HudState&, float,
                          MenuViewState&, int, PauseOverlayActions&) override {}
    void PrepareGame(const core::GameState&, const application::MapVisual&, int) override { ++prepares; }
    // The answer stays the same until a test replaces it: neither PrepareGame nor
    // CancelGamePreparation resets it.
    GamePreparation PollGamePreparation() override { return preparation; }
    void CancelGamePreparation() override { ++cancels; }
};

// Load has three outcomes: recovered edits the caller's record, stored replaces it, and with
// neither set the load fails.
class FakeSettings final : public SettingsPort {
public:
    std::optional<ClientSettings> stored;  // none: no settings file
    // A damaged file: what it gives over the record the load is handed.
    std::function<void(ClientSettings&)> recovered;
    std::string unreadableCopy;            // what a load kept aside, handed out once
    bool unopened = false;                 // a file there that could not be opened
    int saves = 0;
    bool Load(ClientSettings& settings) override {
        // Takes precedence over stored. The caller's record is edited in place, so fields the
        // function leaves alone keep the values they came with.
        if (recovered) {
            recovered(settings);
            return true;
        }
        // A failed load must leave the caller's record untouched, so this returns before any
        // assignment.
        if (!stored) return false;
        settings = *stored;
        return true;
    }
    // The exchange empties the field as it reads it, so a second call returns an empty string.
    std::string TakeUnreadableCopy() override { return std::exchange(unreadableCopy, std::string()); }
    bool HoldsUnopenedFile() const override { return unopened; }
    std::vector<std::string> notAllowed;  // the keys whose loaded value the game refused
    // Copies the key into a string of its own, because a string_view may not outlive the call.
    void ReportSettingNotAllowed(std::string_view key) override { notAllowed.emplace_back(key); }
    // Counts the save without keeping the values: stored does not change, so a later Load gives
    // the same record as before.
    bool Save(const ClientSettings&) override {
        ++saves;
        unopened = false;
        return true;
    }
};

// An account port that records the joins the logic abandons and answers nothing.
class RecordingAccount final : public AccountPort {
public:
    std::vector<uint64_t> cancelled;
    void Start() override {}
    void BeginLogin() override {}
    void BeginPasswordLogin(const std::string&, const std::string&) override {}
    void SignOut() override {}
    void StartPlaySession() override {}
    void Heartbeat(uint32_t) override {}
    void ClosePlaySession(uint32_t) override {}
    void PrepareJoin(const std::string&, uint64_t) override {}
    void ProveJoin(uint64_t, const std::string&, const std::array<uint8_t, 32>&) override {}
    void CancelJoin(uint64_t requestId) override { cancelled.push_back(requestId); }
    void ReadDevelopmentServers(uint64_t) override {}
    // No event ever arrives, so a request the client makes stays unanswered.
    std::optional<AccountEvent> Poll() override { return std::nullopt; }
};

// Every frame port at hand, and the bundle that points at them.
struct FakePorts {
    FakeRuntime runtime;
    FakeInput input;
    FakeAudio audio;
    FakeDisplay display;
    FakeRender render;
    FakeSettings settings;
    ManualClock clock;

    // The pointers lead into this object, which must outlive the bundle. No network or account is
    // set here; a test that needs one adds it.
    ClientPorts Bundle() {
        ClientPorts ports;
        ports.runtime = &runtime;
        ports.input = &input;
        ports.audio = &audio;
        ports.display = &display;
        ports.render = &render;
        ports.settings = &settings;
        ports.clock = &clock;
        return ports;
    }
};

// A context wired to fake ports and a recording network, as Run would leave it.
struct WiredContext {
    // Declared before ctx so that it is destroyed after it: the context's port pointers stay valid
    // while the context is torn down.
    FakePorts ports;
    ClientContext ctx;
    // Does not own the object; it is valid only as long as ctx.network still holds that same
    // network.
    RecordingNetwork* network = nullptr;

    WiredContext() {
        // Goes first, so that initialising the context cannot overwrite the pointers set below.
        application::client::internal::InitializeClientContext(ctx);
        ctx.runtime = &ports.runtime;
        ctx.input = &ports.input;
        ctx.audio = &ports.audio;
        ctx.display = &ports.display;
        ctx.render = &ports.render;
        ctx.settings = &ports.settings;
        ctx.clock = &ports.clock;
        auto owned = std::make_unique<RecordingNetwork>();
        // Taken before the move, which leaves owned empty.
        network = owned.get();
        ctx.network = std::move(owned);
    }
};

}  // namespace zm_client_test
