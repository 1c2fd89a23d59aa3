// The per-frame prediction: ticks from frame times, latched presses, which
// inputs travel reliably, the pending-input cap, out-of-play frames and the
// fading of corrections, on fake ports and the real simulation.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "application/client/prediction/prediction_frame.h"
#include "client_fakes.h"
#include "prediction_fixture.h"

namespace {

using namespace application::client::internal;
using application::client::GameplayInput;

// A joined client in slot 0 with its arena already in place, so a test can drive prediction one
// frame at a time. Nothing steps the authoritative state or acknowledges an input, so it stays
// where it started while the prediction moves ahead, unless a test changes it.
struct ClientInPlay {
    zm_client_test::WiredContext w;
    // Bound to a member of w, so w has to be declared first: members are initialised in
    // declaration order.
    ClientContext& ctx = w.ctx;

    explicit ClientInPlay(int players = 1) {
        ctx.screen = 4;
        ctx.session.localPlayerSlot = 0;
        ctx.session.joined = true;
        ctx.session.authoritative = zm_client_test::ArenaWithPlayers(players);
    }
    std::vector<application::MsgInput> Inputs() const { return w.network->SentOf<application::MsgInput>(); }
    // Gives one flag per message of whatever type, in sending order. It reads as a list per tick
    // only while inputs are the sole traffic.
    std::vector<bool> Reliability() const {
        std::vector<bool> flags;
        for (const auto& s : w.network->sent) flags.push_back(s.reliable);
        return flags;
    }
    void Frame(float seconds, GameplayInput input = {}) { UpdateLocalPredictionFrame(ctx, input, seconds); }
};

// Takes a pointer to member, so a test names the button and the other fields keep their defaults.
GameplayInput Holding(uint8_t GameplayInput::*button) {
    GameplayInput input;
    input.*button = 1;
    return input;
}

TEST(PredictionFrame, ShortFramesTickOnceTheyAddUpToATick) {
    ClientInPlay p;
    p.Frame(0.019f);
    EXPECT_TRUE(p.Inputs().empty());
    EXPECT_EQ(p.w.network->flushes, 0);
    p.Frame(0.019f);
    ASSERT_EQ(p.Inputs().size(), 1u);
    EXPECT_EQ(p.Inputs()[0].tick, 1u);
    EXPECT_EQ(p.w.network->flushes, 1);
    // Two frames make 0.038 s; one 0.02 s tick is taken out and 0.018 s carries over. The next
    // frame raises that to 0.068 s, which is three ticks with 0.008 s left.
    EXPECT_NEAR(p.ctx.session.prediction.tickAccumulator, 0.018f, 1e-6f);
    // A 0.05 s frame (the loop's cap) on top of the remainder sends three more ticks with one flush.
    p.Frame(0.05f);
    EXPECT_EQ(p.Inputs().size(), 4u);
    EXPECT_EQ(p.w.network->flushes, 2);
    EXPECT_EQ(p.ctx.session.prediction.pendingInputs.size(), 4u);
    EXPECT_EQ(p.ctx.session.nextInputTick, 5u);
    EXPECT_TRUE(p.ctx.session.prediction.predictionActive);
}

TEST(PredictionFrame, PressShorterThanATickReachesExactlyOneTick) {
    ClientInPlay p;
    p.Frame(0.01f, Holding(&GameplayInput::jump));
    // The button is already up when this frame completes the first tick, so the jump can only come
    // from the latch. The next tick must find the latch used up.
    p.Frame(0.01f);
    p.Frame(0.02f);
    const auto inputs = p.Inputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].input.jump, 1);
    EXPECT_EQ(inputs[1].input.jump, 0);
}

TEST(PredictionFrame, HeldFireIsReliableOnChangeAndEverySixthTick) {
    struct Case {
        uint16_t batchLevel;
        std::vector<bool> reliable;
    };
    std::vector<bool> expected(14, false);
    expected[0] = expected[6] = expected[12] = true;  // ticks 1, 7 and 13
    // At batch level 0 the first input and then each sixth one go reliably; at level 2 the same
    // held button produces no reliable message at all.
    for (const Case& c : {Case{0, expected}, Case{2, std::vector<bool>(14, false)}}) {
        SCOPED_TRACE(c.batchLevel);
        ClientInPlay p;
        p.ctx.session.inputBatchLevel = c.batchLevel;
        for (int i = 0; i < 14; ++i) p.Frame(0.02f, Holding(&GameplayInput::fire));
        EXPECT_EQ(p.Reliability(), c.reliable);
        // The reliable bookkeeping advances at every level.
        EXPECT_EQ(p.ctx.session.prediction.lastReliableTick, 13u);
    }
}

