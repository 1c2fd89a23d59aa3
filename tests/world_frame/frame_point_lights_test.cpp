/*
 * Checks the list of point lights that BuildPointLights gathers for one frame: which sources get
 * in, in what order, how they fade and what happens when places run out. Tests fill the fixture's
 * game, render state and plant anchors, call Build, and read parallel arrays in which one index
 * means one light. Entries past the count belong to no source, so tests assert the count before
 * they look at single lights.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/game_state.h"
#include "infra/render/living/living_rules.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/frame_point_lights.h"

namespace world_frame_test {
namespace {

using infra::render_internal::BuildPointLights;
using infra::render_internal::FloraGlowAnchor;
using infra::render_internal::LivingWorldRules;
using infra::render_internal::PlantGlowAnchors;
using infra::render_internal::PointLightData;
using infra::render_internal::RenderState;

// A view centred on (500, 400).
constexpr Rectangle kView{0.0f, 0.0f, 1000.0f, 800.0f};

// GoogleTest makes a new fixture for each test, so sources placed in one never reach the next.
// Within a test they stay until cleared, which lets it change one thing and build again.
class FramePointLights : public ::testing::Test {
protected:
    PointLightData Build(int local = 0) const {
        return BuildPointLights(game, state, kView, local, 1.5f, rules, PlantGlowAnchors{flora, vegetation});
    }
    // Takes the rules as an argument, so that a test can vary a copy and leave the fixture's
    // defaults for comparison.
    PointLightData Build(int local, const LivingWorldRules& r) const {
        return BuildPointLights(game, state, kView, local, 1.5f, r, PlantGlowAnchors{flora, vegetation});
    }
    // The age is written directly, so a test can pick any point of the fade, even a negative age,
    // without running a simulation.
    void Explosion(size_t slot, core::Vec2 at, float age, uint8_t colorway = 0) {
        auto& e = state.projectileEffects.explosions[slot];
        e.active = true;
        e.position = at;
        e.age = age;
        e.colorway = colorway;
    }
    // An owner of -1 has no loadout to take a colour from.
    void Projectile(size_t slot, core::Vec2 at, int owner) {
        game.projectiles[slot].active = true;
        game.projectiles[slot].position = at;
        game.projectiles[slot].ownerId = owner;
    }
    // Radius and colour stay fixed; a surface above zero makes it a surface flower, whose
    // intensity is capped.
    FloraGlowAnchor Flower(core::Vec2 at, float strength = 0.5f, float surface = 0.0f) const {
        return FloraGlowAnchor{at, 60.0f, strength, 0xFF8040FFu, surface};
    }

    core::GameState game;
    RenderState state;
    LivingWorldRules rules;
    std::vector<FloraGlowAnchor> flora;
    std::vector<core::Vec2> vegetation;
};

TEST_F(FramePointLights, SourcesComeInPriorityOrder) {
    game.world->SpawnPlayerEntity(0, "local", {600.0f, 300.0f});
    game.world->SpawnPlayerEntity(1, "other", {100.0f, 300.0f});
    Projectile(0, {300.0f, 300.0f}, 1);
    Explosion(3, {400.0f, 300.0f}, 0.0f);
    flora.push_back(Flower({500.0f, 400.0f}));
    const PointLightData lights = Build();
    ASSERT_EQ(lights.count, 5);
    // Each source stands at its own x, which identifies it: local player 600, explosion 400, other
    // player 100, projectile 300, flower 500. The projectile was added before the explosion, so
    // the order follows the kind of source and not the order of filling.
    const float xs[5] = {600.0f, 400.0f, 100.0f, 300.0f, 500.0f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lights.positions[i][0], xs[i]) << i;
    // The local player: radius 448, the neutral blue, depth 12 and no aura.
    EXPECT_EQ(lights.radii[0], 448.0f);
    EXPECT_FLOAT_EQ(lights.intensities[0], 1.35f);
    EXPECT_EQ(lights.responses[0][0], 12.0f);
    // A fresh explosion of the classic family at full strength.
    EXPECT_FLOAT_EQ(lights.intensities[1], 2.7f);
    EXPECT_FLOAT_EQ(lights.colors[1][0], 47.0f / 255.0f);
    EXPECT_FLOAT_EQ(lights.colors[1][1], 233.0f / 255.0f);
    EXPECT_FLOAT_EQ(lights.colors[1][2], 243.0f / 255.0f);
    EXPECT_FLOAT_EQ(lights.responses[1][1], 0.78f);
    // A projectile: radius 160, intensity 1, responses (12, 0).
    EXPECT_EQ(lights.radii[3], 160.0f);
    EXPECT_EQ(lights.intensities[3], 1.0f);
    // The flower: responses (28, 0.65); beyond the count everything is zero.
    EXPECT_FLOAT_EQ(lights.responses[4][1], 0.65f);
    EXPECT_EQ(lights.radii[5], 0.0f);
}

TEST_F(FramePointLights, ADeadOrCapturedLocalPlayerCastsNoLightOfItsOwn) {
    game.world->SpawnPlayerEntity(0, "local", {600.0f, 300.0f});
    game.world->SpawnPlayerEntity(1, "other", {100.0f, 300.0f});
    // An aura makes the other player's light tell the shaders its shadow.
    state.loadouts[1].aura = 0;
    for (const bool captured : {false, true}) {
        // One flag serves both passes: false gives a dead but free player, true a living but
        // captured one. Each pass therefore has exactly one reason for the missing light.
        game.world->TryGetMutablePlayerHealth(0)->alive = captured;
        game.world->TryGetMutablePlayerCapture(0)->isCaptured = captured;
        const PointLightData lights = Build();
        ASSERT_EQ(lights.count, 1) << captured;
        EXPECT_EQ(lights.positions[0][0], 100.0f);
        // The aura shows in the sign of the second response, so the sign is checked and not the
        // amount.
        EXPECT_LT(lights.responses[0][1], 0.0f);
    }
}

TEST_F(FramePointLights, ExplosionsFadeOverEightTenthsOfASecond) {
    // The fade is the square of the remaining share of 0.8 seconds: at 0.4 it is 0.5 squared =
    // 0.25, at 0.2 it is 0.75 squared = 0.5625. At 0.8 or at a negative age there is no light at
    // all. Colorway 20 falls back to the red of colorway 0.
    struct Case {
        float age;
        uint8_t colorway;
        int count;
        float intensity;
        float red;
    } cases[] = {
        {0.0f, 0, 1, 2.7f, 47.0f / 255.0f},        {0.4f, 3, 1, 2.7f * 0.25f, 190.0f / 255.0f},
        {0.8f, 0, 0, 0.0f, 0.0f},                  {-0.1f, 0, 0, 0.0f, 0.0f},
        {0.2f, 20, 1, 2.7f * 0.5625f, 47.0f / 255.0f},
    };
    for (const Case& c : cases) {
        state.projectileEffects = {};
        Explosion(0, {500.0f, 400.0f}, c.age, c.colorway);
        const PointLightData lights = Build();
        ASSERT_EQ(lights.count, c.count) << c.age;
        // Without a light, index 0 describes no source, and the row's zeros are only fillers.
        if (c.count == 0) continue;
        EXPECT_NEAR(lights.intensities[0], c.intensity, 1e-5f) << c.age;
        EXPECT_FLOAT_EQ(lights.colors[0][0], c.red) << c.age;
    }
    // Beyond the view by more than its reach: none.
    state.projectileEffects = {};
    // Age 0 means full strength, so only the distance past the right edge at x = 1000 can remove
    // this light.
    Explosion(0, {1000.0f + 449.0f, 400.0f}, 0.0f);
    EXPECT_EQ(Build().count, 0);
}

TEST_F(FramePointLights, ProjectilesTakeTheirOwnersGrenadeFamilyOrTheNeutralLight) {
    // No player is spawned here: the loadout at the owner's index alone decides the colour. Skin 0
    // gives the neutral green of 0.78, not the 233/255 that colorway 0 gives an explosion, while
    // skin 3 shares its red with explosion colorway 3.
    state.loadouts[2].grenadeSkin = 3;
    state.loadouts[4].grenadeSkin = 0;
    Projectile(0, {100.0f, 100.0f}, -1);
    Projectile(1, {200.0f, 100.0f}, 4);
    Projectile(2, {300.0f, 100.0f}, 2);
    const PointLightData lights = Build();
    ASSERT_EQ(lights.count, 3);
    EXPECT_FLOAT_EQ(lights.colors[0][1], 0.78f);
    EXPECT_FLOAT_EQ(lights.colors[1][1], 0.78f);
    EXPECT_FLOAT_EQ(lights.colors[2][0], 190.0f / 255.0f);
}

TEST_F(FramePointLights, SixteenLightsLeaveNoRoomAndNoPlantGlow) {
    // All twenty lie inside the view, so only the limit can drop any. Slots are taken from the
    // lowest up: the last one kept is slot 15, at x = 20 x 15 = 300.
    for (size_t i = 0; i < 20; ++i) Projectile(i, {20.0f * static_cast<float>(i), 100.0f}, -1);
    flora.push_back(Flower({500.0f, 400.0f}));
    const PointLightData full = Build();
    EXPECT_EQ(full.count, 16);
    EXPECT_EQ(full.positions[15][0], 300.0f);
    // With 15 the plant glow takes the last place.
    for (size_t i = 15; i < 20; ++i) game.projectiles[i].active = false;
    const PointLightData one = Build();
    ASSERT_EQ(one.count, 16);
    EXPECT_EQ(one.positions[15][0], 500.0f);
}

TEST_F(FramePointLights, PlantGlowMergesNeighboursAndKeepsTheNearestToTheCentre) {
    struct Case {
        const char* what;
        std::vector<FloraGlowAnchor> flowers;
        int expected;
    };
    const Case cases[] = {
        {"35 apart merge", {Flower({500.0f, 400.0f}), {{535.0f, 400.0f}, 90.0f, 0.5f, 0xFFFFFFFFu, 0.0f}}, 1},
        {"36 apart stay two", {Flower({500.0f, 400.0f}), Flower({536.0f, 400.0f})}, 2},
    };
    for (const Case& c : cases) {
        flora = c.flowers;
        const PointLightData lights = Build();
        ASSERT_EQ(lights.count, c.expected) << c.what;
        // The merged light has the larger of the two radii, 90 and not 60.
        if (c.expected == 1) { EXPECT_EQ(lights.radii[0], 90.0f) << c.what; }
    }

    // Nine candidates with a cap of 9 count as 8: the ninth, farthest, only
    // sets the fade of the others.
    LivingWorldRules many = rules;
    many.plantMaxVisibleSources = 9;
    flora.clear();
    // Steps of 40 keep the flowers too far apart to merge, so each remains a candidate of its own.
    for (int i = 0; i < 8; ++i) flora.push_back(Flower({500.0f + 40.0f * static_cast<float>(i), 400.0f}));
    flora.push_back(Flower({780.0f, 440.0f}));  // just beyond the eighth
    const PointLightData capped = Build(0, many);
    ASSERT_EQ(capped.count, 8);
    EXPECT_EQ(capped.positions[7][0], 780.0f);
    EXPECT_EQ(capped.positions[7][1], 400.0f);
    // The fade works on squared distances from the centre. The ninth flower lies at 280² + 40² =
    // 80000 and the eighth at 280² = 78400, so the eighth is 1600 = 40² inside the cut-off and
    // gets that share of the squared cluster size. The seventh, at 240² = 57600, is 22400 inside
    // and stays at full strength.
    const float cluster = many.plantClusterWorld * many.plantClusterWorld;
    // A flower's strength of 0.5 is scaled by the rules' intensity relative to 0.085.
    const float full = many.plantIntensity / 0.085f * 0.5f;
    EXPECT_FLOAT_EQ(capped.intensities[6], full);  // more than the cluster inside the cut-off
    EXPECT_NEAR(capped.intensities[7], full * (40.0f * 40.0f) / cluster, 1e-5f);
    // Exactly at the cap nothing fades.
    flora.pop_back();
    EXPECT_FLOAT_EQ(Build(0, many).intensities[7], full);
}

TEST_F(FramePointLights, PlantGlowCutOffFadesAnEqualKeyToNothing) {
    LivingWorldRules two = rules;
    two.plantMaxVisibleSources = 2;
    // Three flowers; the second and third lie at the same distance from the centre.
    flora = {Flower({500.0f, 400.0f}), Flower({600.0f, 400.0f}), Flower({400.0f, 400.0f})};
    // With room for two, the third flower sets the cut-off at 100² = 10000. The second has the
    // same key, so its fade is 0 and it is dropped instead of taking a place as a black light.
    const PointLightData lights = Build(0, two);
    EXPECT_EQ(lights.count, 1);
    EXPECT_EQ(lights.positions[0][0], 500.0f);
}

TEST_F(FramePointLights, PlantGlowSurfacesAreCappedAndTheRulesCanTurnItOff) {
    vegetation = {{100.0f, 100.0f}};
    // The distances from the centre are 0, 200 and, for the vegetation, 500, in the order the
    // entries are read below. The first flower's surface of 50 is cut to 32. The second, with
    // strength 0.1, shows the scale of 2 without the cap; the first would otherwise reach 1.0.
    flora = {Flower({500.0f, 400.0f}, 0.5f, 50.0f), Flower({700.0f, 400.0f}, 0.1f, 8.0f)};
    const PointLightData lights = Build();
    ASSERT_EQ(lights.count, 3);
    EXPECT_EQ(lights.sourceSurfaceRadii[0], 32.0f);
    EXPECT_FLOAT_EQ(lights.intensities[0], 0.5f);  // a surface flower at most 0.5
    EXPECT_FLOAT_EQ(lights.intensities[1], 0.2f);
    // The vegetation's glow: the rules' radius and intensity in pale green.
    EXPECT_EQ(lights.radii[2], rules.plantRadiusWorld);
    EXPECT_FLOAT_EQ(lights.colors[2][0], 0.69f);

    // The list holds pointers to members, so r.*off clears one switch in a new copy of the rules
    // and leaves the others alone.
    for (const auto& off : {&LivingWorldRules::plantLighting}) {
        LivingWorldRules r = rules;
        r.*off = false;
        EXPECT_EQ(Build(0, r).count, 0);
    }
    LivingWorldRules none = rules;
    none.plantMaxVisibleSources = 0;
    EXPECT_EQ(Build(0, none).count, 0);
    // Restores the source limit, so that the zero intensity alone must turn the glow off.
    none = rules;
    none.plantIntensity = 0.0f;
    EXPECT_EQ(Build(0, none).count, 0);
}

}  // namespace
}  // namespace world_frame_test
