// The effect programs compiled on the GPU, and rockets, smoke, bursts and
// glow drawn in a real window, with the programs and with their plain forms,
// probed at pixels computed from where each effect must be.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "application/client/session/client_controller.h"
#include "infra/adapters/client_files/local_collection_file.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/render/effects/bloom_pass.h"
#include "infra/render/effects/effect_shaders.h"
#include "infra/render/effects/explosion_instances.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/effects/projectile_rockets.h"
#include "infra/render/effects/smoke_trails.h"
#include "raylib_core/rlgl.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/projectile_effects/projectile_effects_fixture.h"

namespace projectile_effects_test {
namespace {

using infra::render_internal::EffectShaderBlock;

constexpr Color kBackdrop{20, 24, 32, 255};

class EffectsWindow : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        infra::render_internal::LoadExplosionShader(*state);
        programs = state->effectShaders;
    }
    void TearDown() override {
        state->effectShaders = programs;
        infra::render_internal::UnloadExplosionShader(*state);
        PlayerPassWindow::TearDown();
    }

    // The block as loaded, or with every effect on its plain form.
    void UsePrograms(bool on) {
        state->effectShaders = programs;
        if (!on) {
            state->effectShaders.explosionReady = false;
            state->effectShaders.plasmaReady = false;
            state->effectShaders.smokeReady = false;
        }
    }

    Image Shot(const std::function<void()>& draw) {
        BeginDrawing();
        ClearBackground(kBackdrop);
        BeginMode2D(state->camera);
        draw();
        EndMode2D();
        Image image = Capture();
        EndDrawing();
        return image;
    }

    Color Brightest(const Image& image, core::Vec2 centre, float half) const {
        return projectile_effects_test::Brightest(image, state->camera, centre, half);
    }

    EffectShaderBlock programs{};
};

class EffectShadersOnTheGpu : public EffectsWindow {};

TEST_F(EffectShadersOnTheGpu, AllThreeProgramsBuildOnceAndComeBackAfterAnUnload) {
    const EffectShaderBlock& block = state->effectShaders;
    EXPECT_TRUE(block.loaded);
    EXPECT_TRUE(block.explosionReady);
    EXPECT_TRUE(block.plasmaReady);
    EXPECT_TRUE(block.smokeReady);
    EXPECT_GE(block.plasmaTimeLocation, 0);
    EXPECT_GE(block.plasmaPassLocation, 0);
    EXPECT_GE(block.smokeTimeLocation, 0);
    EXPECT_EQ(block.whiteTexture.width, 2);
    for (const Shader* s : {&block.explosionShader, &block.plasmaShader, &block.smokeShader}) {
        EXPECT_TRUE(infra::render_internal::IsEffectProgramValid(*s));
    }
    const unsigned int plasma = block.plasmaShader.id;
    infra::render_internal::LoadExplosionShader(*state);
    EXPECT_EQ(block.plasmaShader.id, plasma);

    infra::render_internal::UnloadExplosionShader(*state);
    EXPECT_FALSE(block.loaded);
    EXPECT_FALSE(block.plasmaReady);
    EXPECT_EQ(block.plasmaTimeLocation, -1);
    EXPECT_EQ(block.whiteTexture.id, 0u);
    infra::render_internal::LoadExplosionShader(*state);
    EXPECT_TRUE(block.plasmaReady);
    programs = block;
}

TEST_F(EffectShadersOnTheGpu, AProgramThatDoesNotBuildLeavesItsFlagDown) {
    // A text that cannot compile comes back as the default program.
    const Shader broken = LoadShaderFromMemory(nullptr, "#version 330\nvoid main() { nonsense }\n");
    EXPECT_FALSE(infra::render_internal::IsEffectProgramValid(broken));
    EXPECT_FALSE(infra::render_internal::IsEffectProgramValid(Shader{}));
}

// Two rockets flying right, the first CLASSIC with a smoke trail behind it,
// the second in the RUBY family, and a fresh burst on a floor.
class EffectsScene : public EffectsWindow {
protected:
    static constexpr core::Vec2 kRocket{330.0f, 260.0f};
    static constexpr core::Vec2 kRuby{330.0f, 330.0f};
    static constexpr core::Vec2 kBurst{460.0f, 330.0f};