TEST(PredictionFrame, ReliabilityRule) {
    core::InputState fire;
    fire.fire = 1;
    const core::InputState none;
    // The cases in order: nothing sent before, a changed input, and a last reliable tick of 0,
    // which forces a reliable send although only 3 ticks have passed.
    EXPECT_TRUE(ShouldSendReliableInput(false, fire, fire, 3, 2));
    EXPECT_TRUE(ShouldSendReliableInput(true, fire, none, 3, 2));
    EXPECT_TRUE(ShouldSendReliableInput(true, fire, fire, 3, 0));
    // The interval is six ticks: 7 - 2 = 5 is too early and 8 - 2 = 6 is due. In the wrap case 3 -
    // 0xFFFFFFFC is 7 in unsigned arithmetic, so it is due as well.
    EXPECT_FALSE(ShouldSendReliableInput(true, fire, fire, 7, 2));
    EXPECT_TRUE(ShouldSendReliableInput(true, fire, fire, 8, 2));
    EXPECT_TRUE(ShouldSendReliableInput(true, fire, fire, 3, 0xFFFFFFFCu)) << "unsigned across the wrap";
}

TEST(PredictionFrame, AStalledServerLeavesTheNewest120Pending) {
    ClientInPlay p;
    for (int i = 0; i < 121; ++i) p.Frame(0.02f, Holding(&GameplayInput::moveRight));
    const auto& pending = p.ctx.session.prediction.pendingInputs;
    ASSERT_EQ(pending.size(), 120u);
    // Of the 121 inputs the cap drops tick 1, the oldest, so ticks 2 to 121 remain in order.
    EXPECT_EQ(pending.front().tick, 2u);
    EXPECT_EQ(pending.back().tick, 121u);
    // The prediction replays all of them: the player has run for 120 ticks.
    EXPECT_GT(p.ctx.session.prediction.currentLocal.position.x, zm_client_test::kFloorSpot.x + 300.0f);
}

TEST(PredictionFrame, OutOfPlaySendsNothingAndEmptiesTheAccumulator) {
    ClientInPlay p;
    p.Frame(0.01f, Holding(&GameplayInput::jump));
    p.ctx.session.authoritative.world->TryGetMutablePlayerHealth(0)->alive = false;
    // Long enough for two ticks on its own, so an empty list shows that being dead stops sending,
    // not a lack of time.
    p.Frame(0.05f, Holding(&GameplayInput::fire));
    EXPECT_TRUE(p.Inputs().empty());
    // A kept remainder would be added to the next frame's 0.02 s and release several ticks at once
    // after the return to play.
    EXPECT_EQ(p.ctx.session.prediction.tickAccumulator, 0.0f);
    EXPECT_EQ(p.ctx.session.latchedPresses, (std::array<uint8_t, 7>{}));

    // Back in play: ticks resume without a burst, and the press made while dead is gone.
    p.ctx.session.authoritative.world->TryGetMutablePlayerHealth(0)->alive = true;
    p.Frame(0.02f);
    ASSERT_EQ(p.Inputs().size(), 1u);
    EXPECT_EQ(p.Inputs()[0].input.jump, 0);
}

TEST(PredictionFrame, ManagedBlockDropsThePrediction) {
    ClientInPlay p;
    p.Frame(0.04f, Holding(&GameplayInput::moveLeft));
    ASSERT_FALSE(p.ctx.session.prediction.pendingInputs.empty());
    p.ctx.managedMatch.readyRequested = true;  // announced, no state yet
    p.Frame(0.04f, Holding(&GameplayInput::moveLeft));
    EXPECT_TRUE(p.ctx.session.prediction.pendingInputs.empty());
    EXPECT_FALSE(p.ctx.session.prediction.predictionActive);
    // These are the two ticks of the first 0.04 s frame; the blocked frame added none.
    EXPECT_EQ(p.Inputs().size(), 2u);
}

TEST(PredictionFrame, PortalModeAbsorbsTheHeldButtonsThenMapsFireAndHook) {
    ClientInPlay p;
    p.ctx.session.authoritative.portalsEnabled = true;
    GameplayInput toggle = Holding(&GameplayInput::fire);
    toggle.portalModeToggle = 1;
    p.Frame(0.02f, toggle);
    // Fire is still held from the frame that switched the mode on, so it must not place a portal.
    // The empty frame after it releases the button, and only the fire press after that counts as
    // portalA.
    p.Frame(0.02f, Holding(&GameplayInput::fire));
    EXPECT_TRUE(p.ctx.hud.portalModeActive);
    p.Frame(0.02f);
    p.Frame(0.02f, Holding(&GameplayInput::fire));
    p.Frame(0.02f, Holding(&GameplayInput::hook));
    const auto inputs = p.Inputs();
    ASSERT_EQ(inputs.size(), 5u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inputs[i].input, core::InputState{}) << i;
    }
    EXPECT_EQ(inputs[3].input.portalA, 1);
    EXPECT_EQ(inputs[3].input.fire, 0);
    EXPECT_EQ(inputs[4].input.portalB, 1);
    EXPECT_EQ(inputs[4].input.hook, 0);
}

