// A replay played in the client's renderer through the client's playback
// screen and render port, in a real window under a private Xvfb: the arena is
// prepared behind the transition, the frame shows the playback bar, and a
// jump in time leaves none of the match's passing effects.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include "infra/client_platform/raylib_render_adapter.h"
#include "infra/frame/renderer.h"
#include "infra/maps/map_files.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/replay/playback_screen.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "tests/maps/temp_folder.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"
#include "tests/replay/replay_fixtures.h"
#include "tests/replay/replay_ports.h"

namespace {

using application::client::UiKey;
using infra::render_internal::RenderState;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// What outlives a frame: the debris in flight and the robots' animation
// records (slot 3 holds no player, so no frame rebuilds its record).
void SeedDebrisAndAnimation(RenderState& state) {
    state.debris.resize(12);
    state.playerAnimations[3].started = true;
    state.playerAnimations[3].walkPhase = 2.0;
}

TEST(PlaybackInTheRenderer, TheBarIsShownAndAJumpClearsTheMatchEffects) {
    TempFolder config;
    setenv("APPDATA", config.path().c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(kWidth, kHeight, "replay playback", false));
    zm_test::PinLoadedLibraries();
    zm_test::X11Injector x11;
    ASSERT_TRUE(x11.ok());

    TempFolder folder;
    infra::replay::Demo demo = replay_fixtures::MinimalDemo();
    demo.summary.durationMs = 20000;
    ASSERT_TRUE(infra::SerializeMap(application::MapDocument{}, demo.map));
    demo.frames.push_back(replay_fixtures::SimpleFrame(4000, 200));
    demo.frames.push_back(replay_fixtures::SimpleFrame(20000, 1000));
    ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));

    // The world frame draws the bar of the client's own replay player.
    infra::replay::NativeReplay& replays = infra::replay::Replays();
    replays.Configure(folder.path());
    infra::adapters::RaylibRenderAdapter render;
    infra::replay::RaylibPlaybackScreen screen(render, nullptr);
    replays.AttachScreen(&screen);
    replay_ports::ScriptedInput input;
    ASSERT_EQ(replays.Recent("o").size(), 1u);
    replays.Watch("o", "m");
    for (int i = 0; i < 3000 && !(replays.CurrentPlayback() && !replays.CurrentPlayback()->preparing); ++i) {
        ASSERT_TRUE(replays.PlayFrame("o", input, 0.0f));
        usleep(5000);
    }
    ASSERT_TRUE(replays.CurrentPlayback().has_value());
    ASSERT_TRUE(replays.PlayFrame("o", input, 0.0f));

    const infra::replay::ControlsLayout layout = infra::replay::Controls(kWidth, kHeight);
    zm_test::ScreenImage shown;
    x11.Sync();
    ASSERT_TRUE(x11.GrabScreen(shown));
    const Vector2 window = GetWindowPosition();
    int r = 0, g = 0, b = 0;
    shown.Pixel(static_cast<int>(window.x + layout.playButton.x) + 1, static_cast<int>(window.y + layout.playButton.y) + 1,
                r, g, b);
    // The button's fill, opaque over whatever the world frame drew.
    EXPECT_NEAR(r, 23, 2);
    EXPECT_NEAR(g, 45, 2);
    EXPECT_NEAR(b, 62, 2);

    RenderState& state = infra::render_internal::GetRenderState();
    SeedDebrisAndAnimation(state);
    input.pressed = {UiKey::Right};
    ASSERT_TRUE(replays.PlayFrame("o", input, 0.0f));
    input.Clear();
    ASSERT_DOUBLE_EQ(replays.CurrentPlayback()->timeMs, 5000.0);
    EXPECT_TRUE(state.debris.empty());
    EXPECT_FALSE(state.playerAnimations[3].started);
    EXPECT_EQ(state.playerAnimations[3].walkPhase, 0.0);

    replays.StopPlayback();
    replays.AttachScreen(nullptr);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

}  // namespace
