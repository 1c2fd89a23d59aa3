// The fitting room's world without a window, on the match simulation: the
// spawn, the re-centring, the input edges and latches between steps, the
// frame gap, the step cap and the zoom.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/projectiles.h"
#include "infra/ui/pages/fitting_room_world.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace zm_fitting_room_test {

namespace ac = application::client;
namespace eq = infra::ui::equipment;
using Kind = eq::RoomSoundSink::Kind;

// One sound as the world asked for it, with the place it was played at in world units.
struct Recorded {
    Kind kind;
    core::Vec2 position;
};

// Counts the steps through the listener, which every step moves.
struct RecordingSink final : eq::RoomSoundSink {
    int steps = 0;
    std::vector<Recorded> sounds;
    void Listener(core::Vec2) override { ++steps; }
    void Play(Kind kind, core::Vec2 position) override { sounds.push_back({kind, position}); }
    // Counts run from the start of the test, so a test interested in one moment compares with a
    // count taken earlier.
    int Count(Kind kind) const {
        int n = 0;
        for (const Recorded& r : sounds) n += r.kind == kind ? 1 : 0;
        return n;
    }
};

class FittingRoom : public ::testing::Test {
protected:
    // The shared frame context is cleared first so no pointer state leaks in from another test.
    // The pointer then goes to (520, 280), right of the middle, before the first frame. That frame
    // merely sets the time the next gap is measured from, and it leaves the focus at 0 because the
    // room is not hovered.
    void SetUp() override {
        infra::ui::GetFrameContext() = infra::ui::FrameContext{};
        eq::BuildWorkshopWorld(world);
        PointAt(Vector2{room.x + room.width * 0.7f, room.y + room.height * 0.5f});
        Frame(10.0, false);
    }
    void TearDown() override { infra::ui::GetFrameContext() = infra::ui::FrameContext{}; }
    static void PointAt(Vector2 pointer) { infra::ui::GetFrameContext().position = pointer; }

    // The loadout, view and parts members are passed anew on each call, so a test changes the look
    // or the settings by assigning them before its next frame. The clock keeps the time of the
    // last frame, from which Hold and the tests count on.
    eq::RoomCamera Frame(double now, bool hovered, ac::GameplayInput input = {}) {
        eq::FittingRoomFrame frame;
        frame.now = now;
        frame.hovered = hovered;
        frame.input = input;
        clock = now;
        return eq::AdvanceFittingRoom(world, room, loadout, view, frame, parts, sink);
    }
    // Frames of dt seconds for a while, with the input held.
    void Hold(double seconds, ac::GameplayInput input, double dt = 0.02) {
        // Repeated additions of 0.02 can end a hair below the target. The slack of 1e-9 in the
        // loop keeps that from running one frame too many: Hold(1.0) is 50 frames, not 51.
        const double end = clock + seconds;
        while (clock + 1e-9 < end) Frame(clock + dt, true, input);
    }
    // The position is returned by value, so a copy kept by a test does not follow the robot.
    core::Vec2 Robot() const { return world.state.world->TryGetPlayerPosition(0)->value; }
    // This is a reference to live state; tests copy the numbers they want to compare before they
    // advance the world.
    const core::PlayerStateComponent& Player() const { return *world.state.world->TryGetPlayerState(0); }

    Rectangle room{100, 80, 600, 400};
    application::CosmeticLoadout loadout{};
    ac::MenuViewState view;
    infra::render_internal::FittingRoomParts parts{};
    RecordingSink sink;
    eq::WorkshopWorld world;
    double clock = 0.0;
};

TEST_F(FittingRoom, TheFirstFrameLeavesTheRobotAtTheSpawnPoint) {
    EXPECT_EQ(sink.steps, 0);
    // The middle of the map: 1536 tiles of 32 units are 49152 units, and half of that is 24576.
    EXPECT_FLOAT_EQ(Robot().x, 24576.0f);
    EXPECT_FLOAT_EQ(Robot().y, 690.0f);
    EXPECT_TRUE(world.state.map.vectorMode);
    EXPECT_EQ(world.state.map.width, 1536);
    EXPECT_TRUE(world.state.portalsEnabled);
    // Idle, the robot stands on the floor, silently.
    Hold(1.0, {});
    EXPECT_NEAR(Robot().y, 690.0f, 0.5f);
    EXPECT_NEAR(Robot().x, 24576.0f, 0.5f);
    EXPECT_TRUE(Player().grounded);
    // One second holds about 50 steps of 0.02 s; the loose bound leaves room for rounding at the
    // step boundaries.
    EXPECT_GT(sink.steps, 40);
    EXPECT_TRUE(sink.sounds.empty());
}

