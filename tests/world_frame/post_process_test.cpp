// The post-process chain: the pipeline decision, the shock waves of
// explosions, the programs built on the GPU, bloom through the composite
// with and without the scene glow image, and the frosted-panel blur, probed
// at pixels in a real window.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "infra/draw/sdf_box.h"
#include "infra/render/world/post_process.h"
#include "infra/render/world/world_target.h"
#include "raylib_core/rlgl.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::DecidePostProcess;
using infra::render_internal::PrepareExplosionShockwaves;

// The table pins two separate answers: whether the scene is drawn through the world target, and
// whether the composite program runs on it. Scale, chromatic, motion blur and CRT each ask for the
// target alone. Bloom asks for both even while the composite is reported not ready, whereas shock
// waves ask for both only when it is ready and for neither otherwise.
TEST(PostProcessPipeline, TheDecisionFollowsScaleShockWavesBloomAndThePostSwitches) {
    // Ordered comparisons with a NaN are false, so a scale test could fall either way depending on
    // how it is written; the row using this expects it to count as no scaling.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float scale;
        bool ready;
        int shocks;
        bool bloom, chromatic, motion, crt;
        // The expected answers close each row: half scale without bloom ends in true, false,
        // meaning the target is used but the composite is not.
        bool target, composite;
    } cases[] = {
        {"scale 1, all off", 1.0f, true, 0, false, false, false, false, false, false},
        {"scale not a number", nan, true, 0, false, false, false, false, false, false},
        {"scaled, bloom off", 0.5f, true, 0, false, false, false, false, true, false},
        {"scaled, bloom on", 0.5f, true, 0, true, false, false, false, true, true},
        {"shock waves", 1.0f, true, 2, false, false, false, false, true, true},
        {"shock waves without the composite", 1.0f, false, 2, false, false, false, false, false, false},
        {"bloom", 1.0f, false, 0, true, false, false, false, true, true},
        {"chromatic", 1.0f, true, 0, false, true, false, false, true, false},
        {"motion blur", 1.0f, true, 0, false, false, true, false, true, false},
        {"CRT", 1.0f, true, 0, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const auto d = DecidePostProcess(c.scale, c.ready, c.shocks, c.bloom, c.chromatic, c.motion, c.crt);
        EXPECT_EQ(d.worldTarget, c.target) << c.name;
        EXPECT_EQ(d.composite, c.composite) << c.name;
    }
    // The render state's own switches and shock waves decide its flags.
    infra::render_internal::RenderState state;
    // The switches are cleared by hand so the result does not hang on the quality defaults. Render
    // scale and shock wave count do keep their defaults, which must ask for nothing if the first
    // sync is to lower both flags.
    state.quality.bloomEnabled = false;
    state.quality.chromaticAberrationEnabled = false;
    state.quality.motionBlurEnabled = false;
    state.quality.crtEnabled = false;
    // Both flags start raised, so the checks after the sync show that it clears them and does not
    // merely leave them alone.
    state.offscreenScene = true;
    state.compositeActive = true;
    infra::render_internal::SyncPostProcessPipeline(state);
    EXPECT_FALSE(state.offscreenScene);
    EXPECT_FALSE(state.compositeActive);
    // One switch alone must raise the target again and leave the composite off, as in the CRT row
    // of the table.
    state.quality.crtEnabled = true;
    infra::render_internal::SyncPostProcessPipeline(state);
    EXPECT_TRUE(state.offscreenScene);
    EXPECT_FALSE(state.compositeActive);
}

// These tests need no window: explosions are written into the state, turned into waves on the CPU,
// and the resulting numbers are compared for a screen of 800 by 600.
class PostProcessShockwaves : public ::testing::Test {
protected:
    static constexpr int kScreenW = 800, kScreenH = 600;
    void SetUp() override {
        // The offset is the middle of the screen, so world point (1000, 1000) lands on pixel (400,
        // 300) at any nonzero zoom.
        camera.offset = {400.0f, 300.0f};
        camera.target = {1000.0f, 1000.0f};
        camera.zoom = 1.0f;
    }
    // Overwrites one slot and leaves the others as earlier calls set them, so a test that reuses a
    // fixture must switch old slots off itself. The age is set directly; no time passes.
    void Explosion(size_t slot, core::Vec2 at, float age) {
        auto& e = state.projectileEffects.explosions[slot];
        e.position = at;
        e.age = age;
        e.active = true;
    }
    // Rebuilds the wave list from the explosions on each call, so a wave whose explosion has ended
    // is gone after the next call.
    void Prepare() { PrepareExplosionShockwaves(state, camera, kScreenW, kScreenH); }

    infra::render_internal::RenderState state;
    Camera2D camera{};
};

