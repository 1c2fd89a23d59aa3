/*
 * Drives the vegetation reactions frame by frame and checks which influences robots, projectiles
 * and explosions leave, and when leaves are shed. A test edits the game state directly, calls Step
 * and then reads the frame and the leaf slots. Nothing is simulated in between, so a thing moves
 * only when the test moves it. Influences show their source by kind: 0 for robots, 1 for a
 * projectile's burst, 2 for an explosion's wave and 3 for a projectile's path. Past influences
 * live on as events in a ring of 48 slots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "tests/render/known_map.h"

namespace vegetation_reaction_test {
namespace {

namespace ri = infra::render_internal;

// A built game state over a meadow of swaying ferns, one every 20 units along
// y = 200, and a moss patch; the reactions driven frame by frame.
struct Meadow {
    core::GameState game;
    application::MapVisual visual;
    std::vector<ri::VegetationMossAnchor> moss;
    std::shared_ptr<ri::VegetationReactionState> state;
    // The scene time handed to the reactions. Step moves it on, and the lifetimes checked in the
    // tests are sums of those steps.
    float now = 1.0f;
    bool effects = true;

    Meadow() {
        game.map.vectorMode = true;
        application::DecorLayer layer;
        layer.id = 1;
        layer.name = "Plants";
        visual.layers = {layer};
        visual.assets = {render_fixtures::ImageAsset("ziv5-growth-fern", 8, 8, Color{60, 170, 80, 255})};
        // The ferns run from x = -600 to 580. Tests that expect shed leaves have to stay within
        // that stretch and near y = 200.
        for (int i = 0; i < 60; ++i) {
            application::MapDecor fern;
            fern.surface.asset = "ziv5-growth-fern";
            fern.position = {-600.0f + 20.0f * i, 200.0f};
            fern.size = {16.0f, 16.0f};
            fern.sway = 2.0f;
            visual.decor.push_back(fern);
        }
        for (int i = 0; i < 8; ++i) {
            ri::VegetationMossAnchor m;
            m.x = 500.0f + 10.0f * i;
            m.y = 200.0f;
            m.colour = 0xff406080u;
            m.hash = 5u + i;
            moss.push_back(m);
        }
        // A step of zero length creates the state before any robot, projectile or explosion
        // exists, so Frame and Live can use it at once.
        Step(0.0f);
    }
    void Step(float dt) {
        now += dt;
        ri::PrepareVegetationReactions(state, game, visual, {}, now, dt, effects, 0, &moss);
    }
    const ri::VegetationInteractionFrame& Frame() const { return *ri::VegetationReactionFrame(state); }
    // Leaves sit in fixed slots, and an alpha of 0 marks a slot as free, so the whole array has to
    // be counted.
    int Live() const {
        int n = 0;
        for (const ri::ShedLeaf& l : state->leaves) n += l.color.a != 0;
        return n;
    }
    // Spawns the robot on its first call and afterwards overwrites its place and motion. It does
    // not advance time; the reactions see the change at the next Step.
    void Robot(int id, core::Vec2 at, core::Vec2 velocity, bool grounded = true) {
        if (!game.world->HasPlayer(id)) game.world->SpawnPlayerEntity(id, "bot", at);
        game.world->TryGetMutablePlayerPosition(id)->value = at;
        game.world->TryGetMutablePlayerVelocity(id)->value = velocity;
        game.world->TryGetMutablePlayerState(id)->grounded = grounded;
    }
};

TEST(VegetationReactionContacts, AStandingRobotPressesEveryFrameAndNeverSheds) {
    Meadow m;
    // The feet are 14 units below a robot's position, so y = 186 stands it on the ferns' line at y
    // = 200.
    m.Robot(0, {0.0f, 186.0f}, {0.0f, 0.0f});
    m.Step(0.016f);
    EXPECT_EQ(m.Frame().count, 0u) << "first sight only starts tracking";
    for (int i = 0; i < 30; ++i) {
        m.Step(0.016f);
        ASSERT_EQ(m.Frame().count, 1u);
        const ri::VegetationInfluence& in = m.Frame().influences[0];
        EXPECT_EQ(in.kind, 0u);
        EXPECT_EQ(in.reach, 24.0f);
        EXPECT_EQ(in.strength, 10.0f);
        EXPECT_EQ(in.end.y, 200.0f) << "at the feet";
        EXPECT_EQ(in.age, 0.0f);
    }
    EXPECT_EQ(m.Live(), 0);
    // A respawn gives no influence in its first frame.
    m.game.world->TryGetMutablePlayerState(0)->spawnCount += 1;
    // A changed spawn count starts the tracking afresh, as at first sight, so the robot's jump to
    // a new place leaves no contact behind.
    m.Step(0.016f);
    EXPECT_EQ(m.Frame().count, 0u);
}

TEST(VegetationReactionContacts, ARunningRobotShedsAtMostEvery014Seconds) {
    Meadow m;
    const float dt = 0.02f;
    core::Vec2 at{-400.0f, 186.0f};
    m.Robot(0, at, {300.0f, 0.0f});
    m.Step(dt);
    std::vector<float> sheds;
    uint32_t released = 0;
    for (int i = 0; i < 100; ++i) {
        // 6 units a frame, 600 in all, takes the robot from -400 to 200 with ferns under it the
        // whole way. The minimum gap of 0.14 s is seven frames.
        at.x += 300.0f * dt;
        m.Robot(0, at, {300.0f, 0.0f});
        m.Step(dt);
        ASSERT_EQ(m.Frame().count, 1u);
        EXPECT_EQ(m.Frame().influences[0].strength, 12.0f);
        // The counter grows when leaves are released, so a change within a frame marks one shed,
        // however many leaves it had.
        if (m.state->leafCounter != released) {
            sheds.push_back(m.now);
            released = m.state->leafCounter;
        }
    }
    ASSERT_GE(sheds.size(), 5u);
    // The times are sums of rounded floats, so a gap of exactly seven frames may come out slightly
    // under 0.14.
    for (size_t i = 1; i < sheds.size(); ++i) EXPECT_GE(sheds[i] - sheds[i - 1], 0.14f - 1e-4f) << i;
    for (const ri::ShedLeaf& l : m.state->leaves) {
        if (l.color.a != 0) { EXPECT_GE(l.velocity.y, -36.0f); }
    }

    // Leaving the ground turns the last segment into an event of 0.48 s, listed with age 0.
    m.Robot(0, at, {300.0f, -200.0f}, false);
    m.Step(dt);
    ASSERT_EQ(m.Frame().count, 1u);
    EXPECT_EQ(m.Frame().influences[0].kind, 0u);
    EXPECT_EQ(m.Frame().influences[0].age, 0.0f);
    // 25 frames of 0.02 s make 0.5 s, just past the event's life.
    for (int i = 0; i < 25; ++i) m.Step(dt);
    EXPECT_EQ(m.Frame().count, 0u) << "gone after 0.48 s";
}

TEST(VegetationReactionContacts, ANewProjectileGivesAPathThenABurstAndItsPathStaysShort) {
    Meadow m;
    // The reference points into the game state, so later changes to p are what the next Step sees.
    // Slot 3 here is also the slot of its trail.
    core::ProjectileSnapshot& p = m.game.projectiles[3];
    p.active = true;
    p.serial = 9;
    p.ownerId = 1;
    p.position = {-300.0f, 200.0f};
    p.velocity = {600.0f, 0.0f};
    m.Step(0.016f);
    ASSERT_EQ(m.Frame().count, 2u);
    EXPECT_EQ(m.Frame().influences[0].kind, 3u);
    EXPECT_EQ(m.Frame().influences[1].kind, 1u);
    EXPECT_EQ(m.Frame().influences[1].age, 0.0f);
    EXPECT_EQ(m.Frame().influences[1].reach, 68.0f);
    EXPECT_GT(m.Live(), 0) << "the burst strips the ferns around it";
    for (int i = 0; i < 30; ++i) {
        p.position.x += 12.0f;
        m.Step(0.016f);
        const ri::VegetationInfluence& path = m.Frame().influences[0];
        ASSERT_EQ(path.kind, 3u);
        ASSERT_LE(m.state->trails[3].pointCount, 11u);
        float length = 0.0f;
        for (uint32_t k = 1; k < path.pointCount; ++k) {
            length += std::hypot(path.points[k].x - path.points[k - 1].x, path.points[k].y - path.points[k - 1].y);
        }
        EXPECT_LE(length, 104.0f + 1e-3f) << i;
        EXPECT_EQ(path.points[path.pointCount - 1].x, p.position.x) << "ends at the projectile";
    }
    // After 30 moves of 12 the projectile is at x = 60, and its straight path reaches back to -44.
    // Hence the limit of 104 is met in full, not merely kept.
    EXPECT_NEAR(m.Frame().influences[0].end.x - m.Frame().influences[0].start.x, 104.0f, 1e-3f);
    p.active = false;
    m.Step(0.016f);
    bool lastPath = false;
    for (uint32_t i = 0; i < m.Frame().count; ++i) {
        lastPath |= m.Frame().influences[i].kind == 3u && m.Frame().influences[i].age == 0.0f;
    }
    EXPECT_TRUE(lastPath) << "its last path lives on as an event";
}

TEST(VegetationReactionContacts, ReArmedMarkersStartWavesThatSweepOutwards) {
    struct Case {
        float later;
        bool wave;
    };
    // A marker's time normally runs down, so a rise means it was used again. A rise of 0.03 counts
    // and one of 0.02 does not; the first wave is still alive, which makes the count 2 or 1.
    for (const Case c : {Case{0.03f, true}, Case{0.02f, false}}) {
        Meadow m;
        core::ExplosionMarker& e = m.game.explosions[0];
        e.active = true;
        e.position = {540.0f, 200.0f};
        e.timeLeft = 0.2f;
        m.Step(0.016f);
        ASSERT_EQ(m.Frame().count, 1u);
        e.timeLeft = 0.2f + c.later;
        m.Step(0.016f);
        EXPECT_EQ(m.Frame().count, c.wave ? 2u : 1u) << c.later;
    }

    Meadow m;
    core::ExplosionMarker& e = m.game.explosions[5];
    e.active = true;
    e.position = {540.0f, 200.0f};
    e.timeLeft = 0.3f;
    m.Step(0.02f);
    ASSERT_EQ(m.Frame().count, 1u);
    EXPECT_EQ(m.Frame().influences[0].kind, 2u);
    EXPECT_EQ(m.Frame().influences[0].age, 0.0f) << "listed in its first frame";
    // Marker 5 is the first event of this meadow and so takes event slot 0; event slots follow the
    // order of arrival, not the marker's number.
    EXPECT_EQ(m.state->events[0].waveFront, 0.0f);
    int moss = 0;
    for (const ri::ShedLeaf& l : m.state->leaves) moss += l.moss && l.color.a != 0;
    EXPECT_EQ(moss, 5) << "the moss under the centre goes first";
    for (int i = 0; i < 14; ++i) {
        // The marker's time must keep falling here, or the next Step could take it for a new
        // explosion.
        e.timeLeft -= 0.02f;
        m.Step(0.02f);
    }
    EXPECT_NEAR(m.state->events[0].influence.age, 0.28f, 1e-4f);
    EXPECT_FLOAT_EQ(m.state->events[0].waveFront, 172.0f) << "full radius after 0.266 s";
    // Budgets start at 96 leaves and 32 moss pieces and count down, so this adds up what has been
    // spent. Eight moss anchors would ask for 8 * 5 = 40, more than the 32 there are.
    EXPECT_LE(96u - m.state->events[0].leafBudget + 32u - m.state->events[0].mossBudget, 128u);
    EXPECT_EQ(m.state->events[0].mossBudget, 0u) << "eight moss anchors of 5 spend all 32";
    e.active = false;
    // 14 + 34 frames of 0.02 s make 0.96 s, just over the wave's life.
    for (int i = 0; i < 34; ++i) m.Step(0.02f);
    EXPECT_EQ(m.Frame().count, 0u) << "gone after 0.95 s";
}

TEST(VegetationReactionContacts, WithEffectsOffTheFrameIsTheSameButNothingSheds) {
    Meadow on, off;
    // The constructor's step ran with effects on, but at that point nothing was there to shed
    // leaves, so both meadows start equal.
    off.effects = false;
    for (Meadow* m : {&on, &off}) {
        m->Robot(2, {-100.0f, 186.0f}, {200.0f, 0.0f});
        m->game.explosions[1].active = true;
        m->game.explosions[1].position = {0.0f, 200.0f};
        m->game.explosions[1].timeLeft = 0.3f;
        for (int i = 0; i < 10; ++i) {
            m->Robot(2, {-100.0f + 4.0f * i, 186.0f}, {200.0f, 0.0f});
            m->Step(0.02f);
        }
    }
    ASSERT_EQ(on.Frame().count, off.Frame().count);
    for (uint32_t i = 0; i < on.Frame().count; ++i) {
        EXPECT_EQ(on.Frame().influences[i].kind, off.Frame().influences[i].kind);
        EXPECT_EQ(on.Frame().influences[i].end.x, off.Frame().influences[i].end.x);
    }
    EXPECT_GT(on.Live(), 0);
    EXPECT_EQ(off.Live(), 0);
    // The robot is merely tracked in the first frame, so the explosion holds event slot 0.
    EXPECT_EQ(off.state->events[0].leafBudget, 96u) << "no budget spent";
}

TEST(VegetationReactionContacts, FiftyEventsInOneFrameOverwriteTheFirstTwo) {
    Meadow m;
    m.effects = false;
    for (int k = 0; k < 50; ++k) {
        m.game.explosions[k].active = true;
        m.game.explosions[k].position = {10.0f * k, -500.0f};
        m.game.explosions[k].timeLeft = 0.3f;
    }
    m.Step(0.016f);
    ASSERT_EQ(m.state->eventCounter, 50u);
    EXPECT_EQ(m.Frame().count, 48u);
    // Event k goes to slot k % 48: k = 48 at x = 480 replaces slot 0 and k = 49 at 490 replaces
    // slot 1, while slot 2 keeps x = 20. The counter still reports all 50.
    EXPECT_EQ(m.state->events[0].influence.start.x, 480.0f) << "the 49th in the first slot";
    EXPECT_EQ(m.state->events[1].influence.start.x, 490.0f);
    EXPECT_EQ(m.state->events[2].influence.start.x, 20.0f);
}

}  // namespace
}  // namespace vegetation_reaction_test
