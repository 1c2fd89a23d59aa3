/*
 * Stands in for the window, so that screens can be driven and observed without a real one. A test
 * fills the input fake's public fields, runs a frame of the code under test, and calls NextFrame
 * before setting up the next. The render fake logs a word for each draw and, for the menu, pause
 * and attempt screens, calls a function the test may install, which can act as the user by filling
 * in the actions it is handed.
 */
#pragma once

// An input port whose keys, pointer, typed text and clipboard a test sets
// frame by frame, and a render port that hands the screens' views and intents
// to the test.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "application/client/session/client_ports.h"

namespace zm_client_test {

// State changes only where the test or a setter changes it, apart from typed, which is emptied
// when it is taken.
class ScreenInput final : public application::client::ClientInputPort {
public:
    std::set<application::client::UiKey> down;
    std::set<application::client::UiKey> pressed;
    std::set<application::client::UiMouseButton> buttonsDown;
    std::set<application::client::UiMouseButton> buttonsPressed;
    std::set<application::client::GameplayBinding> bindingsPressed;
    application::client::GamepadFrame pad;
    application::client::GameplayKeyBindings bindings;
    application::client::GamepadSettings gamepadSettings;
    int gamepadSettingsCalls = 0;
    core::Vec2 mouse;
    bool inside = true;
    float wheel = 0.0f;
    std::string typed;
    std::string clipboard;

    // Forgets the presses of the last frame; held keys stay held.
    void NextFrame() {
        pressed.clear();
        buttonsPressed.clear();
        bindingsPressed.clear();
        // The whole pad frame is reset, so unlike keys in down, a pad button meant to be held has
        // to be set again for each frame.
        pad = {};
        wheel = 0.0f;
        typed.clear();
    }
    // Marks the key as pressed but not as down; a test that needs both must also insert it into
    // down.
    void Press(application::client::UiKey key) { pressed.insert(key); }

    // Does nothing, so presses set before the frame survive this call and last until NextFrame.
    void BeginFrame() override {}
    application::client::GameplayInput PollGameplayInput() override { return {}; }
    bool IsGameplayBindingPressed(application::client::GameplayBinding b) const override {
        return bindingsPressed.count(b) != 0;
    }
    void SetGameplayKeyBindings(const application::client::GameplayKeyBindings& b) override { bindings = b; }
    application::client::GameplayKeyBindings GetGameplayKeyBindings() const override { return bindings; }
    // Independent of bindings, so setting new keys leaves the defaults unchanged and a return to
    // defaults can be told apart.
    application::client::GameplayKeyBindings DefaultGameplayKeyBindings() const override { return {}; }
    void SetGamepadSettings(const application::client::GamepadSettings& s) override {
        gamepadSettings = s;
        // Counts each call, even one with unchanged settings, so a test can detect needless
        // updates.
        ++gamepadSettingsCalls;
    }
    // Returns a reference to pad itself, so a caller that keeps it sees the reset made by
    // NextFrame.
    const application::client::GamepadFrame& GetGamepadFrame() const override { return pad; }
    std::string DescribeInputBinding(int code) const override { return "key" + std::to_string(code); }
    bool IsKeyDown(application::client::UiKey key) const override { return down.count(key) != 0; }
    bool IsKeyPressed(application::client::UiKey key) const override { return pressed.count(key) != 0; }
    bool IsMouseButtonDown(application::client::UiMouseButton b) const override { return buttonsDown.count(b) != 0; }
    bool IsMouseButtonPressed(application::client::UiMouseButton b) const override {
        return buttonsPressed.count(b) != 0;
    }
    bool IsMouseButtonReleased(application::client::UiMouseButton) const override { return false; }
    core::Vec2 GetMousePosition() const override { return mouse; }
    bool IsPointerInsideWindow() const override { return inside; }
    float GetMouseWheelMove() const override { return wheel; }
    int PollPressedBindingKey() override { return 0; }
    std::string TakeTextInput() override {
        std::string text;
        // The swap leaves typed empty, so a second call in the same frame returns nothing and text
        // is not entered twice.
        text.swap(typed);
        return text;
    }
    std::string ReadClipboardText() const override { return clipboard; }
};

// Draw arguments are mostly ignored; what matters is the order of calls in draws and the few
// values kept beside it.
class ScreenRender final : public application::client::ClientRenderPort {
public:
    std::function<void(application::client::MenuViewState&, int, application::client::MenuActions&)> onMenu;
    std::function<void(application::client::MenuViewState&, int, application::client::PauseOverlayActions&)> onPause;
    std::function<bool(const application::client::MenuViewState&)> onAttempt;
    std::vector<std::string> draws;  // "menu", "settings", "pause", "attempt", "connecting" or "game"
    std::vector<float> pauseFrameTimes;
    std::vector<std::string> connectingTexts;

    void RenderGame(const core::GameState&, const application::MapVisual&, int, const application::client::HudState&,
                    float, const core::Vec2*) override {
        draws.push_back("game");
    }
    void RenderConnecting(const std::string& status) override {
        draws.push_back("connecting");
        connectingTexts.push_back(status);
    }
    void RenderMenu(application::client::MenuViewState& view, int panel,
                    application::client::MenuActions& actions) override {
        draws.push_back("menu");
        // The draw is logged before the callback runs, so the callback already finds it in draws.
        // With no callback installed the actions stay as the caller passed them.
        if (onMenu) onMenu(view, panel, actions);
    }
    void RenderSettings(application::client::MenuViewState&, application::client::SettingsActions&) override {
        draws.push_back("settings");
    }
    void RenderPausedGame(const core::GameState&, const application::MapVisual&, int,
                          const application::client::HudState&, float dt, application::client::MenuViewState& view,
                          int panel, application::client::PauseOverlayActions& actions) override {
        draws.push_back("pause");
        pauseFrameTimes.push_back(dt);
        if (onPause) onPause(view, panel, actions);
    }
    bool RenderConnectionAttempt(const application::client::MenuViewState& view) override {
        draws.push_back("attempt");
        // Shares its list with RenderConnecting, so the texts of both screens appear in one
        // sequence.
        connectingTexts.push_back(view.statusMessage);
        // Testing the function first matters: calling an empty std::function throws. Without a
        // callback the result is false.
        return onAttempt && onAttempt(view);
    }
    void PrepareGame(const core::GameState&, const application::MapVisual&, int) override {}
    application::client::GamePreparation PollGamePreparation() override {
        application::client::GamePreparation done;
        // One of one steps done, so preparation is complete at the first poll and no test has to
        // wait for it.
        done.done = done.total = 1;
        return done;
    }
    void CancelGamePreparation() override {}
};

}  // namespace zm_client_test
