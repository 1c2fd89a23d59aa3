/*
 * Gives the client its frame time, window and cursor control, shell opening and graphics backend
 * choice, mostly by forwarding to the platform functions. BeginFrame must run once per frame
 * before GetDeltaTime is read, because it computes the step that GetDeltaTime only returns. Links
 * and folders share one opener, which tests or other callers can replace through the constructor.
 */
#include "infra/client_platform/client_runtime_adapter.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "infra/adapters/client_files/map_loading_report.h"
#include "infra/adapters/test_clock.h"
#include "infra/client_platform/shell_target.h"
#include "infra/frame/renderer.h"
#include "infra/input/pointer_input.h"
#include "infra/input/window_control.h"
#include "infra/rhi/graphics_startup.h"
#include "raylib_core/raylib.h"

namespace infra::adapters {
namespace {

// Checked before an int is cast to GraphicsApi, so out-of-range numbers never reach the graphics
// calls.
bool IsGraphicsApiNumber(int api) { return api >= 0 && api <= 2; }

// The steady clock does not follow changes to the system time, so setting the clock cannot stretch
// or reverse a frame.
double SteadySeconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) / 1e9;
}

}  // namespace

// An empty clock or opener is replaced by the default, so both can be called later without a
// check.
ClientRuntimeAdapter::ClientRuntimeAdapter(ClientUrlRule urls, FrameClock clock, ShellOpener opener)
    : urls_(std::move(urls)),
      clock_(clock ? std::move(clock) : FrameClock(SteadySeconds)),
      opener_(opener ? std::move(opener) : ShellOpener(OpenWindowsShellTarget)) {}

bool ClientRuntimeAdapter::ShouldQuit() const { return infra::ShouldQuit(); }

void ClientRuntimeAdapter::RequestQuit() { infra::RequestQuit(); }

void ClientRuntimeAdapter::BeginFrame() {
    // Under the test clock a frame is a fixed step of the game, however long it took.
    if (TestClockOn()) {
        frameDelta_ = StepTestClock();
        infra::SetSceneClock(static_cast<double>(TestClockMilliseconds()) / 1000.0);
        // The frame's effects draw their chances from the game's time, not from the start's wall clock.
        SetRandomSeed(static_cast<unsigned int>(TestClockMilliseconds()));
        return;
    }
    const double now = clock_();
    const bool finite = std::isfinite(now);
    // The step is 0 on the first frame, when the clock runs backwards and when a reading is not
    // finite. Readings of 10.000 and then 10.016 give 0.016.
    frameDelta_ = (previousTimeValid_ && finite && now >= previousFrameTime_)
                      ? static_cast<float>(now - previousFrameTime_)
                      : 0.0f;
    previousFrameTime_ = now;
    // A bad reading also spoils the frame after it: 10.0, NaN, 10.5 gives 0 twice, and steps
    // resume from 10.5.
    previousTimeValid_ = finite;
}

bool ClientRuntimeAdapter::IsToggleFullscreenPressed() const { return ::IsKeyPressed(KEY_F11); }

float ClientRuntimeAdapter::GetDeltaTime() const { return frameDelta_; }

void ClientRuntimeAdapter::ToggleBorderlessFullscreen() { infra::ToggleBorderlessFullscreen(); }

bool ClientRuntimeAdapter::IsWindowFocused() const { return ::IsWindowFocused(); }

void ClientRuntimeAdapter::SetCursorCaptured(bool captured) { infra::SetCursorCaptured(captured); }

void ClientRuntimeAdapter::ResetRelativeMouse() { infra::ResetRelativeMouse(); }

// A link that fails the URL rule or is not convertible to UTF-16 is dropped silently; the caller
// gets no result.
void ClientRuntimeAdapter::OpenUrl(const std::string& url) {
    if (!IsAllowedClientUrl(urls_, url)) return;
    std::u16string wide;
    if (!Utf8ToUtf16(url, wide)) return;
    opener_(wide, true);
}

void ClientRuntimeAdapter::ReportMapLoading(const application::MapLoadingMetrics& metrics) {
    WriteMapLoadingReport(MapLoadingReportFolder(), metrics);
}

void ClientRuntimeAdapter::OpenFolder(const std::string& path) {
    if (path.empty()) return;
    std::error_code error;
    // A relative path is resolved against the current working directory. The error_code form
    // reports failure without throwing, and whether the folder exists is not checked.
    const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) return;
    std::u16string wide;
    if (!Utf8ToUtf16(absolute.string(), wide)) return;
    opener_(wide, true);
}

int ClientRuntimeAdapter::ActiveGraphicsBackend() const { return static_cast<int>(infra::ActiveGraphicsApi()); }

bool ClientRuntimeAdapter::IsGraphicsBackendBuilt(int api) const {
    return IsGraphicsApiNumber(api) && infra::GraphicsApiBuilt(static_cast<application::client::GraphicsApi>(api));
}

bool ClientRuntimeAdapter::IsGraphicsBackendAvailable(int api) const {
    return IsGraphicsApiNumber(api) &&
           infra::GraphicsApiAvailable(static_cast<application::client::GraphicsApi>(api), nullptr);
}

// True means the restart was requested, not that it has happened. An unavailable backend returns
// false and leaves the session running; otherwise the chosen backend is recorded before the quit
// is requested.
bool ClientRuntimeAdapter::RestartWithGraphicsBackend(int api) {
    if (!IsGraphicsBackendAvailable(api)) return false;
    infra::RequestGraphicsRestart(static_cast<application::client::GraphicsApi>(api));
    infra::RequestQuit();
    return true;
}

}  // namespace infra::adapters