TEST_F(FittingRoom, RunningFarRecentresEverythingByTheSameSpan) {
    ac::GameplayInput run;
    run.moveRight = 1;
    run.fire = 1;
    // The cap of 5000 frames, 100 seconds of play, ends the loop if the robot gets stuck. The
    // assertion after it tells that case from a real arrival.
    int frames = 0;
    while (Robot().x - 24576.0f < 2912.0f && frames++ < 5000) Frame(clock + 0.02, true, run);
    ASSERT_GE(Robot().x - 24576.0f, 2912.0f) << "the robot runs right";
    ASSERT_GT(sink.Count(Kind::Shoot), 0);
    EXPECT_GT(sink.Count(Kind::Explosion), 0);

    // The loop stops right after the steps that carried the robot over the span. Re-centring
    // happens at the start of a frame, before its steps, so it is still due here. Everything below
    // is copied, not referenced, to keep the old values for comparison.
    const core::Vec2 robot = Robot();
    const float camera = world.cameraX;
    const core::Vec2 previous = world.previousPosition;
    const auto projectiles = world.projectiles;
    const auto state = world.state.projectiles;
    const auto explosions = world.explosions;
    const auto markers = world.state.explosions;
    const auto visuals = world.projectileVisuals;
    // Positions are gathered in visiting order and later compared index by index, so the shift
    // must not change that order.
    std::vector<float> live;
    world.state.world->VisitProjectiles(
        [&](const core::GameWorld::ProjectileView& p) { live.push_back(p.position->value.x); });
    int active = 0;
    for (const auto& e : explosions) active += e.active ? 1 : 0;
    // Without a live explosion and a live grenade the loops below would skip every slot and prove
    // nothing.
    ASSERT_GT(active, 0) << "grenades burst on the floor while the robot runs";
    ASSERT_FALSE(live.empty());

    // A stalled frame simulates nothing, so only the re-centring moves things.
    Frame(clock + 1.0, true, run);
    // The span is 91 tiles of 32 units. It is negative because the robot ran right and is brought
    // back left.
    const float shift = -2912.0f;
    EXPECT_FLOAT_EQ(Robot().x, robot.x + shift);
    EXPECT_FLOAT_EQ(Robot().y, robot.y);
    EXPECT_FLOAT_EQ(world.cameraX, camera + shift);
    EXPECT_FLOAT_EQ(world.previousPosition.x, previous.x + shift);
    // The aim point is an absolute place while the aim is relative to the robot. Had just the
    // robot moved, this difference would be off by 2912.
    EXPECT_FLOAT_EQ(Player().aimPoint.x - Robot().x, world.aim.x) << "the aim point moved with the robot";
    for (size_t i = 0; i < projectiles.size(); ++i) {
        // A free slot holds no meaningful position, so it is left out of the comparison.
        if (!projectiles[i].active) continue;
        EXPECT_FLOAT_EQ(world.projectiles[i].position.x, projectiles[i].position.x + shift);
    }
    for (size_t i = 0; i < state.size(); ++i) {
        if (state[i].active) { EXPECT_FLOAT_EQ(world.state.projectiles[i].position.x, state[i].position.x + shift); }
    }
    for (size_t i = 0; i < explosions.size(); ++i) {
        if (explosions[i].active) { EXPECT_FLOAT_EQ(world.explosions[i].position.x, explosions[i].position.x + shift); }
    }
    for (size_t i = 0; i < markers.size(); ++i) {
        if (markers[i].active) { EXPECT_FLOAT_EQ(world.state.explosions[i].position.x, markers[i].position.x + shift); }
    }
    for (size_t i = 0; i < visuals.size(); ++i) {
        // A negative id marks a visual record that no grenade uses.
        if (visuals[i].id < 0) continue;
        EXPECT_FLOAT_EQ(world.projectileVisuals[i].launchOrigin.x, visuals[i].launchOrigin.x + shift);
        EXPECT_FLOAT_EQ(world.projectileVisuals[i].lastPosition.x, visuals[i].lastPosition.x + shift);
    }
    std::vector<float> moved;
    world.state.world->VisitProjectiles(
        [&](const core::GameWorld::ProjectileView& p) { moved.push_back(p.position->value.x); });
    // Equal sizes are required before the loop indexes both lists.
    ASSERT_EQ(moved.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) EXPECT_FLOAT_EQ(moved[i], live[i] + shift);
    // Within a span of the middle nothing moves.
    EXPECT_EQ(eq::RebaseFittingRoom(world.state), 0.0f);
}

