// "graphics.log" and the frame timing on a real window in the test's
// private Xvfb: OpenGL on llvmpipe, and the fake device behind the native
// table for the Vulkan record.
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/graphics_log.h"
#include "tests/graphics_startup/startup_support.h"
#include "tests/raylib/display.h"
#include "tests/rhi/rhi_fixture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zm_test {
namespace {

// Reads the file afresh on each call, so a test can look at the log again after another record was
// made. getline drops the line ends, and a final newline adds no empty element, so the size is the
// number of lines written. A file that cannot be opened gives an empty vector, not an error.
std::vector<std::string> Lines(const std::filesystem::path &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name is matched on a part of the string and without regard to case: "mICROSOFT bASIC rENDER"
// counts without the word "Driver", and LLVMPIPE counts with its version behind it. An empty or
// null name must answer false, so the function has to take null.
TEST(GraphicsLog, SoftwareRenderersAreFoundInAnyLetterCase) {
    const struct {
        const char *renderer;
        bool software;
    } cases[] = {
        {"Microsoft Basic Render Driver", true}, {"mICROSOFT bASIC rENDER", true}, {"LLVMPIPE (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true}, {"Google SwiftShader", true}, {"GDI Generic", true}, {"Mesa Intel(R) UHD Graphics", false},
        {"", false}, {nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.renderer != nullptr ? c.renderer : "null");
        EXPECT_EQ(infra::render_internal::IsSoftwareRendererName(c.renderer), c.software);
    }
}

TEST(GraphicsLog, PathFollowsTheConfigFolderDownToTheRelativeOne) {
    {
        // Lives only in this block, so it is gone before the variables below are cleared and
        // cannot affect the second expectation.
        PrivateAppData appData;
        EXPECT_EQ(infra::render_internal::GraphicsDiagnosticPath(), appData.Folder() / "graphics.log");
    }
    // With all three variables absent there is no base folder left, and the path becomes relative
    // to the working directory: zelmoran/graphics.log.
    ScopedEnv appData("APPDATA", std::nullopt), xdg("XDG_CONFIG_HOME", std::nullopt), home("HOME", std::nullopt);
    EXPECT_EQ(infra::render_internal::GraphicsDiagnosticPath(), std::filesystem::path("zelmoran") / "graphics.log");
}

// Opens the display but not the window: each test calls InitWindow itself, because the Vulkan one
// has to choose its API first. The private folder is a member, so it exists before SetUp and
// outlives TearDown, and the log path stays inside it throughout.
class GraphicsLogWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here skips the test body, but googletest still runs TearDown, which
        // therefore cannot assume a window.
        ASSERT_TRUE(StartPrivateDisplay(&error)) << error;
        SetTraceLogLevel(LOG_WARNING);
    }
    void TearDown() override {
        // Most tests leave their window open, and a failed ASSERT returns early from any of them.
        // The native test closes its own, hence the check.
        if (IsWindowReady()) CloseWindow();
        // BUILD.json lies beside the test program, not in the private folder, so it would last
        // into later tests and break the one that expects it to be unavailable. Removing a file
        // that does not exist is no error.
        std::filesystem::remove(BuildFile());
    }
    static std::filesystem::path BuildFile() { return std::filesystem::path(GetApplicationDirectory()) / "BUILD.json"; }
    PrivateAppData appData;
};

TEST_F(GraphicsLogWindow, OpenGLOnLlvmpipeMeasuresFramesAndRecordsASoftwareStart) {
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    infra::EnablePlatformFrameTiming(true);
    // Stays -1 until a frame has a sample, which is how the check after the loop tells "never"
    // from "in frame 0".
    int firstSample = -1;
    for (int frame = 0; frame < 20; frame++) {
        infra::PrepareGpuTimingFrame(static_cast<uint64_t>(frame), true);
        BeginDrawing();
        ClearBackground(DARKBLUE);
        DrawRectangle(10, 10, 100, 80, ORANGE);
        EndDrawing();
        const infra::GpuTimingSample sample = infra::ReadGpuTiming();
        // GPU times arrive some frames after the work was submitted. Support must therefore be
        // reported in each frame, but a sample only has to turn up by frame 8.
        ASSERT_TRUE(sample.supported);
        if (sample.available && firstSample < 0) firstSample = frame;
    }
    EXPECT_GE(firstSample, 0);
    EXPECT_LE(firstSample, 8);
    const infra::PlatformFrameTiming timing = infra::ReadPlatformFrameTiming();
    EXPECT_TRUE(timing.valid);
    EXPECT_GE(timing.present, 0.0);
    const infra::RenderCounters counters = infra::ReadRenderCounters();
    EXPECT_TRUE(counters.valid);

    EXPECT_TRUE(infra::render_internal::RecordGraphicsStartup(1280, 720));
    const std::filesystem::path path = infra::render_internal::GraphicsDiagnosticPath();
    std::vector<std::string> lines = Lines(path);
    // Fatal, because the checks below index up to 15 and would read past the end of a shorter log.
    ASSERT_GE(lines.size(), 16u);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". It is used where the rest of the line depends on the machine.
    EXPECT_EQ(lines[0].rfind("GPU vendor: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("GPU renderer: ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("OpenGL: ", 0), 0u);
    EXPECT_EQ(lines[3], "Graphics API: OpenGL (software renderer)");
    EXPECT_EQ(lines[4], "Window requested: 1280x720");
    EXPECT_EQ(lines[5], "CPU logical threads: " + std::to_string(std::thread::hardware_concurrency()));
    EXPECT_EQ(lines[6], "Presentation snapshot: \"startup\"");
    EXPECT_EQ(lines[7], "Window actual: 320x240");
    EXPECT_EQ(lines[8], "Framebuffer: 320x240");
    EXPECT_EQ(lines[9], "GL viewport: 0,0 320x240");
    EXPECT_EQ(lines[10].rfind("Window position: ", 0), 0u);
    EXPECT_EQ(lines[11], "Window DPI scale: 1,1");
    EXPECT_EQ(lines[12], "Mode: windowed (fullscreen=0, borderless=0)");
    EXPECT_EQ(lines[13].rfind("Monitor reported mode: ", 0), 0u);
    EXPECT_EQ(lines[14], "CRT runtime: pending-settings; pattern=screen-row-3px-mask-v2; periodFramebufferPx=3; "
                         "scanlines=0.28; curvature=0.002; fringe=0.35");
    EXPECT_EQ(lines[15], "Packaged BUILD.json: unavailable");

    // Snapshots accumulate after the record; the next start replaces them all.
    infra::render_internal::RecordGraphicsPresentation("world-composite", true);
    infra::render_internal::RecordStaticMenuFallback();
    lines = Lines(path);
    // The 16 startup lines stay in front. The new snapshot starts at index 16 and has its CRT line
    // eight further on, at 24, just as the startup snapshot runs from 6 to 14. The menu note comes
    // last, at 26.
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[16], "Presentation snapshot: \"world-composite\"");
    EXPECT_EQ(lines[24].rfind("CRT runtime: enabled; ", 0), 0u);
    EXPECT_EQ(lines[26], "Menu: still background and simple panels enabled for this session.");
    // Starts the file over: 16 lines again, not 27 + 16 = 43.
    infra::render_internal::RecordGraphicsStartup(320, 240);
    EXPECT_EQ(Lines(path).size(), 16u);
}

TEST_F(GraphicsLogWindow, PackagedBuildLineReadsOnlyASmallObjectOfStrings) {
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    // This text is 35 bytes long, so 65501 spaces bring it to 65536 and one more to 65537.
    // Trailing spaces are valid JSON, which leaves the size as the only reason for the second file
    // to be refused.
    const std::string padded = "{\"version\": \"1.2\", \"commit\": \"abc\"}";
    // The two ways to fall short differ: a missing commit becomes "unknown" and keeps the version,
    // while a version that is not a string makes the whole file unavailable. Quotes and
    // backslashes must come out escaped again, which keeps the record on one line.
    const struct {
        const char *name;
        std::string json;
        std::string line;
    } cases[] = {
        {"strings", "{\"version\": \"0.4.302\", \"commit\": \"a\\\"b\\\\c\"}",
         "Packaged BUILD.json version: \"0.4.302\" commit: \"a\\\"b\\\\c\""},
        {"no commit", "{\"version\": \"1\"}", "Packaged BUILD.json version: \"1\" commit: \"unknown\""},
        {"numeric version", "{\"version\": 1, \"commit\": \"x\"}", "Packaged BUILD.json: unavailable"},
        {"array", "[\"1\"]", "Packaged BUILD.json: unavailable"},
        {"not JSON", "{", "Packaged BUILD.json: unavailable"},
        {"65536 bytes", padded + std::string(65536 - padded.size(), ' '),
         "Packaged BUILD.json version: \"1.2\" commit: \"abc\""},
        {"65537 bytes", padded + std::string(65537 - padded.size(), ' '), "Packaged BUILD.json: unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the record reads it. Truncating keeps the tail of a longer earlier case out of a shorter
        // one.
        std::ofstream(BuildFile(), std::ios::binary | std::ios::trunc) << c.json;
        infra::render_internal::RecordGraphicsStartup(320, 240);
        const std::vector<std::string> lines = Lines(infra::render_internal::GraphicsDiagnosticPath());
        ASSERT_FALSE(lines.empty());
        // The build line ends the startup record, and each start replaces the log, so the last
        // line belongs to this case.
        EXPECT_EQ(lines.back(), c.line);
    }
}

TEST_F(GraphicsLogWindow, NativeStartRecordsTheDeviceAndItsCounters) {
    // The fake's state is shared by the whole process, so it is cleared before this test describes
    // its own adapter.
    Fake().Reset();
    Fake().description.software = true;
    // An empty driver name must be printed as "driver unknown".
    Fake().description.driver = "";
    // Factory, compiler and API choice all come before InitWindow, which opens the window on the
    // API selected at that moment.
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, MakeFakeDevice);
    infra::rhi::SetProgramCompiler(FixtureCompiler);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();

    EXPECT_TRUE(infra::render_internal::RecordGraphicsStartup(320, 240));
    const std::vector<std::string> lines = Lines(infra::render_internal::GraphicsDiagnosticPath());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "GPU vendor: Mesa");
    EXPECT_EQ(lines[1], "GPU renderer: Fake Adapter");
    EXPECT_EQ(lines[2], "Graphics API: Vulkan (1.3 (device 1.3.255), driver unknown) (software renderer)");
    EXPECT_EQ(lines[3], "Window requested: 320x240");
    EXPECT_TRUE(infra::ReadRenderCounters().valid);

