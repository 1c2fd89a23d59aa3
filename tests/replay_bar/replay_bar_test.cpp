// The playback bar drawn in a real window under the test's own Xvfb, probed
// at the points its layout computes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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

// The bar's own colour, which reaches the screen blended. Probes compare with OverBlack(kBar),
// while the button, hover and track colours are compared as they stand.
const Color kBar{5, 15, 26, 255};
const Color kButton{23, 45, 62, 255};
const Color kHover{40, 78, 103, 255};
const Color kTrack{40, 62, 83, 255};
const Color kBackground{0, 0, 0, 255};

// The bar is drawn 245/255 opaque over the cleared frame.
Color OverBlack(Color c) {
    // The division truncates: kBar {5, 15, 26} becomes 1225/255 = 4, 3675/255 = 14 and 6370/255 =
    // 24. The products are computed as int, so 255 * 245 does not wrap before the division.
    return {static_cast<unsigned char>(c.r * 245 / 255), static_cast<unsigned char>(c.g * 245 / 255),
            static_cast<unsigned char>(c.b * 245 / 255), 255};
}

Color At(const Image& image, float x, float y) { return zm_test::PixelAt(image, static_cast<int>(x), static_cast<int>(y)); }

// A two-frame replay engaged in a player, its bar drawn in a window of the given size.
struct BarScene {
    // Declared before replay, so the folder is destroyed after the replay that was configured to
    // read from it.
    TempFolder folder;
    infra::replay::NativeReplay replay;
    replay_ports::NotingScreen screen;
    replay_ports::ScriptedInput input;

    // Leaves the replay engaged and ready to draw without needing a window. The checks are EXPECT
    // because GoogleTest's ASSERT macros cannot be used in a constructor; a failed one is reported
    // and construction goes on.
    BarScene(int width, int height, const char* playerName) {
        infra::replay::Demo demo = replay_fixtures::MinimalDemo();
        demo.summary.durationMs = 4000;
        EXPECT_TRUE(infra::SerializeMap(application::MapDocument{}, demo.map));
        application::MsgSnapshot snapshot = replay_fixtures::OnePlayerSnapshot(1);
        // The memcpy below copies no terminator, so the zero fill is what ends the name.
        // playerName has to be shorter than the array, and an empty one leaves all zeros.
        snapshot.players[0].name.fill('\0');
        std::memcpy(snapshot.players[0].name.data(), playerName, std::strlen(playerName));
        demo.frames[0].snapshot = infra::replay::EncodeSnapshot(snapshot);
        // The second frame gets the same 4000 as durationMs above, so the two have to be changed
        // together.
        demo.frames.push_back(replay_fixtures::SimpleFrame(4000, 200));
        EXPECT_TRUE(infra::replay::SaveDemo(folder.path(), demo, 5));
        replay.Configure(folder.path());
        screen.width = width;
        screen.height = height;
        replay.AttachScreen(&screen);
        EXPECT_EQ(replay.Recent("o").size(), 1u);
        replay.Watch("o", "m");
        // Watch does not have to finish at once: frames are played until a playback exists and has
        // stopped preparing. 3000 rounds of 5 ms give it at least 15 seconds before the loop gives
        // up.
        for (int i = 0; i < 3000 && !(replay.CurrentPlayback() && !replay.CurrentPlayback()->preparing); ++i) {
            EXPECT_TRUE(replay.PlayFrame("o", input, 0.0f));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(replay.CurrentPlayback().has_value());
    }

    // Draws the bar into a fresh window and reads the frame back.
    Image Draw(int width, int height) {
        // The window stays open on return. The caller unloads the image and calls CloseWindow
        // before the next scene opens its own window.
        SetTraceLogLevel(LOG_WARNING);
        InitWindow(width, height, "replay bar");
        EXPECT_TRUE(IsWindowReady());
        zm_test::PinLoadedLibraries();
        BeginDrawing();
        ClearBackground(BLACK);
        // CurrentPlayback is dereferenced unchecked, so this relies on the constructor having
        // engaged a playback.
        replay.DrawOverlay(replay.CurrentPlayback()->followedSlot, replay.CurrentPlayback()->hud);
        // raylib queues its drawing; without this flush the screenshot could miss the bar. The
        // read also comes before EndDrawing, which swaps the buffers and so ends the guarantee
        // about what the back buffer holds.
        rlDrawRenderBatchActive();
        Image image = LoadImageFromScreen();
        EndDrawing();
        return image;
    }
};

// The horizontal extent of the bright pixels in a box, as (first, last) column.
std::pair<int, int> BrightColumns(const Image& image, const ControlsRect& box) {
    // Both stay -1 when the box has no bright pixel, which callers can tell from a real column.
    int first = -1, last = -1;
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y) {
            const Color c = zm_test::PixelAt(image, x, y);
            // All three channels must pass 160, which leaves out the bar, button, hover and track
            // colours; the brightest of their channels is 103.
            if (c.r > 160 && c.g > 160 && c.b > 160) {
                if (first < 0) first = x;
                last = x;
                // One bright pixel settles the column, so the scan moves on to the next x.
                break;
            }
        }
    }
    return {first, last};
}

