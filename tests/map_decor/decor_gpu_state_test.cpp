/*
 * Checks that a scope guard around a decor drawing pass gives the surrounding frame its graphics
 * state back. The test puts a frame into an unusual state and records it in a Snapshot. It then
 * opens the guard in an inner block and runs UnrulyPass, which overwrites nearly all of that
 * state. Once the block closes, a second Snapshot must equal the first. Snapshots are compared
 * with each other, so the frame's values have to differ from the pass's for a leftover to show.
 */
#include "infra/render/terrain/decor_gpu_state.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "infra/render/terrain/gpu_state.h"
#include "infra/rhi/gl_queries.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"

namespace decor_gpu_state_test {
namespace {

namespace gl = infra::rhi::gl;
namespace ge = infra::render_internal::gl_enum;
using DecorGpuState = zm_test::WindowTest;

constexpr int kGlOne = 1;
constexpr int kGlZero = 0;
constexpr int kGlSrcColor = 0x0300;
constexpr int kGlDstAlpha = 0x0304;
constexpr int kGlFuncReverseSubtract = 0x800B;

// Everything the guard promises to put back, as the driver reports it.
struct Snapshot {
    unsigned framebuffer = 0;
    Matrix projection{};
    Matrix modelview{};
    std::array<int, 4> viewport{};
    std::array<int, 4> scissor{};
    int program = 0;
    int vertexArray = 0;
    int arrayBuffer = 0;
    int activeTexture = 0;
    std::array<int, 3> textures{};
    // Four factors, then the two equations, in the order of blendNames in Take.
    std::array<int, 6> blend{};
    std::array<float, 4> clear{};
    std::array<bool, 4> switches{};  // scissor, blending, depth test, culling