    // The window goes first, while the API and factory it was opened with are still in place. The
    // calls after it put the process-wide choices back for later tests, and TearDown then finds no
    // window to close.
    CloseWindow();
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, nullptr);
    infra::rhi::SetProgramCompiler(nullptr);
}

using GpuTimingWindow = GraphicsLogWindow;

TEST_F(GpuTimingWindow, WindowSyncSwitchesTheSwapIntervalAndTimingEnableZeroes) {
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    infra::render_internal::ApplyWindowSync(false);
    EXPECT_FALSE(IsWindowState(FLAG_VSYNC_HINT));
    // The two readings pass times only 0.1 apart, so the second can differ only because the sync
    // was switched in between, not because much time went by.
    const std::optional<int> off = infra::render_internal::ReadWindowSwapInterval(100.0);
    infra::render_internal::ApplyWindowSync(true);
    EXPECT_TRUE(IsWindowState(FLAG_VSYNC_HINT));
    EXPECT_FALSE(IsWindowFullscreen());
    // Read again at once: the sync changed.
    const std::optional<int> on = infra::render_internal::ReadWindowSwapInterval(100.1);
    // What can be read depends on the display's GLX. Without this extension the answer must be
    // empty, not a made-up interval.
    if (glfwExtensionSupported("GLX_EXT_swap_control")) {
        ASSERT_TRUE(off.has_value());
        ASSERT_TRUE(on.has_value());
        EXPECT_EQ(*off, 0);
        // Any interval other than 0 counts as synced; the exact number is left open.
        EXPECT_NE(*on, 0);
    } else {
        EXPECT_FALSE(off.has_value());
        EXPECT_FALSE(on.has_value());
    }
    infra::render_internal::ApplyWindowSync(false);

    infra::EnablePlatformFrameTiming(true);
    // Real frames are drawn with timing on, so that there are measurements for the switch-off to
    // clear.
    for (int frame = 0; frame < 2; frame++) {
        BeginDrawing();
        ClearBackground(BLACK);
        EndDrawing();
    }
    infra::EnablePlatformFrameTiming(false);
    const infra::PlatformFrameTiming timing = infra::ReadPlatformFrameTiming();
    EXPECT_EQ(timing.present, 0.0);
    EXPECT_EQ(timing.limiterWait, 0.0);
    EXPECT_EQ(timing.eventPoll, 0.0);
    EXPECT_EQ(timing.pumpTail, 0.0);
}

// Holds the frame for at least 20 ms of the clock EndDrawing times with.
int SlowPresentHook() {
    const double start = glfwGetTime();
    // Spins on glfwGetTime instead of sleeping, so the wait is measured on the same clock as the
    // frame and cannot come out shorter than 20 ms there.
    while (glfwGetTime() - start < 0.020) {
    }
    return 1;
}

TEST_F(GpuTimingWindow, APresentHookThatTakesTheFrameIsThePresentTime) {
    InitWindow(320, 240, "Zelmoran");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    infra::EnablePlatformFrameTiming(true);
    ZelmoranSetPresentHook(SlowPresentHook);
    BeginDrawing();
    ClearBackground(BLACK);
    EndDrawing();
    // The hook is process-wide and would slow down the frames of later tests.
    ZelmoranSetPresentHook(nullptr);
    // The hook waits 0.020 seconds and the timing is in milliseconds, hence 20.0. There is no
    // upper limit, since a busy machine can stretch the wait.
    EXPECT_GE(infra::ReadPlatformFrameTiming().present, 20.0);
    infra::EnablePlatformFrameTiming(false);
}

}  // namespace
}  // namespace zm_test
