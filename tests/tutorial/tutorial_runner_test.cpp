#include "application/tutorial/runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "core/hook.h"

#include "tests/tutorial/tutorial_fixture.h"

namespace {

using namespace application::tutorial;
using zm_test::Course;
using zm_test::kPlayer;

core::InputState Buttons(bool left, bool right, bool jump, bool hook, bool fire) {
    core::InputState in;
    in.left = left;
    in.right = right;
    in.jump = jump;
    in.hook = hook;
    in.fire = fire;
    return in;
}

// What a player does at step i of a chapter's exercise, standing at `at`.
struct Play {
    core::InputState input;
    core::Vec2 aim{160.0f, 0.0f};
};
using Script = std::function<Play(int i, const State& s, core::Vec2 at)>;

TEST(ShippedCourse, PassesTheMapChecks) {
    const Definition d = zm_test::ShippedDefinition();
    const core::GameMap map = zm_test::ShippedMap(d);
    std::string error;
    EXPECT_TRUE(ValidateMap(d, map, error)) << error;
    for (size_t i = 0; i < kChapterCount; ++i) EXPECT_EQ(d.chapters[i].kind, i);
}

// The gaps a robot walking right along the floor from `from` meets before x
// reaches `to`, in order, up to anything in its way.
std::vector<zm_test::Obstacle> GapsOnTheWay(const core::GameMap& map, core::Vec2 from, float to) {
    std::vector<zm_test::Obstacle> gaps;
    for (zm_test::Obstacle o = zm_test::FirstObstacle(map, from, to); o.kind == zm_test::Obstacle::Gap;
         o = zm_test::FirstObstacle(map, {o.x + o.width + 1.0f, from.y}, to)) {
        gaps.push_back(o);
    }
    return gaps;
}

// Whether the bottom of a gap a robot standing at `y` falls into kills, with
// nothing to stand on above it.
bool KillsAtTheBottom(const core::GameMap& map, const zm_test::Obstacle& gap, float y) {
    const float x = gap.x + gap.width / 2.0f;
    for (float at = y; at < y + 200.0f; at += 2.0f) {
        if (map.IsDeath({x, at})) return true;
        if (map.IsSolid(x, at)) return false;
    }
    return false;
}

// What the chapters teach is what their ways hold, as their pictures show:
// running right from the start mark, the first chapter's robot meets two gaps
// whose bottoms kill before the exit line; the second chapter's a step up
// onto higher ground, which one jump does not climb and the double jump does
// once the jetpack on the way is picked up, and which goes on to the exit; the
// third chapter's, past the hook, a gap whose bottom kills under the beam.
TEST(ShippedCourse, TheChaptersWaysAreWhatTheirPicturesShow) {
    const Definition d = zm_test::ShippedDefinition();
    const core::GameMap map = zm_test::ShippedMap(d);
    const Chapter& first = d.chapters[0];
    const std::vector<zm_test::Obstacle> gaps = GapsOnTheWay(map, first.entrance, first.zoneA.minX);
    EXPECT_EQ(gaps.size(), 2u);
    for (const zm_test::Obstacle& gap : gaps) {
        EXPECT_GT(gap.width, 2.0f * core::kPlayerBoxSize.x) << "the robot falls into the gap at " << gap.x;
        EXPECT_LT(gap.x + gap.width, first.zoneA.minX) << "the gap at " << gap.x << " is before the exit line";
        EXPECT_TRUE(KillsAtTheBottom(map, gap, first.entrance.y)) << "the gap at " << gap.x;
    }
    if (!gaps.empty()) {
        const zm_test::Obstacle& last = gaps.back();
        EXPECT_EQ(zm_test::FirstObstacle(map, {last.x + last.width + 1.0f, first.entrance.y}, first.exit.x).kind,
                  zm_test::Obstacle::None)
            << "the way is clear from the last gap to the exit";
    }

    const Chapter& third = d.chapters[2];
    const zm_test::Obstacle swing = zm_test::FirstObstacle(map, third.entrance, third.zoneA.minX);
    EXPECT_EQ(swing.kind, zm_test::Obstacle::Gap) << "at " << swing.x;
    EXPECT_GT(swing.x, third.equipmentPosition.x) << "the hook lies before the gap";
    EXPECT_LT(swing.x + swing.width, third.zoneA.minX) << "the exit line is past the gap";
    EXPECT_TRUE(KillsAtTheBottom(map, swing, third.entrance.y));
    // The beam runs over the whole gap, within the rope's reach of the floor.
    for (float x = swing.x; x <= swing.x + swing.width; x += 10.0f) {
        bool beam = false;
        const float reach = third.entrance.y - core::kHookRopeLength + 40.0f;
        for (float y = reach; y < third.entrance.y - 60.0f && !beam; y += 4.0f) beam = map.IsSolid(x, y);
        EXPECT_TRUE(beam) << "no beam over the gap at " << x;
    }

    const Chapter& second = d.chapters[1];
    const zm_test::Obstacle step = zm_test::FirstObstacle(map, second.entrance, second.zoneA.minX);
    ASSERT_EQ(step.kind, zm_test::Obstacle::Block) << "at " << step.x;
    EXPECT_GT(step.x, second.equipmentPosition.x) << "the jetpack lies before the step";
    EXPECT_NE(second.equipmentPickup & kEquipmentAirJump, 0);
    EXPECT_EQ(second.startEquipment & kEquipmentAirJump, 0);
    // Against the step's face with the jetpack: one jump, then the double jump.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "double jump" : "one jump");
        Course c(d, 1);
        c.Enter();
        for (int i = 0; i < 200; ++i) c.Step(Buttons(false, true, false, false, false));
        ASSERT_EQ(c.state().equipment & kEquipmentAirJump, kEquipmentAirJump);
        const core::Vec2 foot = c.position();
        ASSERT_LE(foot.x, step.x + 1.0f) << "stopped by the step's face";
        bool onTop = false;
        for (int i = 0; i < 100; ++i) {
            c.Step(Buttons(false, true, i < 3 || (twice && i >= 20 && i < 23), false, false));
            onTop = onTop || (c.player().grounded && c.position().y < foot.y - 150.0f);
        }
        EXPECT_EQ(onTop, twice);
        EXPECT_EQ(c.state().deaths, 0);
    }
    // The higher ground goes on from the step to the exit, which stands on it.
    EXPECT_LT(second.exit.y, second.entrance.y - 150.0f);
    const core::Vec2 onTheStep{step.x + core::kPlayerBoxSize.x, second.exit.y};
    EXPECT_FALSE(map.TestBox(onTheStep, core::kPlayerBoxSize));
    EXPECT_TRUE(map.IsSolid(onTheStep.x, onTheStep.y + core::kPlayerBoxSize.y));
    EXPECT_EQ(zm_test::FirstObstacle(map, onTheStep, second.exit.x).kind, zm_test::Obstacle::None);
}