    void SetUp() override {
        EffectsWindow::SetUp();
        state->loadouts[1].grenadeSkin = 4;
        projectiles[0] = core::ProjectileSnapshot{kRocket, {400.0f, 0.0f}, 1.0f, 0, true, 3};
        projectiles[1] = core::ProjectileSnapshot{kRuby, {400.0f, 0.0f}, 1.0f, 1, true, 4};
        game.projectiles = projectiles;
        infra::render_internal::ProjectileTrail& trail = state->projectileEffects.trails[0];
        for (int k = 0; k < 12; ++k) {
            // Oldest first, 6.7 units apart at 400 units/s.
            const float back = 8.45f + 6.6667f * static_cast<float>(11 - k);
            trail.samples[static_cast<size_t>(k)] = {{kRocket.x - back, kRocket.y}, 0.22f - (11 - k) / 60.0f};
        }
        trail.head = 12;
        trail.count = 12;
        auto& burst = state->projectileEffects.explosions[0];
        burst = {kBurst, {0.0f, -12.0f}, 0.05f, true, 7.4f, 0};
    }

    Image Scene(float time = 3.0f) {
        return Shot([&] {
            const Rectangle view = View();
            infra::render_internal::DrawExplosionInstances(*state, view, state->projectileEffects.explosions);
            infra::render_internal::DrawProjectileTrails(game, 0, nullptr, *state, view, time);
            infra::render_internal::DrawPlasmaInstances(*state, projectiles, state->projectileEffects.rockets, view,
                                                        time, nullptr);
        });
    }

    infra::render_internal::ProjectileTable projectiles{};
};

TEST_F(EffectsScene, RocketsSmokeAndABurstShowWithTheProgramsAndWithoutThem) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "programs" : "plain");
        UsePrograms(on);
        Image shot = Scene();
        if (const char* folder = std::getenv("ZM_EFFECT_SHOTS")) {
            ExportImage(shot, (std::string(folder) + (on ? "/effects_programs.png" : "/effects_plain.png")).c_str());
        }
        // The hull: grey-blue metal, bluer than it is red.
        const Color hull = At(shot, kRocket);
        EXPECT_GT(hull.b, hull.r + 20);
        EXPECT_GT(hull.r + hull.g + hull.b, 150);
        EXPECT_LT(hull.r + hull.g + hull.b, 420);
        // The plume 13 units behind: bright cyan to white.
        const Color plume = Brightest(shot, {kRocket.x - 13.0f, kRocket.y}, 1.0f);
        EXPECT_GT(plume.g, 150);
        EXPECT_GT(plume.b, 150);
        // The RUBY rocket's nose is red.
        const Color nose = At(shot, {kRuby.x + 8.0f, kRuby.y});
        EXPECT_GT(nose.r, nose.g + 40);
        // Smoke behind the rocket lifts the backdrop towards cyan.
        const Color smoke = Brightest(shot, {kRocket.x - 45.0f, kRocket.y}, 2.0f);
        EXPECT_GE(smoke.g, kBackdrop.g + 12);
        EXPECT_GE(smoke.b, kBackdrop.b + 12);
        EXPECT_GE(smoke.g, smoke.r);
        // Nothing far above the trail.
        EXPECT_TRUE(zm_test::ColorNear(At(shot, {kRocket.x - 45.0f, kRocket.y - 40.0f}), kBackdrop, 0));
        // The flash: white-hot at its heart.
        const Color flash = At(shot, kBurst);
        EXPECT_GT(flash.r + flash.g + flash.b, 420);
        // Embers thrown up off the floor, none below it.
        int above = 0;
        int below = 0;
        for (float y = 4.0f; y <= 60.0f; y += 2.0f) {
            for (float x = -60.0f; x <= 60.0f; x += 2.0f) {
                if (!zm_test::ColorNear(At(shot, {kBurst.x + x, kBurst.y - y}), kBackdrop, 3)) ++above;
                if (!zm_test::ColorNear(At(shot, {kBurst.x + x, kBurst.y + y + 10.0f}), kBackdrop, 3)) ++below;
            }
        }
        EXPECT_GT(above, 20);
        EXPECT_EQ(below, 0);
        UnloadImage(shot);
    }
}