TEST_F(FittingRoom, TapsBetweenStepsStillCount) {
    Hold(0.5, {});
    ASSERT_TRUE(Player().grounded);
    const int jumpsLeft = Player().jumpsLeft;
    ac::GameplayInput jump;
    jump.jump = 1;
    // Held and released within a step: the step still sees the press.
    world.stepAccumulator = 0.0;
    const int steps = sink.steps;
    const int jumpSounds = sink.Count(Kind::Jump), landSounds = sink.Count(Kind::Land);
    const double t = clock;
    Frame(t + 0.004, true, jump);
    Frame(t + 0.008, true, {});
    EXPECT_EQ(sink.steps, steps);
    EXPECT_TRUE(Player().grounded);
    // The button is already up in this frame, so the jump can come only from the press remembered
    // at 4 ms.
    Frame(t + 0.021, true, {});
    EXPECT_EQ(sink.steps, steps + 1);
    EXPECT_FALSE(Player().grounded);
    // The y axis points down, so a negative speed means upwards.
    EXPECT_LT(world.state.world->TryGetPlayerVelocity(0)->value.y, 0.0f);
    EXPECT_EQ(sink.Count(Kind::Jump), jumpSounds + 1);
    Hold(1.5, {});
    EXPECT_TRUE(Player().grounded);
    EXPECT_EQ(sink.Count(Kind::Land), landSounds + 1);
    // The remembered press is used up by one step; if it stayed set, the robot would jump again
    // during the 1.5 s hold.
    EXPECT_EQ(sink.Count(Kind::Jump), jumpSounds + 1);
    EXPECT_EQ(Player().jumpsLeft, jumpsLeft);

    // A fire tap between steps fires once.
    const int serial = Player().shotSerial;
    ac::GameplayInput fire;
    fire.fire = 1;
    // The boundary is set again so that the press at 3 ms and the release at 6 ms both fall before
    // the next step.
    world.stepAccumulator = 0.0;
    const double u = clock;
    Frame(u + 0.003, true, fire);
    Frame(u + 0.006, true, {});
    Hold(0.5, {});
    EXPECT_NE(Player().shotSerial, serial);
    // Exactly one shot in the half second that follows shows that the tap neither gets lost nor
    // repeats.
    EXPECT_EQ(sink.Count(Kind::Shoot), 1);
    EXPECT_EQ(Player().shotsFired, 1);

    // Leaving the room before the step drops the tap.
    const int fired = Player().shotsFired;
    world.stepAccumulator = 0.0;
    const double v = clock;
    Frame(v + 0.003, true, fire);
    // The pointer is away for this one frame. When it returns in Hold, the forgotten tap must not
    // fire, so the count stays as it was.
    Frame(v + 0.006, false, {});
    Hold(0.5, {});
    EXPECT_EQ(Player().shotsFired, fired);
}

TEST_F(FittingRoom, TheHookTakesHoldWhereThePointerAims) {
    Hold(0.3, {});
    // Down and to the right of the robot, on the floor.
    const eq::RoomCamera view = Frame(clock + 0.02, true);
    const float zoom = view.camera.zoom;
    // Screen position is the camera offset plus the distance from the camera target times the
    // zoom. The aimed point is 60 units right of the target at y 704, the floor line, 14 units
    // below the robot's resting centre.
    PointAt(Vector2{view.camera.offset.x + 60.0f * zoom, view.camera.offset.y + (704.0f - view.camera.target.y) * zoom});
    ac::GameplayInput hook;
    hook.hook = 1;
    Hold(0.6, hook);
    // Holding the button for 0.6 s must give a single grab sound, not one per step.
    ASSERT_EQ(sink.Count(Kind::HookGrab), 1);
    // State 2 is a hook that has taken hold.
    EXPECT_EQ(world.state.world->TryGetPlayerHook(0)->state, 2);
    for (const Recorded& r : sink.sounds) {
        if (r.kind != Kind::HookGrab) continue;
        EXPECT_NEAR(r.position.y, 704.0f, 2.0f);
        EXPECT_GT(r.position.x, Robot().x);
    }
}