TEST(ReplayControls, TheBarIsDrawnWhereTheLayoutPutsIt) {
    for (const auto& [width, height] : {std::pair{640, 240}, std::pair{320, 240}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        // The scene's screen gets the same size as the window and the layout; the probes below
        // only hit their targets while the three agree.
        BarScene scene(width, height, "ann");
        const auto layout = infra::replay::Controls(width, height);
        // Hover the back button without pressing it.
        scene.input.pointer = {layout.backButton.x + layout.backButton.width / 2, layout.backButton.y + 2};
        // Hands the pointer to the replay, so the later draw shows the back button hovered. This
        // runs before the window opens, so an early return here leaves none behind.
        ASSERT_TRUE(scene.replay.PlayFrame("o", scene.input, 0.0f));
        Image image = scene.Draw(width, height);

        const ControlsRect& bar = layout.bar;
        // Two pixels above the bar the cleared frame must show, and two below its top edge the
        // bar, which pins that edge to within a few pixels.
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
        // The timeline box is taller than the track drawn in it: its middle row shows the track,
        // and 5 pixels higher the bar is visible again. The right end is probed because the knob
        // sits at the left.
        const float centre = line.y + line.height / 2;
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x + line.width - 3, centre), kTrack));
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x + line.width - 3, centre - 5), OverBlack(kBar)));
        EXPECT_TRUE(zm_test::ColorNear(At(image, line.x, centre), WHITE));  // the knob at 0
        UnloadImage(image);
        CloseWindow();
    }
}

}  // namespace

namespace {

// The second "ann" is a control: equal extents for the first and third runs show that the
// measurement repeats, so the different middle one comes from the name.
TEST(ReplayControls, TheCameraLabelNamesTheFollowedPlayerOrReadsCamera) {
    // The two labels differ in length, so the text they leave in the label box
    // does too; both start at the box's left edge.
    std::vector<std::pair<int, int>> extents;
    for (const char* name : {"ann", "", "ann"}) {
        SCOPED_TRACE(name);
        BarScene scene(640, 240, name);
        Image image = scene.Draw(640, 240);
        const ControlsRect box = infra::replay::Controls(640, 240).cameraLabel;
        extents.push_back(BrightColumns(image, box));
        // With a box starting at 500, the first bright column has to be 501 to 504. The last one
        // must stop short of the right edge, so a label that fills the box fails.
        EXPECT_GT(extents.back().first, box.x);
        EXPECT_LE(extents.back().first, box.x + 4);
        EXPECT_LT(extents.back().second, box.x + box.width - 1);
        UnloadImage(image);
        CloseWindow();
    }
    EXPECT_EQ(extents[0], extents[2]);
    EXPECT_NE(extents[0], extents[1]);
}

}  // namespace

#include <unistd.h>

#include "infra/input/pointer_input.h"
#include "infra/ui/replay/playback_screen.h"
#include "tests/raylib/x11_inject.h"

namespace {

const Color kCursorFill{248, 250, 255, 255};

// A window whose pointer the X server's test extension moves; without a
// window manager the keyboard focus follows the pointer.
struct PointedWindow {
    // Destroyed after the destructor body has run, so the injector outlives the window.
    zm_test::X11Injector x11;

    PointedWindow(int width, int height) {
        SetTraceLogLevel(LOG_WARNING);
        InitWindow(width, height, "replay cursor");
        zm_test::PinLoadedLibraries();
    }
    // Closes the window on an early ASSERT return too. Tests using this type therefore draw into
    // its window and do not call BarScene::Draw, which would open another.
    ~PointedWindow() { CloseWindow(); }

