// The whole graphics start in a separate process under a private Xvfb: the
// Vulkan probe on lavapipe, a native start that ends the process, and the
// next start after one that was killed while starting.
#include "tests/build_paths.h"
#include "tests/graphics_startup/startup_support.h"
#include "tests/raylib/display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace zm_test {
namespace {

const std::string kHarness = ZM_BINARY_DIR "/tests/graphics_start_harness";

// The test process's private Xvfb (tests/raylib/display.cpp) serves the harness too.
class GraphicsStartupHarness : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(StartPrivateDisplay(&error)) << error;
    }

    // The driver keeps allocations for the process's life, and a start that
    // ends the process leaves everything behind by design.
    ProgramRun Run(std::vector<std::string> environment, std::vector<std::string> arguments = {}) {
        environment.push_back("APPDATA=" + appData.temp.path().string());
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        arguments.insert(arguments.begin(), kHarness);
        return RunProgram(arguments, environment);
    }

    PrivateAppData appData;
};

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST_F(GraphicsStartupHarness, LavapipeIsRefusedAsSoftwareAndTheStartGoesOnWithOpenGL) {
    const ProgramRun run = Run({"ZELMORAN_GRAPHICS_API=vulkan", "ZELMORAN_VULKAN_ALLOW_SOFTWARE"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "Graphics: Vulkan unavailable (")) << run.output;
    EXPECT_TRUE(Contains(run.output, "software")) << run.output;
    EXPECT_TRUE(Contains(run.output, "selected OpenGL\n")) << run.output;
    EXPECT_TRUE(Contains(run.output, "started OpenGL\n")) << run.output;
    EXPECT_FALSE(std::filesystem::exists(appData.Folder() / "graphics-start.pending"));
    EXPECT_FALSE(std::filesystem::exists(appData.Folder() / "graphics-probe-vulkan.pending"));
}

TEST_F(GraphicsStartupHarness, WithSoftwareAllowedVulkanIsChosenAndTheStartEndsOnAWindow) {
    const ProgramRun run = Run({"ZELMORAN_GRAPHICS_API", "ZELMORAN_VULKAN_ALLOW_SOFTWARE=1"}, {"--graphics-api", "VULKAN"});
    EXPECT_FALSE(Contains(run.output, "Graphics: Vulkan unavailable")) << run.output;
    EXPECT_TRUE(Contains(run.output, "selected Vulkan\n")) << run.output;
    // lavapipe presents to Xvfb: the Vulkan window shows its first frame, with no relaunch.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(Contains(run.output, "started Vulkan\n")) << run.output;
    EXPECT_FALSE(Contains(run.output, "OpenGL")) << run.output << "\nno fallback or relaunch";
    EXPECT_FALSE(std::filesystem::exists(appData.Folder() / "graphics-start.pending"));
}

TEST_F(GraphicsStartupHarness, AStartKilledWhileStartingMakesTheNextOneUseOpenGL) {
    const std::string output = (appData.temp.path() / "hung.txt").string();
    const int pid = StartProgram({kHarness},
                                 {"APPDATA=" + appData.temp.path().string(), "ASAN_OPTIONS=detect_leaks=0",
                                  "ZELMORAN_GRAPHICS_API=vulkan", "ZELMORAN_VULKAN_ALLOW_SOFTWARE=1",
                                  "ZM_HARNESS_HANG=1"},
                                 output);
    ASSERT_GT(pid, 0);
    const std::filesystem::path marker = appData.Folder() / "graphics-start.pending";
    // The marker is written just before the harness stops in its start.
    for (int i = 0; i < 6000 && !std::filesystem::exists(marker); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::filesystem::exists(marker)) << ReadText(output);
    EXPECT_EQ(ReadText(marker).rfind("vulkan " + std::to_string(pid) + " ", 0), 0u) << ReadText(marker);

    // While it runs, another start leaves its marker alone.
    const ProgramRun concurrent = Run({"ZELMORAN_GRAPHICS_API=opengl"});
    EXPECT_TRUE(Contains(concurrent.output, "started OpenGL\n")) << concurrent.output;
    EXPECT_TRUE(std::filesystem::exists(marker));

    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    const ProgramRun next = Run({"ZELMORAN_GRAPHICS_API=vulkan", "ZELMORAN_VULKAN_ALLOW_SOFTWARE=1"});
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(Contains(next.output,
                         "Graphics: the last start with Vulkan did not show its first frame; OpenGL instead.\n"))
        << next.output;
    EXPECT_TRUE(Contains(next.output, "started OpenGL\n")) << next.output;
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace zm_test