// The end is exclusive: age 0.36 already has no wave. At age 0 the strength formula used further
// down would give min(14, 0.32 * 12) = 3.84, yet 0 is expected, so the strength also fades in at
// the start; that fade no longer shows at 0.1 s.
TEST_F(PostProcessShockwaves, AWaveGrowsFromItsAttackAndEndsAtPointThreeSixSeconds) {
    struct Case {
        float age;
        bool wave;
        float radius, width, strength;
    } cases[] = {
        {0.0f, true, 10.0f, 12.0f, 0.0f},
        {0.36f, false, 0, 0, 0},
        {-0.01f, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        Explosion(0, {1100.0f, 950.0f}, c.age);
        Prepare();
        // Fatal on a mismatch, because entry 0 is read right after and would hold stale values if
        // no wave had been made.
        ASSERT_EQ(state.post.shockwaveCount, c.wave ? 1 : 0);
        if (!c.wave) continue;
        const auto& w = state.post.shockwaves[0];
        EXPECT_FLOAT_EQ(w.radius, c.radius);
        EXPECT_FLOAT_EQ(w.width, c.width);
        EXPECT_FLOAT_EQ(w.strength, c.strength);
        // The centre is stored as a fraction of the screen: (1100 - 1000) * 1 + 400 = pixel 500,
        // and 500 / 800 = 0.625.
        EXPECT_FLOAT_EQ(w.x, 500.0f / 800.0f);
        // The vertical fraction counts from the bottom, as GL does: world y 950 is pixel 250 from
        // the top, which gives 1 - 250 / 600, about 0.583.
        EXPECT_FLOAT_EQ(w.y, 1.0f - 250.0f / 600.0f);
    }
    // At 0.1 s, zoom 2: the formulas in pixels.
    camera.zoom = 2.0f;
    // The explosion sits on the camera's target, so doubling the zoom changes the sizes but not
    // the place.
    Explosion(0, {1000.0f, 1000.0f}, 0.1f);
    Prepare();
    ASSERT_EQ(state.post.shockwaveCount, 1);
    const float p = 0.1f / 0.36f, q = 1.0f - p;
    const auto& w = state.post.shockwaves[0];
    // With p about 0.278 and q about 0.722 the world radius is about 72.2 units, so roughly 144.4
    // pixels at zoom 2.
    EXPECT_NEAR(w.radius, (170.0f * (1.0f - std::pow(q, 1.4f)) + 10.0f) * 2.0f, 1e-3f);
    EXPECT_NEAR(w.width, (12.0f + 14.0f * p) * 2.0f, 1e-4f);
    // The cap decides here: the uncapped strength is about 17.2 pixels, while 0.32 times the width
    // of about 31.8 is 10.2. This keeps the push of a wave well below the ring's own width.
    EXPECT_NEAR(w.strength, std::min(14.0f * std::pow(q, 1.5f) * 2.0f, 0.32f * w.width), 1e-4f);
}

// The ages are put into the slots out of order, so a list that merely followed slot order would
// fail.
TEST_F(PostProcessShockwaves, FourAreKeptYoungestFirstAndOffScreenRingsAreSkipped) {
    Explosion(0, {1000.0f, 1000.0f}, 0.20f);
    Explosion(1, {1000.0f, 1000.0f}, 0.05f);
    Explosion(2, {1000.0f, 1000.0f}, 0.10f);
    Explosion(3, {1000.0f, 1000.0f}, 0.15f);
    Explosion(4, {1000.0f, 1000.0f}, 0.30f);  // older than the four: adds nothing
    Prepare();
    ASSERT_EQ(state.post.shockwaveCount, 4);
    const float kept[] = {0.05f, 0.10f, 0.15f, 0.20f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(state.post.shockwaves[static_cast<size_t>(i)].age, kept[i]);

    // Slot 4 is reused with a younger age. The list becomes 0.01, 0.05, 0.10, 0.15, and 0.20 drops
    // off its end.
    Explosion(4, {1000.0f, 1000.0f}, 0.01f);  // younger: the oldest goes
    Prepare();
    const float younger[] = {0.01f, 0.05f, 0.10f, 0.15f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(state.post.shockwaves[static_cast<size_t>(i)].age, younger[i]);

    // A ring whose reach stays off the screen, a position that is not finite, a camera without zoom.
    for (auto& e : state.projectileEffects.explosions) e.active = false;
    // At age 0 the radius is 10 and the width 12, hence the reach of 22. Centred at pixel -40, the
    // ring ends at -18 and never touches the screen.
    Explosion(0, {1000.0f - 400.0f - 40.0f, 1000.0f}, 0.0f);  // 40 px left of the screen, reach 22
    // An infinite position gives no usable screen fraction, so it has to be dropped before it can
    // reach the uniforms.
    Explosion(1, {std::numeric_limits<float>::infinity(), 1000.0f}, 0.1f);
    Prepare();
    EXPECT_EQ(state.post.shockwaveCount, 0);
    // This explosion would give a wave at zoom 1, so the zero zoom set next is what removes it.
    Explosion(0, {1000.0f, 1000.0f}, 0.1f);
    camera.zoom = 0.0f;
    Prepare();
    EXPECT_EQ(state.post.shockwaveCount, 0);
}

// Runs the chain on a real GL context. Each test loads what it needs into the inherited state, and
// TearDown drops it whether or not it was loaded.
class PostProcessWindow : public WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        // The current blur texture is reached without the render state, so one left by an earlier
        // test would still be current here.
        infra::ui::ClearBlurTexture();
    }
    // The unloaders run before the base's TearDown because they still use `state`. They must also
    // accept programs that were never loaded or are already unloaded, since some tests load only
    // the blur and others unload by themselves.
    void TearDown() override {
        infra::ui::ClearBlurTexture();
        // The glow switch is not part of `state` either. Tests turn it off, so it is put back on
        // for whichever test follows.
        infra::render_internal::UseSceneGlow(true);
        infra::render_internal::UnloadChromaticShader(*state);
        infra::render_internal::UnloadMotionBlurShader(*state);
        infra::render_internal::UnloadPostProcessResources(*state);
        infra::render_internal::UnloadBlurResources(*state);
        WorldWindowTest::TearDown();
    }
    void LoadAll() {
        infra::render_internal::LoadPostProcessResources(*state);
        infra::render_internal::LoadBlurResources(*state);
        infra::render_internal::LoadChromaticShader(*state);
        infra::render_internal::LoadMotionBlurShader(*state);
    }
    // A white square of 6 pixels at the screen's centre on black, drawn into the world target.
    void DrawSquareIntoTheWorld() {
        // Callers raise offscreenScene before this, since the world target is made for an
        // off-screen scene.
        infra::render_internal::EnsureWorldTarget(*state);
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // with the failure recorded.
        ASSERT_TRUE(state->worldTargetValid);
        BeginTextureMode(state->worldTarget);
        ClearBackground(BLACK);
        DrawRectangle(kWidth / 2 - 3, kHeight / 2 - 3, 6, 6, WHITE);
        EndTextureMode();
    }
};

TEST_F(PostProcessWindow, EveryProgramBuildsAndTheLoadersAreOnce) {
    LoadAll();
    EXPECT_TRUE(state->compositeShader.ready);
    // A location of -1 is what GL reports for a uniform the linked program does not have, so this
    // catches a misspelt name or one the compiler removed as unused.
    for (int32_t location : state->post.compositeLocations) EXPECT_GE(location, 0);
    EXPECT_TRUE(state->post.blurShader.ready);
    EXPECT_TRUE(state->chromaticShader.ready);
    EXPECT_TRUE(state->radialShader.ready);
    for (int32_t location : state->chromaticShader.locations) EXPECT_GE(location, 0);
    // The radial program is built with two uniforms, u_center and u_intensity, so just the first
    // two slots are expected to be filled.
    EXPECT_GE(state->radialShader.locations[0], 0);
    EXPECT_GE(state->radialShader.locations[1], 0);
    const unsigned int composite = state->compositeShader.shader.id;
    LoadAll();
    // The same program id shows that the second load kept the program; compiling again beside the
    // living one would have given another id.
    EXPECT_EQ(state->compositeShader.shader.id, composite);
    // The desktop chromatic text is the one compiled; the other is kept for GLSL ES.
    const std::string& es = infra::render_internal::ChromaticFragmentSourceEs();
    // rfind with position 0 can match only at the very start, which makes it a prefix test. GLSL
    // wants the version directive ahead of any other code.
    EXPECT_EQ(es.rfind("#version 100", 0), 0u);
    EXPECT_NE(es.find("#define CRT_TEXTURE texture2D"), std::string::npos);
    EXPECT_EQ(infra::render_internal::ChromaticFragmentSource().rfind("#version 330", 0), 0u);

    infra::render_internal::UnloadPostProcessResources(*state);
    EXPECT_FALSE(state->compositeShader.ready);
    // Unloading puts the locations back to -1, which GL ignores when a uniform is set, so stale
    // numbers cannot address another program's uniforms.
    EXPECT_EQ(state->post.compositeLocations[0], -1);
    EXPECT_EQ(infra::render_internal::ReadSceneGlowStats().textureId, 0u);
    infra::render_internal::UnloadMotionBlurShader(*state);
    EXPECT_FALSE(state->radialShader.ready);
    EXPECT_EQ(state->radialShader.locations[0], -1);
}

// Reloading the programs gives back the resources, not the glow switch: a
// glow switched off stays off.
TEST_F(PostProcessWindow, AReloadKeepsTheGlowSwitchedOff) {
    // Bloom and the off-screen scene are both asked for, so the glow switch is the one thing that
    // differs between the two passes.
    state->quality.bloomEnabled = true;
    state->offscreenScene = true;
    for (const bool glow : {false, true}) {
        SCOPED_TRACE(glow);
        // The switch is set before the load, unload and load below. If a reload turned it back on,
        // the first pass would count one prepared frame instead of none.
        infra::render_internal::UseSceneGlow(glow);
        LoadAll();
        infra::render_internal::UnloadPostProcessResources(*state);
        infra::render_internal::LoadPostProcessResources(*state);
        DrawSquareIntoTheWorld();
        infra::render_internal::PrepareSceneGlow(*state);
        // The count is compared with 0 or 1 outright, so it has to start from zero after the
        // reload.
        EXPECT_EQ(infra::render_internal::ReadSceneGlowStats().preparedFrames, glow ? 1u : 0u);
        infra::render_internal::UnloadPostProcessResources(*state);
    }
}

TEST_F(PostProcessWindow, AProgramThatDoesNotCompileIsNotCountedAsLoaded) {
    // A local slot that the fixture does not know about, which is why the program built into it is
    // unloaded by hand at the end.
    infra::render_internal::PostProcessShader slot;
    EXPECT_FALSE(infra::render_internal::LoadPostProcessProgram(
        slot, "#version 330\nvoid main() { nonsense }\n", {"u_center", "u_intensity"}));
    EXPECT_FALSE(slot.ready);
    // raylib can fall back to its default shader, with a nonzero id, when a program fails to
    // build. An id of 0 shows that no such fallback is kept in the slot.
    EXPECT_EQ(slot.shader.id, 0u);
    EXPECT_TRUE(infra::render_internal::LoadPostProcessProgram(
        slot, infra::render_internal::MotionBlurFragmentSource(), {"u_center", "u_intensity"}));
    EXPECT_TRUE(slot.ready);
    UnloadShader(slot.shader);
}

TEST_F(PostProcessWindow, BloomBrightensAroundABrightPixelOnlyWhenOn) {
    LoadAll();
    state->quality.chromaticAberrationEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    // Draws one whole frame and captures it before EndDrawing, which swaps the buffers. The caller
    // owns the image and must unload it.
    const auto shot = [this](bool bloom) {
        state->quality.bloomEnabled = bloom;
        state->offscreenScene = true;
        DrawSquareIntoTheWorld();
        infra::render_internal::SyncPostProcessPipeline(*state);
        // With bloom off nothing asks for the world target, so the sync has just lowered this
        // flag. Raising it again sends both shots through the same target and leaves bloom as the
        // sole difference.
        state->offscreenScene = true;
        BeginDrawing();
        ClearBackground(BLACK);
        infra::render_internal::CompositeScenePass(*state, true);
        Image image = Capture();
        EndDrawing();
        return image;
    };
    const uint64_t before = infra::render_internal::ReadSceneGlowStats().preparedFrames;
    Image off = shot(false);
    Image on = shot(true);
    // Two frames were drawn but just the one with bloom may prepare a glow image; the count is
    // taken relative to its value before them.
    EXPECT_EQ(infra::render_internal::ReadSceneGlowStats().preparedFrames, before + 1);
    EXPECT_NE(infra::render_internal::ReadSceneGlowStats().textureId, 0u);
    // Two pixels off the square's side, and the square itself.
    const int x = kWidth / 2 + 4, y = kHeight / 2;
    // The square's last column is kWidth / 2 + 2, so x is the second black pixel beyond it: dark
    // without bloom, lit with it.
    EXPECT_LT(zm_test::PixelAt(off, x, y).r, 3);
    EXPECT_GT(zm_test::PixelAt(on, x, y).r, 20);
    EXPECT_EQ(zm_test::PixelAt(on, kWidth / 2, y).r, 255);
    // A far corner stays dark, so bloom is a halo around the square and not a lift of the whole
    // picture.
    EXPECT_LT(zm_test::PixelAt(on, 10, 10).r, 3);
    UnloadImage(off);
    UnloadImage(on);
}

// A 12-pixel square drawn into a world target at full scale, then elsewhere
// at half scale: the glow image is made again at the smaller size, so the
// bloom follows the square instead of a corner of a stale image.
TEST_F(PostProcessWindow, TheGlowImageFollowsTheWorldTargetsSizeAndTheBloomStaysOnTheSquare) {
    LoadAll();
    state->quality.chromaticAberrationEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    const uint64_t before = infra::render_internal::ReadSceneGlowStats().preparedFrames;
    struct Case {
        float scale;
        int left, top;  // the square on the screen
    };
    // Positions are in screen pixels and scaled down when drawn. In the half-scale case the square
    // is 6 pixels wide at (30, 30) in the target, and comes back as 12 pixels at (60, 60).
    for (const Case c : {Case{1.0f, 154, 114}, Case{0.5f, 60, 60}}) {
        const float scale = c.scale;
        SCOPED_TRACE(scale);
        state->quality.renderScale = scale;
        infra::render_internal::SyncPostProcessPipeline(*state);
        // This test does not set bloom, so the assertion also relies on the state starting with it
        // on: at scale 1 without shock waves nothing else activates the composite.
        ASSERT_TRUE(state->compositeActive);
        infra::render_internal::EnsureWorldTarget(*state);
        // The target has to be resized before anything is drawn, or the scaled coordinates below
        // would refer to the wrong size.
        ASSERT_EQ(state->worldTarget.texture.width, static_cast<int>(kWidth * scale));
        BeginTextureMode(state->worldTarget);
        ClearBackground(BLACK);
        DrawRectangle(static_cast<int>(c.left * scale), static_cast<int>(c.top * scale), static_cast<int>(12 * scale),
                      static_cast<int>(12 * scale), WHITE);
        EndTextureMode();
        BeginDrawing();
        ClearBackground(BLACK);
        infra::render_internal::CompositeScenePass(*state, true);
        Image shot = Capture();
        EndDrawing();
        EXPECT_GT(zm_test::PixelAt(shot, c.left + 14, c.top + 6).r, 20);  // two pixels right of the square
        EXPECT_LT(zm_test::PixelAt(shot, 300, 220).r, 3);
        UnloadImage(shot);
    }
    // One prepared frame per pass: the change of size neither skips a frame nor prepares one
    // twice.
    EXPECT_EQ(infra::render_internal::ReadSceneGlowStats().preparedFrames, before + 2);
    EXPECT_NE(infra::render_internal::ReadSceneGlowStats().textureId, 0u);
}

// The glow image is made from the world target, which is then cleared: the
// composite's bloom can only come from the glow image.
TEST_F(PostProcessWindow, WithTheGlowSwitchedOffTheCompositeIsToldTheGlowIsNotReady) {
    LoadAll();
    state->quality.bloomEnabled = true;
    state->offscreenScene = true;
    infra::render_internal::SyncPostProcessPipeline(*state);
    ASSERT_TRUE(state->compositeActive);
    const auto shot = [this](bool glow) {
        infra::render_internal::UseSceneGlow(glow);
        DrawSquareIntoTheWorld();
        infra::render_internal::PrepareSceneGlow(*state);
        // Clearing has to come after PrepareSceneGlow has read the square and before the composite
        // samples the world.
        BeginTextureMode(state->worldTarget);
        ClearBackground(BLACK);
        EndTextureMode();
        BeginDrawing();
        ClearBackground(BLACK);
        infra::render_internal::PrepareCompositeShader(*state);
        BeginShaderMode(state->compositeShader.shader);
        // In raylib a texture given to a sampler uniform lasts until the next flush of the batch,
        // and entering a shader mode flushes, so the glow is bound inside it.
        infra::render_internal::BindSceneGlow(*state);
        const Texture& world = state->worldTarget.texture;
        // The negative source height turns the picture upright, because render textures are stored
        // bottom row first.
        DrawTexturePro(world, Rectangle{0, 0, (float)world.width, -(float)world.height},
                       Rectangle{0, 0, (float)kWidth, (float)kHeight}, Vector2{0, 0}, 0.0f, WHITE);
        EndShaderMode();
        Image image = Capture();
        EndDrawing();
        return image;
    };
    Image with = shot(true);
    Image without = shot(false);
    EXPECT_GT(zm_test::PixelAt(with, kWidth / 2, kHeight / 2).r, 40);
    // With the glow off the program looks for bright pixels in the world itself, which is black by
    // now, so nothing may show.
    EXPECT_LT(zm_test::PixelAt(without, kWidth / 2, kHeight / 2).r, 3);
    UnloadImage(with);
    UnloadImage(without);
}

// The composite narrowed to each case of a frame (no bloom, bloom from the
// glow image, bloom from the scene masked in place; ripples or none, drawn
// only where the waves reach; the half-scale target of the lowest quality)
// paints exactly what the full program paints with the same uniforms.
TEST_F(PostProcessWindow, TheNarrowedCompositePaintsWhatTheFullProgramPaints) {
    LoadAll();
    state->quality.chromaticAberrationEnabled = false;
    state->quality.crtEnabled = false;
    state->quality.motionBlurEnabled = false;
    struct Case {
        const char* name;
        bool bloom, glowImage;
        int shocks;
        float scale;
        bool byTheEdge = false;  // four waves of growing rings off the top left corner
    } cases[] = {
        {"ripples alone", false, false, 1, 1.0f},       {"ripples alone at half scale", false, false, 2, 0.5f},
        {"bloom from the glow image", true, true, 0, 1.0f}, {"glow image and ripples", true, true, 1, 1.0f},
        {"bloom in place", true, false, 0, 1.0f},        {"in place and ripples", true, false, 2, 0.5f},
        {"four rings by the edge", true, true, 4, 1.0f, true},
        {"four rings by the edge at half scale", true, false, 4, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->quality.bloomEnabled = c.bloom;
        state->quality.renderScale = c.scale;
        // Picks where the bloom comes from: the prepared glow image when on, the scene masked
        // inside the composite when off.
        infra::render_internal::UseSceneGlow(c.glowImage);
        // The waves are written straight into the state instead of being derived from explosions,
        // so both programs get exactly the same numbers.
        state->post.shockwaveCount = c.shocks;
        for (int i = 0; i < c.shocks; ++i) {
            auto& wave = state->post.shockwaves[static_cast<size_t>(i)];
            const float k = static_cast<float>(i);
            // Examples: by the edge, wave 3 sits at x 0.26 and y 0.82 with radius 50 and width 19;
            // otherwise wave 1 sits at (0.55, 0.5) with radius 30 and width 20. As y counts from
            // the bottom, 0.97 is close to the top.
            wave.x = c.byTheEdge ? 0.02f + 0.08f * k : 0.45f + 0.1f * k;
            wave.y = c.byTheEdge ? 0.97f - 0.05f * k : 0.5f;
            wave.radius = c.byTheEdge ? 8.0f + 14.0f * k : 30.0f;
            wave.width = c.byTheEdge ? 10.0f + 3.0f * k : 20.0f;
            wave.strength = 6.0f;
            wave.active = true;
        }
        infra::render_internal::SyncPostProcessPipeline(*state);
        ASSERT_TRUE(state->compositeActive);
        // The ripples' program draws only the box the waves reach, the plain
        // one the rest: the comparison below covers both and their seams.
        const infra::render_internal::PixelBox reach = infra::render_internal::ShockwaveReach(*state, kWidth, kHeight);
        EXPECT_EQ(reach.Empty(), c.shocks == 0);
        // The waves' box must cover less than three quarters of the screen. A larger one would
        // leave too little to the plain program for the comparison to say anything about it.
        // Multiplying both sides avoids a rounding division.
        if (c.shocks > 0) { EXPECT_LT(4 * (reach.x1 - reach.x0) * (reach.y1 - reach.y0), 3 * kWidth * kHeight); }
        const auto shot = [&](bool narrowed) {
            infra::render_internal::EnsureWorldTarget(*state);
            EXPECT_TRUE(state->worldTargetValid);
            // The factor is taken from the target that was really made: at half scale k is 0.5 and
            // the white square starts at 70 instead of 140.
            const float k = state->worldTarget.texture.width / static_cast<float>(kWidth);
            BeginTextureMode(state->worldTarget);
            // The partly transparent background matters: over black, red 20 at alpha 200 shows as
            // 20 * 200 / 255, about 16, so a narrowed program that handled alpha differently would
            // be caught.
            ClearBackground(Color{20, 30, 40, 200});
            DrawRectangle(static_cast<int>(140 * k), static_cast<int>(100 * k), static_cast<int>(40 * k),
                          static_cast<int>(40 * k), WHITE);
            DrawRectangle(static_cast<int>(60 * k), static_cast<int>(60 * k), static_cast<int>(50 * k),
                          static_cast<int>(30 * k), Color{40, 200, 220, 255});
            DrawRectangle(static_cast<int>(200 * k), static_cast<int>(150 * k), static_cast<int>(60 * k),
                          static_cast<int>(20 * k), Color{230, 40, 30, 160});
            EndTextureMode();
            BeginDrawing();
            ClearBackground(BLACK);
            if (narrowed) {
                infra::render_internal::CompositeScenePass(*state, true);
            } else {
                // The glow image is prepared before the composite's uniforms, because those tell
                // the program whether a glow is ready.
                infra::render_internal::PrepareSceneGlow(*state);
                infra::render_internal::PrepareCompositeShader(*state);
                BeginShaderMode(state->compositeShader.shader);
                infra::render_internal::BindSceneGlow(*state);
                const Texture& world = state->worldTarget.texture;
                DrawTexturePro(world, Rectangle{0, 0, (float)world.width, -(float)world.height},
                               Rectangle{0, 0, (float)kWidth, (float)kHeight}, Vector2{0, 0}, 0.0f, WHITE);
                EndShaderMode();
            }
            Image image = Capture();
            EndDrawing();
            return image;
        };
        Image full = shot(false);
        Image narrowed = shot(true);
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const Color a = zm_test::PixelAt(full, x, y), b = zm_test::PixelAt(narrowed, x, y);
                // Adds one for a pixel that differs in any channel, however many of them differ.
                differing += a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
            }
        }
        // No tolerance: both ways must give the same bytes, including along the seams between the
        // two programs' areas.
        EXPECT_EQ(differing, 0);
        // Without ripples the square blooms three pixels out, over a background of red 16.
        const Color beside = zm_test::PixelAt(narrowed, 183, 120);
        // Checked without ripples only, since a wave may shift the pixels that are read here.
        if (c.bloom && c.shocks == 0) { EXPECT_GT(beside.r, 24); }
        if (!c.bloom) { EXPECT_LT(beside.r, 20); }
        UnloadImage(full);
        UnloadImage(narrowed);
    }
    state->post.shockwaveCount = 0;
}