// The hull and plume passes each drawn by the program of that pass alone
// paint exactly what the two-pass program paints, for a rocket flying,
// stalled and flying backwards, in two colourways.
TEST_F(EffectsScene, EachPassAloneDrawsWhatTheTwoPassProgramDraws) {
    ASSERT_TRUE(infra::render_internal::IsEffectProgramValid(programs.plasmaPassShaders[0]));
    ASSERT_TRUE(infra::render_internal::IsEffectProgramValid(programs.plasmaPassShaders[1]));
    projectiles[2] = core::ProjectileSnapshot{{460.0f, 220.0f}, {0.0f, 0.0f}, 1.0f, 1, true, 5};
    projectiles[3] = core::ProjectileSnapshot{{200.0f, 380.0f}, {-300.0f, 120.0f}, 1.0f, 0, true, 6};
    const auto shot = [&](bool single) {
        UsePrograms(true);
        if (!single) state->effectShaders.plasmaPassShaders = {};
        return Shot([&] {
            infra::render_internal::DrawPlasmaInstances(*state, projectiles, state->projectileEffects.rockets, View(),
                                                        3.0f, nullptr);
        });
    };
    Image full = shot(false);
    Image single = shot(true);
    int differing = 0;
    for (int y = 0; y < full.height; ++y) {
        for (int x = 0; x < full.width; ++x) {
            differing += !zm_test::ColorNear(zm_test::PixelAt(full, x, y), zm_test::PixelAt(single, x, y), 0);
        }
    }
    EXPECT_EQ(differing, 0);
    const Color hull = At(single, kRocket);
    EXPECT_GT(hull.b, hull.r + 20) << "the hull is drawn";
    EXPECT_GT(Brightest(single, {kRocket.x - 13.0f, kRocket.y}, 1.0f).g, 150) << "the plume is drawn";
    UnloadImage(full);
    UnloadImage(single);
}

