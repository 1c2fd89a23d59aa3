// The renderer's frame pacing, frame-rate choices and quality options without
// a window: the monitor, the clock and the window's frame limiter and sync
// are hand-driven through the pacing hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"

namespace {

using infra::render_internal::FramePacingState;
using infra::render_internal::GetRenderState;

// The fake window the pacing talks to.
struct FakeWindow {
    // Seconds. The tests set it by assignment, so an interval is exact and nothing has to wait.
    double now = 0.0;
    int refresh = 60;
    int refreshReads = 0;
    // Both lists keep calls in order, repeats included, so a needless second call with the same
    // value shows up as an extra entry.
    std::vector<int> targets;
    std::vector<bool> syncs;
};
// The hooks below capture nothing and reach the fake through this pointer, so it has to be set
// before the first pacing call of a test.
FakeWindow* window = nullptr;

class RendererEntryPacing : public ::testing::Test {
protected:
    void SetUp() override {
        window = &fake;
        infra::render_internal::PacingHooks hooks;
        hooks.now = [] { return window->now; };
        hooks.monitorRefreshRate = [] {
            ++window->refreshReads;
            return window->refresh;
        };
        hooks.setTargetFps = [](int fps) { window->targets.push_back(fps); };
        hooks.applyWindowSync = [](bool vsync) { window->syncs.push_back(vsync); };
        infra::render_internal::SetPacingHooks(&hooks);
        // The render state is global and outlives each test. A fresh pacing state makes the next
        // update count as the first one, whatever ran before.
        GetRenderState().pacing = FramePacingState{};
    }
    void TearDown() override {
        infra::render_internal::SetPacingHooks(nullptr);
        GetRenderState().pacing = FramePacingState{};
        window = nullptr;
    }
    // Clears only what was recorded. The clock, the refresh rate and the renderer's own pacing
    // state stay, so the next check sees just what later calls apply.
    void Forget() {
        fake.targets.clear();
        fake.syncs.clear();
        fake.refreshReads = 0;
    }
    FramePacingState& pacing() { return GetRenderState().pacing; }
    FakeWindow fake;
};

TEST_F(RendererEntryPacing, OptionsFollowTheMonitorRate) {
    struct Case {
        int refresh;
        std::vector<int32_t> options;
    };
    // The monitor's rate is put in its sorted place between the leading -1 and the closing 0: 75
    // lands after 60, and 360 after 240. A rate already listed (60) is not repeated, and an
    // unknown one (0) adds nothing.
    const Case cases[] = {
        {75, {-1, 30, 60, 75, 120, 144, 165, 240, 0}},
        {60, {-1, 30, 60, 120, 144, 165, 240, 0}},
        {0, {-1, 30, 60, 120, 144, 165, 240, 0}},
        {360, {-1, 30, 60, 120, 144, 165, 240, 360, 0}},
    };
    for (const Case& c : cases) {
        fake.refresh = c.refresh;
        infra::BuildFpsLimitOptions();
        const int32_t* first = infra::GetFpsLimitOptions();
        // Stops the test here on null, because the next line does pointer arithmetic on it.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(std::vector<int32_t>(first, first + infra::GetFpsLimitOptionCount()), c.options) << c.refresh;
    }
}

TEST_F(RendererEntryPacing, TheFirstUpdateAppliesBothAndLaterOnesOnlyChanges) {
    // The starting value differs from the targets used here, so even a first target of 60 counts
    // as a change and gets applied.
    EXPECT_EQ(pacing().appliedTargetFps, -2);
    infra::SetFrameActivity(true, false);  // auto at 60 Hz in the menu
    EXPECT_EQ(fake.targets, std::vector<int>{60});
    EXPECT_EQ(fake.syncs, std::vector<bool>{true});
    Forget();
    infra::SetFrameActivity(true, false);
    // Entering the game lifts the menu's cap of 120, which a 60 Hz monitor does not reach, so the
    // derived target stays the same and nothing is sent.
    infra::SetFrameActivity(true, true);
    EXPECT_TRUE(fake.targets.empty());  // 60 either way
    EXPECT_TRUE(fake.syncs.empty());
}

TEST_F(RendererEntryPacing, LosingFocusInGameDropsTo30WithoutVsyncAndRegainingRestoresBoth) {
    infra::SetPresentationMode(144, true);
    infra::SetFrameActivity(true, true);
    Forget();
    // Out of focus the limit becomes min(144, 30) = 30 and sync goes off although vsync is still
    // wished for. vsyncApplied therefore follows what the window was told, not the wish.
    infra::SetFrameActivity(false, true);
    EXPECT_EQ(fake.targets, std::vector<int>{30});
    EXPECT_EQ(fake.syncs, std::vector<bool>{false});
    EXPECT_FALSE(pacing().vsyncApplied);
    Forget();
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(fake.targets, std::vector<int>{144});
    EXPECT_EQ(fake.syncs, std::vector<bool>{true});
    EXPECT_TRUE(pacing().vsyncApplied);
    // Without a vsync wish the focus change still re-applies the sync, off.
    infra::SetPresentationMode(144, false);
    infra::SetFrameActivity(false, true);
    // Dropped after the focus loss, so that the single false expected below can only come from
    // regaining focus.
    Forget();
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(fake.syncs, std::vector<bool>{false});
}

TEST_F(RendererEntryPacing, TheSamePresentationTwiceAppliesNothing) {
    infra::SetFrameActivity(true, true);
    infra::SetPresentationMode(240, false);
    // Only the last entry is checked, because the activity update above has already applied the
    // automatic 60.
    EXPECT_EQ(fake.targets.back(), 240);
    Forget();
    infra::SetPresentationMode(240, false);
    EXPECT_TRUE(fake.targets.empty());
    EXPECT_TRUE(fake.syncs.empty());
    // Target and sync are compared separately: with the limit still 240, only the sync is sent.
    infra::SetPresentationMode(240, true);
    EXPECT_TRUE(fake.targets.empty());
    EXPECT_EQ(fake.syncs, std::vector<bool>{true});
}

TEST_F(RendererEntryPacing, AutoReadsTheMonitorAtMostEveryHalfSecond) {
    fake.now = 10.0;
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(fake.refreshReads, 1);
    fake.refresh = 144;
    // 0.1, 0.3 and 0.49 seconds after the read at 10.0, all inside the interval, so the monitor's
    // change to 144 goes unnoticed.
    for (double t : {10.1, 10.3, 10.49}) {
        fake.now = t;
        infra::SetFrameActivity(true, true);
    }
    EXPECT_EQ(fake.refreshReads, 1);
    EXPECT_EQ(pacing().appliedTargetFps, 60);
    // Exactly 0.5 seconds after the last read, which already counts as due. 10.0 and 10.5 have
    // exact binary forms, so rounding cannot tip the comparison.
    fake.now = 10.5;
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(fake.refreshReads, 2);
    EXPECT_EQ(pacing().appliedTargetFps, 144);
    // A fixed limit never asks the monitor.
    infra::SetPresentationMode(60, true);
    // 9.5 seconds after the last read, so the unchanged count is owed to the fixed limit and not
    // to the interval.
    fake.now = 20.0;
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(fake.refreshReads, 2);
    // An unknown rate: 60 focused, 30 not.
    infra::SetPresentationMode(-1, true);
    fake.refresh = 0;
    fake.now = 30.0;
    infra::SetFrameActivity(true, true);
    EXPECT_EQ(pacing().appliedTargetFps, 60);
    // Past the interval again, so the rate is read anew, still 0, and the target comes from the
    // focus rule.
    fake.now = 31.0;
    infra::SetFrameActivity(false, true);
    EXPECT_EQ(pacing().appliedTargetFps, 30);
}

// Works on the global render state without the fixture, so the test itself has to put the quality
// and the debris back at the end.
TEST(RendererEntryQuality, EqualOptionsChangeNothingAndParticlesOffEmptyTheDebris) {
    infra::render_internal::RenderState& state = GetRenderState();
    application::client::RenderQualityOptions options = state.quality;
    state.debris.resize(3);
    infra::SetRenderQualityOptions(options);
    EXPECT_EQ(state.debris.size(), 3u);
    // Flipped from the current value, so the options differ from the stored ones whichever way the
    // setting started.
    options.crtEnabled = !options.crtEnabled;
    infra::SetRenderQualityOptions(options);
    EXPECT_EQ(state.quality.crtEnabled, options.crtEnabled);
    EXPECT_EQ(state.debris.size(), 3u);  // particles stayed on
    options.particlesEnabled = false;
    // The entries filled here lie past index 0, so a reset that reached only the first element of
    // an array would be caught.
    state.post.shockwaveCount = 2;
    state.post.shockwaves[1].active = true;
    state.projectileEffects.trails[5].count = 4;
    state.projectileEffects.emissionTime[7] = 0.5f;
    state.playerEffects[15].previousGrounded = true;
    infra::SetRenderQualityOptions(options);
    EXPECT_TRUE(state.debris.empty());
    EXPECT_EQ(state.projectileEffects.emissionTime[7], 0.0f);
    EXPECT_FALSE(state.playerEffects[15].previousGrounded);
    EXPECT_EQ(state.post.shockwaveCount, 0);
    EXPECT_FALSE(state.post.shockwaves[1].active);
    EXPECT_EQ(state.projectileEffects.trails[5].count, 0);
    // A scale that is not a number never equals the stored one, so it is stored.
    state.debris.resize(2);
    options.renderScale = std::nanf("");
    infra::SetRenderQualityOptions(options);
    EXPECT_TRUE(std::isnan(state.quality.renderScale));
    EXPECT_EQ(state.debris.size(), 2u);  // particles were already off
    options.particlesEnabled = true;
    options.renderScale = 1.0f;
    infra::SetRenderQualityOptions(options);
    state.debris.clear();
    // Assigned directly, so later tests start from the initial quality and not from the values
    // tried here.
    state.quality = infra::render_internal::InitialRenderQuality();
}

}  // namespace