// The real chromatic program with the CRT look on a flat grey world: every
// third framebuffer row (counted from the bottom) darkened, the two others
// brightened, so that the rows keep the picture's energy on average.
TEST_F(PostProcessWindow, TheCrtLookDarkensEveryThirdRowAndKeepsTheEnergy) {
    LoadAll();
    state->quality.bloomEnabled = false;
    // The CRT look is part of the chromatic program, so both switches are on, while the explosion
    // aberration is set to zero to keep colour offsets out of the picture.
    state->quality.chromaticAberrationEnabled = true;
    state->quality.motionBlurEnabled = false;
    state->quality.crtEnabled = true;
    state->explosionAberration = 0.0f;
    state->offscreenScene = true;
    infra::render_internal::SyncPostProcessPipeline(*state);
    ASSERT_TRUE(state->offscreenScene);
    ASSERT_FALSE(state->compositeActive);
    infra::render_internal::EnsureWorldTarget(*state);
    ASSERT_TRUE(state->worldTargetValid);
    BeginTextureMode(state->worldTarget);
    ClearBackground(Color{128, 128, 128, 255});
    EndTextureMode();
    BeginDrawing();
    ClearBackground(BLACK);
    infra::render_internal::CompositeScenePass(*state, true);
    Image shot = Capture();
    EndDrawing();
    using infra::render_internal::kCrtScanlines;
    // For scanline strength s, one dark and two light rows add up to (1 - s) + 2 * (1 - s / 4) = 3
    // * (1 - s / 2). Dividing each row by 1 - s / 2 therefore brings their mean back to 128.
    const float dark = 128.0f * (1.0f - kCrtScanlines) / (1.0f - kCrtScanlines * 0.5f);
    const float light = 128.0f * (1.0f - kCrtScanlines * 0.25f) / (1.0f - kCrtScanlines * 0.5f);
    // Six neighbouring rows are two full periods, so the dark row is met twice and the light ones
    // four times.
    for (int y = kHeight / 2 - 3; y < kHeight / 2 + 3; ++y) {
        const int row = kHeight - 1 - y;
        const Color c = zm_test::PixelAt(shot, kWidth / 2, y);
        EXPECT_NEAR(c.g, row % 3 == 0 ? dark : light, 2.0f) << "row " << row;
        EXPECT_EQ(c.r, c.g);  // no colour fringe on a flat picture
    }
    UnloadImage(shot);
}