// Every chapter of the shipped course, played by a script, in course order.
TEST(ShippedCourse, PlaysThroughAllFiveChapters) {
    const Definition d = zm_test::ShippedDefinition();
    const core::GameMap map = zm_test::ShippedMap(d);
    const zm_test::Obstacle gap = zm_test::FirstObstacle(map, d.chapters[0].entrance, d.chapters[0].zoneA.minX);
    const float jumpFrom = gap.x - 120.0f;
    const Script scripts[kChapterCount] = {
        // Run right and jump just before the gap.
        [&](int i, const State&, core::Vec2 at) {
            return Play{Buttons(false, true, at.x > jumpFrom && i % 6 < 3, false, false)};
        },
        // Pick up the jetpack on the way; past it, jump, then jump again near the top.
        [&](int i, const State&, core::Vec2 at) {
            const int k = i % 70;
            const bool past = at.x > d.chapters[1].equipmentPosition.x + 100.0f;
            return Play{Buttons(false, true, past && (k < 3 || (k >= 16 && k < 19)), false, false)};
        },
        // Walk to the hook, then grab the beam up ahead and let go, again and again.
        [](int i, const State&, core::Vec2) {
            return Play{Buttons(false, true, false, i % 30 < 14, false), {80.0f, -200.0f}};
        },
        // Jump and fire at the feet; once the gate opens, walk out.
        [](int i, const State& s, core::Vec2) {
            const int k = i % 80;
            return Play{Buttons(false, i > 20 && s.gateOpen, k < 3, false, k == 4), {0.0f, 160.0f}};
        },
        // A grenade up, then a jump and a grenade at the feet as it comes down.
        [](int i, const State& s, core::Vec2) {
            const bool up = i < 10;
            return Play{Buttons(false, s.gateOpen, i >= 64 && i < 67, false, i == 1 || i == 66),
                        up ? core::Vec2{0.0f, -160.0f} : core::Vec2{0.0f, 160.0f}};
        },
    };
    Course c(d);
    uint32_t revision = c.state().revision;
    for (uint8_t chapter = 0; chapter < kChapterCount; ++chapter) {
        SCOPED_TRACE(testing::Message() << "chapter " << int(chapter));
        ASSERT_EQ(c.state().chapter, chapter);
        c.Enter();
        int steps = 0;
        while (c.state().phase == kPhasePlaying && steps < 1500) {
            const Play play = scripts[chapter](steps++, c.state(), c.position());
            EXPECT_FALSE(c.Step(play.input, play.aim));
            EXPECT_GE(c.state().revision, revision);
            revision = c.state().revision;
        }
        ASSERT_EQ(c.state().phase, kPhaseCompleted);
        EXPECT_EQ(c.state().objectivesReached, c.definition.chapters[chapter].objectives);
        EXPECT_EQ(c.state().deaths, 0);
        // The robot walks out on its own; the last step of the walk moves on.
        bool resynchronised = false;
        for (int i = 0; i < kTransitionTicks && !resynchronised; ++i) resynchronised = c.Step();
        EXPECT_TRUE(resynchronised);
        EXPECT_EQ(c.state().completedChapters, (2u << chapter) - 1);
    }
    EXPECT_EQ(c.state().phase, kPhaseFinished);
    EXPECT_FALSE(c.Step());
}

