// Projectiles through the whole world frame: a grenade fired in a real match
// on the built-in arena flies as a rocket with its smoke and bursts on the
// platform; and a crowded screen of 64 rockets and 20 explosions, with the
// programs and with their plain forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/game_world.h"
#include "core/simulation_step.h"
#include "infra/frame/draw_world.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/explosion_instances.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/world/world_frame.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/projectile_effects/projectile_effects_fixture.h"

namespace projectile_effects_test {
namespace {

// Runs the effects through real drawing and judges them by the pixels that come out.
// ProjectileEffectsMatch steps the simulation and draws a world frame in each Frame call, so the
// grenade, its smoke and its burst come about through play. EffectsCrowd instead fills in
// projectiles and explosions directly and calls the two instance drawers itself. Both build on the
// same window fixture and use its game and state. Brightest looks up world positions through
// state->camera, so an image has to be sampled before a later frame moves the camera.
class ProjectileEffectsMatch : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        // This needs the state that the base SetUp prepares, so it comes second; TearDown goes in
        // the opposite order for the same reason.
        infra::render_internal::LoadExplosionShader(*state);
        // A scene time set by hand, advanced by Frame in step with the simulation, keeps the
        // pictures independent of how fast the test runs.
        state->sceneTimeOverride = 10.0;
    }
    void TearDown() override {
        infra::render_internal::UnloadExplosionShader(*state);
        PlayerPassWindow::TearDown();
    }

    // One simulation step and one world frame of 0.02 s, the camera on `look`.
    Image Frame(const core::InputTable& inputs, core::Vec2 look) {
        core::UpdatePhysics(game, 0.02f, inputs);
        // The snapshots are collected after the step and before drawing, so the frame and the
        // caller's later reads of game.projectiles both see the new positions.
        game.projectiles = core::CollectProjectiles(game.world.get());
        state->frameStep = 0.02f;
        state->sceneTimeOverride += 0.02;
        infra::render_internal::DrawWorld(game, visual, 0, hud, &look, *state);
        // The copy belongs to the caller, who must pass it to UnloadImage.
        return ImageCopy(world_frame_test::PresentedFrame());
    }

    Color Brightest(const Image& image, core::Vec2 centre, float half) const {
        // The qualified name is needed: inside the class, plain Brightest finds this member first
        // and hides the free function.
        return projectile_effects_test::Brightest(image, state->camera, centre, half);
    }

    application::MapVisual visual;
};