TEST_F(FittingRoom, AGrenadeKeepsTheLookItWasFiredWith) {
    Hold(0.3, {});
    loadout.grenadeSkin = 4;
    parts.ammoFlightArt = "ammo-flight-comet";
    ac::GameplayInput fire;
    fire.fire = 1;
    Frame(clock + 0.02, true, fire);
    Frame(clock + 0.02, true, {});
    // The first grenade of a fresh world takes slot 0. This is a copy, so its serial can still be
    // compared after the next frame.
    const core::ProjectileSnapshot shot = world.projectiles[0];
    ASSERT_TRUE(shot.active);
    // The player changes the look while it flies.
    loadout.grenadeSkin = 7;
    parts.ammoFlightArt = nullptr;
    Frame(clock + 0.02, true, {});
    // Visual records form a ring of 64 indexed by serial, so serial 67 would use slot 3. The id
    // check that follows makes sure the slot belongs to this grenade.
    const eq::RoomProjectileVisual& record = world.projectileVisuals[static_cast<size_t>(shot.serial % 64)];
    EXPECT_EQ(record.id, shot.serial);
    // The record still says 4 although the loadout now says 7, because the colour and the parts
    // were stored at launch.
    EXPECT_EQ(record.colour, 4);
    EXPECT_STREQ(record.parts.ammoFlightArt, "ammo-flight-comet");
    const core::ProjectileSnapshot now = world.projectiles[0];
    EXPECT_EQ(now.serial, shot.serial);
    // The stored position is one step behind the grenade, so it equals the current one minus a
    // step of travel at the current velocity.
    EXPECT_FLOAT_EQ(record.lastPosition.x, now.position.x - now.velocity.x * 0.02f);
    // Fast in flight, its heading follows the velocity within the turn allowed a step.
    const float velocityAngle = std::atan2(now.velocity.y, now.velocity.x);
    // The heading may turn at 2.2 radians per second, or 0.044 in one step, so it may trail the
    // velocity by no more than that. The last term is rounding slack.
    EXPECT_LE(std::fabs(record.heading - velocityAngle), 2.2f * 0.02f + 1e-4f);
    // Where it bursts, the explosion takes the colour shown then.
    Hold(2.5, {});
    int bursts = 0;
    for (const auto& e : world.explosions) {
        // An age above zero also counts explosions that have already ended, while slots never used
        // stay out.
        if (e.age > 0.0f || e.active) bursts += e.colorway == 7 ? 1 : 0;
    }
    EXPECT_GE(bursts, 1);
}

TEST_F(FittingRoom, TheStickAimsAtTheLongestReachUntilThePointerMoves) {
    view.maxAimDistance = 450.0f;
    Frame(clock + 0.02, true);
    ac::GameplayInput stick;
    // Just the direction of the stick counts. (0.3, -0.4) has length 0.5, so its unit vector is
    // (0.6, -0.8), and times the reach of 450 that gives (270, -360).
    stick.aimStickX = 0.3f;
    stick.aimStickY = -0.4f;
    Frame(clock + 0.02, true, stick);
    EXPECT_NEAR(world.aim.x, 270.0f, 0.01f);
    EXPECT_NEAR(world.aim.y, -360.0f, 0.01f);
    // Let go with the pointer still: the aim stays.
    Frame(clock + 0.02, true);
    EXPECT_NEAR(world.aim.x, 270.0f, 0.01f);
    // The pointer moves: the aim is the pointer again, in world units from the robot.
    const Vector2 pointer{room.x + 100.0f, room.y + 60.0f};
    PointAt(pointer);
    Frame(clock + 0.02, true);
    EXPECT_FALSE(world.padAim);
    EXPECT_LT(world.aim.x, 0.0f) << "the pointer is left of the robot";
    EXPECT_LT(world.aim.y, 0.0f) << "and above it";
    // Away from the room the aim eases back to rest.
    for (int i = 0; i < 100; ++i) Frame(clock + 0.02, false);
    EXPECT_NEAR(world.aim.x, 160.0f, 0.5f);
    EXPECT_NEAR(world.aim.y, -12.0f, 0.5f);
}

