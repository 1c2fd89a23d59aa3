// A Vulkan start through the emulation on lavapipe as the client makes it:
// GPU frame times arrive without waiting, the device's counters are read, and
// "graphics.log" names the API and the software renderer.
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/graphics_log.h"
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/vulkan/vulkan_device.h"
#include "tests/graphics_startup/startup_support.h"
#include "tests/raylib/display.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace zm_test {
namespace {

// Runs 20 frames on Vulkan, then checks timings, counters and the log while the window is still
// open, and counts validation messages only after it has closed.
TEST(RaylibVulkanStart, FramesAreTimedOnTheGpuAndTheLogNamesVulkanOnASoftwareRenderer) {
    PrivateAppData appData;
    const uint64_t messages = infra::rhi::VulkanDevice::DebugMessageCount();
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    ASSERT_NE(infra::rhi::NativeDevice(), nullptr);

    int firstSample = -1;
    for (int frame = 0; frame < 20; frame++) {
        // Timing is prepared before the frame begins and read after it ends, once per frame.
        infra::PrepareGpuTimingFrame(static_cast<uint64_t>(frame), true);
        BeginDrawing();
        ClearBackground(DARKBLUE);
        DrawRectangle(10, 10, 100, 80, ORANGE);
        EndDrawing();
        const infra::GpuTimingSample sample = infra::ReadGpuTiming();
        ASSERT_TRUE(sample.supported);
        // Keeps only the first frame whose reading had a result; -1 means none came.
        if (sample.available && firstSample < 0) firstSample = frame;
    }
    EXPECT_GE(firstSample, 0);
    // Results may lag behind the drawing, but the first must be there by the ninth frame.
    EXPECT_LE(firstSample, 8);
    const infra::RenderCounters counters = infra::ReadRenderCounters();
    EXPECT_TRUE(counters.valid);
    // At least one draw call for each of the 20 frames.
    EXPECT_GE(counters.drawCalls, 20u);

    EXPECT_TRUE(infra::render_internal::RecordGraphicsStartup(320, 240));
    std::vector<std::string> lines;
    std::ifstream in(infra::render_internal::GraphicsDiagnosticPath());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GPU vendor: Mesa");
    // A match at position 0 tests the prefix, leaving the rest of the line open.
    EXPECT_EQ(lines[1].rfind("GPU renderer: llvmpipe", 0), 0u) << lines[1];
    const std::string api = lines[2];
    EXPECT_EQ(api.rfind("Graphics API: Vulkan (1.3 (device 1.3.", 0), 0u) << api;
    const std::string suffix = " (software renderer)";
    // Without this check a shorter line would make the subtraction below wrap.
    ASSERT_GE(api.size(), suffix.size());
    EXPECT_EQ(api.substr(api.size() - suffix.size()), suffix) << api;

    CloseWindow();
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    // Read after closing, so messages from the teardown count too.
    EXPECT_EQ(infra::rhi::VulkanDevice::DebugMessageCount(), messages) << "the validation layer reported problems";
}

}  // namespace
}  // namespace zm_test
