// A real window under Vulkan with the fake device behind it: raylib opens the
// window without a GL context, the emulation makes one device for it, links
// raylib's default shader, presents frames and destroys everything on close.
#include "tests/raylib/display.h"
#include "tests/rhi/rhi_fixture.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace zm_test {
namespace {

TEST(RhiWindow, VulkanWindowOpensMakesOneDevicePresentsAndClosesClean) {
    Fake().Reset();
    Logs().clear();
    SetTraceLogLevel(LOG_ALL);
    SetTraceLogCallback(CaptureLog);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, MakeFakeDevice);
    infra::rhi::SetProgramCompiler(FixtureCompiler);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);

    InitWindow(320, 240, "native");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    EXPECT_EQ(glfwGetCurrentContext(), nullptr);
    ASSERT_EQ(Fake().devicesMade, 1);
    ASSERT_EQ(Fake().createInfos.size(), 1u);
    EXPECT_EQ(Fake().createInfos[0].window, GetWindowHandle());
    int width = 0, height = 0;
    glfwGetFramebufferSize(static_cast<GLFWwindow *>(GetWindowHandle()), &width, &height);
    EXPECT_EQ(Fake().createInfos[0].width, width);
    EXPECT_EQ(Fake().createInfos[0].height, height);
    EXPECT_NE(infra::rhi::NativeDevice(), nullptr);

    // The default program links, and raylib found its uniforms and attributes.
    const unsigned int program = rlGetShaderIdDefault();
    ASSERT_NE(program, 0u);
    const int *locs = rlGetShaderLocsDefault();
    EXPECT_EQ(locs[RL_SHADER_LOC_MATRIX_MVP], 0);
    EXPECT_EQ(locs[RL_SHADER_LOC_COLOR_DIFFUSE], 1);
    EXPECT_EQ(locs[RL_SHADER_LOC_MAP_DIFFUSE], 2);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_POSITION], 0);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_COLOR], 3);
    ASSERT_EQ(Fake().programs.size(), 1u);

    for (int frame = 0; frame < 3; frame++) {
        BeginDrawing();
        ClearBackground(DARKBLUE);
        DrawRectangle(10, 10, 50, 40, ORANGE);
        EndDrawing();
    }
    EXPECT_EQ(Fake().presents.size(), 3u);

    CloseWindow();
    EXPECT_EQ(infra::rhi::NativeDevice(), nullptr);
    EXPECT_EQ(Fake().devicesAlive, 0);
    ASSERT_FALSE(Fake().journal.empty());
    EXPECT_EQ(Fake().journal.back(), "1:delete live=0");
    EXPECT_EQ(Fake().Count("DestroyProgram"), 1u);

    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, nullptr);
    infra::rhi::SetProgramCompiler(nullptr);
    SetTraceLogCallback(nullptr);
}

// With the real cross-compiler behind the link, raylib's default program
// reaches the device as SPIR-V with its driver vector, and its uniforms answer.
TEST(RhiWindow, DefaultShaderLinksThroughTheCrossCompiler) {
    Fake().Reset();
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, MakeFakeDevice);
    infra::rhi::SetProgramCompiler(nullptr);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    SetTraceLogLevel(LOG_WARNING);

    InitWindow(320, 240, "native");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    ASSERT_NE(rlGetShaderIdDefault(), 0u);
    const int *locs = rlGetShaderLocsDefault();
    EXPECT_EQ(locs[RL_SHADER_LOC_MATRIX_MVP], 0);
    EXPECT_EQ(locs[RL_SHADER_LOC_COLOR_DIFFUSE], 1);
    EXPECT_EQ(locs[RL_SHADER_LOC_MAP_DIFFUSE], 2);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_POSITION], 0);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_TEXCOORD01], 1);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_COLOR], 3);
    ASSERT_EQ(Fake().programs.size(), 1u);
    const infra::rhi::CrossCompiledProgram &program = Fake().programs[0];
    EXPECT_FALSE(program.vertexSpirv.empty());
    EXPECT_FALSE(program.fragmentSpirv.empty());
    EXPECT_GE(program.driverOffset, 0);

    CloseWindow();
    EXPECT_EQ(Fake().devicesAlive, 0);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, nullptr);
}

}  // namespace
}  // namespace zm_test
