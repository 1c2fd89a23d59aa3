#pragma once

// The client's input port over raylib: one snapshot of everything a frame
// asks about, taken in BeginFrame, so every screen of the frame sees the same
// input. Mouse buttons are filtered: a button already held when the window
// became active (focus regained, capture released, a modal dialog closed, a
// press that started outside) reports nothing until it is released.

#include <array>
#include <string>
#include <vector>

#include "application/client/session/client_ports.h"
#include "application/client/settings/gamepad_input.h"

namespace infra::adapters {

class RaylibInputAdapter final : public application::client::ClientInputPort {
public:
    static constexpr int kMouseButtonCount = 7;  // raylib's 0..6
    static constexpr int kUiMouseButtonCount = 3;
    static constexpr size_t kLongestText = 240;
    static constexpr size_t kMostDroppedFiles = 64;

    RaylibInputAdapter();
    ~RaylibInputAdapter() override {}

    void BeginFrame() override;
    application::client::GameplayInput PollGameplayInput() override;
    bool IsGameplayBindingPressed(application::client::GameplayBinding binding) const override;
    application::client::GameplayKeyBindings DefaultGameplayKeyBindings() const override;
    application::client::GameplayKeyBindings GetGameplayKeyBindings() const override;
    void SetGameplayKeyBindings(const application::client::GameplayKeyBindings& bindings) override;
    std::string DescribeInputBinding(int code) const override;
    // Each capture is returned once.
    int PollPressedBindingKey() override;
    void SetGamepadSettings(const application::client::GamepadSettings& settings) override;
    const application::client::GamepadFrame& GetGamepadFrame() const override;
    std::string GetGamepadName() const override;
    bool IsKeyDown(application::client::UiKey key) const override;
    bool IsKeyPressed(application::client::UiKey key) const override;
    bool IsMouseButtonDown(application::client::UiMouseButton button) const override;
    bool IsMouseButtonPressed(application::client::UiMouseButton button) const override;
    bool IsMouseButtonReleased(application::client::UiMouseButton button) const override;
    core::Vec2 GetMousePosition() const override;
    core::Vec2 GetMousePressPosition(application::client::UiMouseButton button) const override;
    core::Vec2 GetMouseReleasePosition(application::client::UiMouseButton button) const override;
    bool IsPointerInsideWindow() const override;
    float GetMouseWheelMove() const override;
    // The first 64 paths of the last drop, in the window's order.
    std::vector<std::string> TakeDroppedFiles() override;
    std::string TakeTextInput() override;
    // Empty when there is none or it is longer than 240 bytes (it is not cut).
    std::string ReadClipboardText() const override;

    // After a native dialog: the click that closed it must not reach the menus.
    void ResetAfterModalDialog();

private:
    void SnapshotGamepad(bool active);

    std::array<bool, application::client::kUiKeyCount> keyDown_{};
    std::array<bool, application::client::kUiKeyCount> keyPressed_{};
    // Down, pressed, released for the three UI buttons.
    std::array<bool, kUiMouseButtonCount * 3> mouseReport_{};
    std::array<bool, application::client::kGameplayBindingCount> bindingPressed_{};
    core::Vec2 pointer_{-1.0f, -1.0f};
    std::array<core::Vec2, kUiMouseButtonCount> pressPoints_{};
    std::array<core::Vec2, kUiMouseButtonCount> releasePoints_{};
    bool pointerInside_ = false;
    bool previousActive_ = false;
    std::array<bool, kMouseButtonCount> blocked_{};
    std::array<bool, kMouseButtonCount> previousDown_{};
    float wheel_ = 0.0f;
    int capturedBinding_ = 0;
    bool resetPending_ = false;
    int gamepadIndex_ = -1;
    std::string gamepadName_;
    application::client::GamepadSettings gamepadSettings_;
    application::client::GamepadInput gamepadState_;
    application::client::GamepadFrame gamepadFrame_;
};

}  // namespace infra::adapters