TEST(PredictionFrame, CorrectionOffsetsFadeOut) {
    ClientInPlay p;
    PredictionContext& prediction = p.ctx.session.prediction;
    prediction.localPositionOffset = {95.0f, 0.0f};
    prediction.remotePresentations[1].offset = {95.0f, 0.0f};
    // The start value is picked to straddle the 0.1 threshold: after 19 frames 95 * exp(-6.84) is
    // about 0.102, and after the 20th 95 * exp(-7.2) is about 0.071.
    for (int i = 0; i < 19; ++i) p.Frame(0.01f);
    // exp(-36 t): 95 units are down to about a tenth of a unit after 0.19 s...
    EXPECT_NEAR(prediction.remotePresentations[1].offset.x, 0.1f, 0.005f);
    EXPECT_NEAR(prediction.localPositionOffset.x, 0.1f, 0.005f);
    p.Frame(0.01f);
    // ...and the local one rests at exactly zero once under it.
    EXPECT_LT(prediction.remotePresentations[1].offset.x, 0.1f);
    EXPECT_EQ(prediction.localPositionOffset, core::Vec2{});
}

TEST(PredictionFrame, AimIsClampedToTheMaximumDistance) {
    ClientInPlay p;
    p.ctx.settingsUi.mouseSensitivity = 1.0f;
    p.ctx.settingsUi.maxAimDistance = 200.0f;
    GameplayInput input;
    input.mouseDeltaX = 300.0f;
    input.mouseDeltaY = 400.0f;
    p.Frame(0.02f, input);
    const core::Vec2 aim = p.ctx.session.prediction.aimOffset;
    // The mouse moves by (300, 400), a length of 500, which is scaled to 200 as a vector: (120,
    // 160). Clamping each axis separately would give (200, 200) and turn the aim, which the ratio
    // of 0.75 rules out.
    EXPECT_NEAR(std::sqrt(core::LengthSquared(aim)), 200.0f, 1e-3f);
    EXPECT_NEAR(aim.x / aim.y, 0.75f, 1e-5f);
    ASSERT_EQ(p.Inputs().size(), 1u);
    EXPECT_EQ(p.Inputs()[0].aimOffset, aim);
}

TEST(PredictionFrame, RenderedWorldShowsThePredictionUnlessTheRoundIsOver) {
    for (bool roundOver : {false, true}) {
        SCOPED_TRACE(roundOver);
        ClientInPlay p;
        for (int i = 0; i < 10; ++i) p.Frame(0.02f, Holding(&GameplayInput::moveRight));
        p.ctx.session.authoritative.roundOver = roundOver;
        const IngameFrameMetrics metrics = RefreshRenderedWorld(p.ctx);
        const core::Vec2 truth = p.ctx.session.authoritative.world->TryGetPlayerPosition(0)->value;
        const core::Vec2 shown = p.ctx.session.rendered.world->TryGetPlayerPosition(0)->value;
        // The error is measured in both cases; the end of the round changes only which position is
        // drawn.
        EXPECT_GT(metrics.predictionError, 10.0f);
        if (roundOver) {
            EXPECT_EQ(shown, truth);
        } else {
            EXPECT_EQ(shown, p.ctx.session.prediction.displayedLocal.position);
            EXPECT_GT(shown.x, truth.x + 10.0f);
        }
        EXPECT_FALSE(p.ctx.session.renderRefresh);
    }
}

// The camera follows the predicted robot where it is drawn this frame, and
// the rendered state alone until a prediction exists.
TEST(PredictionFrame, CameraFollowsTheDisplayedPredictionOnceThereIsOne) {
    ClientInPlay p;
    core::Vec2 scratch{-1.0f, -1.0f};
    EXPECT_EQ(ResolveLocalCameraTargetOverride(p.ctx, scratch), nullptr);
    for (int i = 0; i < 10; ++i) p.Frame(0.02f, Holding(&GameplayInput::moveRight));
    // Half a tick of time stays in the accumulator, so the camera is checked on a frame that does
    // not end on a tick boundary.
    p.Frame(0.01f, Holding(&GameplayInput::moveRight));
    RefreshRenderedWorld(p.ctx);
    const core::Vec2* target = ResolveLocalCameraTargetOverride(p.ctx, scratch);
    // The result points into the caller's own storage, so scratch must outlive every use of the
    // pointer.
    ASSERT_EQ(target, &scratch);
    const core::Vec2 shown = p.ctx.session.rendered.world->TryGetPlayerPosition(0)->value;
    const core::Vec2 truth = p.ctx.session.authoritative.world->TryGetPlayerPosition(0)->value;
    EXPECT_EQ(*target, shown);
    EXPECT_GT(target->x, truth.x + 10.0f);
}

}  // namespace