TEST(FittingRoomLaunch, AGrenadeLeavesTheMuzzleAndBlendsIntoItsFlight) {
    eq::RoomProjectileVisual record;
    record.id = 3;
    record.launchOrigin = record.lastPosition = core::Vec2{0.0f, 16.0f};
    record.heading = 0.5f;
    // The muzzle is 30 units ahead of the grenade's simulated start. The offset of 38.45 reaches a
    // further 8.45 along the aim.
    eq::StoreLaunch(record, core::Vec2{30.0f, 16.0f}, core::Vec2{1.0f, 0.0f});
    EXPECT_FLOAT_EQ(record.launchOffset.x, 38.45f);
    core::ProjectileSnapshot p;
    p.active = true;
    // The serial matches the record's id, which ties the two together.
    p.serial = 3;
    p.position = core::Vec2{0.0f, 16.0f};
    core::GameMap open;
    // All 64 tiles of the 8 by 8 map are default ones, so nothing blocks the drawn grenade. The
    // walled copy differs in one tile.
    open.width = open.height = 8;
    open.tiles.assign(64, core::MapTile{});
    core::GameMap walled = open;
    ASSERT_TRUE(walled.SetTile(1, 0, core::TileType::Solid, 0));  // x 32 to 64 on the grenade's row

    struct Case {
        const char* name;
        float age;
        const core::GameMap* map;
        float x;
        float angle;
    };
    // The blend lasts 0.12 s here; at its middle s(0.5) = 0.5.
    const Case cases[] = {
        {"fired", 0.0f, &open, 38.45f, 0.0f},
        {"half-way", 0.06f, &open, 19.225f, 0.25f},
        {"out", 0.12f, &open, 0.0f, 0.5f},
        {"against a wall", 0.0f, &walled, 32.0f, 0.0f},
    };
    // The offset and the turn fade together. Half-way, 38.45 * 0.5 = 19.225 and the angle is half
    // of the heading 0.5, so 0.25. Against the wall the drawn grenade stops at the tile's near
    // edge, 32, instead of being shown inside it at 38.45.
    for (const Case& c : cases) {
        // Life time counts down, so a grenade of a given age has its full life minus that age
        // left.
        p.lifeTime = core::kGrenadeLifeTime - c.age;
        const eq::RoomProjectilePose pose = eq::ProjectilePose(record, p, 0.0f, *c.map);
        EXPECT_NEAR(pose.position.x, c.x, 0.6f) << c.name;
        EXPECT_FLOAT_EQ(pose.position.y, 16.0f) << c.name;
        EXPECT_NEAR(pose.angle, c.angle, 1e-5f) << c.name;
    }
}

