// A replay's jump in time reaches the renderer through the client's playback
// screen and render port, and leaves none of the match's passing effects.
#include <gtest/gtest.h>

#include "infra/client_platform/raylib_render_adapter.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/replay/playback_screen.h"

namespace {

using infra::render_internal::RenderState;

void SeedPassingEffects(RenderState& state) {
    state.debris.resize(12);
    state.neonTrailsActive = true;
    state.post.shockwaveCount = 2;
    state.explosionAberration = 1.5f;
    state.shakeAmplitude = 6.0f;
    state.shakeHold = 0.3f;
    state.cameraHistory.valid = true;
}

void ExpectNoPassingEffects(const RenderState& state) {
    EXPECT_TRUE(state.debris.empty());
    EXPECT_FALSE(state.neonTrailsActive);
    EXPECT_EQ(state.post.shockwaveCount, 0);
    EXPECT_EQ(state.explosionAberration, 0.0f);
    EXPECT_EQ(state.shakeAmplitude, 0.0f);
    EXPECT_EQ(state.shakeHold, 0.0f);
    EXPECT_FALSE(state.cameraHistory.valid);
}

TEST(PlaybackReset, TheClientsPlaybackScreenClearsTheRenderersMatchEffects) {
    RenderState& state = infra::render_internal::GetRenderState();
    infra::adapters::RaylibRenderAdapter render;
    infra::replay::RaylibPlaybackScreen screen(render, nullptr);
    infra::replay::PlaybackScreen& port = screen;

    SeedPassingEffects(state);
    port.ResetWorldMoment();
    ExpectNoPassingEffects(state);

    // The render port alone does the same, and a second reset finds nothing left.
    SeedPassingEffects(state);
    application::client::ClientRenderPort& renderPort = render;
    renderPort.ResetWorldMoment();
    ExpectNoPassingEffects(state);
    renderPort.ResetWorldMoment();
    ExpectNoPassingEffects(state);
}

}  // namespace