// Each pass draws only the part of its quad where its program can paint: the
// rockets match, pixel for pixel within a unit, the same rockets drawn as whole quads
// through the same programs, flying in four headings, stalled, in two
// colourways and part way out of the fitting room's muzzle.
TEST_F(EffectsScene, TheCutQuadsPaintWhatTheWholeQuadsPaint) {
    UsePrograms(true);
    const EffectShaderBlock& block = state->effectShaders;
    ASSERT_TRUE(infra::render_internal::IsEffectProgramValid(block.plasmaPassShaders[0]));
    ASSERT_TRUE(infra::render_internal::IsEffectProgramValid(block.plasmaPassShaders[1]));
    const struct {
        core::Vec2 at, velocity;
        float emergence;
    } rockets[] = {
        {{290.0f, 220.0f}, {400.0f, 0.0f}, 56.0f},    {{400.0f, 220.0f}, {-300.0f, 120.0f}, 56.0f},
        {{510.0f, 220.0f}, {0.0f, 0.0f}, 56.0f},      {{290.0f, 380.0f}, {0.0f, -350.0f}, 30.0f},
        {{400.0f, 380.0f}, {200.0f, 260.0f}, 0.0f},   {{510.0f, 380.0f}, {-400.0f, -40.0f}, -10.0f},
        {{400.0f, 300.0f}, {250.0f, -250.0f}, -60.0f},
    };
    projectiles = {};
    std::array<infra::render_internal::PlasmaInstanceStyle, infra::render_internal::kProjectileSlots> styles{};
    for (size_t i = 0; i < std::size(rockets); ++i) {
        projectiles[i] = core::ProjectileSnapshot{rockets[i].at, rockets[i].velocity, 1.0f, 0, true,
                                                  static_cast<int32_t>(i + 3)};
        styles[i] = {static_cast<uint8_t>(i % 2 == 0 ? 0 : 4), rockets[i].emergence};
    }
    const auto& visuals = state->projectileEffects.rockets;
    constexpr float kTime = 3.0f;
    // The reference: every rocket as its whole quad, the rear cut behind the muzzle.
    const auto whole = [&] {
        const float t = std::fmod(kTime, 12.566371f);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0) {
                rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA,
                                          RL_FUNC_ADD, RL_FUNC_ADD);
                BeginBlendMode(BLEND_CUSTOM_SEPARATE);
            } else {
                BeginBlendMode(BLEND_ADDITIVE);
            }
            const Shader& program = block.plasmaPassShaders[static_cast<size_t>(pass)];
            SetShaderValue(program, block.plasmaPassTimeLocations[static_cast<size_t>(pass)], &t,
                           SHADER_UNIFORM_FLOAT);
            BeginShaderMode(program);
            for (size_t i = 0; i < std::size(rockets); ++i) {
                const core::ProjectileSnapshot& p = projectiles[i];
                const core::Vec2 dir = infra::render_internal::ProjectileDirection(p, visuals[i]);
                const float cut = std::max(0.0f, 56.0f - styles[i].emergence);
                if (cut > 112.0f) continue;
                DrawTexturePro(block.whiteTexture,
                               Rectangle{2.0f * styles[i].skin + 2.0f * cut / 112.0f, 0.0f, 2.0f - 2.0f * cut / 112.0f,
                                         2.0f},
                               Rectangle{p.position.x, p.position.y, 112.0f - cut, 80.0f}, Vector2{56.0f - cut, 40.0f},
                               std::atan2(dir.y, dir.x) * 57.2957764f,
                               infra::render_internal::EncodeRocketQuad(static_cast<uint32_t>(p.serial), p.velocity,
                                                                        dir));
            }
            EndShaderMode();
            EndBlendMode();
        }
    };
    Image reference = Shot(whole);
    Image cut = Shot([&] {
        infra::render_internal::DrawPlasmaInstances(*state, projectiles, visuals, View(), kTime, styles.data());
    });
    // A quad's corners move, so the coordinates the rasteriser interpolates
    // may round apart in their last bits: a stray unit, never more.
    int differing = 0, apart = 0, painted = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const Color a = zm_test::PixelAt(reference, x, y), b = zm_test::PixelAt(cut, x, y);
            differing += !zm_test::ColorNear(a, b, 0);
            apart += !zm_test::ColorNear(a, b, 1);
            painted += !zm_test::ColorNear(a, kBackdrop, 0);
        }
    }
    EXPECT_EQ(apart, 0);
    EXPECT_LE(differing, 8);
    EXPECT_GT(painted, 2000) << "the rockets are drawn";
    EXPECT_GT(At(cut, rockets[0].at).b, At(cut, rockets[0].at).r + 20) << "the first hull is drawn";
    UnloadImage(reference);
    UnloadImage(cut);
}

TEST_F(EffectsScene, ATrailWhoseSamplesRanOutDrawsNothing) {
    for (auto& s : state->projectileEffects.trails[0].samples) s.life = 0.0f;
    projectiles = {};
    state->projectileEffects.explosions[0].active = false;
    for (const bool on : {true, false}) {
        UsePrograms(on);
        Image shot = Scene();
        EXPECT_TRUE(zm_test::ColorNear(Brightest(shot, {kRocket.x - 40.0f, kRocket.y}, 30.0f), kBackdrop, 0));
        UnloadImage(shot);
    }
}

class Bloom : public EffectsScene {};

TEST_F(Bloom, ProjectilesAndFreshExplosionsGlowInTheirOwnersColours) {
    state->loadouts[2].grenadeSkin = 1;  // SOLAR
    projectiles = {};
    projectiles[0] = core::ProjectileSnapshot{{330.0f, 260.0f}, {}, 1.0f, 0, true, 1};  // CLASSIC
    projectiles[1] = core::ProjectileSnapshot{{470.0f, 260.0f}, {}, 1.0f, 2, true, 2};
    game.projectiles = projectiles;
    auto& explosions = state->projectileEffects.explosions;
    explosions = {};
    explosions[0] = {{330.0f, 350.0f}, {}, 0.0f, true, 1.0f, 0};
    explosions[1] = {{470.0f, 350.0f}, {}, 0.075f, true, 1.0f, 0};
    const auto glow = [&](float pulse) {
        return Shot([&] { infra::render_internal::DrawBloomPass(game, 0, nullptr, *state, pulse, View()); });
    };
    Image shot = glow(1.0f);
    // 10 units out of each projectile: the CLASSIC one in plasma cyan (12, 210, 255), the SOLAR one in (255, 180, 46).
    const Color cyan = At(shot, {340.0f, 260.0f});
    EXPECT_LE(cyan.r, kBackdrop.r + 2);
    EXPECT_GE(cyan.g, kBackdrop.g + 6);
    EXPECT_GE(cyan.b, cyan.g - kBackdrop.g + kBackdrop.b);
    const Color solar = At(shot, {480.0f, 260.0f});
    EXPECT_GE(solar.r, kBackdrop.r + 8);
    EXPECT_GT(solar.r - kBackdrop.r, solar.b - kBackdrop.b + 4);
    // A fresh explosion glows strongly; at 0.075 s it no longer glows.
    const Color fresh = At(shot, {330.0f, 350.0f});
    EXPECT_GE(fresh.r, kBackdrop.r + 25);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, {470.0f, 350.0f}), kBackdrop, 0));
    UnloadImage(shot);
    // At pulse 0 the projectiles draw nothing.
    shot = glow(0.0f);
    EXPECT_TRUE(zm_test::ColorNear(At(shot, {340.0f, 260.0f}), kBackdrop, 0));
    EXPECT_GE(At(shot, {330.0f, 350.0f}).r, kBackdrop.r + 25);
    UnloadImage(shot);
}

}  // namespace
}  // namespace projectile_effects_test