TEST_F(FittingRoom, NewMarkersFeedARingOfTwentyExplosions) {
    loadout.grenadeSkin = 9;
    // With an empty accumulator the 21 ms frame below runs exactly one step, which meets all 25
    // markers at once.
    world.stepAccumulator = 0.0;
    for (int i = 0; i < 25; ++i) {
        core::ExplosionMarker& marker = world.state.explosions[static_cast<size_t>(i)];
        marker.active = true;
        marker.timeLeft = 0.3f;
        // Each marker gets its own x, 10 units apart, so a slot's position tells which marker
        // filled it.
        marker.position = core::Vec2{24000.0f + 10.0f * static_cast<float>(i), 600.0f};
    }
    Frame(clock + 0.021, true);
    // The counter keeps the total ever started; it is not held to the ring's 20 slots.
    EXPECT_EQ(world.explosionCount, 25u);
    // Explosions whose slot is overwritten in the same step are still heard.
    EXPECT_EQ(sink.Count(Kind::Explosion), 25);
    // The last five wrote over the first five slots.
    for (size_t slot = 0; slot < 20; ++slot) {
        const infra::render_internal::ExplosionRenderState& e = world.explosions[slot];
        // Slot 3 is filled by marker 3 and then by marker 23, while slot 7 keeps marker 7.
        const int marker = slot < 5 ? static_cast<int>(slot) + 20 : static_cast<int>(slot);
        EXPECT_TRUE(e.active) << slot;
        EXPECT_FLOAT_EQ(e.position.x, 24000.0f + 10.0f * static_cast<float>(marker)) << slot;
        // The seed follows the running count, starting from 1: slot 3 ends with 24 * 0.714 =
        // 17.136.
        EXPECT_FLOAT_EQ(e.seed, static_cast<float>(marker + 1) * 0.714f) << slot;
        EXPECT_EQ(e.colorway, 9) << slot;
    }
    // The same markers, older, start nothing; they end after 1.3 s.
    Hold(0.2, {});
    // The markers were given 0.3 s, so they are still active here and must be recognised as
    // already seen.
    EXPECT_EQ(world.explosionCount, 25u);
    Hold(1.2, {});
    for (const auto& e : world.explosions) EXPECT_FALSE(e.active);
}

TEST_F(FittingRoom, AGapIsNotCaughtUpAndAFrameRunsAtMostThirteenSteps) {
    ac::GameplayInput run;
    run.moveRight = 1;
    // Running first gives the robot speed, so a caught-up gap would show in its position.
    Hold(0.2, run);
    const core::Vec2 before = Robot();
    const int steps = sink.steps;
    Frame(clock + 0.3, true, run);
    EXPECT_EQ(sink.steps, steps);
    EXPECT_EQ(Robot().x, before.x);
    // The gap is thrown away together with any remainder left from before, so the counts below
    // start from zero.
    EXPECT_EQ(world.stepAccumulator, 0.0);

    // 0.0195 s left over and nearly the longest accepted gap: 13 steps.
    Frame(clock + 0.0195, true, run);
    EXPECT_EQ(sink.steps, steps);
    // 0.0195 + 0.2499 = 0.2694 s, which holds 13 whole steps of 0.02 s.
    Frame(clock + 0.2499, true, run);
    EXPECT_EQ(sink.steps, steps + 13);
    // From an empty accumulator the same gap runs 12.
    Frame(clock + 1.0, true, run);
    Frame(clock + 0.2499, true, run);
    EXPECT_EQ(sink.steps, steps + 25);
}

TEST_F(FittingRoom, TheZoomRunsFromNearToFar) {
    struct Case {
        Rectangle room;
        float focus;
        float zoom;
    };
    // With focus 0 the zoom is the smaller of width / 145 and height / 93, with focus 1 the
    // smaller of width / 400 and height / 480. The 290 by 93 room gives min(2, 1) = 1. The 20 by
    // 20 room would give 0.042 and is held at 0.08. Focus 0.5 on 400 by 480 is the even mix of
    // 2.759 and 1.
    const Case cases[] = {
        {{0, 0, 145, 93}, 0.0f, 1.0f},    {{0, 0, 400, 480}, 1.0f, 1.0f},  {{0, 0, 290, 93}, 0.0f, 1.0f},
        {{0, 0, 800, 480}, 1.0f, 1.0f},   {{0, 0, 20, 20}, 1.0f, 0.08f},   {{0, 0, 145, 93}, 1.0f, 93.0f / 480.0f},
        {{0, 0, 400, 480}, 0.5f, 0.5f * (400.0f / 145.0f) + 0.5f * 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(eq::RoomZoom(c.room, c.focus), c.zoom) << c.room.width << " x " << c.room.height << " at "
                                                               << c.focus;
    }
    // The camera stays on the floor until the robot climbs past a fifth of the
    // room, then follows softly, the robot held 0.2 + 0.14 of the room above
    // the floor line at most.
    const Rectangle r{0, 0, 500, 400};
    EXPECT_FLOAT_EQ(eq::RoomCameraY(r, 2.0f, 690.0f), 690.0f);
    // A fifth of 400 pixels is 80, which at zoom 2 is 40 world units: a climb of 39 leaves the
    // camera alone and one of 60 moves it.
    EXPECT_FLOAT_EQ(eq::RoomCameraY(r, 2.0f, 690.0f - 39.0f), 690.0f);
    EXPECT_LT(eq::RoomCameraY(r, 2.0f, 690.0f - 60.0f), 690.0f);
    // The climb is 20 units past the threshold, and the camera must make up less than that.
    EXPECT_GT(eq::RoomCameraY(r, 2.0f, 690.0f - 60.0f), 690.0f - 20.0f);
    const float high = 690.0f - 20000.0f;
    // The difference in world units times the zoom gives pixels: at most 0.34 * 400 = 136, however
    // high the robot is.
    EXPECT_NEAR((eq::RoomCameraY(r, 2.0f, high) - high) * 2.0f, 0.34f * 400.0f, 0.01f);

    // The pointer over the room eases the focus in over 0.18 s.
    Frame(clock + 0.09, true);
    EXPECT_NEAR(world.focus, 0.5f, 1e-4f);
    // More time than was left must stop the focus at 1, not carry it beyond.
    Frame(clock + 0.2, true);
    EXPECT_FLOAT_EQ(world.focus, 1.0f);
    // With reduced motion the focus jumps to its goal: 0.01 s is far too short for the normal
    // easing to get from 1 to 0.
    view.reduceMenuMotion = true;
    Frame(clock + 0.01, false);
    EXPECT_FLOAT_EQ(world.focus, 0.0f);
}

}  // namespace zm_fitting_room_test