TEST_F(ProjectileEffectsMatch, AFiredGrenadeFliesAsARocketWithSmokeAndBurstsOnThePlatform) {
    game.world->SpawnPlayerEntity(0, "Ana", {kOriginX + 34.0f * kTile, kOriginY + 40.0f * kTile});
    core::InputTable idle{};
    core::Vec2 look = game.world->TryGetPlayerPosition(0)->value;
    // Forty steps of 0.02 s give the player 0.8 s to drop onto the platform, which the next check
    // confirms.
    for (int step = 0; step < 40; ++step) UnloadImage(Frame(idle, look));
    ASSERT_TRUE(game.world->TryGetPlayerState(0)->grounded);

    // With y growing downward, this aims to the right and slightly up. It is set before the fire
    // input so that the shot leaves in that direction.
    game.world->TryGetMutablePlayerState(0)->aimOffset = {1.0f, -0.25f};
    core::InputTable fire{};
    fire.slots[0].fire = 1;
    fire.present[0] = 1;
    UnloadImage(Frame(fire, look));
    ASSERT_TRUE(game.projectiles[0].active);

    // Follow the grenade for eight frames, then look at it.
    for (int step = 0; step < 8; ++step) {
        look = game.projectiles[0].position;
        UnloadImage(Frame(idle, look));
    }
    look = game.projectiles[0].position;
    Image flight = Frame(idle, look);
    // Read after Frame, which refreshed the snapshots, so the position matches the picture just
    // taken. The look point is one step older.
    const core::ProjectileSnapshot grenade = game.projectiles[0];
    ASSERT_TRUE(grenade.active);
    const float speed = std::hypot(grenade.velocity.x, grenade.velocity.y);
    // The unit vector against the flight, used to step back along the trail. A velocity of (300,
    // -400) has speed 500 and gives (-0.6, 0.8).
    const core::Vec2 back{-grenade.velocity.x / speed, -grenade.velocity.y / speed};
    if (const char* folder = std::getenv("ZM_EFFECT_SHOTS")) {
        ExportImage(flight, (std::string(folder) + "/match_flight.png").c_str());
    }
    // The hull at the grenade, the plume just behind it, the smoke farther back.
    const Color hull = At(flight, grenade.position);
    EXPECT_GT(hull.b, hull.r + 20);
    const Color plume = Brightest(flight, grenade.position + back * 13.0f, 1.5f);
    EXPECT_GT(plume.g, 150);
    EXPECT_GT(plume.b, 150);
    const Color smoke = Brightest(flight, grenade.position + back * 45.0f, 3.0f);
    // Swapping the components and negating one turns the vector a quarter turn, so this point lies
    // 60 units to the side of the trail. It gives the smoke check a brightness from the same
    // picture to compare with.
    const Color clear = At(flight, grenade.position + core::Vec2{back.y, -back.x} * 60.0f);
    EXPECT_GE(smoke.g, clear.g + 12);
    UnloadImage(flight);

    // Until it strikes the platform.
    int steps = 0;
    // The limit of 40 steps turns a grenade that never lands into a failed check below instead of
    // an endless loop.
    while (game.projectiles[0].active && steps < 40) {
        look = game.projectiles[0].position;
        UnloadImage(Frame(idle, look));
        ++steps;
    }
    ASSERT_FALSE(game.projectiles[0].active);
    int event = -1;
    for (size_t i = 0; i < game.explosions.size(); ++i) {
        if (game.explosions[i].active) event = static_cast<int>(i);
    }
    // Stops here if no explosion is active, since -1 cast to size_t would index far outside the
    // list.
    ASSERT_GE(event, 0);
    const core::Vec2 blast = game.explosions[static_cast<size_t>(event)].position;
    EXPECT_NEAR(blast.y, kPlatformTop, 1.0f);
    // The loop ends right after the frame in which the grenade went inactive, so the presented
    // picture already shows the burst and no further step is taken.
    Image burst = ImageCopy(world_frame_test::PresentedFrame());
    if (const char* folder = std::getenv("ZM_EFFECT_SHOTS")) {
        ExportImage(burst, (std::string(folder) + "/match_burst.png").c_str());
    }
    const auto& instance = state->projectileEffects.explosions[0];
    ASSERT_TRUE(instance.active);
    // The open side points up, away from the platform, the same (0, -12) form that keeps particles
    // from flying into a floor.
    EXPECT_NEAR(instance.openSide.y, -12.0f, 1e-3f);
    EXPECT_GT(state->shakeAmplitude, 0.0f);
    EXPECT_GT(state->explosionAberration, 0.0f);
    // The flash over the floor, seen through the shaking camera.
    const Color flash = Brightest(burst, blast + core::Vec2{0.0f, -4.0f}, 6.0f);
    EXPECT_GT(flash.r + flash.g + flash.b, 420);
    UnloadImage(burst);
}

