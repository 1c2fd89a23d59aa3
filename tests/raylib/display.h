// Test support for the drawing library: a private Xvfb server per test
// process, a window fixture and pixel read-back helpers.
#pragma once

#include "raylib_core/raylib.h"

#include <gtest/gtest.h>

#include <string>

namespace zm_test {

// Starts Xvfb on a display it picks itself and points DISPLAY at it.
bool StartPrivateDisplay(std::string *error);
void StopPrivateDisplay();
// The process number of the private server, or -1 without one.
long PrivateDisplayServer();

// Keeps every library loaded so far until exit; call after opening a window
// outside the fixture (see display.cpp).
void PinLoadedLibraries();

// The test program's one window, handed from test to test. Each new window is
// a new GL context, for which the software rasteriser compiles every shader
// again; that was most of a window test's setup. The first call opens it, a
// later one resizes it to the size asked; either way the test gets it with
// raylib's default render state, an identity transform and a cleared screen.
// A test may still close it: the next call opens a new one. False when no
// window could be had at that size.
bool OpenSharedWindow(int width, int height, const char *title);
// Run before the shared window closes (or once a test has closed it): frees
// what a fixture keeps on its context between tests.
void OnSharedWindowClose(void (*release)());
// Closes the shared window after its callbacks; the display's end calls it.
void CloseSharedWindow();

// One hidden-free 320x240 window per test, with the screen read back as an image.
class WindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    void SetUp() override;
    void TearDown() override;
    // Flushes the batch and reads the back buffer; call between BeginDrawing and EndDrawing.
    Image Capture();
};

Color PixelAt(const Image &image, int x, int y);

// Colours compared channel by channel within a tolerance (rasterisers round).
::testing::AssertionResult ColorNear(const Color &actual, const Color &expected, int tolerance = 2);

}  // namespace zm_test