// A picture with red in its top half, drawn into a target the usual way
// (stored upside down), then blurred and shown as the frosted panels see it.
class PostProcessBlur : public PostProcessWindow {
protected:
    void SetUp() override {
        PostProcessWindow::SetUp();
        infra::render_internal::LoadBlurResources(*state);
        // The source belongs to this fixture and not to the render state, so TearDown releases it
        // itself.
        source = infra::render_internal::LoadColorTarget(kWidth, kHeight);
        BeginTextureMode(source);
        ClearBackground(BLACK);
        DrawRectangle(0, 0, kWidth, kHeight / 2, RED);
        EndTextureMode();
    }
    void TearDown() override {
        Release(source);
        PostProcessWindow::TearDown();
    }
    // The blurred texture on the screen in the panels' orientation (window rows from the bottom).
    Image Shown() {
        // blurFirst holds the finished blur and is the texture handed to the panels; blurSecond is
        // its partner in the pair.
        const Texture& blurred = state->post.blurFirst.texture;
        BeginDrawing();
        ClearBackground(BLACK);
        DrawTexturePro(blurred, Rectangle{0, 0, (float)blurred.width, -(float)blurred.height},
                       Rectangle{0, 0, (float)kWidth, (float)kHeight}, Vector2{0, 0}, 0.0f, WHITE);
        Image image = Capture();
        EndDrawing();
        return image;
    }
    RenderTexture source{};
};