// Phases in order as the commands and steps drive them, with the input that
// reaches the simulation in each.
TEST(TutorialRunner, PhasesScriptTheWalkAndTheButtons) {
    Course c;
    const Chapter& ch = c.definition.chapters[0];
    EXPECT_EQ(c.state().phase, kPhaseWaiting);
    EXPECT_EQ(c.position().x, ch.checkpoint.x);

    // Waiting: the player's buttons do nothing and the state does not change.
    const uint32_t waiting = c.state().revision;
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(c.Step(Buttons(true, true, true, true, true)));
    EXPECT_EQ(c.state().revision, waiting);
    EXPECT_EQ(c.prepared.slots[kPlayer], core::InputState{});
    EXPECT_NEAR(c.position().x, ch.checkpoint.x, 0.5f);

    ASSERT_TRUE(c.runner.Apply(Command::Continue, 0, c.game, kPlayer));
    EXPECT_FALSE(c.runner.Apply(Command::Continue, 0, c.game, kPlayer));  // only while waiting
    EXPECT_EQ(c.state().phase, kPhaseEntering);
    for (int i = 1; i < kTransitionTicks; ++i) {
        c.Step(Buttons(true, false, true, false, false));
        ASSERT_EQ(c.state().transitionTicks, i);
    }
    EXPECT_EQ(c.prepared.slots[kPlayer], Buttons(false, true, false, false, false));  // the scripted walk
    EXPECT_TRUE(c.player().autoWalk);
    c.Step();
    EXPECT_EQ(c.state().phase, kPhasePlaying);
    EXPECT_EQ(c.state().transitionTicks, 0);
    EXPECT_FALSE(c.player().autoWalk);
    EXPECT_EQ(c.player().moveSpeedScale, 1.0f);
    EXPECT_LE(c.position().x, ch.entrance.x + 0.5f);  // the walk in stops at the start mark

    // Playing: the player's own buttons, but never a tool it lacks or a portal.
    core::InputState all = Buttons(true, false, true, true, true);
    all.portalA = 1;
    all.portalB = 1;
    c.Step(all);
    EXPECT_EQ(c.prepared.slots[kPlayer], Buttons(true, false, true, false, false));
    EXPECT_FALSE(c.player().portalsAllowed);
}

TEST(TutorialRunner, CreationCutsChapterAndProgressToTheCourse) {
    struct Case {
        uint8_t chapter;
        Progress progress;
        uint8_t expectedChapter;
        uint16_t completed;
        uint16_t skipped;
    };
    const Case cases[] = {
        {9, {}, 4, 0, 0},
        {2, {0xFF, 0, 0, {}}, 2, 31, 0},
        {0, {0x21, 0x46, 0, {}}, 0, 1, 6},
        {1, {3, 3, 0, {}}, 1, 3, 0},  // a chapter in both masks counts as completed only
    };
    for (const Case& k : cases) {
        const Runner runner(zm_test::ShippedDefinition(), k.chapter, k.progress);
        EXPECT_EQ(runner.CurrentState().chapter, k.expectedChapter);
        EXPECT_EQ(runner.CurrentState().completedChapters, k.completed);
        EXPECT_EQ(runner.CurrentState().skippedChapters, k.skipped);
        EXPECT_EQ(runner.CurrentState().phase, kPhasePlaying);
        EXPECT_TRUE(runner.CurrentTracking().releasedSince);
    }
}