    // Polls until the window sees the pointer there; a loaded server may take long.
    bool PointTo(int x, int y, bool inside) {
        const Vector2 window = GetWindowPosition();
        // The injector works in screen coordinates, so the window's position is added on each
        // call.
        x11.MovePointer(static_cast<int>(window.x) + x, static_cast<int>(window.y) + y);
        for (int i = 0; i < 4000; ++i) {
            x11.Sync();
            PollInputEvents();
            const Vector2 p = GetMousePosition();
            // Outside, only the software cursor's state counts, since the reported position need
            // not match a point beyond the window. Inside, the position must match to the whole
            // pixel as well.
            if (infra::UsesSoftwareMenuCursor() == inside &&
                (!inside || (static_cast<int>(p.x) == x && static_cast<int>(p.y) == y))) {
                return true;
            }
            usleep(5000);
        }
        return false;
    }

    // The presented frame's pixel at a window point.
    Color Shown(int x, int y) {
        // Reads the X screen instead of the back buffer, so it sees a frame only after it was
        // presented.
        zm_test::ScreenImage screen;
        if (!x11.GrabScreen(screen)) return Color{};
        const Vector2 window = GetWindowPosition();
        int r = 0, g = 0, b = 0;
        screen.Pixel(static_cast<int>(window.x) + x, static_cast<int>(window.y) + y, r, g, b);
        return Color{static_cast<unsigned char>(r), static_cast<unsigned char>(g), static_cast<unsigned char>(b), 255};
    }
};

TEST(ReplayControls, TheMenuCursorIsDrawnOverTheBar) {
    BarScene scene(640, 240, "ann");
    PointedWindow window(640, 240);
    ASSERT_TRUE(window.x11.ok());
    const auto layout = infra::replay::Controls(640, 240);
    const float centre = layout.timeline.y + layout.timeline.height / 2;
    // The arrow's tip 12 pixels above the track, so its body covers the track
    // and its tail the bar below it.
    const int tipX = 300, tipY = static_cast<int>(centre) - 12;
    // The second pass aims at x 680, beyond the 640 wide window, and the same two pixels must go
    // back to track and bar.
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "pointer on the bar" : "pointer outside");
        ASSERT_TRUE(window.PointTo(inside ? tipX : 640 + 40, inside ? tipY : 80, inside));
        BeginDrawing();
        ClearBackground(BLACK);
        scene.replay.DrawOverlay(scene.replay.CurrentPlayback()->followedSlot, scene.replay.CurrentPlayback()->hud);
        rlDrawRenderBatchActive();
        Image image = LoadImageFromScreen();
        EndDrawing();
        const Color body = At(image, tipX + 2, centre);
        const Color tail = At(image, tipX + 9, centre + 8);
        if (inside) {
            EXPECT_TRUE(zm_test::ColorNear(body, kCursorFill, 3));
            EXPECT_TRUE(zm_test::ColorNear(tail, kCursorFill, 3));
            EXPECT_TRUE(zm_test::ColorNear(At(image, tipX + 30, centre), kTrack)) << "beside the arrow";
        } else {
            EXPECT_TRUE(zm_test::ColorNear(body, kTrack));
            EXPECT_TRUE(zm_test::ColorNear(tail, OverBlack(kBar)));
        }
        UnloadImage(image);
    }
}

TEST(ReplayControls, TheTransitionScreenShowsTheMenuCursor) {
    PointedWindow window(640, 360);
    ASSERT_TRUE(window.x11.ok());
    constexpr int kTipX = 40, kTipY = 30;
    ASSERT_TRUE(window.PointTo(kTipX, kTipY, true));
    // Called without BeginDrawing or EndDrawing around it, so the result is read from the screen
    // through Shown.
    infra::replay::DrawReplayTransition("Ouverture de l’enregistrement…");
    EXPECT_TRUE(zm_test::ColorNear(window.Shown(kTipX + 2, kTipY + 12), kCursorFill, 3));
    EXPECT_TRUE(zm_test::ColorNear(window.Shown(kTipX + 9, kTipY + 20), kCursorFill, 3));

    ASSERT_TRUE(window.PointTo(640 + 40, kTipY, false));
    // Drawn again because the screen would otherwise still hold the frame with the cursor.
    infra::replay::DrawReplayTransition("Ouverture de l’enregistrement…");
    EXPECT_FALSE(zm_test::ColorNear(window.Shown(kTipX + 2, kTipY + 12), kCursorFill, 3));
    EXPECT_FALSE(zm_test::ColorNear(window.Shown(kTipX + 9, kTipY + 20), kCursorFill, 3));
}

}  // namespace