    static Snapshot Take() {
        Snapshot s;
        s.framebuffer = rlGetActiveFramebuffer();
        // The matrices are rlgl's own state rather than GL's, so they are read through rlgl.
        s.projection = rlGetMatrixProjection();
        s.modelview = rlGetMatrixModelview();
        gl::GetIntegerv(ge::kViewport, s.viewport.data());
        gl::GetIntegerv(ge::kScissorBox, s.scissor.data());
        gl::GetIntegerv(ge::kCurrentProgram, &s.program);
        gl::GetIntegerv(ge::kVertexArrayBinding, &s.vertexArray);
        gl::GetIntegerv(ge::kArrayBufferBinding, &s.arrayBuffer);
        // Has to be read before the loop over the units below, which moves it.
        gl::GetIntegerv(ge::kActiveTexture, &s.activeTexture);
        const unsigned blendNames[6] = {ge::kBlendSrcRgb,   ge::kBlendDstRgb,      ge::kBlendSrcAlpha,
                                        ge::kBlendDstAlpha, ge::kBlendEquationRgb, ge::kBlendEquationAlpha};
        for (int i = 0; i < 6; ++i) gl::GetIntegerv(blendNames[i], &s.blend[i]);
        gl::GetFloatv(ge::kColorClearValue, s.clear.data());
        // The test reads these by index: 0 scissor, 1 blending, 2 depth test, 3 culling.
        s.switches = {gl::IsEnabled(ge::kScissorTest), gl::IsEnabled(ge::kBlend), gl::IsEnabled(ge::kDepthTest),
                      gl::IsEnabled(ge::kCullFace)};
        // Reading the units moves the active unit; put it back.
        for (int unit = 0; unit < 3; ++unit) {
            rlActiveTextureSlot(unit);
            gl::GetIntegerv(ge::kTextureBinding2D, &s.textures[unit]);
        }
        // GL reports the unit as an enum, while rlgl takes an index: with unit 2 active the value
        // is kTexture0 + 2, and the subtraction gives 2.
        rlActiveTextureSlot(s.activeTexture - static_cast<int>(ge::kTexture0));
        return s;
    }
};

// Uses EXPECT throughout, so one run names every piece of state that differs instead of stopping
// at the first.
void ExpectSame(const Snapshot& a, const Snapshot& b) {
    EXPECT_EQ(a.framebuffer, b.framebuffer) << "framebuffer";
    // Compares bytes without tolerance: the very same matrix must come back, not one recomputed to
    // nearly the same values.
    EXPECT_EQ(std::memcmp(&a.projection, &b.projection, sizeof(Matrix)), 0) << "projection";
    EXPECT_EQ(std::memcmp(&a.modelview, &b.modelview, sizeof(Matrix)), 0) << "modelview";
    EXPECT_EQ(a.viewport, b.viewport) << "viewport";
    EXPECT_EQ(a.scissor, b.scissor) << "scissor box";
    EXPECT_EQ(a.program, b.program) << "program";
    EXPECT_EQ(a.vertexArray, b.vertexArray) << "vertex array";
    EXPECT_EQ(a.arrayBuffer, b.arrayBuffer) << "array buffer";
    EXPECT_EQ(a.activeTexture, b.activeTexture) << "active unit";
    EXPECT_EQ(a.textures, b.textures) << "textures of units 0-2";
    EXPECT_EQ(a.blend, b.blend) << "blend factors and equations";
    EXPECT_EQ(a.clear, b.clear) << "clear colour";
    EXPECT_EQ(a.switches, b.switches) << "scissor, blending, depth, culling";
}

// A pass that takes over everything it can: its own target, viewport,
// projection, depth test, shader, blend factors, textures and clear colour.
void UnrulyPass(const RenderTexture2D& target, const Shader& shader, const Texture2D& texture) {
    // Left without EndTextureMode on purpose of the check: the pass's target is still bound when
    // the guard's scope ends.
    BeginTextureMode(target);
    // Viewport and matrices come after BeginTextureMode, which sets its own and would overwrite
    // them.
    rlViewport(3, 4, 20, 10);
    rlSetMatrixProjection(MatrixOrtho(0, 20, 0, 10, -1, 1));
    rlSetMatrixModelview(MatrixTranslate(5, 5, 0));
    rlEnableDepthTest();
    rlEnableShader(shader.id);
    rlSetBlendFactorsSeparate(kGlOne, kGlOne, kGlZero, kGlOne, 0x8006, 0x8006);
    // The factors above are only stored by rlgl; selecting the custom mode is what sends them to
    // GL, so this order matters.
    rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
    rlDisableColorBlend();
    for (int unit = 0; unit < 3; ++unit) {
        rlActiveTextureSlot(unit);
        rlEnableTexture(texture.id);
    }
    ClearBackground(Color{9, 8, 7, 6});
    rlDrawRenderBatchActive();
}

TEST_F(DecorGpuState, APassLeavesTheFramesTargetMatricesAndPipelineIntact) {
    const RenderTexture2D frame = LoadRenderTexture(64, 64);
    const RenderTexture2D pass = LoadRenderTexture(32, 32);
    Image white = GenImageColor(2, 2, WHITE);
    // The pixels can be alike because bindings are compared by texture id; a goes on unit 1 and b
    // on unit 2, so swapped units would show.
    const Texture2D a = LoadTextureFromImage(white);
    const Texture2D b = LoadTextureFromImage(white);
    const Texture2D passTexture = LoadTextureFromImage(white);
    UnloadImage(white);
    const Shader passShader = LoadShaderFromMemory(
        nullptr, "#version 330\nout vec4 finalColor;\nvoid main(){finalColor=vec4(1.0);}\n");
    ASSERT_NE(passShader.id, 0u);

    struct Case {
        const char* name;
        bool blending;
        int activeUnit;
    };
    // The pass ends with blending off and unit 2 active. A leftover blend switch therefore shows
    // only in the first case, and a leftover active unit only in the second.
    const Case cases[] = {{"blending on, unit 2 active", true, 2}, {"blending off, unit 0 active", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginDrawing();
        BeginTextureMode(frame);
        // BeginTextureMode has just set a viewport of 0, 0, 64, 64. This one differs from it, so
        // binding the frame's target again is not enough to pass.
        rlViewport(8, 6, 40, 30);
        rlSetMatrixProjection(MatrixOrtho(0, 40, 30, 0, 0, 1));
        rlSetMatrixModelview(MatrixTranslate(2, 1, 0));
        rlScissor(1, 2, 50, 40);
        rlEnableScissorTest();
        // Four different factors and two different equations, so a mix-up between colour and alpha
        // or source and destination is noticed.
        rlSetBlendFactorsSeparate(kGlSrcColor, kGlDstAlpha, kGlOne, kGlZero, 0x8006, kGlFuncReverseSubtract);
        rlSetBlendMode(RL_BLEND_CUSTOM_SEPARATE);
        if (c.blending) {
            rlEnableColorBlend();
        } else {
            rlDisableColorBlend();
        }
        rlEnableBackfaceCulling();
        rlActiveTextureSlot(1);
        rlEnableTexture(a.id);
        rlActiveTextureSlot(2);
        rlEnableTexture(b.id);
        // Comes after the bindings, since each of them had to select its own unit.
        rlActiveTextureSlot(c.activeUnit);
        gl::ClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        // A flush ends with no program on GL: that is the frame a pass meets.
        rlDrawRenderBatchActive();
        const Snapshot before = Snapshot::Take();
        // Confirms that the setup took effect before anything is concluded from it.
        ASSERT_EQ(before.framebuffer, frame.id);
        ASSERT_EQ(before.switches[1], c.blending);
        {
            // The guard lives only in this block: its destructor runs at the closing brace, before
            // the second Snapshot is taken.
            infra::render_internal::DecorGpuState guard;
            const Snapshot neutral = Snapshot::Take();
            EXPECT_EQ(neutral.activeTexture, static_cast<int>(ge::kTexture0)) << "the pass starts on unit 0";
            EXPECT_FALSE(neutral.switches[0]) << "scissor";
            EXPECT_FALSE(neutral.switches[2]) << "depth test";
            EXPECT_FALSE(neutral.switches[3]) << "culling";
            UnrulyPass(pass, passShader, passTexture);
        }
        ExpectSame(Snapshot::Take(), before);
        // The frame's unusual state is back at this point, so the test clears it by hand before
        // the frame ends and the next case starts.
        rlDisableScissorTest();
        rlDisableBackfaceCulling();
        rlEnableColorBlend();
        rlSetBlendMode(RL_BLEND_ALPHA);
        rlDisableShader();
        rlActiveTextureSlot(0);
        EndTextureMode();
        EndDrawing();
    }
    UnloadShader(passShader);
    UnloadTexture(a);
    UnloadTexture(b);
    UnloadTexture(passTexture);
    UnloadRenderTexture(pass);
    UnloadRenderTexture(frame);
}

}  // namespace
}  // namespace decor_gpu_state_test