namespace zm_fitting_room_test {

// Pressed is handed over as a plain function, so the keys it reports come from this variable. A
// test sets it before each routing call.
std::vector<int> pressedKeys;
bool Pressed(int key) {
    for (const int k : pressedKeys) {
        if (k == key) return true;
    }
    return false;
}

TEST(FittingRoomNavigation, OnlyTheRoomsOwnControlsAreWithdrawnFromTheMenu) {
    // Five slots are rebound to keys that also steer the menu, so that one key press has two
    // meanings.
    ac::GameplayKeyBindings bindings;
    bindings.codes[0] = KEY_LEFT;
    bindings.codes[1] = KEY_RIGHT;
    bindings.codes[2] = KEY_DOWN;
    bindings.codes[6] = KEY_ESCAPE;
    bindings.codes[7] = KEY_PAGE_DOWN;
    ac::GameplayKeyBindings unbound;
    // The same five slots get letters instead (A, B, C, G and H), which leaves the arrows, Escape
    // and Page Down to the menu.
    for (size_t i : {0u, 1u, 2u, 6u, 7u}) unbound.codes[i] = KEY_A + static_cast<int>(i);

    // Each row gives the keys held, the menu input made from them, and what must be left of it
    // after routing.
    struct Case {
        const char* name;
        std::vector<int> keys;
        bool shift;
        bool overRoom;
        bool bound;
        ac::MenuInput in;
        int pageStep;
        ac::MenuInput out;
        int pageStepOut;
        bool backConsumed;
    };
    const auto with = [](auto change) {
        ac::MenuInput input;
        change(input);
        return input;
    };
    // The directional flag is set along with the direction. Both have to go when the room takes
    // the key, or the menu would still see a move.
    const ac::MenuInput right = with([](ac::MenuInput& i) { i.right = i.directionalMove = true; });
    const ac::MenuInput next = with([](ac::MenuInput& i) { i.next = i.directionalMove = true; });
    const ac::MenuInput back = with([](ac::MenuInput& i) { i.back = true; });
    const ac::MenuInput none{};
    // The move to the next control can come from Down or from Tab. With Down bound, it survives if
    // Tab is held without Shift, and is withdrawn if Down is alone or Shift is held. An Escape
    // taken by the room is also reported through backConsumed, which stays false in the other
    // rows.
    const Case cases[] = {
        {"bound Right over the room", {KEY_RIGHT}, false, true, true, right, 0, none, 0, false},
        {"bound Right elsewhere", {KEY_RIGHT}, false, false, true, right, 0, right, 0, false},
        {"unbound Right", {KEY_RIGHT}, false, true, false, right, 0, right, 0, false},
        {"bound Down with a free Tab", {KEY_DOWN, KEY_TAB}, false, true, true, next, 0, next, 0, false},
        {"bound Down alone", {KEY_DOWN}, false, true, true, next, 0, none, 0, false},
        {"Shift and Tab do not make next", {KEY_DOWN, KEY_TAB}, true, true, true, next, 0, none, 0, false},
        {"bound Escape", {KEY_ESCAPE}, false, true, true, back, 0, none, 0, true},
        {"bound Page Down", {KEY_PAGE_DOWN}, false, true, true, none, 1, none, 0, false},
        {"Page Up is free", {KEY_PAGE_UP}, false, true, true, none, -1, none, -1, false},
    };
    for (const Case& c : cases) {
        pressedKeys = c.keys;
        ac::MenuViewState view;
        view.input = c.in;
        view.input.pageStep = c.pageStep;
        ac::MenuActions actions;
        // Routing edits the view's input in place, so each case builds a fresh view and fresh
        // actions.
        eq::detail::RouteFittingRoomNavigation(view, actions, c.overRoom, c.bound ? bindings : unbound,
                                               ac::GamepadFrame{}, eq::detail::RoutingKeys{Pressed, c.shift});
        EXPECT_EQ(view.input.right, c.out.right) << c.name;
        EXPECT_EQ(view.input.next, c.out.next) << c.name;
        EXPECT_EQ(view.input.back, c.out.back) << c.name;
        EXPECT_EQ(view.input.directionalMove, c.out.directionalMove) << c.name;
        EXPECT_EQ(view.input.pageStep, c.pageStepOut) << c.name;
        EXPECT_EQ(actions.backConsumed, c.backConsumed) << c.name;
    }
    // The variable outlives the test, so it is emptied for the next one.
    pressedKeys.clear();
}

TEST(FittingRoomNavigation, PadPressesHeldForPlayStayInTheRoom) {
    struct Case {
        const char* name;
        ac::GamepadFrame pad;
        ac::MenuInput in;
        ac::MenuInput out;
    };
    // The same stick push both navigates the menu and moves the robot, and over the room the robot
    // gets it.
    ac::GamepadFrame moving;
    moving.navigate_right = true;
    moving.move_right = true;
    ac::GamepadFrame jumpA;  // A is the alternative jump by default
    jumpA.accept = true;
    jumpA.action_down[3] = true;
    // The same accept press as above but with no action held, so the room has no claim on it.
    ac::GamepadFrame pressA;
    pressA.accept = true;
    ac::GamepadFrame menu;  // Menu held for nothing the room plays
    menu.back = true;
    const auto with = [](auto change) {
        ac::MenuInput input;
        // Every row starts as pad navigation. The flag must be cleared when the press is withdrawn
        // and kept when the press stays with the menu.
        input.gamepadNavigated = true;
        change(input);
        return input;
    };
    const Case cases[] = {
        {"the stick moving right", moving, with([](ac::MenuInput& i) { i.right = i.directionalMove = true; }),
         ac::MenuInput{}},
        {"A held as a jump", jumpA, with([](ac::MenuInput& i) { i.accept = true; }), ac::MenuInput{}},
        {"A pressed for the menu", pressA, with([](ac::MenuInput& i) { i.accept = true; }),
         with([](ac::MenuInput& i) { i.accept = true; })},
        {"Menu pressed", menu, with([](ac::MenuInput& i) { i.back = true; }),
         with([](ac::MenuInput& i) { i.back = true; })},
    };
    for (const Case& c : cases) {
        // No key is held, so the outcome rests on the pad alone.
        pressedKeys.clear();
        ac::MenuViewState view;
        view.input = c.in;
        ac::MenuActions actions;
        eq::detail::RouteFittingRoomNavigation(view, actions, true, ac::GameplayKeyBindings{}, c.pad,
                                               eq::detail::RoutingKeys{Pressed, false});
        EXPECT_EQ(view.input.right, c.out.right) << c.name;
        EXPECT_EQ(view.input.accept, c.out.accept) << c.name;
        EXPECT_EQ(view.input.back, c.out.back) << c.name;
        EXPECT_EQ(view.input.gamepadNavigated, c.out.gamepadNavigated) << c.name;
        EXPECT_EQ(view.input.directionalMove, c.out.directionalMove) << c.name;
    }
}

}  // namespace zm_fitting_room_test
