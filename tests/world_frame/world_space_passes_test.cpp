/*
 * Checks the world-space drawing passes from two sides: which profiler sites they run, and which
 * pixels they leave. The first test draws whole frames with DrawWorld and compares call counts
 * with a copy of the scope table taken beforehand. The other two call RenderWorldSpacePasses
 * directly through DrawPasses and read single pixels off a black screen. The scope table and its
 * thread flag are globals, so the test that turns them on also turns them off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "infra/frame/draw_world.h"
#include "infra/render/assets/assets.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/world/world_frame.h"
#include "infra/render/world/world_scene_effects.h"
#include "tests/render/known_map.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace world_frame_test {
namespace {

using infra::render_internal::CpuScopeTable;
using infra::render_internal::DrawWorld;
using infra::render_internal::gCpuScopes;
using infra::render_internal::gCpuScopesThread;
using infra::render_internal::RenderWorldSpacePasses;
using infra::render_internal::WorldFrameContext;

// Tells whether an earlier test in the same process already registered world sites. If so, their
// rows keep that earlier order and the order check means nothing.
bool HasWorldSites(const CpuScopeTable& table) {
    for (int32_t row = 0; row < table.siteCount; ++row) {
        if (std::strncmp(table.names[row], "world.", 6) == 0) return true;
    }
    return false;
}

// The "world." sites run since `before`, in registration order.
std::vector<std::string> WorldSitesRunSince(const CpuScopeTable& before) {
    std::vector<std::string> names;
    for (int32_t row = 0; row < gCpuScopes.siteCount; ++row) {
        if (std::strncmp(gCpuScopes.names[row], "world.", 6) != 0) continue;
        // Rows past the old siteCount were registered after the copy was made, so their count
        // starts from zero. This relies on rows being appended and not moved.
        const int32_t old = row < before.siteCount ? before.counts[row] : 0;
        if (gCpuScopes.counts[row] > old) names.emplace_back(gCpuScopes.names[row]);
    }
    return names;
}

class WorldSpacePasses : public WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        Image glow = infra::render_internal::MakeGlowImage();
        state->assets.glow = LoadTextureFromImage(glow);
        // The pixels have been uploaded by now, so the CPU copy can go; the texture itself stays
        // until TearDown.
        UnloadImage(glow);
    }
    void TearDown() override {
        UnloadTexture(state->assets.glow);
        WorldWindowTest::TearDown();
    }
    // One call of the passes on a black screen, read back.
    Image DrawPasses(const Camera2D& camera, const Rectangle& visible) {
        // The context only borrows the game, world and hud, which the fixture keeps alive during
        // the call.
        WorldFrameContext context;
        context.game = &game;
        context.world = game.world.get();
        context.hud = &hud;
        context.localPlayer = 0;
        BeginDrawing();
        ClearBackground(BLACK);
        RenderWorldSpacePasses(context, *state, camera, 0.5f, visible);
        // The read has to come before EndDrawing, which swaps the buffers and leaves the back
        // buffer's contents undefined. The caller unloads the returned image.
        Image frame = zm_test::WindowTest::Capture();
        EndDrawing();
        return frame;
    }
};

TEST_F(WorldSpacePasses, GroupsRunInOrderAndSkipWhatIsSwitchedOff) {
    const render_fixtures::KnownMap known = render_fixtures::BuildKnownMap();
    core::InstallMap(game, known.doc.map);
    game.world->SpawnPlayerEntity(0, "local", {100.0f, 120.0f});
    gCpuScopes.enabled = 1;
    gCpuScopesThread = 1;
    state->quality.particlesEnabled = true;
    state->quality.bloomEnabled = true;
    state->renderCapture.enabled = true;
    // This is a copy, not a reference, because the frame below changes the live table.
    CpuScopeTable before = gCpuScopes;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    const std::vector<std::string> all = {"world.overlays", "world.trails",      "world.debris", "world.impacts",
                                          "world.leaves",   "world.projectiles", "world.bloom",  "world.neon",
                                          "world.players",  "world.end_mode2d"};
    // Registration follows the order of first use: a first frame with
    // everything on registers them in pass order.
    std::vector<std::string> ran = WorldSitesRunSince(before);
    if (!HasWorldSites(before)) { EXPECT_EQ(ran, all); }
    std::vector<std::string> sortedAll = all;
    // Sorting drops the order, so this comparison also holds when the sites were registered
    // earlier by another test.
    std::sort(ran.begin(), ran.end());
    std::sort(sortedAll.begin(), sortedAll.end());
    EXPECT_EQ(ran, sortedAll);
    for (const size_t slot : {4u, 5u, 6u}) EXPECT_GT(state->renderCapture.slots[slot].milliseconds, 0.0) << slot;
    // The first frame's smoothed times are its samples.
    EXPECT_GT(state->profile.worldOverlays.last, 0.0f);
    // Exact equality is meant: the first sample is taken over as it is, not blended with a
    // starting zero.
    EXPECT_EQ(state->profile.worldOverlays.smoothed, state->profile.worldOverlays.last);
    EXPECT_EQ(state->profile.worldEffects.smoothed, state->profile.worldEffects.last);
    EXPECT_EQ(state->profile.worldActors.smoothed, state->profile.worldActors.last);

    // Particles off: no trails, debris, chips or neon; bloom off: no bloom.
    state->quality.particlesEnabled = false;
    state->quality.bloomEnabled = false;
    // Saved now because the second frame overwrites the smoothed value. With 2.0 here and a second
    // sample of 3.0, the expected result is 0.1 * 3.0 + 0.9 * 2.0 = 2.1.
    const float firstActors = state->profile.worldActors.smoothed;
    before = gCpuScopes;
    DrawWorld(game, known.doc.visual, 0, hud, nullptr, *state);
    ran = WorldSitesRunSince(before);
    std::sort(ran.begin(), ran.end());
    // The expected names are written in alphabetical order to match the sorted list. The leaves
    // are gone as well.
    EXPECT_EQ(ran, (std::vector<std::string>{"world.end_mode2d", "world.overlays", "world.players", "world.projectiles"}));
    // Later frames move by a tenth of the difference.
    EXPECT_FLOAT_EQ(state->profile.worldActors.smoothed,
                    0.1f * state->profile.worldActors.last + 0.9f * firstActors);
    gCpuScopes.enabled = 0;
    gCpuScopesThread = 0;
}

TEST_F(WorldSpacePasses, TheTutorialHidesTheDeathMistButNotTheTeleporters) {
    state->portalMarkers = {{{60.0f, 100.0f}, 4}};
    state->deathSurfaceMarkers = {{{200.0f, 100.0f}}};
    Camera2D camera{};
    // With zoom 1 and zero target and offset, world positions equal pixel positions, so the marker
    // at (60, 100) is read at pixel (60, 100).
    camera.zoom = 1.0f;
    const Rectangle visible{0.0f, 0.0f, 320.0f, 240.0f};
    struct Case {
        bool tutorial;
        bool mist;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        hud.tutorial.active = c.tutorial;
        Image frame = DrawPasses(camera, visible);
        EXPECT_GT(zm_test::PixelAt(frame, 60, 100).g, 100) << c.tutorial;
        // Six pixels above the death marker. The screen was cleared to black, so any red here
        // comes from the mist.
        EXPECT_EQ(zm_test::PixelAt(frame, 200, 94).r > 0, c.mist) << c.tutorial;
        UnloadImage(frame);
    }
}

TEST_F(WorldSpacePasses, ThePortalHintStaysOnScreenWhateverTheCamera) {
    game.portalsEnabled = true;
    game.matchMode = 1;
    hud.portalModeActive = true;
    Camera2D camera{};
    // Under this camera a hint drawn in world space would miss the screen: x = 16 would land at
    // (16 - 5000) * 3 + 40 = -14912.
    camera.zoom = 3.0f;
    camera.target = {5000.0f, -4000.0f};
    camera.offset = {40.0f, 70.0f};
    Image frame = DrawPasses(camera, Rectangle{4800.0f, -4200.0f, 400.0f, 400.0f});
    // Inside the box, left of and above its text: the box over black.
    const Color box = zm_test::PixelAt(frame, 16, kHeight - 46);
    UnloadImage(frame);
    EXPECT_TRUE(zm_test::ColorNear(box, Color{4, 11, 21, 255}, 1));
}

}  // namespace
}  // namespace world_frame_test