// 64 rockets in eight rows of every colour family and 20 bursts below them.
class EffectsCrowd : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        infra::render_internal::LoadExplosionShader(*state);
        // A copy of the block as loaded. The test switches its flags off, and TearDown puts this
        // copy back before the unloading, which then sees the block as it was loaded.
        programs = state->effectShaders;
        state->camera.zoom = 0.5f;
        // Each of the 16 owners gets a different skin, and rocket i belongs to owner i % 16, so
        // every skin appears on four rockets.
        for (int i = 0; i < 16; ++i) state->loadouts[static_cast<size_t>(i)].grenadeSkin = static_cast<uint8_t>(i);
        for (size_t i = 0; i < 64; ++i) {
            game.projectiles[i] = core::ProjectileSnapshot{Rocket(i), {420.0f, 0.0f}, 1.0f, static_cast<int32_t>(i % 16),
                                                           true, static_cast<int32_t>(i)};
        }
        for (size_t k = 0; k < 20; ++k) {
            // At 0.05 s the flash is still showing. The seeds are multiples of 0.618034, so no two
            // bursts share one.
            state->projectileEffects.explosions[k] = {Burst(k), {0.0f, -12.0f}, 0.05f, true, 0.618034f * k,
                                                      static_cast<uint8_t>(k % 16)};
        }
    }
    void TearDown() override {
        state->effectShaders = programs;
        infra::render_internal::UnloadExplosionShader(*state);
        PlayerPassWindow::TearDown();
    }

    // Eight to a row: rocket 10 is at (260, 130) and the last, 63, at (610, 370), which leaves 70
    // units to the first row of bursts.
    static core::Vec2 Rocket(size_t i) {
        return {120.0f + 70.0f * static_cast<float>(i % 8), 90.0f + 40.0f * static_cast<float>(i / 8)};
    }
    // Ten to a row: burst 13 is at (300, 510).
    static core::Vec2 Burst(size_t k) {
        return {120.0f + 60.0f * static_cast<float>(k % 10), 440.0f + 70.0f * static_cast<float>(k / 10)};
    }

    infra::render_internal::EffectShaderBlock programs{};
};

TEST_F(EffectsCrowd, SixtyFourRocketsAndTwentyBurstsAllShowWithAndWithoutThePrograms) {
    const Color backdrop{20, 24, 32, 255};
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "programs" : "plain");
        // Each pass starts from the loaded block, so nothing carries over from the pass before;
        // only the two flags then differ.
        state->effectShaders = programs;
        state->effectShaders.explosionReady = on;
        state->effectShaders.plasmaReady = on;
        BeginDrawing();
        ClearBackground(backdrop);
        BeginMode2D(state->camera);
        const Rectangle view = View();
        infra::render_internal::DrawExplosionInstances(*state, view, state->projectileEffects.explosions);
        infra::render_internal::DrawPlasmaInstances(*state, game.projectiles, state->projectileEffects.rockets, view,
                                                    4.0f, nullptr);
        EndMode2D();
        // Captured before EndDrawing, which swaps the buffers; EndMode2D has already flushed the
        // batched shapes.
        Image shot = Capture();
        EndDrawing();
        if (const char* folder = std::getenv("ZM_EFFECT_SHOTS")) {
            ExportImage(shot, (std::string(folder) + (on ? "/crowd_programs.png" : "/crowd_plain.png")).c_str());
        }
        for (size_t i = 0; i < 64; ++i) {
            const Color hull = At(shot, Rocket(i));
            // The absolute differences are added because a hull may be darker or lighter than the
            // backdrop, depending on its skin.
            EXPECT_GT(std::abs(hull.r - backdrop.r) + std::abs(hull.g - backdrop.g) + std::abs(hull.b - backdrop.b), 30)
                << "rocket " << i;
            const Color plume = At(shot, Rocket(i) + core::Vec2{-14.0f, 0.0f});
            EXPECT_GT(plume.r + plume.g + plume.b, 300) << "rocket " << i;
            // Rows are 40 apart, so 18 units down is just short of the midpoint between two. A
            // tolerance of 0 demands the untouched backdrop, which shows that no rocket spreads
            // into its neighbour's row.
            EXPECT_TRUE(zm_test::ColorNear(At(shot, Rocket(i) + core::Vec2{0.0f, 18.0f}), backdrop, 0)) << "rocket " << i;
        }
        for (size_t k = 0; k < 20; ++k) {
            const Color flash = Brightest(shot, state->camera, Burst(k), 1.0f);
            // The backdrop's channels add up to only 76 of 765, so a sum above 420 has to come
            // from the flash.
            EXPECT_GT(flash.r + flash.g + flash.b, 420) << "burst " << k;
        }
        UnloadImage(shot);
    }
}

}  // namespace
}  // namespace projectile_effects_test
