/*
 * Passes the display port's calls on to raylib, the renderer and the text shaders, and stores
 * nothing itself. The one decision made here is in SetWindowedSize, which checks the window mode
 * and limits the size.
 */
#include "infra/client_platform/raylib_display_adapter.h"

#include <algorithm>

#include "infra/draw/ui_shaders.h"
#include "infra/frame/renderer.h"
#include "infra/input/window_control.h"
#include "raylib_core/raylib.h"

namespace infra::adapters {
namespace {

constexpr int kWindowedMode = 0;
constexpr int kMinWidth = 640;
constexpr int kMaxWidth = 3840;
constexpr int kMinHeight = 360;
constexpr int kMaxHeight = 2160;

}  // namespace

int RaylibDisplayAdapter::ScreenWidth() const { return GetScreenWidth(); }
int RaylibDisplayAdapter::ScreenHeight() const { return GetScreenHeight(); }
int RaylibDisplayAdapter::GetWindowMode() const { return infra::GetWindowMode(); }
// The number is cast without a range check, so the callee receives whatever the caller passed.
void RaylibDisplayAdapter::SetWindowMode(int mode) {
    infra::SetClientWindowMode(static_cast<application::client::WindowMode>(mode));
}

// A size given in another mode is dropped, not remembered, so windowed mode must be in force
// before this call.
void RaylibDisplayAdapter::SetWindowedSize(int width, int height) {
    // Borderless and fullscreen windows keep the monitor's size.
    if (infra::GetWindowMode() != kWindowedMode) return;
    // Each side is limited on its own, so the aspect ratio may change: 5000 by 200 becomes 3840 by
    // 360.
    const int w = std::clamp(width, kMinWidth, kMaxWidth);
    const int h = std::clamp(height, kMinHeight, kMaxHeight);
    // An unchanged size makes no window call, so repeating the same setting costs nothing.
    if (w != GetScreenWidth() || h != GetScreenHeight()) SetWindowSize(w, h);
}

void RaylibDisplayAdapter::SetTextSharpness(float sharpness) { infra::ui::SetTextSharpness(sharpness); }

void RaylibDisplayAdapter::SetRenderQualityOptions(const application::client::RenderQualityOptions& options) {
    infra::SetRenderQualityOptions(options);
}

void RaylibDisplayAdapter::SetPresentationMode(int fpsLimit, bool adaptiveSync) {
    infra::SetPresentationMode(fpsLimit, adaptiveSync);
}

void RaylibDisplayAdapter::SetFrameActivity(bool focused, bool inGame) { infra::SetFrameActivity(focused, inGame); }
int RaylibDisplayAdapter::FpsIndexToValue(int index) const { return infra::FpsIndexToValue(index); }
int RaylibDisplayAdapter::FpsValueToIndex(int value) const { return infra::FpsValueToIndex(value); }

}  // namespace infra::adapters
