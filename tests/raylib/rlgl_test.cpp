/*
 * Exercises the rlgl layer on a real window and GL context, mainly by drawing a frame, capturing
 * it and probing single pixels. The probes come in pairs where possible: one inside the expected
 * shape and one just outside it. rlgl batches geometry, so several tests flush the batch by hand
 * before they change GL state or read counters; otherwise queued vertices would be drawn under the
 * wrong state. GL objects made through the low-level calls are released explicitly at the end of
 * the test that made them.
 */
#include "tests/raylib/display.h"

#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <vector>

namespace zm_test {
namespace {

using RlglTest = WindowTest;

// Reads the render counters into a local array and returns one of them. The index must be 0 to 4.
// The instancing test below relies on 0 being draw calls, 1 triangles and 2 vertices.
unsigned long long Counter(int index) {
    unsigned long long values[5] = {};
    ZelmoranReadRenderCounters(values, 5);
    return values[index];
}

TEST_F(RlglTest, ImmediateModeFollowsTheMatrixStack) {
    BeginDrawing();
    ClearBackground(BLACK);
    rlPushMatrix();
    // The call made last applies to the vertices first, so they are scaled and then translated:
    // (20, 20) becomes (40, 40) and then (140, 90).
    rlTranslatef(100, 50, 0);
    rlScalef(2, 2, 1);
    rlBegin(RL_TRIANGLES);
    rlColor4ub(255, 0, 0, 255);
    // A 20x20 right triangle at the origin, scaled to 40x40 and moved to (100, 50).
    rlVertex2f(0, 0);
    rlVertex2f(0, 20);
    rlVertex2f(20, 20);
    rlEnd();
    rlPopMatrix();
    rlBegin(RL_TRIANGLES);  // no transform after the pop
    rlColor4ub(0, 255, 0, 255);
    // The order top-left, bottom-left, bottom-right is counter-clockwise on screen, which makes
    // this a front face that survives back-face culling.
    rlVertex2f(0, 0);
    rlVertex2f(0, 20);
    rlVertex2f(20, 20);
    rlEnd();
    Image shot = Capture();
    EndDrawing();
    // Relative to the corner (100, 50) this is (5, 35), below the diagonal and so inside. The next
    // probe is (35, 10), above the diagonal and so outside.
    EXPECT_TRUE(ColorNear(PixelAt(shot, 105, 85), Color{ 255, 0, 0, 255 }));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 135, 60), BLACK));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 3, 17), Color{ 0, 255, 0, 255 }));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 30, 17), BLACK));
    UnloadImage(shot);
}