TEST(TutorialRunner, CommandsMoveThroughTheCourse) {
    Course c;
    const State before = c.state();
    EXPECT_FALSE(c.runner.Apply(Command::SelectChapter, 5, c.game, kPlayer));
    EXPECT_EQ(c.state(), before);
    EXPECT_FALSE(c.runner.Apply(static_cast<Command>(7), 0, c.game, kPlayer));
    EXPECT_EQ(c.state(), before);

    ASSERT_TRUE(c.runner.Apply(Command::SelectChapter, 3, c.game, kPlayer));
    EXPECT_EQ(c.state().chapter, 3);
    EXPECT_EQ(c.state().phase, kPhaseWaiting);
    EXPECT_EQ(c.state().equipment, c.definition.chapters[3].startEquipment);
    EXPECT_EQ(c.position().x, c.definition.chapters[3].checkpoint.x);

    ASSERT_TRUE(c.runner.Apply(Command::Skip, 0, c.game, kPlayer));
    EXPECT_EQ(c.state().chapter, 4);
    EXPECT_EQ(c.state().skippedChapters, 1u << 3);
    EXPECT_EQ(c.position().x, c.definition.chapters[4].checkpoint.x);

    // Skipping the last chapter ends the course where the robot stands.
    c.game.world->TryGetMutablePlayerPosition(kPlayer)->value.x += 50.0f;
    const float standing = c.position().x;
    ASSERT_TRUE(c.runner.Apply(Command::Skip, 0, c.game, kPlayer));
    EXPECT_EQ(c.state().phase, kPhaseFinished);
    EXPECT_EQ(c.state().skippedChapters, (1u << 3) | (1u << 4));
    EXPECT_EQ(c.position().x, standing);
    const State finished = c.state();
    EXPECT_FALSE(c.runner.Apply(Command::Skip, 0, c.game, kPlayer));
    EXPECT_EQ(c.state(), finished);

    // A completed chapter that is skipped stays completed.
    Course done(zm_test::ShippedDefinition(), 1, {2, 0, 1, {}});
    ASSERT_TRUE(done.runner.Apply(Command::Skip, 0, done.game, kPlayer));
    EXPECT_EQ(done.state().completedChapters, 2);
    EXPECT_EQ(done.state().skippedChapters, 0);
}

TEST(TutorialRunner, FallsCountSetTheHintAndRestartTheExercise) {
    Course c;
    c.Enter();
    for (uint16_t fall = 1; fall <= 3; ++fall) {
        c.game.world->TryGetMutablePlayerHealth(kPlayer)->alive = false;
        EXPECT_TRUE(c.runner.Tick(c.game, kPlayer, zm_test::kStep));
        EXPECT_EQ(c.state().deaths, fall);
        EXPECT_EQ(c.state().fallHint, fall > 2);
        EXPECT_EQ(c.state().phase, kPhaseWaiting);
        EXPECT_TRUE(c.game.world->TryGetPlayerHealth(kPlayer)->alive);
        EXPECT_EQ(c.position().x, c.definition.chapters[0].checkpoint.x);
        ASSERT_TRUE(c.runner.Apply(Command::Continue, 0, c.game, kPlayer));
    }
    // The count stops at its largest value.
    for (int fall = 3; fall < 65540; ++fall) {
        c.game.world->TryGetMutablePlayerHealth(kPlayer)->alive = false;
        c.runner.Apply(Command::Continue, 0, c.game, kPlayer);
        c.runner.Tick(c.game, kPlayer, zm_test::kStep);
    }
    EXPECT_EQ(c.state().deaths, 65535);
    EXPECT_TRUE(c.state().fallHint);

    ASSERT_TRUE(c.runner.Apply(Command::Restart, 0, c.game, kPlayer));
    EXPECT_EQ(c.state().deaths, 0);
    EXPECT_FALSE(c.state().fallHint);
}

TEST(TutorialRunner, HintAfterTwentySecondsWithoutProgress) {
    Course c;
    c.Enter();
    for (int i = 0; i < 999; ++i) c.Step();
    EXPECT_FALSE(c.state().fallHint);
    c.Step();
    EXPECT_TRUE(c.state().fallHint);
}

