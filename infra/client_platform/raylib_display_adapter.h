#pragma once

// The client's display port over the window and the renderer: screen size,
// window mode and windowed size, text sharpness, render quality, the
// presentation and frame pacing, and the frame-rate limit choices.

#include "application/client/session/client_ports.h"

namespace infra::adapters {

class RaylibDisplayAdapter final : public application::client::ClientDisplayPort {
public:
    ~RaylibDisplayAdapter() override {}

    int ScreenWidth() const override;
    int ScreenHeight() const override;
    int GetWindowMode() const override;
    void SetWindowMode(int mode) override;
    // Only a windowed window is resized, to 640..3840 by 360..2160.
    void SetWindowedSize(int width, int height) override;
    void SetTextSharpness(float sharpness) override;
    void SetRenderQualityOptions(const application::client::RenderQualityOptions& options) override;
    void SetPresentationMode(int fpsLimit, bool adaptiveSync) override;
    void SetFrameActivity(bool focused, bool inGame) override;
    int FpsIndexToValue(int index) const override;
    int FpsValueToIndex(int value) const override;
};

}  // namespace infra::adapters
