/*
 * Gives the settings tests a complete client context whose ports are plain objects the test can
 * set and read. SettingsRig owns the ports and points the context at them; the flow functions then
 * call them through the port interfaces. A test changes a field before the call, such as accept or
 * vulkanStarts, and reads the recorded lists afterwards in call order. Nothing resets those lists,
 * so a new rig is the way to start from empty ones.
 */
#pragma once

// Ports for the settings logic that record every call and answer from
// fields a test sets: pressed keys and codes, a gamepad frame, a window that
// takes the sizes it is given, and a settings file that can refuse writes.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "application/client/session/client_context.h"
#include "tests/client/client_fakes.h"

namespace zm_client_test {

inline constexpr int kSpaceKey = 32;
inline constexpr int kEscapeKey = 256;
inline constexpr int kLeftArrowKey = 263;
inline constexpr int kPKey = 80;

class ScriptedInput final : public ClientInputPort {
public:
    // What GetGameplayKeyBindings answers. Setting bindings replaces it, while defaults stays as
    // built and can serve as the expected value after a reset.
    GameplayKeyBindings current;
    GameplayKeyBindings defaults;
    std::vector<GameplayKeyBindings> handedBindings;
    std::vector<GamepadSettings> handedGamepads;
    // Serves both IsKeyDown and IsKeyPressed. A key therefore counts as newly pressed on each call
    // until the test removes it or calls Release.
    std::set<UiKey> pressedKeys;
    // 0 stands for no key. Polling does not use the code up, so it is returned again until it is
    // cleared.
    int pressedCode = 0;
    GamepadFrame pad;

    ScriptedInput() {
        // Left arrow, right arrow, space, tab, P and F3 for the first six.
        defaults.codes = {263, 262, 32, 258, 80, 292, 1000, 1001, 340, 263, 262};
        current = defaults;
    }
    void BeginFrame() override {}
    GameplayInput PollGameplayInput() override { return {}; }
    bool IsGameplayBindingPressed(GameplayBinding) const override { return false; }
    GameplayKeyBindings DefaultGameplayKeyBindings() const override { return defaults; }
    void SetGameplayKeyBindings(const GameplayKeyBindings& b) override {
        current = b;
        handedBindings.push_back(b);
    }
    GameplayKeyBindings GetGameplayKeyBindings() const override { return current; }
    void SetGamepadSettings(const GamepadSettings& g) override { handedGamepads.push_back(g); }
    const GamepadFrame& GetGamepadFrame() const override { return pad; }
    // One code has a name and the others show their number, such as "#80", so a test can tell
    // which code a label was made from.
    std::string DescribeInputBinding(int code) const override {
        if (code == kSpaceKey) return "Espace";
        return "#" + std::to_string(code);
    }
    bool IsKeyDown(UiKey key) const override { return pressedKeys.count(key) != 0; }
    bool IsKeyPressed(UiKey key) const override { return pressedKeys.count(key) != 0; }
    bool IsMouseButtonDown(UiMouseButton) const override { return false; }
    bool IsMouseButtonPressed(UiMouseButton) const override { return false; }
    bool IsMouseButtonReleased(UiMouseButton) const override { return false; }
    core::Vec2 GetMousePosition() const override { return {}; }
    bool IsPointerInsideWindow() const override { return true; }
    float GetMouseWheelMove() const override { return 0.0f; }
    int PollPressedBindingKey() override { return pressedCode; }

    // Nothing pressed: the state of the next frame.
    void Release() {
        pressedKeys.clear();
        pressedCode = 0;
        pad = GamepadFrame{};
    }
};

// Starts as a 1280x720 window in mode 0, which is the size a cancelled preview returns to.
class RecordingDisplay final : public ClientDisplayPort {
public:
    int mode = 0;
    int width = 1280;
    int height = 720;
    // Tests refer to these by index: 0 is -1, 2 is 60, 3 is 120, 4 is 144 and 7 is 0. Changing the
    // order changes what they expect.
    std::vector<int> fpsOptions{-1, 30, 60, 120, 144, 165, 240, 0};
    std::vector<std::pair<int, int>> windowedSizes;
    std::vector<int> windowModes;
    std::vector<RenderQualityOptions> qualities;
    std::vector<std::pair<int, bool>> presentations;
    std::vector<float> sharpness;