TEST_F(RlglTest, InstancedVertexArraysDrawAndCount) {
    const char *vs =
        "#version 330\n"
        "in vec3 vertexPosition; in vec2 offset; uniform mat4 mvp;\n"
        "void main() { gl_Position = mvp*vec4(vertexPosition.xy + offset, 0.0, 1.0); }\n";
    const char *fs = "#version 330\nout vec4 finalColor; void main() { finalColor = vec4(1.0, 1.0, 0.0, 1.0); }\n";
    unsigned int program = rlLoadShaderCode(vs, fs);
    ASSERT_NE(program, 0u);
    // rlLoadShaderCode falls back to the default shader when compiling or linking fails, so a
    // non-zero id alone does not prove success.
    ASSERT_NE(program, rlGetShaderIdDefault());
    int offsetLoc = rlGetLocationAttrib(program, "offset");
    int mvpLoc = rlGetLocationUniform(program, "mvp");
    ASSERT_GE(offsetLoc, 0);
    // Two triangles forming a 10x10 square, and ten offsets along x.
    const float square[] = { 0, 0, 0, 0, 10, 0, 10, 10, 0, 0, 0, 0, 10, 10, 0, 10, 0, 0 };
    std::vector<float> offsets;
    for (int i = 0; i < 10; i++) {
        offsets.push_back(20.0f * (float)i + 10.0f);
        offsets.push_back(100.0f);
    }
    unsigned int vao = rlLoadVertexArray();
    // The vertex array must be bound before the buffers are set up, since it records the attribute
    // layout that the later draw uses.
    ASSERT_TRUE(rlEnableVertexArray(vao));
    // Loading a buffer leaves it bound, and rlSetVertexAttribute ties the attribute to the buffer
    // bound at that moment. Each load must therefore be followed by its own attribute setup before
    // the next load.
    unsigned int vbo = rlLoadVertexBuffer(square, sizeof(square), false);
    rlSetVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION, 3, RL_FLOAT, false, 0, 0);
    rlEnableVertexAttribute(RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    unsigned int instanceVbo = rlLoadVertexBuffer(offsets.data(), (int)(offsets.size() * sizeof(float)), false);
    rlSetVertexAttribute((unsigned int)offsetLoc, 2, RL_FLOAT, false, 0, 0);
    rlEnableVertexAttribute((unsigned int)offsetLoc);
    // A divisor of 1 advances the offset once per instance rather than once per vertex, so all six
    // vertices of a square share one offset.
    rlSetVertexAttributeDivisor((unsigned int)offsetLoc, 1);
    rlDisableVertexArray();

    BeginDrawing();
    ClearBackground(BLACK);
    // Flushes anything already queued so that it is not counted after the reset.
    rlDrawRenderBatchActive();
    ZelmoranResetRenderCounters();
    rlEnableShader(program);
    // Uniforms are written to the program in use, so the shader has to be enabled first. The
    // product applies the modelview and then the projection.
    rlSetUniformMatrix(mvpLoc, MatrixMultiply(rlGetMatrixModelview(), rlGetMatrixProjection()));
    rlEnableVertexArray(vao);
    // The square's triangles run clockwise on screen, so culling would discard them as back faces.
    rlDisableBackfaceCulling();
    rlDrawVertexArrayInstanced(0, 6, 10);
    rlEnableBackfaceCulling();
    rlDisableVertexArray();
    rlDisableShader();
    EXPECT_EQ(Counter(0), 1u);
    // Six vertices times ten instances make 60 vertices, or 20 triangles, from a single call.
    EXPECT_EQ(Counter(1), 20u);
    EXPECT_EQ(Counter(2), 60u);
    rlDrawVertexArray(0, 0);  // an empty draw still counts as a call, nothing else
    EXPECT_EQ(Counter(0), 2u);
    EXPECT_EQ(Counter(2), 60u);
    Image shot = Capture();
    EndDrawing();
    // Instance i covers x from 10 + 20i to 20 + 20i and y from 100 to 110, so the probe hits its
    // middle. The check at x = 25 falls in the gap between the first two squares.
    for (int i = 0; i < 10; i++) EXPECT_TRUE(ColorNear(PixelAt(shot, 15 + 20 * i, 105), Color{ 255, 255, 0, 255 })) << i;
    EXPECT_TRUE(ColorNear(PixelAt(shot, 25, 105), BLACK));
    UnloadImage(shot);
    rlUnloadVertexBuffer(vbo);
    rlUnloadVertexBuffer(instanceVbo);
    rlUnloadVertexArray(vao);
    rlUnloadShaderProgram(program);
}

TEST_F(RlglTest, FramebufferWithTwoColourTargetsAndADepthTexture) {
    const char *fs =
        "#version 330\n"
        "layout(location = 0) out vec4 first; layout(location = 1) out vec4 second;\n"
        "void main() { first = vec4(1.0, 0.0, 0.0, 1.0); second = vec4(0.0, 0.0, 1.0, 1.0); }\n";
    // A null vertex shader selects the default one, so only the fragment stage with its two
    // outputs is custom.
    Shader mrt = LoadShaderFromMemory(nullptr, fs);
    ASSERT_TRUE(IsShaderValid(mrt));
    const int size = 32;
    unsigned int fbo = rlLoadFramebuffer();
    ASSERT_NE(fbo, 0u);
    unsigned int color0 = rlLoadTexture(nullptr, size, size, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // The second target stores floats, so its pixels are read back as floats rather than bytes.
    unsigned int color1 = rlLoadTexture(nullptr, size, size, RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, 1);
    unsigned int depth = rlLoadTextureDepth(size, size, false);
    rlFramebufferAttach(fbo, color0, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
    rlFramebufferAttach(fbo, color1, RL_ATTACHMENT_COLOR_CHANNEL1, RL_ATTACHMENT_TEXTURE2D, 0);
    rlFramebufferAttach(fbo, depth, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_TEXTURE2D, 0);
    ASSERT_TRUE(rlFramebufferComplete(fbo));

    // Wraps the raw framebuffer in the struct that BeginTextureMode expects, which takes the
    // drawing size from the texture.
    RenderTexture2D target = {};
    target.id = fbo;
    target.texture = Texture2D{ color0, size, size, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 };
    BeginTextureMode(target);
    // The draw buffer selection belongs to the bound framebuffer, so it comes after
    // BeginTextureMode. Without it the shader's second output would not reach color1.
    rlActiveDrawBuffers(2);
    EXPECT_EQ(rlGetActiveFramebuffer(), fbo);
    ClearBackground(BLANK);
    BeginShaderMode(mrt);
    DrawRectangle(0, 0, size, size, WHITE);
    EndShaderMode();
    EndTextureMode();
    EXPECT_EQ(rlGetActiveFramebuffer(), 0u);

    // Both readbacks return heap memory that the caller owns, hence the RL_FREE calls below.
    // Indices 0 and 2 are the red and blue channels of the first pixel.
    unsigned char *first = (unsigned char *)rlReadTexturePixels(color0, size, size, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    float *second = (float *)rlReadTexturePixels(color1, size, size, RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[2], 0);
    EXPECT_FLOAT_EQ(second[0], 0.0f);
    EXPECT_FLOAT_EQ(second[2], 1.0f);
    RL_FREE(first);
    RL_FREE(second);
    rlUnloadTexture(color1);
    rlUnloadTexture(color0);
    rlUnloadFramebuffer(fbo);  // also releases the depth texture
    UnloadShader(mrt);
    rlCheckErrors();
}

TEST_F(RlglTest, BlitCopiesAFramebufferToTheScreen) {
    RenderTexture2D target = LoadRenderTexture(64, 64);
    BeginTextureMode(target);
    ClearBackground(ORANGE);
    EndTextureMode();
    BeginDrawing();
    ClearBackground(BLACK);
    // Empties the batch while the screen is still the target, before the framebuffer bindings
    // change.
    rlDrawRenderBatchActive();
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, target.id);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, 64, 64, 0, 0, 64, 64, 0x00004000);  // colour buffer bit
    // Puts the read binding back so that later pixel reads come from the screen and not from the
    // render texture.
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 10, kHeight - 10), ORANGE));  // GL's origin is the bottom-left
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 10), BLACK));
    UnloadImage(shot);
    UnloadRenderTexture(target);
}

