#pragma once

// The ports through which the client logic reaches the window, input, sound,
// drawing and settings. Operations with a body here are optional for an
// adapter: leaving them out gives the default.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "application/client/session/game_preparation.h"
#include "application/client/session/map_loading_metrics.h"
#include "application/client/settings/client_settings.h"
#include "application/client/view/hud_state.h"
#include "application/client/view/render_quality.h"
#include "application/client/view/ui_input.h"
#include "core/vec2.h"

namespace core {
struct GameState;
}
namespace application {
struct MapVisual;
class ClockPort;
class MapRepositoryPort;
}  // namespace application
namespace application::tutorial {
class StorePort;
}

namespace application::client {

class RuntimePort {
public:
    virtual ~RuntimePort() = default;
    virtual bool ShouldQuit() const = 0;
    virtual void RequestQuit() = 0;
    virtual void BeginFrame() {}
    virtual bool IsToggleFullscreenPressed() const = 0;
    virtual float GetDeltaTime() const = 0;  // seconds
    virtual void ToggleBorderlessFullscreen() = 0;
    virtual bool IsWindowFocused() const = 0;
    virtual void SetCursorCaptured(bool captured) = 0;
    virtual void ResetRelativeMouse() = 0;
    virtual void OpenUrl(const std::string&) {}
    virtual void ReportMapLoading(const MapLoadingMetrics&) {}
    // A UTF-8 folder path shown in the user's file manager; nothing is reported back.
    virtual void OpenFolder(const std::string&) {}
    virtual int ActiveGraphicsBackend() const { return 0; }
    virtual bool IsGraphicsBackendBuilt(int api) const { return api == 0; }
    virtual bool IsGraphicsBackendAvailable(int api) const { return api == 0; }
    virtual bool RestartWithGraphicsBackend(int) { return false; }
};

class ClientInputPort {
public:
    virtual ~ClientInputPort() = default;
    // Samples keys, buttons and the pointer; every query below answers for that sample.
    virtual void BeginFrame() = 0;
    virtual GameplayInput PollGameplayInput() = 0;
    virtual bool IsGameplayBindingPressed(GameplayBinding binding) const = 0;
    virtual GameplayKeyBindings DefaultGameplayKeyBindings() const = 0;
    virtual GameplayKeyBindings GetGameplayKeyBindings() const = 0;
    virtual void SetGameplayKeyBindings(const GameplayKeyBindings& bindings) = 0;
    virtual std::string DescribeInputBinding(int code) const = 0;
    // The binding code pressed this frame, 0 for none; each is handed out once.
    virtual int PollPressedBindingKey() = 0;
    virtual void SetGamepadSettings(const GamepadSettings&) {}
    virtual const GamepadFrame& GetGamepadFrame() const;
    virtual std::string GetGamepadName() const { return {}; }
    // All false while the window has no focus.
    virtual bool IsKeyDown(UiKey key) const = 0;
    virtual bool IsKeyPressed(UiKey key) const = 0;
    virtual bool IsMouseButtonDown(UiMouseButton button) const = 0;
    virtual bool IsMouseButtonPressed(UiMouseButton button) const = 0;
    virtual bool IsMouseButtonReleased(UiMouseButton button) const = 0;
    virtual core::Vec2 GetMousePosition() const = 0;
    virtual bool IsPointerInsideWindow() const = 0;
    virtual float GetMouseWheelMove() const = 0;  // positive away from the user
    // The paths dropped on the window since the last call.
    virtual std::vector<std::string> TakeDroppedFiles() { return {}; }
    // The text typed since the last call, then forgotten.
    virtual std::string TakeTextInput() { return {}; }
    virtual std::string ReadClipboardText() const { return {}; }
    // Where the pointer was when the button last went down and up: a slow
    // frame may see the pointer move on after a click, which still belongs
    // where it was made.
    virtual core::Vec2 GetMousePressPosition(UiMouseButton) const { return GetMousePosition(); }
    virtual core::Vec2 GetMouseReleasePosition(UiMouseButton) const { return GetMousePosition(); }
};

class ClientAudioPort {
public:
    virtual ~ClientAudioPort() = default;
    virtual void SetVolumes(const AudioVolumes& volumes) = 0;
    virtual void UpdateMenuMusic(bool active, float dt) = 0;
    virtual void PlayKillSound() = 0;
};

class ClientDisplayPort {
public:
    virtual ~ClientDisplayPort() = default;
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
    virtual int GetWindowMode() const = 0;
    virtual void SetWindowMode(int mode) = 0;  // 0 windowed, 1 borderless, 2 fullscreen
    virtual void SetWindowedSize(int, int) {}
    virtual void SetTextSharpness(float sharpness) = 0;
    virtual void SetRenderQualityOptions(const RenderQualityOptions& options) = 0;
    // fpsLimit: negative follows the screen, 0 unlimited, else frames per second.
    virtual void SetPresentationMode(int fpsLimit, bool adaptiveSync) = 0;
    virtual void SetFrameActivity(bool, bool) {}
    // The frame-rate limit of an entry of the display's choices, 0 outside them.
    virtual int FpsIndexToValue(int index) const = 0;
    // The entry holding a limit; the last entry when none does.
    virtual int FpsValueToIndex(int value) const = 0;
};

class ClientRenderPort {
public:
    virtual ~ClientRenderPort() = default;
    virtual void RenderGame(const core::GameState& state, const MapVisual& visual, int localPlayerId,
                            const HudState& hud, float dt, const core::Vec2* cameraTarget) = 0;
    virtual void RenderConnecting(const std::string& status) = 0;
    // The screens fill the intents and may write back the view's edit buffers.
    virtual void RenderMenu(MenuViewState& view, int settingsPanel, MenuActions& actions) = 0;
    virtual void RenderSettings(MenuViewState& view, SettingsActions& actions) = 0;
    virtual void RenderPausedGame(const core::GameState& state, const MapVisual& visual, int localPlayerId,
                                  const HudState& hud, float dt, MenuViewState& view, int settingsPanel,
                                  PauseOverlayActions& actions) = 0;
    virtual void PrepareGame(const core::GameState& state, const MapVisual& visual, int localSlot) = 0;
    virtual GamePreparation PollGamePreparation() = 0;
    virtual void CancelGamePreparation() = 0;
    // Forgets the match's passing effects (debris, trails, scorches, shake),
    // as a jump in a replay's time needs.
    virtual void ResetWorldMoment() {}
    virtual void SetTutorialMode(bool) {}
    // True when the player asked to cancel the attempt.
    virtual bool RenderConnectionAttempt(const MenuViewState& view) {
        RenderConnecting(view.statusMessage);
        return false;
    }
};

class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    // False when no settings file was read; the record then keeps what it held.
    virtual bool Load(ClientSettings& settings) = 0;
    virtual bool Save(const ClientSettings& settings) = 0;
    // The name under which a load kept an unreadable settings file aside,
    // handed out once; empty when there is nothing to tell.
    virtual std::string TakeUnreadableCopy() { return {}; }
    // True while the file the last load found could not be opened (its
    // permissions or its owner): the game leaves it as it is, and the next
    // save moves it aside, whole, before writing.
    virtual bool HoldsUnopenedFile() const { return false; }
    // Tells the player that the loaded value of `key` is none the running
    // game allows, so the setting returned to its default.
    virtual void ReportSettingNotAllowed(std::string_view key) { (void)key; }
};

struct LocalSessionConfig;

// What a local server is doing, as the local-session port last saw it.
struct LocalSessionStatus {
    int state = 0;  // 0 idle, 1 starting, 2 ready, 3 stopping, 4 failed
    uint16_t port = 0;      // the server's UDP port once ready
    std::string sessionId;  // the 32-character id of the current or last session
    std::string message;    // the last failure or stop text
};

// The dedicated server run beside the client for local games and the tutorial.
class LocalSessionPort {
public:
    virtual ~LocalSessionPort() = default;
    // Starts a server for the configuration; false with the reason in `error`.
    virtual bool Start(const LocalSessionConfig& config, std::string& error) = 0;
    // Advances the session (readiness, time-outs, the end of the process); once per frame.
    virtual LocalSessionStatus Poll() = 0;
    // Asks the running server to stop; returns at once.
    virtual void Stop() = 0;
    // Fills the configuration from the saved preset; false when there is none
    // or it broke a rule, the values that kept the rules then still taken.
    virtual bool LoadPreset(LocalSessionConfig&) const { return false; }
    virtual void SavePreset(const LocalSessionConfig&) const {}
};

}  // namespace application::client
