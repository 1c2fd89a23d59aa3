/*
 * Checks the shadow a robot casts on the floor, first through ProbeContactShadow, whose result is
 * compared with a table, then through whole frames drawn by DrawRobotContactShadows and read back
 * as pixels. The frames share the fixture's rules, camera and stats: a changed rule takes effect
 * in the next Frame, and the stats counters add up over the frames of a test, so their expected
 * values depend on the order of the frames.
 */
#include <cmath>

#include "core/game_state.h"
#include "tests/living_dust/dust_fixture.h"

namespace dust_test {
namespace {

constexpr float kFloorTop = 60.0f;  // FloorMap's floor
constexpr float kX = -200.0f;        // clear of the pillar

class ContactShadowTest : public DustTest {
protected:
    // A frame over a grey background with the robots' shadows; returns the frame.
    Image Frame() {
        BeginDrawing();
        ClearBackground(Color{128, 128, 128, 255});
        ri::DrawRobotContactShadows(map, game.world.get(), camera, View(), stats);
        Image image = Capture();
        EndDrawing();
        return image;
    }

    Rectangle View() const {
        const Vector2 a = GetScreenToWorld2D({0.0f, 0.0f}, camera);
        const Vector2 b = GetScreenToWorld2D({static_cast<float>(kWidth), static_cast<float>(kHeight)}, camera);
        return {a.x, a.y, b.x - a.x, b.y - a.y};
    }

    Color At(const Image& image, core::Vec2 world) const {
        const Vector2 s = GetWorldToScreen2D({world.x, world.y}, camera);
        return zm_test::PixelAt(image, static_cast<int>(s.x), static_cast<int>(s.y));
    }

    core::GameState game;
};

TEST_F(ContactShadowTest, HeightAboveTheFloorSetsStrengthDepthAndWidth) {
    const float reach = rules.contactShadowReachWorld;
    const float radius = rules.contactShadowRadiusWorld;
    struct Case {
        float gap;  // feet above the floor; negative: into it
        bool casts;
        float strength;
        float depth;
        float halfWidth;  // in radii
    };
    // With t = gap / reach, the casting rows follow strength (1 - t)^2, depth 4 - 1.5t and width 1
    // + 0.28t: at t = 0.5 that is 0.25, 3.25 and 1.14. Feet 3 deep in the floor count as a gap of
    // 0, feet 4 deep cast nothing, and a gap equal to reach is already out.
    const Case cases[] = {{0.0f, true, 1.0f, 4.0f, 1.0f},          {reach / 2, true, 0.25f, 3.25f, 1.14f},
                          {-3.0f, true, 1.0f, 4.0f, 1.0f},         {-4.0f, false, 0, 0, 0},
                          {reach - 0.01f, true, 0.0f, 2.5f, 1.28f}, {reach, false, 0, 0, 0}};
    for (const Case& c : cases) {
        application::ContactShadow shadow;
        // The feet are 14 below the centre and y grows downwards, so a gap of 0 puts the centre at
        // 60 - 14 = 46.
        const core::Vec2 centre{kX, kFloorTop - 14.0f - c.gap};
        ASSERT_EQ(ri::ProbeContactShadow(map, centre, reach, radius, shadow), c.casts) << c.gap;
        if (!c.casts) continue;
        EXPECT_NEAR(shadow.strength, c.strength, 1e-3f) << c.gap;
        EXPECT_NEAR(shadow.depth, c.depth, 1e-3f) << c.gap;
        EXPECT_GE(shadow.gap, 0.0f);
        EXPECT_EQ(shadow.probes, 10);
        for (const application::ContactShadowSample& s : shadow.samples) {
            EXPECT_TRUE(s.hit);
            EXPECT_NEAR(s.ground.y, kFloorTop, 1e-3f);
        }
        EXPECT_NEAR((shadow.samples[8].ground.x - shadow.samples[0].ground.x) / 2, c.halfWidth * radius, 0.02f)
            << c.gap;
    }
}

TEST_F(ContactShadowTest, ARobotDarkensTheFloorBelowItFadingToNothingAtTheEnds) {
    camera.zoom = 4.0f;
    camera.target = {kX, kFloorTop};
    const core::Vec2 below{kX, kFloorTop + 2.0f};
    // At gap 0 the shadow reaches one radius to each side, so this point is 0.3 inside its left
    // end; 2 below the floor top is within its depth of 4.
    const core::Vec2 end{kX - rules.contactShadowRadiusWorld + 0.3f, kFloorTop + 2.0f};

    Image empty = Frame();
    const Color bare = At(empty, below);
    UnloadImage(empty);

    game.world->SpawnPlayerEntity(0, "standing", {kX, kFloorTop - 14.0f});
    Image shaded = Frame();
    const Color under = At(shaded, below);
    const Color atEnd = At(shaded, end);
    UnloadImage(shaded);
    EXPECT_LT(under.r + under.g + under.b + 30, bare.r + bare.g + bare.b);
    EXPECT_TRUE(zm_test::ColorNear(atEnd, bare, 12));
    EXPECT_EQ(stats.contactShadows, 1u);
    EXPECT_EQ(stats.contactProbes, 10u);

    // Opacity 0 still counts the shadow but draws nothing.
    rules.contactShadowOpacity = 0.0f;
    Image clear = Frame();
    EXPECT_TRUE(zm_test::ColorNear(At(clear, below), bare, 1));
    UnloadImage(clear);
    EXPECT_EQ(stats.contactShadows, 2u);

    // Switched off, or over nothing within reach: nothing counted.
    rules.contactShadow = false;
    Image off = Frame();
    UnloadImage(off);
    // Still the ten probes of each of the two shaded frames; the one with opacity 0 probed as
    // well.
    EXPECT_EQ(stats.contactProbes, 20u);
    rules.contactShadow = true;
    // The standing robot has to go, or it would add its own ten probes and a shadow to the counts
    // below.
    game.world->RemovePlayerEntity(0);
    game.world->SpawnPlayerEntity(1, "flying", {kX, kFloorTop - 14.0f - rules.contactShadowReachWorld - 1.0f});
    Image high = Frame();
    UnloadImage(high);
    EXPECT_EQ(stats.contactProbes, 21u);  // one failed probe
    EXPECT_EQ(stats.contactShadows, 2u);
}

}  // namespace
}  // namespace dust_test
