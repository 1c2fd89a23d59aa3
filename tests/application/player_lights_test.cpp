/*
 * Checks how players in a world become a fixed table of up to 16 lights for one view. The builder
 * leaves out players who are dead, captured, outside the slots 0 to 15 or too far from the view,
 * puts the viewer's own light first and sorts the others by position. Colour, strength and aura
 * come from the cosmetic loadout in the player's slot, with the aura pulsing over time. The
 * fixture shares one world and one loadout array between spawning and building.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "application/aura_pulse.h"
#include "application/player_lights.h"
#include "core/game_world.h"

namespace {

using application::BuildPlayerLights;
using application::CosmeticLoadout;
using application::PlayerLightTable;

// The view spans x from 0 to 1000 and y from 0 to 800; the reach cases below measure from these
// edges.
constexpr core::MapBounds kLightView{0.0f, 0.0f, 1000.0f, 800.0f};
constexpr double kLightTime = 3.25;

class PlayerLights : public ::testing::Test {
protected:
    void Spawn(int id, core::Vec2 at) { world.SpawnPlayerEntity(id, "p", at); }
    PlayerLightTable Build(int own) const { return BuildPlayerLights(&world, own, kLightView, &loadouts, kLightTime); }

    core::GameWorld world;
    // Indexed by player id: entry 2 dresses the player spawned as 2.
    std::array<CosmeticLoadout, 16> loadouts{};
};

TEST_F(PlayerLights, OwnLightFirstThenOthersByXThenYAndOnlyPlayersInPlay) {
    Spawn(0, {500.0f, 400.0f});
    Spawn(1, {300.0f, 200.0f});
    Spawn(2, {100.0f, 600.0f});
    Spawn(3, {300.0f, 100.0f});  // the same x as 1: ordered by y
    Spawn(4, {50.0f, 50.0f});
    Spawn(5, {60.0f, 50.0f});
    world.TryGetMutablePlayerHealth(4)->alive = false;
    world.TryGetMutablePlayerCapture(5)->isCaptured = true;

    const PlayerLightTable own = Build(0);
    ASSERT_EQ(own.count, 4);
    // The own light leads although its x is the largest. Then come x 100 and the two at x 300,
    // where y 100 goes before y 200.
    const float expected[4][2] = {{500, 400}, {100, 600}, {300, 100}, {300, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(own.lights[i].x, expected[i][0]) << i;
        EXPECT_EQ(own.lights[i].y, expected[i][1]) << i;
    }
    // A spectator has no light of its own: everyone in play is sorted.
    const PlayerLightTable spectator = Build(-1);
    ASSERT_EQ(spectator.count, 4);
    EXPECT_EQ(spectator.lights[0].x, 100.0f);
    EXPECT_EQ(spectator.lights[3].x, 500.0f);
    // The untouched entries keep the default light.
    EXPECT_EQ(own.lights[4].radius, 448.0f);
    EXPECT_EQ(own.lights[4].blue, 1.0f);

    EXPECT_EQ(BuildPlayerLights(nullptr, 0, kLightView, &loadouts, kLightTime).count, 0);
}

TEST_F(PlayerLights, SixteenAtMostWithTheOwnLightKeptFirst) {
    // Id n stands at x = 900 - 10 * n, so the sort order is the reverse of the id order: 15 is at
    // 750, 14 at 760 and 0 comes last at 900.
    for (int id = 0; id < 16; ++id) Spawn(id, {900.0f - 10.0f * static_cast<float>(id), 300.0f});
    // A seventeenth robot outside the slots 0..15 casts none, wherever it stands.
    Spawn(16, {10.0f, 300.0f});
    const PlayerLightTable table = Build(15);
    ASSERT_EQ(table.count, 16);
    EXPECT_EQ(table.lights[0].x, 750.0f);
    EXPECT_EQ(table.lights[1].x, 760.0f);
    EXPECT_EQ(table.lights[15].x, 900.0f);
}

TEST_F(PlayerLights, ALightReachesTheViewFrom448UnitsButNotBeyond) {
    // 448 is the default light radius, and a light that just touches an edge still counts.
    struct Case {
        core::Vec2 at;
        int count;
    } cases[] = {
        {{1000.0f + 448.0f, 400.0f}, 1},  {{1000.0f + 448.01f, 400.0f}, 0},
        {{-448.0f, 400.0f}, 1},           {{-448.01f, 400.0f}, 0},
        {{500.0f, 800.0f + 448.0f}, 1},   {{500.0f, -448.01f}, 0},
    };
    for (const Case& c : cases) {
        // A new world for each case keeps earlier players from adding to the count.
        core::GameWorld one;
        one.SpawnPlayerEntity(0, "p", c.at);
        EXPECT_EQ(BuildPlayerLights(&one, 0, kLightView, &loadouts, kLightTime).count, c.count)
            << c.at.x << ", " << c.at.y;
    }
}

TEST_F(PlayerLights, ColourFamilyAndCustomAuraShapeTheLight) {
    // Uses the same time and player id as Build(2) below, so the expected values follow the same
    // pulse.
    const float pulse = application::AuraPulse(kLightTime, 2);
    struct Case {
        const char* what;
        uint8_t colorway;
        int32_t aura;
        float red, green, blue, intensity, auraValue;
    };
    // A custom aura is added to the base light as a second light of strength w, and the sum is
    // divided by the total i. With a pulse of 0.5, w is 0.48 and i is 1.83, so red becomes (0.162
    // + 0.48) / 1.83, about 0.35.
    const float w = pulse * (255.0f * 0.86f / 255.0f + 0.1f);  // 0.96 of the pulse
    const float i = 1.35f + w;
    // An aura word of 0 means the default aura, which fills the separate aura value and leaves the
    // colour alone. A nonzero word with a clear top byte is a custom colour, and one with the top
    // byte set, such as -1, gives no aura.
    const Case cases[] = {
        {"the default aura in AMETHYST", 3, 0, 190 / 255.0f, 112 / 255.0f, 1.0f, 1.35f, pulse * 0.85f},
        {"a red custom aura over the default colour", 0, 0x00FF0000, (0.12f * 1.35f + w) / i, 0.78f * 1.35f / i,
         1.35f / i, i, 0.0f},
        {"no aura", 3, -1, 190 / 255.0f, 112 / 255.0f, 1.0f, 1.35f, 0.0f},
        {"a colour word with its top byte set", 3, static_cast<int32_t>(0xFF000000u), 190 / 255.0f, 112 / 255.0f,
         1.0f, 1.35f, 0.0f},
        {"a family above 15 reads as the classic one", 20, -1, 47 / 255.0f, 233 / 255.0f, 243 / 255.0f, 1.35f, 0.0f},
    };
    Spawn(2, {500.0f, 400.0f});
    for (const Case& c : cases) {
        loadouts[2].characterSkin = c.colorway;
        loadouts[2].aura = c.aura;
        const PlayerLightTable table = Build(2);
        ASSERT_EQ(table.count, 1) << c.what;
        const application::PlayerLight& l = table.lights[0];
        EXPECT_NEAR(l.red, c.red, 1e-5f) << c.what;
        EXPECT_NEAR(l.green, c.green, 1e-5f) << c.what;
        EXPECT_NEAR(l.blue, c.blue, 1e-5f) << c.what;
        EXPECT_NEAR(l.intensity, c.intensity, 1e-5f) << c.what;
        EXPECT_FLOAT_EQ(l.aura, c.auraValue) << c.what;
        EXPECT_EQ(l.receiverDepth, 12.0f);
        EXPECT_EQ(l.scattering, 0.0f);
    }
    // Without loadouts: the default colour and no aura.
    const PlayerLightTable plain = BuildPlayerLights(&world, 2, kLightView, nullptr, kLightTime);
    EXPECT_EQ(plain.lights[0].green, 0.78f);
    EXPECT_EQ(plain.lights[0].aura, 0.0f);
}

}  // namespace
