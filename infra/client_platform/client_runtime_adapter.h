#pragma once

// The client's run-time port: quitting, the frame clock, the fullscreen key,
// focus, mouse capture, web pages and folders in the user's shell, and the
// map-loading report.

#include <functional>
#include <string>

#include "application/client/session/client_ports.h"
#include "infra/client_platform/client_url_rule.h"

namespace infra::adapters {

class ClientRuntimeAdapter final : public application::client::RuntimePort {
public:
    // Seconds of a monotonic clock; the steady clock unless a test hands another.
    using FrameClock = std::function<double()>;
    using ShellOpener = std::function<bool(const std::u16string& target, bool show)>;

    explicit ClientRuntimeAdapter(ClientUrlRule urls = {}, FrameClock clock = {}, ShellOpener opener = {});
    ~ClientRuntimeAdapter() override {}

    bool ShouldQuit() const override;
    void RequestQuit() override;
    void BeginFrame() override;
    bool IsToggleFullscreenPressed() const override;
    // 0 on the first frame and after the clock went backwards; not capped.
    float GetDeltaTime() const override;
    void ToggleBorderlessFullscreen() override;
    bool IsWindowFocused() const override;
    void SetCursorCaptured(bool captured) override;
    void ResetRelativeMouse() override;
    // Anything but an allowed address is ignored without a message.
    void OpenUrl(const std::string& url) override;
    void ReportMapLoading(const application::MapLoadingMetrics& metrics) override;
    void OpenFolder(const std::string& path) override;
    int ActiveGraphicsBackend() const override;
    // False for a number outside 0..2.
    bool IsGraphicsBackendBuilt(int api) const override;
    bool IsGraphicsBackendAvailable(int api) const override;
    // Records the request and asks to quit; the entry point restarts the
    // client after the main loop. False, with nothing recorded, for an API
    // that is not available.
    bool RestartWithGraphicsBackend(int api) override;

private:
    ClientUrlRule urls_;
    FrameClock clock_;
    ShellOpener opener_;
    double previousFrameTime_ = 0.0;
    float frameDelta_ = 0.0f;
    bool previousTimeValid_ = false;
};

}  // namespace infra::adapters
