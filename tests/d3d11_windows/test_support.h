// What the Windows test program's groups share: the tally, a window and a
// device started on it or headless.
#pragma once

#include "infra/rhi/d3d11/windows/d3d11_device.h"

#include <memory>
#include <string>

namespace zm_test::d3d11 {

// Counts one check; a failed one prints its text.
void Check(bool ok, const std::string &what);

template <typename T>
void CheckEq(const T &actual, const T &expected, const std::string &what) {
    Check(actual == expected, what + " (got " + std::to_string(actual) + ", expected " + std::to_string(expected) + ")");
}

HWND OpenWindow(int width, int height);
// Null after a failed check when the device does not start.
std::unique_ptr<infra::rhi::D3D11Device> StartDevice(void *window, int width, int height,
                                                     bool wholeConstantBuffers = false);

// The groups of device_draws.cpp.
void Scenes();
void StateCaches();
void Draws();
void Passes();
void WindowPasses();
void Timers();

}  // namespace zm_test::d3d11