TEST_F(PostProcessBlur, FlipYGivesAnUprightBlurAndTheEdgeIsSoftened) {
    for (const bool flip : {true, false}) {
        SCOPED_TRACE(flip);
        infra::render_internal::CaptureAndBlurTexture(*state, source.texture, kWidth, kHeight, flip);
        ASSERT_TRUE(state->post.blurTargetsReady);
        EXPECT_EQ(infra::ui::CurrentBlurTexture().id, state->post.blurFirst.texture.id);
        Image shown = Shown();
        const Color top = zm_test::PixelAt(shown, kWidth / 2, kHeight / 4);
        const Color bottom = zm_test::PixelAt(shown, kWidth / 2, kHeight * 3 / 4);
        // Flipped, the red half appears at the top; unflipped, at the bottom. Comparing against
        // `flip` checks both directions with one line.
        EXPECT_EQ(top.r > 200, flip);
        EXPECT_EQ(bottom.r > 200, !flip);
        // Across the edge the 9 taps spread the red over about four pixels each side.
        const int edge = kHeight / 2;
        // The probe is on the black side in both cases: just below the edge when red is on top,
        // just above it when red is below. Some red must have spread there.
        const Color near = zm_test::PixelAt(shown, kWidth / 2, flip ? edge + 1 : edge - 2);
        EXPECT_GT(near.r, 10);
        EXPECT_LT(near.r, 245);
        UnloadImage(shown);
    }
}

