/*
 * Implements the two interfaces that playback depends on with public fields and simple answers, so
 * a test needs neither a window nor a device. The test sets fields on the input before a frame and
 * reads the screen's fields after it. The input repeats what was set until it is cleared or
 * changed. The screen counts calls, keeps the values of the last drawn frame and collects the
 * transition messages in order.
 */
#pragma once

// Stand-ins for the client's input and the renderer: the player reads keys
// and the pointer from one, and draws through the other, which notes what
// it was asked to draw.

#include <set>
#include <string>
#include <vector>

#include "application/client/session/client_ports.h"
#include "infra/replay/native_replay.h"

namespace replay_ports {

using application::client::UiKey;

// Only the interface keys, the pointer, the primary button and the pad can be scripted. Gameplay
// input, bindings and the wheel give neutral answers.
class ScriptedInput final : public application::client::ClientInputPort {
public:
    // One frame's state; cleared edges each frame by the test.
    std::set<UiKey> pressed;
    std::set<UiKey> down;
    // Starts at negative coordinates, so no control is under the pointer until a test places it.
    core::Vec2 pointer{-1.0f, -1.0f};
    bool inside = true;
    bool buttonPressed = false;
    bool buttonDown = false;
    bool buttonReleased = false;
    application::client::GamepadFrame pad;

    // Drops the edges and the whole pad state. Held keys, buttonDown and the pointer stay, so that
    // a drag can span several frames.
    void Clear() {
        pressed.clear();
        buttonPressed = false;
        buttonReleased = false;
        pad = {};
    }

    void BeginFrame() override {}
    application::client::GameplayInput PollGameplayInput() override { return {}; }
    bool IsGameplayBindingPressed(application::client::GameplayBinding) const override { return false; }
    application::client::GameplayKeyBindings DefaultGameplayKeyBindings() const override { return {}; }
    void SetGameplayKeyBindings(const application::client::GameplayKeyBindings&) override {}
    application::client::GameplayKeyBindings GetGameplayKeyBindings() const override { return {}; }
    // Returns a reference to the field itself, so what a caller sees changes with the next Clear.
    const application::client::GamepadFrame& GetGamepadFrame() const override { return pad; }
    std::string DescribeInputBinding(int) const override { return {}; }
    bool IsKeyDown(UiKey key) const override { return down.count(key) != 0; }
    bool IsKeyPressed(UiKey key) const override { return pressed.count(key) != 0; }
    // Other buttons are reported as up, here and in the two edge queries.
    bool IsMouseButtonDown(application::client::UiMouseButton b) const override {
        return b == application::client::UiMouseButton::Primary && buttonDown;
    }
    bool IsMouseButtonPressed(application::client::UiMouseButton b) const override {
        return b == application::client::UiMouseButton::Primary && buttonPressed;
    }
    bool IsMouseButtonReleased(application::client::UiMouseButton b) const override {
        return b == application::client::UiMouseButton::Primary && buttonReleased;
    }
    core::Vec2 GetMousePosition() const override { return pointer; }
    bool IsPointerInsideWindow() const override { return inside; }
    float GetMouseWheelMove() const override { return 0.0f; }
    int PollPressedBindingKey() override { return 0; }
};

class NotingScreen final : public infra::replay::PlaybackScreen {
public:
    int width = 640;
    int height = 240;
    // Left at its defaults, it lets playback start. Setting an error here makes the preparation
    // fail.
    application::client::GamePreparation preparation;  // what the poll answers
    int prepared = 0;
    int cancelled = 0;
    int rendered = 0;
    int resets = 0;
    int killSounds = 0;
    // The last values start at -1, so that "nothing drawn yet" differs from a real time of 0 or
    // slot 0.
    double lastSceneSeconds = -1.0;
    int lastFollowed = -1;
    std::string lastHeading;  // the HUD's queue label of the last frame drawn
    float lastCovered = -1.0f;  // the HUD's bottom that the bar covers, in the last frame
    float lastDt = -1.0f;
    std::vector<std::string> transitions;

    int ScreenWidth() const override { return width; }
    int ScreenHeight() const override { return height; }
    void PrepareGame(const core::GameState&, const application::MapVisual&, int) override { ++prepared; }
    application::client::GamePreparation PollGamePreparation() override { return preparation; }
    void CancelGamePreparation() override { ++cancelled; }
    void RenderPlayback(const core::GameState&, const application::MapVisual&, int followedSlot,
                        const application::client::HudState& hud, float dt, double sceneSeconds) override {
        // Copies the few values that tests compare; each frame overwrites those of the one before,
        // so read them before drawing again.
        ++rendered;
        lastHeading = hud.matchmakingLabel;
        lastCovered = hud.coveredBottom;
        lastFollowed = followedSlot;
        lastDt = dt;
        lastSceneSeconds = sceneSeconds;
    }
    void ResetWorldMoment() override { ++resets; }
    void PlayKillSound() override { ++killSounds; }
    // Keeps the whole history: the front is the first message shown, the back the latest.
    void DrawTransition(const std::string& message) override { transitions.push_back(message); }
};

}  // namespace replay_ports
