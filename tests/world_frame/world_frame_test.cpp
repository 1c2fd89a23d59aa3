/*
 * Checks the values a world frame is prepared from, without drawing one: blur strength, smoothed
 * timings, the frame's context, the audio listener and the capture scopes. BuildWorldFrameContext
 * gathers the time step, the scene time and pointers into the game's world, and
 * ChooseAudioListener decides from that context. A context describes the moment it was built, so
 * the tests build a new one after each change to the game, the HUD or the state. The capture
 * observer is bound outside the render state, so the last test has to unbind it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"
#include "infra/render/world/world_frame.h"

namespace world_frame_test {
namespace {

using infra::render_internal::BuildWorldFrameContext;
using infra::render_internal::ChooseAudioListener;
using infra::render_internal::GetRenderCaptureObserverBinding;
using infra::render_internal::RenderCaptureScope;
using infra::render_internal::RenderState;
using infra::render_internal::SmoothMilliseconds;
using infra::render_internal::SpeedBlurStrength;

TEST(WorldFrame, SpeedBlurStartsAbove300AndStopsAt0025) {
    struct Case {
        float speed;
        float strength;
    };
    // The rising cases fit (speed - 300) / 700: 7 / 700 = 0.01, and 17.5 / 700 = 0.025 is just
    // where the cap is reached. A speed that is not a number has to give no blur.
    const Case cases[] = {{0.0f, 0.0f},      {300.0f, 0.0f},     {307.0f, 0.01f},
                          {317.5f, 0.025f},  {2000.0f, 0.025f},  {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(SpeedBlurStrength(c.speed), c.strength, 1e-6f) << c.speed;
}

// A previous value of zero or less counts as no history, so the sample is taken whole. Otherwise
// the value moves a tenth of the way to the sample: 10 + 0.1 x (20 - 10) = 11.
TEST(WorldFrame, StatisticsStartAtTheirSampleThenSmooth) {
    EXPECT_FLOAT_EQ(SmoothMilliseconds(0.0f, 8.0f), 8.0f);
    EXPECT_FLOAT_EQ(SmoothMilliseconds(-1.0f, 8.0f), 8.0f);
    EXPECT_FLOAT_EQ(SmoothMilliseconds(10.0f, 20.0f), 11.0f);
}

TEST(WorldFrame, ContextCapsTheFrameStepAndTakesAUsableTimeOverride) {
    core::GameState game;
    const application::MapVisual visual;
    application::client::HudState hud;
    RenderState state;
    state.frameStep = 0.2f;
    state.sceneTimeOverride = 12.5;
    auto context = BuildWorldFrameContext(game, visual, 0, hud, nullptr, state);
    EXPECT_FLOAT_EQ(context.frameStep, 0.05f);
    EXPECT_FLOAT_EQ(context.sceneTime, 12.5f);
    // The time chosen is also written back to the state, so later readers of either one see the
    // same clock.
    EXPECT_DOUBLE_EQ(state.sceneTime, 12.5);

    // This step is below the cap of 0.05 and has to pass through unchanged.
    state.frameStep = 0.016f;
    for (const double unusable : {-1.0, std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()}) {
        state.sceneTimeOverride = unusable;
        // An unusable override falls back to the running clock, whose exact value the test cannot
        // know. Reading it before and after the build gives the bounds; they are cast to float
        // because the context's time is one, and rounding keeps their order.
        const double before = GetTime();
        context = BuildWorldFrameContext(game, visual, 0, hud, nullptr, state);
        const double after = GetTime();
        EXPECT_FLOAT_EQ(context.frameStep, 0.016f);
        EXPECT_GE(context.sceneTime, static_cast<float>(before)) << unusable;
        EXPECT_LE(context.sceneTime, static_cast<float>(after)) << unusable;
        EXPECT_EQ(state.sceneTime, context.sceneTime);
    }
}

TEST(WorldFrame, LocalPlayerPointersComeFromTheWorld) {
    core::GameState game;
    const application::MapVisual visual;
    application::client::HudState hud;
    RenderState state;
    // Nothing has been spawned in slot 2 yet, so the world is there but the pointers for the local
    // player are null.
    auto context = BuildWorldFrameContext(game, visual, 2, hud, nullptr, state);
    EXPECT_EQ(context.localPosition, nullptr);
    EXPECT_EQ(context.localVelocity, nullptr);
    game.world->SpawnPlayerEntity(2, "local", {5.0f, 6.0f});
    context = BuildWorldFrameContext(game, visual, 2, hud, nullptr, state);
    ASSERT_NE(context.localPosition, nullptr);
    // Addresses are compared, not values: the context points at the world's own data and holds no
    // copy of it.
    EXPECT_EQ(context.localPosition, game.world->TryGetPlayerPosition(2));
    EXPECT_EQ(context.localVelocity, game.world->TryGetPlayerVelocity(2));
    EXPECT_EQ(context.localState, game.world->TryGetPlayerState(2));
    EXPECT_EQ(context.localCapture, game.world->TryGetPlayerCapture(2));
    EXPECT_EQ(context.localHealth, game.world->TryGetPlayerHealth(2));
    game.world.reset();
    // The earlier context still points into the world just let go, so a new one is built before
    // anything is read.
    context = BuildWorldFrameContext(game, visual, 2, hud, nullptr, state);
    EXPECT_EQ(context.world, nullptr);
    EXPECT_EQ(context.localPosition, nullptr);
    EXPECT_EQ(context.localHealth, nullptr);
}

TEST(WorldFrame, ListenerIsTheCameraWhileSpectatingOrWithoutALocalPlayer) {
    core::GameState game;
    const application::MapVisual visual;
    application::client::HudState hud;
    RenderState state;
    const core::Vec2 camera{1.0f, 2.0f};
    // With no entity in slot 0 there is no position to listen from, and the camera's is used.
    auto listener = ChooseAudioListener(BuildWorldFrameContext(game, visual, 0, hud, nullptr, state), camera);
    EXPECT_EQ(listener.x, camera.x);
    game.world->SpawnPlayerEntity(0, "local", {50.0f, 60.0f});
    listener = ChooseAudioListener(BuildWorldFrameContext(game, visual, 0, hud, nullptr, state), camera);
    EXPECT_EQ(listener.x, 50.0f);
    EXPECT_EQ(listener.y, 60.0f);
    // The robot is still at x = 50, so only this flag can bring the listener back to the camera.
    hud.spectating = true;
    listener = ChooseAudioListener(BuildWorldFrameContext(game, visual, 0, hud, nullptr, state), camera);
    EXPECT_EQ(listener.x, camera.x);
}

// One call as the observer received it: phase 1 when a scope opens, 0 when it closes.
struct ObserverCall {
    uint64_t frame;
    uint64_t id;
    int phase;
};

// `user` has to be the vector that was bound together with this function.
void RecordCall(void* user, uint64_t frame, uint64_t id, int phase) {
    static_cast<std::vector<ObserverCall>*>(user)->push_back({frame, id, phase});
}

TEST(WorldFrame, CaptureScopesMeasureWhileOnAndReportSlotsBelowNine) {
    RenderState state;
    std::vector<ObserverCall> calls;
    // The binding keeps a pointer to the local `calls`, so it must be emptied before the test
    // returns; the last block does that.
    GetRenderCaptureObserverBinding() = {&RecordCall, &calls};
    { RenderCaptureScope off(state.renderCapture, 0); }
    // An observer is bound but capture is off: the scope makes no call and leaves its slot's time
    // at zero.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(state.renderCapture.slots[0].milliseconds, 0.0);

    state.renderCapture.enabled = true;
    // The counter holds 41 and the scopes below report 42, one more than the counter.
    state.renderCapture.frame = 41;
    {
        RenderCaptureScope outer(state.renderCapture, 7);
        EXPECT_EQ(outer.frame(), 42u);
        // Slot 9 is the first one past the reported range: its scope gives frame 0 and makes no
        // call, neither here nor when it closes ahead of `outer`.
        RenderCaptureScope present(state.renderCapture, 9);
        EXPECT_EQ(present.frame(), 0u);
    }
    // Both calls belong to slot 7, its opening and then its closing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, 7u);
    EXPECT_EQ(calls[0].phase, 1);
    EXPECT_EQ(calls[0].frame, 42u);
    EXPECT_EQ(calls[1].id, 7u);
    EXPECT_EQ(calls[1].phase, 0);

    // An observer unbound inside the scope hears no end.
    {
        RenderCaptureScope scope(state.renderCapture, 3);
        GetRenderCaptureObserverBinding() = {};
    }
    // Two calls from before and the opening of slot 3 make three; a reported closing would make
    // four.
    EXPECT_EQ(calls.size(), 3u);
}

}  // namespace
}  // namespace world_frame_test