namespace projectile_effects_test {
namespace {

// Two grenades close up: slot 0 fired by the local collection player flying
// right, slot 1 by another player.
class FlightLook : public EffectsWindow {
protected:
    static constexpr core::Vec2 kOwn{300.0f, 300.0f};
    static constexpr core::Vec2 kOther{300.0f, 330.0f};

    void SetUp() override {
        EffectsWindow::SetUp();
        // The collection is saved under a private per-user folder and the
        // atlas read from the shipped assets, as the game does.
        ASSERT_NE(mkdtemp(folder), nullptr);
        setenv("APPDATA", folder, 1);
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(ZM_SOURCE_DIR);
        infra::ui::attemptedHubCollectionSheet = false;
        ASSERT_TRUE(infra::ui::EnsureHubCollectionSheet());
        std::filesystem::current_path(previous);
        atlas = LoadImageFromTexture(infra::ui::hubCollectionSheet);
        state->camera.target = {kOwn.x, 315.0f};
        state->camera.zoom = 4.0f;
        projectiles[0] = core::ProjectileSnapshot{kOwn, {400.0f, 0.0f}, 1.0f, 0, true, 3};
        projectiles[1] = core::ProjectileSnapshot{kOther, {400.0f, 0.0f}, 1.0f, 1, true, 4};
        application::client::localCollectionPlayer = 0;
    }
    void TearDown() override {
        application::client::localCollectionPlayer = -1;
        infra::adapters::LocalCollection() = {};
        UnloadImage(atlas);
        std::filesystem::remove_all(folder);
        EffectsWindow::TearDown();
    }

    void Wear(int ammunition) {
        infra::adapters::LocalCollectionPreference choice;
        choice.ammunition = ammunition;
        ASSERT_TRUE(infra::adapters::SaveLocalCollection(choice));
    }

    // The match's projectile pass over the game's table.
    Image Frame() {
        game.projectiles = projectiles;
        return Shot([&] { infra::render_internal::DrawProjectilePass(game, 0, nullptr, *state, 3.0f, View()); });
    }

