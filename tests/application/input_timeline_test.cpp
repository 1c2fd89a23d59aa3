/*
 * Drives the timeline that maps numbered client inputs to simulation ticks. The first input
 * received sets an anchor, due one tick after its arrival, and later sequences fall due relative
 * to it. Receive files an input or refuses it, Consume gives the input to use for a tick, and
 * Awaits tells whether a tick's input is still worth waiting for. Each test calls Reset first with
 * the last consumed sequence, then moves its tick numbers forward by hand; no clock is involved.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "application/netcode/input_timeline.h"

namespace {

using application::MsgInput;
using application::netcode::InputTimeline;

// The tick field carries the sequence number, which lets the tests recognise an input when Consume
// returns it.
MsgInput Input(uint32_t sequence, signed char right = 0) {
    MsgInput input;
    input.tick = sequence;
    input.input.right = right;
    input.aimOffset = {1.0f, 2.0f};
    return input;
}

TEST(InputTimeline, FirstBatchAnchorsOnItsNewestInputAndTheNewestDueOneWins) {
    InputTimeline timeline;
    timeline.Reset(0);
    // Counting down matters: the first input received becomes the anchor. With 45 due at 101, the
    // inputs 40 to 44 are due at 96 to 100, so all six are due at tick 101 and taking 45 discards
    // the rest.
    for (uint32_t sequence = 45; sequence >= 40; --sequence) {
        EXPECT_TRUE(timeline.Receive(Input(sequence), 100)) << sequence;
    }
    EXPECT_EQ(timeline.AnchorSequence(), 45u);
    EXPECT_EQ(timeline.AnchorTick(), 101u);
    EXPECT_EQ(timeline.Depth(), 6u);
    EXPECT_EQ(timeline.Consume(101).tick, 45u);
    EXPECT_EQ(timeline.Depth(), 0u);
    // Nothing new: the previous input repeats.
    EXPECT_EQ(timeline.Consume(102).tick, 45u);
}

TEST(InputTimeline, AwaitsOnlyTheDueInputOfARunningStream) {
    InputTimeline timeline;
    timeline.Reset(0);
    EXPECT_FALSE(timeline.Awaits(1)) << "nothing received yet";
    ASSERT_TRUE(timeline.Receive(Input(1), 10));
    EXPECT_FALSE(timeline.Awaits(11)) << "waiting in the ring";
    EXPECT_TRUE(timeline.Awaits(12));
    ASSERT_EQ(timeline.Consume(11).tick, 1u);
    EXPECT_FALSE(timeline.Awaits(11)) << "consumed already";
    EXPECT_TRUE(timeline.Awaits(12));
    ASSERT_TRUE(timeline.Receive(Input(3), 11));
    // Sequence 2 was due at 12 and has not arrived, but 3 is already in the ring.
    EXPECT_FALSE(timeline.Awaits(12)) << "a newer input stands in for a lost one";
    ASSERT_EQ(timeline.Consume(13).tick, 3u);
    EXPECT_TRUE(timeline.Awaits(14));
    // The last arrival was at tick 11, so this tick lies one past the silence limit counted from
    // there.
    EXPECT_FALSE(timeline.Awaits(11 + InputTimeline::kSilenceTicks + 1)) << "a silent stream is not waited for";
}

TEST(InputTimeline, ArrivalsOutsideTheLeadWindowAreRefused) {
    struct Case {
        uint32_t sequence;
        uint32_t arrival;
        int32_t lead;  // due tick minus arrival tick
        bool kept;
    };
    // After the drift below, sequence s is due at tick 10 + s.
    const Case cases[] = {{39, 41, 8, true}, {40, 41, 9, false}, {31, 41, 0, true},
                          {4, 46, -32, true}, {4, 47, -33, false}};
    for (const Case& c : cases) {
        InputTimeline timeline;
        timeline.Reset(0);
        // Arrivals that come later and later, never 16 ticks apart.
        ASSERT_TRUE(timeline.Receive(Input(1), 10));
        ASSERT_EQ(timeline.Consume(11).tick, 1u);
        ASSERT_TRUE(timeline.Receive(Input(2), 25));
        ASSERT_EQ(timeline.Consume(26).tick, 2u);
        ASSERT_TRUE(timeline.Receive(Input(3), 40));
        ASSERT_EQ(timeline.Consume(41).tick, 3u);

        const uint32_t due = 10 + c.sequence;
        ASSERT_EQ(static_cast<int32_t>(due - c.arrival), c.lead);
        EXPECT_EQ(timeline.Receive(Input(c.sequence, 1), c.arrival), c.kept) << "lead " << c.lead;
        if (!c.kept) {
            EXPECT_EQ(timeline.Depth(), 0u);
            continue;
        }
        // An input that arrives late can be used at the earliest in the step after its arrival:
        // sequence 4 is due at 14 but arrives at 46, so it is taken at 47. Sequence 39 has to wait
        // for its due tick 49, and step 48 must still repeat 3.
        const uint32_t step = std::max(due, c.arrival + 1);
        if (step > c.arrival + 1) {
            EXPECT_EQ(timeline.Consume(step - 1).tick, 3u) << "lead " << c.lead << " taken early";
        }
        EXPECT_EQ(timeline.Consume(step).tick, c.sequence) << "lead " << c.lead;
    }
}

TEST(InputTimeline, RefusesStaleDuplicateAndMalformedInputs) {
    InputTimeline timeline;
    timeline.Reset(10);
    EXPECT_FALSE(timeline.Receive(Input(10), 5)) << "not above the last consumed sequence";
    ASSERT_TRUE(timeline.Receive(Input(11), 5));
    EXPECT_FALSE(timeline.Receive(Input(11), 5)) << "the same batch arriving twice";
    EXPECT_EQ(timeline.Depth(), 1u);

    // Sequence 12 is new and would be due at 7, inside the window, so the malformed field alone
    // can cause each refusal.
    MsgInput badFlag = Input(12);
    badFlag.input.jump = 2;
    EXPECT_FALSE(timeline.Receive(badFlag, 5));
    MsgInput badAim = Input(12);
    badAim.aimOffset.x = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(timeline.Receive(badAim, 5));
    MsgInput nanAim = Input(12);
    nanAim.aimOffset.y = std::nanf("");
    EXPECT_FALSE(timeline.Receive(nanAim, 5));
    EXPECT_EQ(timeline.Depth(), 1u);
}

TEST(InputTimeline, ASilenceOfSixteenTicksReanchorsAndDropsWhatWasWaiting) {
    InputTimeline timeline;
    timeline.Reset(0);
    ASSERT_TRUE(timeline.Receive(Input(1), 10));
    ASSERT_TRUE(timeline.Receive(Input(5), 10));  // due at 15, still waiting
    ASSERT_EQ(timeline.Consume(11).tick, 1u);

    // 15 ticks later the stream still counts as alive: no re-anchoring.
    ASSERT_TRUE(timeline.Receive(Input(3), 25));
    EXPECT_EQ(timeline.AnchorSequence(), 1u);

    // 16 ticks after the last arrival: a new anchor, the old entries gone.
    ASSERT_TRUE(timeline.Receive(Input(20), 41));
    EXPECT_EQ(timeline.AnchorSequence(), 20u);
    EXPECT_EQ(timeline.AnchorTick(), 42u);
    EXPECT_EQ(timeline.Depth(), 1u);
    EXPECT_EQ(timeline.Consume(42).tick, 20u);
}

TEST(InputTimeline, HeldButtonsReadAsReleasedFromTheSixteenthSilentStep) {
    InputTimeline timeline;
    timeline.Reset(0);
    ASSERT_TRUE(timeline.Receive(Input(1, 1), 10));
    // The arrival was at 10, so ticks 11 to 25 are silent steps 1 to 15 and still repeat the held
    // button; tick 26 is the sixteenth.
    for (uint32_t tick = 11; tick <= 25; ++tick) {
        EXPECT_EQ(timeline.Consume(tick).input.right, 1) << tick;
    }
    const MsgInput silent = timeline.Consume(26);
    EXPECT_EQ(silent.input.right, 0);
    EXPECT_EQ(silent.aimOffset.x, 1.0f) << "the aim stays";
}

TEST(InputTimeline, APressBetweenTwoConsumedInputsShowsForExactlyOneStep) {
    struct Case {
        // Pointers to members let one test body run over several pairs of press counter and button
        // flag.
        uint32_t MsgInput::*counter;
        signed char core::InputState::*flag;
        const char* name;
    };
    const Case cases[] = {{&MsgInput::firePresses, &core::InputState::fire, "fire"},
                          {&MsgInput::hookPresses, &core::InputState::hook, "hook"},
                          {&MsgInput::jumpPresses, &core::InputState::jump, "jump"},
                          {&MsgInput::portalAPresses, &core::InputState::portalA, "portal A"}};
    for (const Case& c : cases) {
        InputTimeline timeline;
        timeline.Reset(0);
        ASSERT_TRUE(timeline.Receive(Input(1), 10));
        ASSERT_EQ(timeline.Consume(11).input.*c.flag, 0);
        MsgInput pressed = Input(2);
        // The flag itself stays 0, so a 1 from Consume can come from nothing but the counter
        // rising from 0 to 1.
        pressed.*c.counter = 1;  // pressed and released again before this input
        ASSERT_TRUE(timeline.Receive(pressed, 11));
        EXPECT_EQ(timeline.Consume(12).input.*c.flag, 1) << c.name;
        MsgInput after = Input(3);
        // The counter is a running total, not a count per input: an unchanged 1 means no new
        // press, and the flag falls back to 0.
        after.*c.counter = 1;
        ASSERT_TRUE(timeline.Receive(after, 12));
        EXPECT_EQ(timeline.Consume(13).input.*c.flag, 0) << c.name << " on the next input";
    }
    InputTimeline timeline;
    timeline.Reset(0);
    MsgInput pressed = Input(1);
    // Here the first input of the stream already carries a press, which must show as well, so the
    // total is compared with zero after Reset.
    pressed.portalBPresses = 1;
    ASSERT_TRUE(timeline.Receive(pressed, 10));
    EXPECT_EQ(timeline.Consume(11).input.portalB, 1);
    MsgInput after = Input(2);
    after.portalBPresses = 1;
    ASSERT_TRUE(timeline.Receive(after, 11));
    EXPECT_EQ(timeline.Consume(12).input.portalB, 0);
}

}  // namespace
