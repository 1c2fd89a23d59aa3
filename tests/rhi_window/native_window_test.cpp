// A real window under Vulkan with the fake device behind it: raylib opens the
// window without a GL context, the emulation makes one device for it, links
// raylib's default shader, presents frames and destroys everything on close.
#include "tests/raylib/display.h"
#include "tests/rhi/rhi_fixture.h"

#include <glad/gl.h>

#include "raylib_core/raymath.h"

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

// A whole frame of the game's kinds of drawing under the native table: shapes,
// text, a render texture drawn back to the screen, a custom shader and a mesh
// all reach the device as batches and draws. No GL context exists, so the
// loader's entry points stay null and any GL call would crash the test.
TEST(RhiWindow, AFrameOfEveryKindOfDrawingReachesTheDeviceWithoutGl) {
    Fake().Reset();
    SetTraceLogLevel(LOG_WARNING);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, MakeFakeDevice);
    infra::rhi::SetProgramCompiler(FixtureCompiler);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
    InitWindow(320, 240, "native");
    ASSERT_TRUE(IsWindowReady());
    PinLoadedLibraries();
    ASSERT_EQ(glad_glClear, nullptr);
    ASSERT_EQ(glad_glDrawArrays, nullptr);

    RenderTexture2D target = LoadRenderTexture(64, 32);
    ASSERT_NE(target.id, 0u);
    Shader shader = LoadShaderFromMemory("custom", "void main(){}");
    ASSERT_NE(shader.id, 0u);
    float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    Mesh mesh = {};
    mesh.vertexCount = 3;
    mesh.triangleCount = 1;
    mesh.vertices = vertices;
    UploadMesh(&mesh, false);
    ASSERT_NE(mesh.vaoId, 0u);
    Material material = LoadMaterialDefault();

    BeginTextureMode(target);
    ClearBackground(BLACK);
    DrawCircle(20, 20, 8, RED);
    EndTextureMode();

    BeginDrawing();
    ClearBackground(DARKBLUE);
    DrawRectangle(10, 10, 50, 40, ORANGE);
    DrawText("Zelmoran", 10, 60, 20, WHITE);
    DrawTexture(target.texture, 100, 100, WHITE);
    BeginShaderMode(shader);
    DrawRectangle(200, 10, 20, 20, GREEN);
    EndShaderMode();
    DrawMesh(mesh, material, MatrixIdentity());
    EndDrawing();

    EXPECT_GE(Fake().batches.size(), 3u);
    EXPECT_GE(Fake().draws.size(), 1u);
    bool intoTexture = false, sampledTarget = false;
    const uint32_t targetDevice = infra::rhi::G().session->textures[target.texture.id].texture;
    for (const FakeDeviceControl::Batch &batch : Fake().batches) {
        intoTexture |= !batch.command.targets.backbuffer && batch.command.targets.colors[0] == targetDevice;
        for (const infra::rhi::BatchCall &call : batch.calls) sampledTarget |= call.texture == targetDevice;
    }
    EXPECT_TRUE(intoTexture);
    EXPECT_TRUE(sampledTarget);
    EXPECT_TRUE(Fake().draws.back().targets.backbuffer);
    EXPECT_EQ(Fake().draws.back().count, (uint32_t)mesh.triangleCount * 3);
    EXPECT_GE(Fake().clears.size(), 2u);

    UnloadMaterial(material);
    mesh.vertices = nullptr;  // the stack owns them
    UnloadMesh(mesh);
    UnloadShader(shader);
    UnloadRenderTexture(target);
    CloseWindow();
    EXPECT_EQ(Fake().devicesAlive, 0);
    infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    infra::rhi::SetDeviceFactory(infra::rhi::GraphicsApi::Vulkan, nullptr);
    infra::rhi::SetProgramCompiler(nullptr);
}

}  // namespace
}  // namespace zm_test
