// The playback bar drawn in a real window under the test's own Xvfb, probed
// at the points its layout computes.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "infra/maps/map_files.h"
#include "infra/replay/native_replay.h"
#include "infra/replay/replay_archive.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/maps/temp_folder.h"
#include "tests/raylib/display.h"
#include "tests/replay/replay_fixtures.h"
#include "tests/replay/replay_ports.h"

namespace {

using infra::replay::ControlsRect;

const Color kBar{5, 15, 26, 255};
const Color kButton{23, 45, 62, 255};
const Color kHover{40, 78, 103, 255};
const Color kTrack{40, 62, 83, 255};
const Color kBackground{0, 0, 0, 255};

// The bar is drawn 245/255 opaque over the cleared frame.
Color OverBlack(Color c) {
    return {static_cast<unsigned char>(c.r * 245 / 255), static_cast<unsigned char>(c.g * 245 / 255),
            static_cast<unsigned char>(c.b * 245 / 255), 255};
}

Color At(const Image& image, float x, float y) { return zm_test::PixelAt(image, static_cast<int>(x), static_cast<int>(y)); }

TEST(ReplayControls, TheBarIsDrawnWhereTheLayoutPutsIt) {
    for (const auto& [width, height] : {std::pair{640, 240}, std::pair{320, 240}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        TempFolder folder;
        infra::replay::Demo demo = replay_fixtures::MinimalDemo();
        demo.summary.durationMs = 4000;
        ASSERT_TRUE(infra::SerializeMap(application::MapDocument{}, demo.map));
        demo.frames.push_back(replay_fixtures::SimpleFrame(4000, 200));
        ASSERT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
        infra::replay::NativeReplay replay;
        replay.Configure(folder.path());
        replay_ports::NotingScreen screen;
        screen.width = width;
        screen.height = height;
        replay.AttachScreen(&screen);
        replay_ports::ScriptedInput input;
        ASSERT_EQ(replay.Recent("o").size(), 1u);
        replay.Watch("o", "m");
        for (int i = 0; i < 3000 && !(replay.CurrentPlayback() && !replay.CurrentPlayback()->preparing); ++i) {
            ASSERT_TRUE(replay.PlayFrame("o", input, 0.0f));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(replay.CurrentPlayback().has_value());
        const auto layout = infra::replay::Controls(width, height);
        // Hover the back button without pressing it.
        input.pointer = {layout.backButton.x + layout.backButton.width / 2, layout.backButton.y + 2};
        ASSERT_TRUE(replay.PlayFrame("o", input, 0.0f));

        SetTraceLogLevel(LOG_WARNING);
        InitWindow(width, height, "replay bar");
        ASSERT_TRUE(IsWindowReady());
        zm_test::PinLoadedLibraries();
        BeginDrawing();
        ClearBackground(BLACK);
        replay.DrawOverlay(replay.CurrentPlayback()->followedSlot, replay.CurrentPlayback()->hud);
        rlDrawRenderBatchActive();
        Image image = LoadImageFromScreen();
        EndDrawing();

        const ControlsRect& bar = layout.bar;
        EXPECT_TRUE(zm_test::ColorNear(At(image, bar.x + 2, bar.y - 2), kBackground));
        EXPECT_TRUE(zm_test::ColorNear(At(image, bar.x + 2, bar.y + 2), OverBlack(kBar)));
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.playButton.x + 1, layout.playButton.y + 1), kButton));
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.previousButton.x + 1, layout.previousButton.y + 1), kButton));
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.nextButton.x + 1, layout.nextButton.y + 1), kButton));
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.backButton.x + 1, layout.backButton.y + 1), kHover));
        // Just left and right of a button: the bar again.
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.playButton.x - 2, layout.playButton.y + 1), OverBlack(kBar)));
        EXPECT_TRUE(zm_test::ColorNear(At(image, layout.backButton.x - 2, layout.backButton.y + 1), OverBlack(kBar)));
        const ControlsRect& line = layout.timeline;
        const float centre = line.y + line.height / 2;
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x + line.width - 3, centre), kTrack));
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x + line.width - 3, centre - 5), OverBlack(kBar)));
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x, centre), WHITE));  // the knob at 0
        UnloadImage(image);
        CloseWindow();
    }
}

}  // namespace