    // The frame shows the sprite of region art centred on kOwn and pointing
    // along dir at the pixels of its axis 7 units either side: each pixel's
    // centre mapped into the region, sampled bilinearly as the GPU does and
    // laid over the backdrop.
    void ExpectArtAlongAxis(const Image& shot, const char* art, core::Vec2 dir) const {
        const Rectangle r = infra::ui::FindHubItemRegion(art)->source;
        const float scale = std::min(18.0f / r.width, 8.0f / r.height);
        for (float along = -7.0f; along <= 7.0f; along += 0.5f) {
            const Vector2 screen =
                GetWorldToScreen2D(Vector2{kOwn.x + dir.x * along, kOwn.y + dir.y * along}, state->camera);
            const int px = static_cast<int>(screen.x), py = static_cast<int>(screen.y);
            const Vector2 world = GetScreenToWorld2D(Vector2{px + 0.5f, py + 0.5f}, state->camera);
            const core::Vec2 d{world.x - kOwn.x, world.y - kOwn.y};
            const float u = r.x + r.width * 0.5f + (d.x * dir.x + d.y * dir.y) / scale - 0.5f;
            const float v = r.y + r.height * 0.5f + (d.y * dir.x - d.x * dir.y) / scale - 0.5f;
            const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
            const float fx = u - static_cast<float>(x0), fy = v - static_cast<float>(y0);
            const Color corners[4] = {GetImageColor(atlas, x0, y0), GetImageColor(atlas, x0 + 1, y0),
                                      GetImageColor(atlas, x0, y0 + 1), GetImageColor(atlas, x0 + 1, y0 + 1)};
            const float weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            float mixed[4]{};
            for (int k = 0; k < 4; ++k) {
                mixed[0] += weights[k] * corners[k].r;
                mixed[1] += weights[k] * corners[k].g;
                mixed[2] += weights[k] * corners[k].b;
                mixed[3] += weights[k] * corners[k].a / 255.0f;
            }
            const auto over = [&](float top, unsigned char under) {
                return static_cast<unsigned char>(std::lround(top * mixed[3] + under * (1.0f - mixed[3])));
            };
            const Color expected{over(mixed[0], kBackdrop.r), over(mixed[1], kBackdrop.g), over(mixed[2], kBackdrop.b),
                                 255};
            EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shot, px, py), expected, 12)) << art << " at " << along;
        }
    }

    bool LooksLikeRocket(const Image& shot, core::Vec2 at) const {
        const Color hull = At(shot, at);
        const Color plume = Brightest(shot, {at.x - 13.0f, at.y}, 1.0f);
        return hull.b > hull.r + 20 && plume.g > 150 && plume.b > 150;
    }

    char folder[40] = "/tmp/zm_flight_look_XXXXXX";
    Image atlas{};
    infra::render_internal::ProjectileTable projectiles{};
};

TEST_F(FlightLook, TheLocalPlayersGrenadesFlyAsTheirCollectionSpriteAndOthersKeepTheRocket) {
    struct Case {
        int ammunition;
        const char* art;  // null: the rocket
    };
    for (const Case c : {Case{-1, nullptr}, Case{0, "ammo-flight-comet"}, Case{1, "ammo-flight-prism"}}) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::to_string(c.ammunition) + (on ? " programs" : " plain"));
            Wear(c.ammunition);
            UsePrograms(on);
            Image shot = Frame();
            EXPECT_TRUE(LooksLikeRocket(shot, kOther));
            if (c.art == nullptr) {
                EXPECT_TRUE(LooksLikeRocket(shot, kOwn));
            } else {
                ExpectArtAlongAxis(shot, c.art, {1.0f, 0.0f});
                // No plume behind it and nothing past its 18 units.
                EXPECT_TRUE(zm_test::ColorNear(Brightest(shot, {kOwn.x - 13.0f, kOwn.y}, 2.0f), kBackdrop, 0));
                EXPECT_TRUE(zm_test::ColorNear(At(shot, {kOwn.x + 11.0f, kOwn.y}), kBackdrop, 0));
            }
            UnloadImage(shot);
        }
    }
}

TEST_F(FlightLook, TheSpriteTurnsWithTheVelocityAndTheFittingRoomIgnoresTheCollection) {
    Wear(0);
    projectiles[0].velocity = {0.0f, 400.0f};
    Image down = Frame();
    ExpectArtAlongAxis(down, "ammo-flight-comet", {0.0f, 1.0f});
    EXPECT_TRUE(zm_test::ColorNear(At(down, {kOwn.x + 7.0f, kOwn.y}), kBackdrop, 0));
    UnloadImage(down);

    // The fitting room passes its own looks: every slot is a rocket there.
    projectiles[0].velocity = {400.0f, 0.0f};
    const std::array<infra::render_internal::PlasmaInstanceStyle, infra::render_internal::kProjectileSlots> styles{};
    Image room = Shot([&] {
        infra::render_internal::DrawPlasmaInstances(*state, projectiles, state->projectileEffects.rockets, View(), 3.0f,
                                                    styles.data());
    });
    EXPECT_TRUE(LooksLikeRocket(room, kOwn));
    UnloadImage(room);
}

}  // namespace
}  // namespace projectile_effects_test