TEST(TutorialRunner, RecordSurvivesAFall) {
    Course c(zm_test::ShippedDefinition(), 3);
    c.Enter();
    for (int i = 0; i < 300 && !c.state().gateOpen; ++i) {
        const int k = i % 80;
        c.Step(Buttons(false, false, k < 3, false, k == 4), {0.0f, 160.0f});
    }
    ASSERT_TRUE(c.state().gateOpen);
    const float best = c.state().bestHeight;
    EXPECT_GE(best, c.definition.chapters[3].duration);
    c.game.world->TryGetMutablePlayerHealth(kPlayer)->alive = false;
    EXPECT_TRUE(c.runner.Tick(c.game, kPlayer, zm_test::kStep));
    EXPECT_TRUE(c.state().gateOpen);
    EXPECT_EQ(c.state().bestHeight, best);
    EXPECT_EQ(c.state().objectivesReached, kObjectiveRocketJumpRecord);
    // A restart starts the record over.
    ASSERT_TRUE(c.runner.Apply(Command::Restart, 0, c.game, kPlayer));
    EXPECT_FALSE(c.state().gateOpen);
    EXPECT_EQ(c.state().bestHeight, 0.0f);
    EXPECT_EQ(c.state().objectivesReached, 0);
}

TEST(TutorialRunner, TargetStandsOnlyWhileATargetObjectiveIsPending) {
    Definition d = zm_test::ShippedDefinition();
    d.chapters[0].objectives |= kObjectiveTargetHit;
    Course c(d);
    ASSERT_TRUE(c.game.world->HasPlayer(kTargetPlayerId));
    EXPECT_EQ(c.game.world->TryGetPlayerPosition(kTargetPlayerId)->value, d.chapters[0].target);
    c.Enter();
    c.game.world->TryGetMutablePlayerPosition(kTargetPlayerId)->value.x += 300.0f;
    c.game.world->TryGetMutablePlayerHealth(kTargetPlayerId)->hp = 1.0f;
    c.Step();
    EXPECT_EQ(c.game.world->TryGetPlayerPosition(kTargetPlayerId)->value, d.chapters[0].target);
    EXPECT_EQ(c.game.world->TryGetPlayerHealth(kTargetPlayerId)->hp, 100.0f);

    ASSERT_TRUE(c.runner.Apply(Command::SelectChapter, 1, c.game, kPlayer));
    EXPECT_FALSE(c.game.world->HasPlayer(kTargetPlayerId));
}

TEST(TutorialRunner, HookAttachmentsCountOnlyFurtherRight) {
    Course c(zm_test::ShippedDefinition(), 2);
    c.Enter();
    core::HookComponent& hook = *c.game.world->TryGetMutablePlayerHook(kPlayer);
    const float beamY = 670.0f;
    const float x0 = c.definition.chapters[2].zoneB.minX + 400.0f;
    struct Grip {
        float x;
        int expectedCount;
    };
    // Each grip is let go of before the next.
    const Grip grips[] = {{x0, 1}, {x0 + 30.0f, 1}, {x0 + 59.0f, 1}, {x0 + 60.0f, 2}, {x0 + 200.0f, 3}};
    for (const Grip& g : grips) {
        hook.state = static_cast<int32_t>(core::HookState::Attached);
        hook.tip = {g.x, beamY};
        hook.held = true;
        c.runner.Tick(c.game, kPlayer, zm_test::kStep);
        c.runner.Tick(c.game, kPlayer, zm_test::kStep);  // holding on is still the same grip
        EXPECT_EQ(c.state().repetitionsDone, g.expectedCount) << g.x;
        hook.state = static_cast<int32_t>(core::HookState::Idle);
        hook.held = false;
        c.runner.Tick(c.game, kPlayer, zm_test::kStep);
    }
    // A grip without letting go first does not count.
    hook.state = static_cast<int32_t>(core::HookState::Attached);
    hook.tip = {x0 + 400.0f, beamY};
    c.runner.Tick(c.game, kPlayer, zm_test::kStep);
    hook.state = static_cast<int32_t>(core::HookState::Idle);
    hook.held = true;
    c.runner.Tick(c.game, kPlayer, zm_test::kStep);
    hook.state = static_cast<int32_t>(core::HookState::Attached);
    hook.tip = {x0 + 600.0f, beamY};
    c.runner.Tick(c.game, kPlayer, zm_test::kStep);
    EXPECT_EQ(c.state().repetitionsDone, 4);
}

TEST(TutorialRunner, WithoutThePlayerNothingHappens) {
    Course c;
    c.game.world->RemovePlayerEntity(kPlayer);
    const State before = c.state();
    core::InputTable table;
    c.runner.PreparePhysics(c.game, kPlayer, table);
    EXPECT_EQ(table.present[kPlayer], 0);
    EXPECT_FALSE(c.runner.Tick(c.game, kPlayer, zm_test::kStep));
    c.runner.ResetExercise(c.game, kPlayer, false);
    EXPECT_EQ(c.state(), before);
}

}  // namespace
