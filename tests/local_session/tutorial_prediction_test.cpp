// The client's prediction of its tutorial robot against the server's runner
// on its own copy of the course: the client's real input filter, prediction
// frame, snapshot and state handling on one side, the runner around the
// shared simulation on the other, with the inputs a few steps in flight.
// Every input the server consumes must leave its robot where the client
// predicted it when it sent that input.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "application/client/prediction/prediction_frame.h"
#include "application/client/session/client_snapshots.h"
#include "application/client/tutorial/local_sessions.h"
#include "application/snapshot_building.h"
#include "tests/client/client_fakes.h"
#include "tests/tutorial/tutorial_fixture.h"

namespace {

using application::client::GameplayInput;
using application::client::internal::PredictedInput;
using zm_client_test::ClientContext;
namespace tut = application::tutorial;

constexpr int kInFlight = 5;  // steps between sending an input and its snapshot, unless given
constexpr float kFrame = 0.02f;

struct Prediction {
    core::Vec2 position;
    int32_t spawnCount = 0;
    uint8_t phase = 0;
    uint32_t base = 0;  // the acknowledged input it was replayed from
};

class TutorialPair {
public:
    explicit TutorialPair(uint8_t chapter, int inFlight = kInFlight)
        : server_(zm_test::ShippedDefinition(), chapter), inFlightSteps_(inFlight) {
        ClientContext& c = ctx();
        auto& t = c.tutorial;
        t.definition = server_.definition;
        t.loaded = true;
        t.active = true;
        c.localSessionRunning = true;
        c.sessionGeneration = 7;
        c.session.joined = true;
        c.session.localPlayerSlot = zm_test::kPlayer;
        c.screen = 4;
        core::InstallMap(c.session.authoritative, zm_test::ShippedMap(server_.definition));
        Deliver();
    }

    ClientContext& ctx() { return wired_.ctx; }
    zm_test::Course& server() { return server_; }

    // The server's news, at once: its state when it changed, then a snapshot.
    void Deliver() {
        if (server_.state().revision != ctx().tutorial.state.revision) {
            application::MsgTutorialState message;
            message.mapGeneration = ctx().sessionGeneration;
            message.serverTick = snapshotTick_;
            message.state = server_.state();
            application::client::internal::HandleTutorialState(ctx(), message);
        }
        application::MsgSnapshot snapshot = application::BuildSnapshot(server_.game, ++snapshotTick_);
        snapshot.mapGeneration = ctx().sessionGeneration;
        application::client::internal::HandleSnapshotPacket(ctx(), snapshot);
    }

    // One client frame of one step with the player's raw input; the input of
    // inFlight frames ago reaches the server, which steps and answers.
    void Frame(const GameplayInput& raw) {
        ClientContext& c = ctx();
        auto& pending = c.session.prediction.pendingInputs;
        const uint32_t before = pending.empty() ? 0 : pending.back().tick;
        if (c.tutorial.state.phase != knownPhase_) {
            knownPhase_ = c.tutorial.state.phase;
            phaseStart_ = c.session.nextInputTick;
        }
        const core::PlayerStateComponent* acked = c.session.authoritative.world->TryGetPlayerState(zm_test::kPlayer);
        const GameplayInput filtered = application::client::internal::FilterTutorialGameplayInput(c, raw);
        application::client::internal::UpdateLocalPredictionFrame(c, filtered, kFrame);
        if (!pending.empty() && pending.back().tick != before) {
            inFlight_.push_back(pending.back());
            predicted_[pending.back().tick] = {c.session.prediction.currentLocal.position,
                                               c.session.prediction.currentLocal.state.spawnCount,
                                               c.tutorial.state.phase,
                                               acked != nullptr ? static_cast<uint32_t>(acked->inputSequence) : 0};
        }
        if (inFlight_.size() <= static_cast<size_t>(inFlightSteps_)) return;
        const PredictedInput input = inFlight_.front();
        inFlight_.pop_front();
        const uint8_t phase = server_.state().phase;
        server_.player().inputSequence = static_cast<int32_t>(input.tick);
        server_.Step(input.input, input.aim);
        const auto found = predicted_.find(input.tick);
        if (found != predicted_.end() && found->second.phase == phase && server_.state().phase == phase &&
            found->second.spawnCount == server_.player().spawnCount && found->second.base >= phaseStart_) {
            const core::Vec2 d = found->second.position - server_.position();
            const float apart = std::sqrt(d.x * d.x + d.y * d.y);
            ++compared_[phase];
            if (apart > worst_[phase]) worst_[phase] = apart;
        }
        Deliver();
    }