// The taps that reach past the picture's edges read its edge pixels, not the
// opposite side: the black bottom rows stay black, the red top rows red.
TEST_F(PostProcessBlur, TheBlurDoesNotWrapAroundThePicture) {
    infra::render_internal::CaptureAndBlurTexture(*state, source.texture, kWidth, kHeight, true);
    ASSERT_TRUE(state->post.blurTargetsReady);
    Image shown = Shown();
    // Both outer columns are probed as well as the middle, so wrapping from side to side is
    // covered along with top to bottom.
    for (const int x : {0, kWidth / 2, kWidth - 1}) {
        const Color bottom = zm_test::PixelAt(shown, x, kHeight - 1);
        const Color top = zm_test::PixelAt(shown, x, 0);
        EXPECT_LT(bottom.r, 3) << x;
        const Color red = RED;
        EXPECT_NEAR(top.r, red.r, 3) << x;
    }
    UnloadImage(shown);
}

TEST_F(PostProcessBlur, ASizeOfZeroKeepsTheLastBlurAndANewSizeRemakesBothTargets) {
    infra::render_internal::CaptureAndBlurTexture(*state, source.texture, kWidth, kHeight, true);
    const unsigned int first = state->post.blurFirst.texture.id, second = state->post.blurSecond.texture.id;
    ASSERT_NE(first, 0u);
    // A zero width and, on the next line, a texture without an id are both ignored, so the panels
    // keep the previous blur instead of losing it.
    infra::render_internal::CaptureAndBlurTexture(*state, source.texture, 0, kHeight, true);
    infra::render_internal::CaptureAndBlurTexture(*state, Texture{}, kWidth, kHeight, true);
    EXPECT_EQ(infra::ui::CurrentBlurTexture().id, first);
    infra::render_internal::CaptureAndBlurTexture(*state, source.texture, kWidth, kHeight, true);
    EXPECT_EQ(state->post.blurFirst.texture.id, first);  // same size: the same pair
    EXPECT_EQ(state->post.blurSecond.texture.id, second);
    infra::render_internal::CaptureAndBlurTexture(*state, source.texture, kWidth / 2, kHeight / 2, true);
    // One dimension is checked on each target, so a resize that remade just one of the pair would
    // fail.
    EXPECT_EQ(state->post.blurFirst.texture.width, kWidth / 2);
    EXPECT_EQ(state->post.blurSecond.texture.height, kHeight / 2);
    EXPECT_EQ(infra::ui::CurrentBlurTexture().id, state->post.blurFirst.texture.id);
}

TEST_F(PostProcessBlur, TheFramebufferBlurNeedsTheWorldTargetAndFollowsTheScreenSize) {
    // The state has no world target yet, so the call has nothing to read and must leave the frame
    // marked as not blurred.
    infra::render_internal::CaptureAndBlurFramebuffer(*state);
    EXPECT_FALSE(state->post.blurredFrame);  // no world target
    state->offscreenScene = true;
    infra::render_internal::EnsureWorldTarget(*state);
    infra::render_internal::CaptureAndBlurFramebuffer(*state);
    EXPECT_TRUE(state->post.blurredFrame);
    EXPECT_EQ(state->post.blurWidth, kWidth);
    EXPECT_EQ(infra::ui::CurrentBlurTexture().id, state->post.blurFirst.texture.id);
}

}  // namespace
}  // namespace world_frame_test