TEST_F(RlglTest, StateTogglesAndDefaults) {
    EXPECT_EQ(rlGetVersion(), RL_OPENGL_33);
    EXPECT_NE(rlGetTextureIdDefault(), 0u);
    EXPECT_NE(rlGetShaderIdDefault(), 0u);
    int *locs = rlGetShaderLocsDefault();
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_POSITION], RL_DEFAULT_SHADER_ATTRIB_LOCATION_POSITION);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_TEXCOORD01], RL_DEFAULT_SHADER_ATTRIB_LOCATION_TEXCOORD);
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_COLOR], RL_DEFAULT_SHADER_ATTRIB_LOCATION_COLOR);
    // The default shader has no normal attribute, so its location stays at -1.
    EXPECT_EQ(locs[RL_SHADER_LOC_VERTEX_NORMAL], -1);
    EXPECT_GE(locs[RL_SHADER_LOC_MATRIX_MVP], 0);
    EXPECT_EQ(rlGetFramebufferWidth(), kWidth);
    rlSetLineWidth(1.0f);
    EXPECT_FLOAT_EQ(rlGetLineWidth(), 1.0f);
    BeginDrawing();
    ClearBackground(BLACK);
    rlColorMask(true, false, true, true);
    DrawRectangle(0, 0, 10, 10, WHITE);
    // The mask takes effect when the batch is drawn, not when the rectangle is queued. Flushing
    // here, before the mask is restored, leaves green unwritten, and white over black comes out as
    // magenta.
    rlDrawRenderBatchActive();
    rlColorMask(true, true, true, true);
    rlEnableWireMode();
    rlDisableWireMode();
    rlEnableDepthTest();
    rlDisableDepthTest();
    Image shot = Capture();
    EndDrawing();
    EXPECT_TRUE(ColorNear(PixelAt(shot, 5, 5), MAGENTA));
    UnloadImage(shot);
    rlCheckErrors();
}

TEST_F(RlglTest, FullscreenAndBorderlessTogglesReturnToTheWindow) {
    Vector2 before = GetWindowPosition();
    ToggleFullscreen();
    EXPECT_TRUE(IsWindowFullscreen());
    EXPECT_TRUE(IsWindowState(FLAG_FULLSCREEN_MODE));
    // Switching on vertical sync keeps fullscreen as it is.
    SetWindowState(FLAG_VSYNC_HINT);
    EXPECT_TRUE(IsWindowFullscreen());
    ClearWindowState(FLAG_VSYNC_HINT);
    ToggleFullscreen();
    EXPECT_FALSE(IsWindowFullscreen());
    ToggleBorderlessWindowed();
    EXPECT_TRUE(IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE));
    ToggleBorderlessWindowed();
    EXPECT_FALSE(IsWindowState(FLAG_BORDERLESS_WINDOWED_MODE));
    // Window changes arrive as events, so a few polls let them settle before the position is
    // compared, with one pixel of slack.
    for (int i = 0; i < 5; i++) PollInputEvents();
    Vector2 after = GetWindowPosition();
    EXPECT_NEAR(after.x, before.x, 1.0f);
    EXPECT_NEAR(after.y, before.y, 1.0f);
    SetWindowSize(200, 150);
    // The new size may take several polls to show up. The limit of 20 makes a resize that never
    // arrives fail the checks below instead of hanging the test.
    for (int i = 0; i < 20 && GetScreenWidth() != 200; i++) PollInputEvents();
    EXPECT_EQ(GetScreenWidth(), 200);
    EXPECT_EQ(GetScreenHeight(), 150);
}

}  // namespace
}  // namespace zm_test