    int Compared(uint8_t phase) const { return compared_[phase]; }
    float Worst(uint8_t phase) const { return worst_[phase]; }

private:
    zm_test::Course server_;
    int inFlightSteps_;
    zm_client_test::WiredContext wired_;
    uint32_t snapshotTick_ = 0;
    std::deque<PredictedInput> inFlight_;
    std::map<uint32_t, Prediction> predicted_;
    // Inputs sent before the client knew the phase are dropped from its
    // replay and still reach the server: predictions replayed from before
    // the first input of the phase cannot know them.
    uint8_t knownPhase_ = 255;
    uint32_t phaseStart_ = 0;
    std::array<int, 5> compared_{};
    std::array<float, 5> worst_{};
};

GameplayInput Buttons(bool left, bool right, bool jump, bool hook, bool fire) {
    GameplayInput input;
    input.moveLeft = left;
    input.moveRight = right;
    input.jump = jump;
    input.hook = hook;
    input.fire = fire;
    return input;
}

// Table: a chapter, a player's script by frame from the start of the walk
// in, and the phases whose inputs must be predicted where the server puts
// the robot. The scripts lean on what the runner restricts: the slow walk in
// that stops at the entrance whatever the player holds, a second jump in the
// air without the jetpack, hook and fire held without their tools, the walk
// out of the completed chapter; and, with the jetpack, what it allows.
TEST(TutorialPrediction, ThePredictedRobotIsWhereTheServersRunnerPutsIt) {
    struct Case {
        const char* name;
        uint8_t chapter;
        int frames;
        std::function<GameplayInput(int)> script;
        std::vector<uint8_t> phases;  // each with many inputs compared
    };
    const Case cases[] = {
        {"walk in holding left, jump and fire", 0, 70, [](int) { return Buttons(true, false, true, false, true); },
         {tut::kPhaseEntering}},
        {"run, jump, jump again in the air, hold hook and fire, walk out", 0, 200,
         [](int f) {
             const int p = f - 60;
             return Buttons(false, p > 0, (p > 5 && p < 8) || (p > 18 && p < 21) || (p > 60 && p < 64),
                            p > 30 && p < 50, p > 35 && p < 55);
         },
         {tut::kPhaseEntering, tut::kPhasePlaying, tut::kPhaseCompleted}},
        {"pick up the jetpack on the way, then jump and jump again up the step", 1, 130,
         [](int f) {
             const int p = f - 60;
             return Buttons(false, p > 0, (p > 30 && p < 33) || (p > 42 && p < 45), false, false);
         },
         {tut::kPhaseEntering, tut::kPhasePlaying}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TutorialPair pair(c.chapter);
        ASSERT_EQ(pair.ctx().tutorial.state.phase, tut::kPhaseWaiting);
        ASSERT_TRUE(pair.server().runner.Apply(tut::Command::Continue, 0, pair.server().game, zm_test::kPlayer));
        pair.Deliver();
        for (int f = 0; f < c.frames; ++f) pair.Frame(c.script(f));
        for (const uint8_t phase : c.phases) {
            EXPECT_GT(pair.Compared(phase), 10) << "phase " << int(phase);
            EXPECT_LT(pair.Worst(phase), 0.01f) << "phase " << int(phase);
        }
    }
}

// Play begins on the server while the inputs the client sent during the
// walk in are still on their way, and the server takes them as the player's
// own: the robot, let go at the entrance, stays there however long the way.
TEST(TutorialPrediction, TheRobotStaysAtTheEntranceAsPlayBeginsWhateverTheInputsOnTheirWay) {
    for (const int inFlight : {1, 5, 12, 24}) {
        SCOPED_TRACE("steps on the way: " + std::to_string(inFlight));
        TutorialPair pair(0, inFlight);
        const float entrance = pair.server().definition.chapters[0].entrance.x;
        ASSERT_TRUE(pair.server().runner.Apply(tut::Command::Continue, 0, pair.server().game, zm_test::kPlayer));
        pair.Deliver();
        int playing = 0;
        for (int f = 0; f < 200 && playing < 30; ++f) {
            pair.Frame({});
            if (pair.server().state().phase != tut::kPhasePlaying) continue;
            ++playing;
            ASSERT_NEAR(pair.server().position().x, entrance, 0.01f) << playing << " steps into play";
        }
        EXPECT_EQ(playing, 30) << "play never began";
        EXPECT_NEAR(pair.ctx().session.prediction.currentLocal.position.x, entrance, 0.01f) << "the client's robot";
    }
}

}  // namespace
