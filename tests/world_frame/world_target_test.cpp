/*
 * Tests the offscreen target the world is drawn into: its size, its lifetime, its lack of a depth
 * buffer, and how it is scaled and filtered onto the screen. The order of the post effects is made
 * visible by small test shaders that each change the colour in a known way, so the final pixel
 * tells which passes ran and in what order. DrawBoxThroughTheTarget keeps the call order a frame
 * needs: ensure the target, begin the scene, draw, end it, composite.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "infra/frame/draw_world.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_target.h"
#include "raylib_core/rlgl.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::BeginScenePass;
using infra::render_internal::CompositeScenePass;
using infra::render_internal::DrawWorld;
using infra::render_internal::EndScenePass;
using infra::render_internal::EnsureWorldTarget;
using infra::render_internal::PostProcessShader;
using infra::render_internal::WorldTargetSize;

// Each side is scaled, rounded and then kept at 1 or more: 1921 * 0.5 = 960.5 gives 961, and 2 *
// 0.25 = 0.5 gives 1. Scales above 1 and NaN both count as 1.
TEST(WorldTargetSizes, ScaleIsClampedAndSidesRoundedHalfAway) {
    // Comparisons with NaN are false, so an ordinary clamp would let it through; it needs its own
    // case.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int width, height;
        float scale;
        int targetWidth, targetHeight;
    };
    const Case cases[] = {
        {1920, 1080, 0.1f, 480, 270},  // below 0.25 counts as 0.25
        {1921, 1081, 0.5f, 961, 541},
        {2, 2, 0.25f, 1, 1},
        {1, 1, 0.25f, 1, 1},            // 0 becomes 1
        {1280, 720, 1.5f, 1280, 720},
        {1280, 720, nan, 1280, 720},
        {1280, 720, 1.0f, 1280, 720},
    };
    for (const Case& c : cases) {
        const auto size = WorldTargetSize(c.width, c.height, c.scale);
        EXPECT_EQ(size.width, c.targetWidth) << c.width << " x " << c.scale;
        EXPECT_EQ(size.height, c.targetHeight) << c.height << " x " << c.scale;
    }
}

class WorldTarget : public WorldWindowTest {
protected:
    // The world passes replaced by one red box over the left half.
    Image DrawBoxThroughTheTarget() {
        // The box is given in screen coordinates whatever the target's size. The capture comes
        // after the composite and before EndDrawing swaps the buffers, and the caller unloads it.
        BeginDrawing();
        ClearBackground(BLACK);
        EnsureWorldTarget(*state);
        BeginScenePass(*state, false);
        DrawRectangle(0, 0, kWidth / 2, kHeight, Color{200, 0, 0, 255});
        EndScenePass(*state);
        CompositeScenePass(*state, true);
        Image shot = Capture();
        EndDrawing();
        return shot;
    }

    // Test programs whose output says which pass ran and with what: the
    // "chromatic" one halves red, writes u_intensity to green and the CRT
    // switch to blue; the "radial" one adds a quarter to red.
    void LoadTestPrograms() {
        // The term multiplied by 0.0 keeps u_texelSize in use. A GLSL compiler may drop a uniform
        // that is not used, and its location would then be -1.
        const char* chromatic = R"(#version 330
in vec2 fragTexCoord;
uniform sampler2D texture0;
uniform vec2 u_texelSize;
uniform float u_intensity;
uniform vec4 u_crt;
out vec4 finalColor;
void main() {
    vec4 c = texture(texture0, fragTexCoord);
    finalColor = vec4(c.r * 0.5 + u_texelSize.x * 0.0, u_intensity, u_crt.w, 1.0);
})";
        // A quarter of full red is 63.75, read back as 64. The zero term again only keeps both
        // uniforms in use.
        const char* radial = R"(#version 330
in vec2 fragTexCoord;
uniform sampler2D texture0;
uniform vec2 u_center;
uniform float u_intensity;
out vec4 finalColor;
void main() {
    vec4 c = texture(texture0, fragTexCoord);
    finalColor = vec4(c.r + 0.25 + (u_center.x + u_intensity) * 0.0, c.g, c.b, 1.0);
})";
        // The position of a name in the list is its index in locations, so the order must match
        // the one the passes use when they set uniforms.
        Load(state->chromaticShader, chromatic, {"u_texelSize", "u_intensity", "u_crt"});
        Load(state->radialShader, radial, {"u_center", "u_intensity", nullptr});
    }

    static void Load(PostProcessShader& program, const char* fragment, std::array<const char*, 3> uniforms) {
        program.shader = LoadShaderFromMemory(nullptr, fragment);
        // raylib falls back to its default shader when a program does not compile, so that id
        // means failure. The assertion returns from Load alone, leaving ready false, and TearDown
        // then skips the program.
        ASSERT_NE(program.shader.id, rlGetShaderIdDefault());
        for (size_t i = 0; i < uniforms.size(); ++i) {
            // A null name leaves its location slot as it was.
            if (uniforms[i] != nullptr) program.locations[i] = GetShaderLocation(program.shader, uniforms[i]);
        }
        program.ready = true;
    }

    void TearDown() override {
        for (PostProcessShader* program : {&state->chromaticShader, &state->radialShader}) {
            if (program->ready) UnloadShader(program->shader);
        }
        WorldWindowTest::TearDown();
    }
};

TEST_F(WorldTarget, MadeWhenWantedAtTheScaledSizeAndKeptUntilTheSizeChanges) {
    // Nothing asks for an offscreen scene yet, so the call must not allocate anything.
    EnsureWorldTarget(*state);
    EXPECT_FALSE(state->worldTargetValid);
    EXPECT_EQ(state->worldTarget.id, 0u);

    state->offscreenScene = true;
    state->quality.renderScale = 0.5f;
    EnsureWorldTarget(*state);
    ASSERT_TRUE(state->worldTargetValid);
    EXPECT_EQ(state->worldTarget.texture.width, kWidth / 2);
    EXPECT_EQ(state->worldTarget.texture.height, kHeight / 2);
    // The framebuffer id stands for the target's identity: the same id after a second call shows
    // it was kept, not rebuilt.
    const unsigned int first = state->worldTarget.id;
    EnsureWorldTarget(*state);
    EXPECT_EQ(state->worldTarget.id, first);

    // A changed scale changes the wanted size, which must replace the target.
    state->quality.renderScale = 1.0f;
    EnsureWorldTarget(*state);
    ASSERT_TRUE(state->worldTargetValid);
    EXPECT_EQ(state->worldTarget.texture.width, kWidth);
    EXPECT_EQ(state->worldTargetHeight, kHeight);
    // A frame that no longer wants it leaves it in place.
    state->offscreenScene = false;
    EnsureWorldTarget(*state);
    EXPECT_TRUE(state->worldTargetValid);
}

TEST_F(WorldTarget, ColourTargetHasNoDepthBuffer) {
    RenderTexture target = infra::render_internal::LoadColorTarget(33, 17);
    ASSERT_NE(target.texture.id, 0u);
    EXPECT_NE(target.id, 0u);
    EXPECT_EQ(target.texture.width, 33);
    EXPECT_EQ(target.texture.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // raylib's own LoadRenderTexture attaches a depth buffer; a zero id shows that this loader
    // does not.
    EXPECT_EQ(target.depth.id, 0u);
    UnloadRenderTexture(target);
}

// Half-scale world drawn in screen coordinates lands over the whole screen.
TEST_F(WorldTarget, HalfScaleCompositeFillsTheScreenWithTheTerrain) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {kWidth * 0.5f, kHeight * 0.5f});
    // With every effect off, only the render scale can ask for the target, so the first frame is a
    // direct reference and the second differs in scale alone.
    state->quality.bloomEnabled = false;
    state->quality.chromaticAberrationEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    ASSERT_FALSE(state->worldTargetValid);  // not wanted: straight onto the back buffer
    // The copy keeps the first frame's pixels while the second is drawn. It is owned here and
    // unloaded at the end; the scaled frame is not.
    Image direct = ImageCopy(PresentedFrame());

    state->quality.renderScale = 0.5f;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    ASSERT_TRUE(state->worldTargetValid);
    ASSERT_EQ(state->worldTarget.texture.width, kWidth / 2);
    const Image& scaled = PresentedFrame();
    // Points well inside the floor (across the whole width, to the bottom
    // edge), the unhookable block, the platform's fill, and the empty sky.
    const int points[][2] = {{12, 205}, {160, 212}, {306, 232}, {240, 80}, {100, 88}, {20, 20}, {300, 140}};
    for (const auto& p : points) {
        const Color expected = zm_test::PixelAt(direct, p[0], p[1]);
        // The tolerance of 8 leaves room for the blur of enlarging a half-size picture.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(scaled, p[0], p[1]), expected, 8)) << p[0] << "," << p[1];
    }
    // The terrain is not all one colour: the sky really differs from the floor.
    EXPECT_FALSE(zm_test::ColorNear(zm_test::PixelAt(direct, 20, 20), zm_test::PixelAt(direct, 160, 212), 8));
    UnloadImage(direct);
}

TEST_F(WorldTarget, PostEffectsRunInTheirOrderWithCrtLast) {
    LoadTestPrograms();
    state->offscreenScene = true;
    struct Case {
        const char* name;
        bool aberration, speed, crt;
        Color empty;  // a pixel the box does not cover
    };
    // Last case traced on a black pixel: aberration gives (0, 128, 0), speed blur adds red for
    // (64, 128, 0), and the CRT pass halves red, writes zero intensity and sets blue for (32, 0,
    // 255). Were the blur to run after the CRT pass, red would stay at 64.
    const Case cases[] = {
        {"plain", false, false, false, {0, 0, 0, 255}},
        {"CRT alone", false, false, true, {0, 0, 255, 255}},
        {"aberration with CRT folded in", true, false, true, {0, 128, 255, 255}},
        {"aberration alone", true, false, false, {0, 128, 0, 255}},
        {"speed blur alone", false, true, false, {64, 0, 0, 255}},
        {"speed blur then CRT", false, true, true, {32, 0, 255, 255}},
        {"aberration, speed blur, CRT", true, true, true, {32, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        state->quality.chromaticAberrationEnabled = c.aberration;
        // The strength of 0.5 is what the test shader writes to green, which reads back as 128.
        state->explosionAberration = c.aberration ? 0.5f : 0.0f;
        state->quality.motionBlurEnabled = c.speed;
        state->speedBlurStrength = c.speed ? 0.02f : 0.0f;
        state->quality.crtEnabled = c.crt;
        Image shot = DrawBoxThroughTheTarget();
        // Three quarters across lies outside the box, which covers the left half only.
        EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth * 3 / 4, kHeight / 2), c.empty, 2)) << c.name;
        UnloadImage(shot);
    }
    // Without the world target nothing is composited: the box stays as drawn.
    state->offscreenScene = false;
    // The CRT is switched on so that a composite would show: the test shader would halve the box's
    // red from 200 to 100.
    state->quality.crtEnabled = true;
    Image shot = DrawBoxThroughTheTarget();
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, kWidth / 4, kHeight / 2), Color{200, 0, 0, 255}, 1));
    UnloadImage(shot);
}

}  // namespace
}  // namespace world_frame_test
