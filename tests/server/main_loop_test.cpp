/*
 * Drives RunMainLoop on a fake clock, so the split of each turn into tick, port wait and sleep is
 * checked without real time passing. The hooks stand in for the server: the tick and the wait can
 * move the clock, and the stop hook ends the loop by counting how often it is asked. A turn has
 * two such questions, so the counts are twice the turns wanted.
 */
#include "application/server/main_loop.h"

#include <gtest/gtest.h>

#include "tests/server/fake_clock.h"

namespace {

using application::server::internal::MainLoopHooks;
using application::server::internal::RunMainLoop;

struct LoopRecord {
    std::vector<float> ticks;
    std::vector<bool> health;
    std::vector<int> waits;
};

TEST(MainLoop, StopBeforeTheFirstTurnRunsNoTick) {
    zm_test::FakeClock clock;
    LoopRecord record;
    MainLoopHooks hooks;
    hooks.stop_requested = [] { return true; };
    hooks.tick = [&](float elapsed) { record.ticks.push_back(elapsed); };
    RunMainLoop(clock, hooks);
    EXPECT_TRUE(record.ticks.empty());
}

TEST(MainLoop, WaitsForTheRestOfTheStepOrSleepsOneMillisecond) {
    struct Case {
        float accumulator;
        double tickCost;
        bool portWaits;
        int expectedWait;  // -1: no wait asked
        bool expectedSleep;
    };
    // The wait is the step less the accumulator and the turn's own cost, cut to whole
    // milliseconds: 20 ms - 15 ms falls just short of 5 in floating point and gives 4, and 20 ms +
    // 10 ms would give 30 but is capped at 20.
    const Case cases[] = {
        {0.0f, 0.0, true, 19, false},       // 0.019999999552965164 s left: 19 ms
        {0.0f, 0.0, false, 19, true},       // the port did not wait: sleep instead
        {0.015f, 0.0, true, 4, false},
        {0.0f, 0.0195, true, -1, true},     // under a millisecond left: no wait
        {0.019f, 0.003, true, -1, true},    // behind already: sleep only
        {-0.01f, 0.0, true, 20, false},     // more than a step left: capped at 20 ms
    };
    for (const Case& c : cases) {
        zm_test::FakeClock clock;
        LoopRecord record;
        MainLoopHooks hooks;
        hooks.stop_requested = [asked = 0]() mutable { return ++asked > 2; };  // asked twice a turn: one turn
        hooks.tick = [&](float elapsed) {
            record.ticks.push_back(elapsed);
            clock.now += c.tickCost;
        };
        hooks.write_health = [&](bool running) { record.health.push_back(running); };
        hooks.step_accumulator = [&] { return c.accumulator; };
        hooks.wait_for_activity = [&](int ms) {
            record.waits.push_back(ms);
            return c.portWaits;
        };
        RunMainLoop(clock, hooks);
        ASSERT_EQ(record.ticks.size(), 1u);
        EXPECT_EQ(record.health, std::vector<bool>{true});
        if (c.expectedWait < 0) {
            EXPECT_TRUE(record.waits.empty()) << c.accumulator << " " << c.tickCost;
        } else {
            EXPECT_EQ(record.waits, std::vector<int>{c.expectedWait}) << c.accumulator << " " << c.tickCost;
        }
        // A port that really waited has already used up the time, so a sleep comes only when it
        // was not asked or returned false.
        EXPECT_EQ(clock.sleeps.size(), c.expectedSleep ? 1u : 0u) << c.accumulator << " " << c.tickCost;
        if (c.expectedSleep) {
            EXPECT_DOUBLE_EQ(clock.sleeps[0], 0.001);
        }
    }
}

TEST(MainLoop, ElapsedIsMeasuredFromTheStartOfThePreviousTurn) {
    zm_test::FakeClock clock;
    std::vector<float> ticks;
    int turn = 0;
    MainLoopHooks hooks;
    hooks.stop_requested = [&, asked = 0]() mutable { return ++asked > 6; };  // three turns
    hooks.tick = [&](float elapsed) {
        ticks.push_back(elapsed);
        clock.now += 0.005;  // the tick's own work
        if (++turn == 2) clock.now -= 1.0;  // a clock that steps back yields 0, never negative
    };
    hooks.wait_for_activity = [&](int ms) {
        clock.now += ms / 1000.0;
        return true;
    };
    RunMainLoop(clock, hooks);
    ASSERT_EQ(ticks.size(), 3u);
    EXPECT_FLOAT_EQ(ticks[0], 0.0f);
    // The 5 ms of work leave a little under 15 ms of the step, cut to a 14 ms wait, so the second
    // turn starts 19 ms after the first.
    EXPECT_NEAR(ticks[1], 0.005 + 0.014, 1e-6);  // tick work plus the 14 ms wait
    EXPECT_FLOAT_EQ(ticks[2], 0.0f);
}

}  // namespace