    int ScreenWidth() const override { return width; }
    int ScreenHeight() const override { return height; }
    int GetWindowMode() const override { return mode; }
    void SetWindowMode(int m) override {
        mode = m;
        windowModes.push_back(m);
    }
    // Takes any size in any mode without limits, so a clamped or missing entry in windowedSizes is
    // the work of the settings code and not of this fake.
    void SetWindowedSize(int w, int h) override {
        width = w;
        height = h;
        windowedSizes.emplace_back(w, h);
    }
    void SetTextSharpness(float s) override { sharpness.push_back(s); }
    void SetRenderQualityOptions(const RenderQualityOptions& o) override { qualities.push_back(o); }
    void SetPresentationMode(int fps, bool adaptive) override { presentations.emplace_back(fps, adaptive); }
    int FpsIndexToValue(int index) const override {
        return index >= 0 && index < static_cast<int>(fpsOptions.size()) ? fpsOptions[static_cast<size_t>(index)] : 0;
    }
    // A value not in the list gives the last index: 75 returns 7, the entry for 0. A caller that
    // must tell "not offered" from 0 has to compare the value at the returned index with the one
    // it asked for.
    int FpsValueToIndex(int value) const override {
        for (size_t i = 0; i < fpsOptions.size(); ++i) {
            if (fpsOptions[i] == value) return static_cast<int>(i);
        }
        return static_cast<int>(fpsOptions.size()) - 1;
    }
};

class RecordingAudio final : public ClientAudioPort {
public:
    std::vector<AudioVolumes> volumes;
    void SetVolumes(const AudioVolumes& v) override { volumes.push_back(v); }
    void UpdateMenuMusic(bool, float) override {}
    void PlayKillSound() override {}
};

class RecordingSettingsFile final : public SettingsPort {
public:
    bool accept = true;
    std::vector<ClientSettings> writes;  // every Save, refused ones included
    // Reports that there is nothing to load and leaves the argument unchanged.
    bool Load(ClientSettings&) override { return false; }
    bool Save(const ClientSettings& s) override {
        // Recorded before the answer, so the length of writes counts attempts and not successes.
        writes.push_back(s);
        return accept;
    }
};

class RecordingRuntime final : public RuntimePort {
public:
    bool restartResult = true;
    bool vulkanStarts = true;  // whether this computer could start Vulkan
    std::vector<int> restarts;
    // Built and available are separate answers: with vulkanStarts off, api 2 is still built but
    // cannot start. Other values than 0 and 2 are refused by both.
    bool IsGraphicsBackendBuilt(int api) const override { return api == 0 || api == 2; }
    bool IsGraphicsBackendAvailable(int api) const override { return api == 0 || (api == 2 && vulkanStarts); }
    bool ShouldQuit() const override { return false; }
    void RequestQuit() override {}
    bool IsToggleFullscreenPressed() const override { return false; }
    float GetDeltaTime() const override { return 0.016f; }
    void ToggleBorderlessFullscreen() override {}
    bool IsWindowFocused() const override { return true; }
    void SetCursorCaptured(bool) override {}
    void ResetRelativeMouse() override {}
    bool RestartWithGraphicsBackend(int api) override {
        // A refused restart is recorded too; an empty list means that the settings code never
        // asked.
        restarts.push_back(api);
        return restartResult;
    }
    std::vector<std::string> opened;  // the links handed to the browser
    void OpenUrl(const std::string& url) override { opened.push_back(url); }
};

// A client state record wired to the recording ports, in the menu.
struct SettingsRig {
    // The ports are declared before ctx, so they are destroyed after it and its pointers stay
    // valid for its whole life. Those pointers lead to members of this same object, so a rig is
    // used in place and not copied.
    ScriptedInput input;
    RecordingDisplay display;
    RecordingAudio audio;
    RecordingSettingsFile file;
    RecordingRuntime runtime;
    ManualClock clock;
    ClientContext ctx;

    SettingsRig() {
        // Runs before the ports are connected, so nothing it does shows up in the recorded lists.
        application::client::internal::InitializeClientContext(ctx);
        ctx.input = &input;
        ctx.display = &display;
        ctx.audio = &audio;
        ctx.settings = &file;
        ctx.runtime = &runtime;
        ctx.clock = &clock;
    }
};

}  // namespace zm_client_test
