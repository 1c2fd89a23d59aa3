// The per-frame projectile effects on a real match state: trails laid at
// 60 Hz whatever the frame rate, restarts on reuse and jumps, the turn limit
// of the drawn heading, explosions with their open side, sounds, shake and
// chromatic boost, and the impact history kept per map.
#include <gtest/gtest.h>

#include <cmath>

#include "infra/render/particles/debris_pool.h"
#include "tests/projectile_effects/projectile_effects_fixture.h"

namespace projectile_effects_test {
namespace {

using infra::render_internal::FindExplosionOpenPoint;

// Adds nothing to the fixture but the suite name. gtest builds one instance per test and calls
// SetUp once, so a test that loops over cases calls SetUp again itself; without that, trails,
// shake and heard sounds would carry over from one case to the next.
class ProjectileEffects : public ProjectileEffectsState {};

// Fills each kind of timed state first (a trail, an explosion, an impact, shake and boost), then
// checks that steps of zero, below zero and NaN leave the ages alone while shake and boost are
// still cleared.
TEST_F(ProjectileEffects, AFrameStepOfZeroAgesNothingAndClearsShakeAndBoost) {
    Fly(3, 7, 1, {kPlatformMiddle, kPlatformTop - 200.0f}, {300.0f, 0.0f});
    Frame();
    Frame();
    Explode(0, {kPlatformMiddle, kPlatformTop - 150.0f});
    Frame();
    ASSERT_GT(state->shakeAmplitude, 0.0f);
    ASSERT_GT(state->explosionAberration, 0.0f);
    // Planted after the last normal frame, so its age is still exactly 5 when the odd steps begin
    // and can be compared without a tolerance.
    Effects().impacts.slots[0] = {true, {}, {}, {}, -1, 1, {}, 5.0f, 1, true};
    const infra::render_internal::ProjectileEffectState before = Effects();

    // The shake and boost are set again for each step, because the step before has already cleared
    // them. NaN matters most here: added to an age it would stay there, and the equality checks
    // below would fail since NaN equals nothing.
    for (const float step : {0.0f, -0.02f, NAN}) {
        SCOPED_TRACE(step);
        state->shakeAmplitude = 2.0f;
        state->shakeHold = 0.3f;
        state->explosionAberration = 1.0f;
        Frame(step);
        EXPECT_EQ(state->shakeAmplitude, 0.0f);
        EXPECT_EQ(state->shakeHold, 0.0f);
        EXPECT_EQ(state->explosionAberration, 0.0f);
        EXPECT_EQ(Effects().trails[3].count, before.trails[3].count);
        for (int k = 0; k < before.trails[3].count; ++k) {
            EXPECT_EQ(Effects().trails[3].samples[static_cast<size_t>(k)].life, before.trails[3].samples[static_cast<size_t>(k)].life);
        }
        EXPECT_EQ(Effects().explosions[0].age, before.explosions[0].age);
        EXPECT_EQ(Effects().impacts.slots[0].age, 5.0f);
    }
}

// Frame runs just the effects update, so the test moves the rocket itself before each call. Steps
// longer and shorter than 1/60 s are both covered: at 0.05 s a frame must lay three samples, at
// 1/144 s many frames lay none.
TEST_F(ProjectileEffects, TrailSamplesLieEvenlyBehindTheRocketAtAnyFrameRate) {
    // 600 units/s to the right: a sample every 1/60 s, 10 units apart and
    // 8.45 units behind where the rocket was, whatever the frame step.
    for (const float step : {0.05f, 0.02f, 0.01f, 1.0f / 144.0f}) {
        SCOPED_TRACE(step);
        SetUp();
        const core::Vec2 start{kPlatformMiddle, kPlatformTop - 300.0f};
        float flown = 0.0f;
        Fly(0, 1, 0, start, {600.0f, 0.0f});
        Frame(step);
        // Rounded, not truncated, since 0.2 / 0.05 in floats may land just below 4. The 1/144 s
        // step gives 28.8, so 29 frames.
        const long frames = std::lround(0.2f / step);
        for (long f = 0; f < frames; ++f) {
            flown += step;
            Fly(0, 1, 0, {start.x + 600.0f * flown, start.y}, {600.0f, 0.0f});
            Frame(step);
        }
        const infra::render_internal::ProjectileTrail& trail = Effects().trails[0];
        ASSERT_GE(trail.count, 10);
        // Samples run from oldest to newest, so life grows with k. With at least 10 samples, k - 1
        // never falls below 1, which keeps the very first sample out of the comparison.
        for (int k = trail.count - 8; k < trail.count; ++k) {
            EXPECT_NEAR(Sample(0, k).position.x - Sample(0, k - 1).position.x, 10.0f, 0.05f) << k;
            EXPECT_NEAR(Sample(0, k).life - Sample(0, k - 1).life, 1.0f / 60.0f, 0.0005f) << k;
            EXPECT_EQ(Sample(0, k).position.y, start.y);
        }
        // A sample with life l was laid 0.22 - l before the frame's end.
        const infra::render_internal::TrailSample& newest = Sample(0, trail.count - 1);
        // Worked through with a life of 0.21: the sample was laid 0.01 s before the frame's end,
        // when the rocket was 6 units further back, so it lies 6 + 8.45 = 14.45 units behind the
        // rocket's present place.
        EXPECT_NEAR(newest.position.x, start.x + 600.0f * (flown - (0.22f - newest.life)) - 8.45f, 0.05f);
        // A newest sample older than 1/60 s would mean that one had come due and was not laid.
        EXPECT_GT(newest.life, 0.22f - 1.0f / 60.0f);
    }
}

TEST_F(ProjectileEffects, ATrailOutlivesItsProjectileByItsSamplesLife) {
    Fly(5, 1, 0, {kPlatformMiddle, kPlatformTop - 300.0f}, {600.0f, 0.0f});
    for (int f = 0; f < 5; ++f) Frame();
    game.projectiles[5].active = false;
    // The first frame without the projectile drops the rocket's visual state at once, but the
    // samples already laid go on ageing.
    Frame();
    EXPECT_FALSE(Effects().rockets[5].valid);
    EXPECT_GT(Effects().trails[5].count, 0);
    // Together with the frame above this makes 12 frames, or 0.24 s, which is just past the 0.22 s
    // that even the newest sample can live.
    for (int f = 0; f < 11; ++f) Frame();
    EXPECT_EQ(Effects().trails[5].count, 0);
}

// A change of serial or owner in the same slot means a new projectile: the trail restarts and a
// shot is heard. A jump too long for the flight restarts the trail silently. The jump cases
// bracket the limit, which grows with speed: 61 units restart at 20 units/s but not at 2000.
TEST_F(ProjectileEffects, ANewProjectileOrAJumpRestartsTheTrailAndOnlyANewOneIsHeard) {
    struct Case {
        const char* name;
        int32_t serial;
        int32_t owner;
        float jump;
        float speed;
        bool restarts;
        int shots;
    };
    const Case cases[] = {
        {"same flight", 1, 0, 12.0f, 600.0f, false, 1},
        {"new serial", 2, 0, 0.0f, 600.0f, true, 2},
        {"new owner", 1, 4, 0.0f, 600.0f, true, 2},
        {"59-unit jump", 1, 0, 59.0f, 20.0f, false, 1},
        {"61-unit jump", 1, 0, 61.0f, 20.0f, true, 1},
        {"61 units at 2000 units/s", 1, 0, 61.0f, 2000.0f, false, 1},
        {"81 units at 2000 units/s", 1, 0, 81.0f, 2000.0f, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const core::Vec2 start{kPlatformMiddle, kPlatformTop - 300.0f};
        Fly(9, 1, 0, start, {c.speed, 0.0f});
        for (int f = 0; f < 4; ++f) Frame();
        // Four frames are 0.08 s, or 4.8 sample intervals, so there is an old trail to lose before
        // the slot changes.
        ASSERT_GE(Effects().trails[9].count, 4);
        // The cases without a jump move 40 units up instead. That is short enough not to count as
        // a jump, so a restart there can come just from the new serial or owner, and the other
        // height gives away any sample left from the old flight.
        const core::Vec2 next{start.x + c.jump, start.y - 40.0f * (c.jump == 0.0f)};
        Fly(9, c.serial, c.owner, next, {c.speed, 0.0f});
        // Set after the first flight has started, and for owner 4 alone, so a trail colorway of 7
        // shows that the restart read the new owner's loadout.
        state->loadouts[4].grenadeSkin = 7;
        Frame();
        EXPECT_EQ(CountHeard(SoundKind::Shot), c.shots);
        const infra::render_internal::ProjectileTrail& trail = Effects().trails[9];
        if (c.restarts) {
            // Nothing streaks from the old place: every sample is near the new one.
            for (int k = 0; k < trail.count; ++k) EXPECT_NEAR(Sample(9, k).position.y, next.y, 0.01f);
            // One frame of 0.02 s spans 1.2 sample intervals, so a fresh trail holds two samples
            // at most. In the jump cases the height does not change, and this count is what proves
            // the restart.
            EXPECT_LE(trail.count, 2);
            EXPECT_EQ(trail.colorway, c.owner == 4 ? 7 : 0);
        } else {
            EXPECT_GE(trail.count, 5);
        }
    }
    EXPECT_TRUE(Heard().front().enemy);  // owner 0 is not the local player
}

TEST_F(ProjectileEffects, TheDrawnHeadingTurnsAtASpeedScaledRate) {
    struct Case {
        float speed;
        float turned;  // radians in one 0.02 s frame
    };
    // t = (speed - 55) / 165, limit t^2 (3 - 2t) x 2.2 x 0.02.
    for (const Case c : {Case{40.0f, 0.0f}, Case{55.0f, 0.0f}, Case{137.5f, 0.022f}, Case{220.0f, 0.044f},
                         Case{900.0f, 0.044f}}) {
        SCOPED_TRACE(c.speed);
        SetUp();
        const core::Vec2 at{kPlatformMiddle, kPlatformTop - 300.0f};
        Fly(1, 1, 0, at, {c.speed, 0.0f});
        Frame();
        Fly(1, 1, 0, at, {0.0f, c.speed});  // now straight down
        Frame();
        EXPECT_NEAR(Effects().rockets[1].angle, c.turned, 1e-5f);
        EXPECT_EQ(Effects().rockets[1].previousAngle, 0.0f);
    }
}

// At exactly half a turn both ways round are equally short, and rounding could pick either one.
// The remembered turnSign decides, so the drawn rocket does not flip back and forth.
TEST_F(ProjectileEffects, AnExactReversalKeepsTurningTheWayItLastTurned) {
    for (const float lastTurn : {-1.0f, 1.0f}) {
        SCOPED_TRACE(lastTurn);
        SetUp();
        const core::Vec2 at{kPlatformMiddle, kPlatformTop - 300.0f};
        Fly(1, 1, 0, at, {300.0f, 0.0f});
        Frame();
        // The new direction is about 0.1 rad away, more than the 0.044 allowed per frame, so the
        // drawn angle lags behind the velocity.
        Fly(1, 1, 0, at, {300.0f, 30.0f * lastTurn});
        Frame();
        const infra::render_internal::RocketVisualState& visual = Effects().rockets[1];
        ASSERT_EQ(visual.turnSign, lastTurn);
        // A copy is needed because visual is a reference into the live state and changes with the
        // next Frame.
        const float angle = visual.angle;
        // Reversed against the drawn angle, not against the last velocity; the two differ here,
        // and just the first gives an exact half turn.
        Fly(1, 1, 0, at, {-300.0f * std::cos(angle), -300.0f * std::sin(angle)});
        Frame();
        EXPECT_NEAR(visual.angle - angle, lastTurn * 0.044f, 1e-4f);
        EXPECT_EQ(visual.turnSign, lastTurn);
    }
}

// Both effects are full at 100 units, half at 440 and gone at 800. Shake also has a ceiling of 5:
// starting from 4, an explosion that would add 3 adds 1. The sound is asked for at every distance
// tested.
TEST_F(ProjectileEffects, AnExplosionNearTheCameraShakesItAndKicksTheColours) {
    struct Case {
        float distance;
        float shakeBefore;
        float shakeAdded;  // before this frame's decay
        float boostAdded;
    };
    // The decay factors are per 1/60 s, and a 0.02 s frame holds 1.2 of those, hence the exponent.
    // The shake factor comes to about 0.858, so 3.0 ends the frame near 2.57.
    const float shakeDecay = std::pow(0.88f, 1.2f);
    const float boostDecay = std::pow(0.92f, 1.2f);
    for (const Case c : {Case{100.0f, 0.0f, 3.0f, 2.0f}, Case{440.0f, 0.0f, 1.5f, 1.0f}, Case{100.0f, 4.0f, 1.0f, 2.0f},
                         Case{800.0f, 0.0f, 0.0f, 0.0f}}) {
        SCOPED_TRACE(c.distance);
        SetUp();
        const core::Vec2 camera{kPlatformMiddle, kPlatformTop - 1000.0f};
        SetCamera(camera);
        state->shakeAmplitude = c.shakeBefore;
        state->shakeHold = c.shakeBefore > 0.0f ? 0.1f : 0.0f;
        Explode(0, {camera.x + c.distance, camera.y});
        Frame();
        EXPECT_NEAR(state->shakeAmplitude, (c.shakeBefore + c.shakeAdded) * shakeDecay, 1e-4f);
        EXPECT_NEAR(state->explosionAberration, c.boostAdded * boostDecay, 1e-4f);
        // An explosion that shakes sets the hold to 0.4 s, replacing the 0.1 s left over in the
        // third case, and the same frame then takes off 0.02.
        EXPECT_NEAR(state->shakeHold, c.shakeAdded > 0.0f ? 0.38f : 0.0f, 1e-6f);
        EXPECT_EQ(CountHeard(SoundKind::Explosion), 1);
    }
}

// The two effects end differently. Shake is cut to zero when its hold runs out, while it still
// stands near 0.14; the boost has no hold and fades until it falls below a threshold.
TEST_F(ProjectileEffects, ShakeIsHeldThenDropsAndTheBoostFadesOut) {
    Explode(0, {kPlatformMiddle, kPlatformTop - 100.0f});
    Frame();
    int frames = 1;
    while (state->shakeAmplitude > 0.0f && frames < 100) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(frames, 20);  // 0.4 s of hold
    // The counter runs on from the first loop, so the total below is measured from the explosion.
    // The upper bounds keep a value that never reaches zero from hanging the test.
    while (state->explosionAberration > 0.0f && frames < 200) {
        Frame();
        ++frames;
    }
    // 2 x 0.92^(1.2 n) falls below 0.05 after 37 frames.
    EXPECT_EQ(frames, 37);
    state->quality.cameraShakeEnabled = false;
    // Uses a second slot because slot 0 is still active and would not count as a new event. With
    // shake switched off, the boost stays at zero as well and the camera history is marked
    // invalid.
    Explode(1, {kPlatformMiddle, kPlatformTop - 100.0f});
    Frame();
    EXPECT_EQ(state->shakeAmplitude, 0.0f);
    EXPECT_EQ(state->explosionAberration, 0.0f);
    EXPECT_FALSE(state->cameraHistory.valid);
}

TEST_F(ProjectileEffects, EachExplosionEventGivesOneInstanceAndOneSoundWhileInstancesLast) {
    // One event more than the 20 instances that can be drawn at once.
    for (size_t i = 0; i < 21; ++i) Explode(i, {kPlatformMiddle + 30.0f * static_cast<float>(i), kPlatformTop - 500.0f}, 3);
    state->loadouts[3].grenadeSkin = 11;
    Frame();
    int active = 0;
    for (const auto& e : Effects().explosions) active += e.active ? 1 : 0;
    EXPECT_EQ(active, 20);
    EXPECT_EQ(CountHeard(SoundKind::Explosion), 21);  // the 21st is heard, not drawn
    EXPECT_EQ(Effects().impacts.counter, 21u);
    EXPECT_EQ(Effects().explosions[19].colorway, 11);
    // The seed follows the running explosion count, which is 20 for the instance at index 19. The
    // count also includes the event that found no free instance.
    EXPECT_NEAR(Effects().explosions[19].seed, 20.0f * 0.618034f, 1e-4f);
    EXPECT_EQ(Effects().explosions[19].age, 0.02f);  // aged in the frame it was made

    // Events that stay active are not turned into effects again.
    for (int f = 0; f < 10; ++f) Frame();
    EXPECT_EQ(CountHeard(SoundKind::Explosion), 21);
    // An event slot that went inactive and fires again is a new explosion;
    // instances free up after 1.35 s.
    game.explosions[0].active = false;
    // This frame must see the slot inactive. Firing again without it would look like the same
    // event still going on, and nothing would be heard.
    Frame();
    Explode(0, {kPlatformMiddle, kPlatformTop - 500.0f});
    Frame();
    EXPECT_EQ(CountHeard(SoundKind::Explosion), 22);
    const auto activeInstances = [this] {
        int n = 0;
        for (const auto& e : Effects().explosions) n += e.active ? 1 : 0;
        return n;
    };
    // Just 13 frames, or 0.26 s, have passed, so every instance is still busy and the new
    // explosion is heard without being drawn.
    EXPECT_EQ(activeInstances(), 20);
    // These bring the total to 73 frames, or 1.46 s, past the 1.35 s an instance lasts.
    for (int f = 0; f < 60; ++f) Frame();
    EXPECT_EQ(activeInstances(), 0);
    game.explosions[0].active = false;
    Frame();
    Explode(0, {kPlatformMiddle, kPlatformTop - 500.0f});
    Frame();
    EXPECT_EQ(activeInstances(), 1);
}

// The point comes from a real line test against the map, so it lies on the surface. The impact
// must be heard before its own explosion, and the one in open air gives no impact sound.
TEST_F(ProjectileEffects, AnExplosionOnTerrainIsHeardStrikingIt) {
    const core::Vec2 floor = GroundHit(game.map, kPlatformMiddle, kPlatformTop - 50.0f, kPlatformTop + 10.0f);
    Explode(0, floor, kLocal);
    Explode(1, {kPlatformMiddle, kPlatformTop - 200.0f}, 5);
    Frame();
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_EQ(Heard()[0].kind, SoundKind::Impact);
    EXPECT_FALSE(Heard()[0].enemy);
    EXPECT_EQ(Heard()[1].kind, SoundKind::Explosion);
    EXPECT_EQ(Heard()[2].kind, SoundKind::Explosion);
    EXPECT_TRUE(Heard()[2].enemy);
}

TEST_F(ProjectileEffects, TheOpenSideIsFoundTwelveUnitsOutOfTheStruckSurface) {
    struct Case {
        const char* name;
        bool vector;
        core::Vec2 from, to;  // the grenade's last segment, or the point itself when equal
        core::Vec2 offset;
    };
    const float x = kPlatformMiddle;
    // Half a tile below the platform's top, so a horizontal segment meets its left side and not
    // its upper face.
    const float wallY = kPlatformTop + 16.0f;
    const Case cases[] = {
        {"tile floor", false, {x, kPlatformTop - 40.0f}, {x, kPlatformTop + 8.0f}, {0.0f, -12.0f}},
        {"tile wall", false, {kPlatformLeft - 40.0f, wallY}, {kPlatformLeft + 8.0f, wallY}, {-12.0f, 0.0f}},
        {"vector floor", true, {x, kPlatformTop - 40.0f}, {x, kPlatformTop + 8.0f}, {0.0f, -12.0f}},
        {"vector wall", true, {kPlatformLeft - 40.0f, wallY}, {kPlatformLeft + 8.0f, wallY}, {-12.0f, 0.0f}},
        {"open air", false, {x, kPlatformTop - 200.0f}, {x, kPlatformTop - 200.0f}, {0.0f, 0.0f}},
        {"vector open air", true, {x, kPlatformTop - 200.0f}, {x, kPlatformTop - 200.0f}, {0.0f, 0.0f}},
        {"far out", false, {1.0e6f, 0.0f}, {1.0e6f, 0.0f}, {0.0f, 0.0f}},
        {"not finite", false, {NAN, 0.0f}, {NAN, 0.0f}, {0.0f, 0.0f}},
    };
    // Both maps are copied from the same arena and one is converted, so the tile and vector cases
    // must agree on the same geometry.
    core::GameMap tiles = game.map;
    core::GameMap shapes = game.map;
    ASSERT_TRUE(shapes.ConvertToVector());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const core::GameMap& map = c.vector ? shapes : tiles;
        core::Vec2 at = c.from;
        // NaN is not equal to itself, so the comparison alone would send the NaN case into the
        // line test; the finite check keeps it out. Equal end points mean the point is used as it
        // stands.
        if (std::isfinite(c.from.x) && !(c.from == c.to)) {
            ASSERT_NE(map.IntersectLine(c.from, c.to, &at, nullptr), 0);
        }
        const core::Vec2 open = FindExplosionOpenPoint(map, at);
        // A point that is not finite comes back as it was, and the offset checks below would fail
        // on it.
        if (!std::isfinite(at.x)) {
            EXPECT_TRUE(std::isnan(open.x));
            continue;
        }
        EXPECT_NEAR(open.x - at.x, c.offset.x, 1e-3f);
        EXPECT_NEAR(open.y - at.y, c.offset.y, 1e-3f);
    }
    // The instance carries the offset on the map of the match.
    game.map = shapes;
    const core::Vec2 floor = GroundHit(shapes, x, kPlatformTop - 40.0f, kPlatformTop + 8.0f);
    Explode(0, floor);
    Frame();
    EXPECT_NEAR(Effects().explosions[0].openSide.y, -12.0f, 1e-3f);
}

TEST_F(ProjectileEffects, ImpactsAgeToSixtySecondsAndAMapChangeEmptiesThem) {
    // Lets the impact history take note of the current map. Entries seeded before that could be
    // dropped as belonging to another one.
    Frame();
    auto& impacts = Effects().impacts;
    const auto seed = [&impacts] {
        impacts.slots[0] = {true, {1.0f, 2.0f}, {0.0f, -1.0f}, {}, -1, 1, {}, 1.0f, 1, true};
        impacts.slots[1] = {true, {5.0f, 2.0f}, {0.0f, -1.0f}, {}, -1, 1, {}, 59.99f, 2, true};
    };
    seed();
    // One step takes slot 1 from 59.99 s to 60.01 s, over the limit, while slot 0 goes on to 1.02
    // s.
    Frame();
    EXPECT_TRUE(impacts.slots[0].active);
    EXPECT_NEAR(impacts.slots[0].age, 1.02f, 1e-6f);
    EXPECT_FALSE(impacts.slots[1].active);

    ++game.map.revision;
    Frame();
    EXPECT_FALSE(impacts.slots[0].active);
    EXPECT_EQ(impacts.counter, 0u);
    EXPECT_EQ(impacts.slots[0].shape, -1);

    // The same revision in new storage is another map too.
    seed();
    Frame();
    ASSERT_TRUE(impacts.slots[0].active);
    core::GameMap copy = game.map;
    core::InstallMap(game, std::move(copy));
    // Puts back the revision the history remembers, so the map's new storage is the one difference
    // left to notice.
    game.map.revision = impacts.mapRevision;
    Frame();
    EXPECT_FALSE(impacts.slots[0].active);
}

// The seed makes the random draws repeatable. The rocket flies 100 frames of 0.02 s, which is 2 s
// or 120 samples, so about 18 sparks are expected and the bounds leave wide room on both sides.
TEST_F(ProjectileEffects, TrailSparksAreTriedOnlyWhileThePoolHasRoom) {
    SetRandomSeed(71);
    const core::Vec2 start{kPlatformMiddle, kPlatformTop - 300.0f};
    int sparks = 0;
    for (int f = 0; f < 100; ++f) {
        Fly(0, 1, 0, {start.x + 12.0f * static_cast<float>(f), start.y}, {600.0f, 0.0f});
        Frame();
        for (const auto& p : state->debris) {
            // A spark still at full life has not aged yet, so each one is counted in the frame
            // that threw it and not again later.
            if (!p.spark || p.life != p.maxLife) continue;  // thrown this frame
            ++sparks;
            // The owner's accent (47, 233, 243) eased towards white.
            EXPECT_EQ(p.color.a, 220);
            EXPECT_NEAR(p.color.r, 105, 1);
            EXPECT_NEAR(p.color.g, 239, 1);
            EXPECT_GE(p.velocity.y, -80.0f);
            EXPECT_LE(p.velocity.y, 40.0f);
        }
    }
    // About 15 in 100 of the 120 samples.
    EXPECT_GT(sparks, 6);
    EXPECT_LT(sparks, 36);

    state->debris.assign(infra::render_internal::kDebrisLimit, infra::render_internal::DebrisParticle{});
    // Ten seconds of life outlasts the 0.2 s that follow, so no place in the full pool comes free
    // while the rocket goes on laying samples.
    for (auto& p : state->debris) p.life = 10.0f;
    for (int f = 0; f < 10; ++f) Frame();
    EXPECT_EQ(state->debris.size(), infra::render_internal::kDebrisLimit);
    for (const auto& p : state->debris) EXPECT_FALSE(p.spark);
}

// The rocket's visual state is still kept with particles off; just the trail is left out.
TEST_F(ProjectileEffects, ParticlesOffLaysNoTrail) {
    state->quality.particlesEnabled = false;
    Fly(0, 1, 0, {kPlatformMiddle, kPlatformTop - 300.0f}, {600.0f, 0.0f});
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_EQ(Effects().trails[0].count, 0);
    EXPECT_TRUE(Effects().rockets[0].valid);
}

}  // namespace
}  // namespace projectile_effects_test
