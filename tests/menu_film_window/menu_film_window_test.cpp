// The menu film player in a real window under a private Xvfb: the generated
// idle film played through the player's own clock, looping and ending clips
// read back from the texture, and films that cannot play. Times are injected:
// the test waits for the decoder between steps, never on the wall clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "infra/render/film/film_state.h"
#include "infra/render/film/menu_film.h"
#include "tests/build_paths.h"
#include "tests/menu_film/film_clips.h"
#include "tests/raylib/display.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;
using zm_film_test::Clip;
using zm_film_test::WaitFor;

class MenuFilmPlayback : public zm_test::WindowTest {
protected:
    void TearDown() override {
        ri::ShutdownVideoPlayer(player);
        WindowTest::TearDown();
    }
    // Waits until the decoder queued a frame at `time` or later, filled the ring, or stopped.
    bool WaitForFrameAt(double time) {
        return WaitFor([&] {
            ri::FilmState& s = *player.shared;
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.failed || s.freeSlots.empty()) return true;
            return !s.readySlots.empty() && s.slots[(size_t)s.readySlots.back()].time >= time - 1e-6;
        });
    }
    // The length of the clip's white counter bar in the shown frame.
    int BarLength() {
        Image frame = LoadImageFromTexture(player.texture);
        int length = 0;
        while (length < frame.width && GetImageColor(frame, length, 2).r > 200 && GetImageColor(frame, length, 2).b > 200) {
            ++length;
        }
        UnloadImage(frame);
        return length;
    }
    int FrameShown(int width, int frames) { return (int)std::lround((double)BarLength() * frames / width) - 1; }
    ri::VideoPlayer player;
};

// Sixty 1/60 s steps of the 24 fps idle film: a new picture exactly when the
// clock passes the next frame's time, on the two textures in turn.
TEST_F(MenuFilmPlayback, TheIdleFilmChangesItsTextureAtTheFilmsRate) {
    const std::string path = std::string(ZM_SOURCE_DIR) + "/assets/ui/main_menu/cinematic-idle.mp4";
    ASSERT_TRUE(ri::InitVideoPlayer(player, path.c_str()));
    int changes = 0, expectedIndex = -1;
    unsigned int lastTexture = 0;
    for (int i = 1; i <= 60; ++i) {
        const double t = i / 60.0;
        const int index = (int)std::floor((t + ri::kFilmDueSlack) * 24.0);
        ASSERT_TRUE(WaitForFrameAt(index / 24.0));
        const bool changed = ri::UpdateVideoFrame(player, 1.0f / 60.0f);
        EXPECT_EQ(changed, index > expectedIndex) << "step " << i;
        if (changed) {
            ++changes;
            EXPECT_NE(player.texture.id, lastTexture) << "the other texture of the pair";
            lastTexture = player.texture.id;
        }
        expectedIndex = index;
    }
    EXPECT_EQ(changes, 25);
    EXPECT_TRUE(player.hasFrame);
    // The 960 x 540 film is scaled down to the 320-pixel-wide window.
    EXPECT_EQ(player.frameWidth, kWidth);
    EXPECT_EQ(player.frameHeight, 180);
}

TEST_F(MenuFilmPlayback, ALoopingClipShowsItsFirstFramesAgainAfterOneFlush) {
    constexpr int kWidth = 160, kFrames = 20;
    const std::string path = Clip("loop", kWidth, 90, 2.0, 10);
    ASSERT_TRUE(ri::OpenMenuFilm(player, path.c_str(), true));
    for (double t = 0.0; t < 1.95; t += 0.05) {
        ASSERT_TRUE(WaitForFrameAt(std::floor(t * 10.0 + 1e-6) / 10.0));
        ASSERT_EQ(ri::PresentMenuFilm(player, t), ri::kFilmPlaying);
    }
    EXPECT_EQ(FrameShown(kWidth, kFrames), 19);
    const int32_t generation = player.shared->generation;
    EXPECT_EQ(ri::PresentMenuFilm(player, 2.2), ri::kFilmPlaying);
    EXPECT_EQ(player.shared->generation, generation + 1) << "the wrap flushed";
    ASSERT_TRUE(WaitForFrameAt(0.2));
    EXPECT_EQ(ri::PresentMenuFilm(player, 2.2), ri::kFilmPlaying);
    EXPECT_EQ(player.shared->generation, generation + 1) << "one flush";
    EXPECT_EQ(FrameShown(kWidth, kFrames), 2);
}

TEST_F(MenuFilmPlayback, AClipThatDoesNotLoopEndsOnItsLastFrame) {
    constexpr int kWidth = 160, kFrames = 10;
    const std::string path = Clip("once", kWidth, 90, 1.0, 10);
    ASSERT_TRUE(ri::OpenMenuFilm(player, path.c_str(), false));
    for (double t = 0.0; t < 0.99; t += 0.1) {
        ASSERT_TRUE(WaitForFrameAt(std::floor(t * 10.0 + 1e-6) / 10.0));
        ASSERT_EQ(ri::PresentMenuFilm(player, t), ri::kFilmPlaying);
    }
    const unsigned int last = player.texture.id;
    EXPECT_EQ(FrameShown(kWidth, kFrames), 9);
    EXPECT_EQ(ri::PresentMenuFilm(player, 1.5), ri::kFilmEnded);
    EXPECT_EQ(ri::PresentMenuFilm(player, 4.0), ri::kFilmEnded);
    EXPECT_TRUE(player.hasFrame);
    EXPECT_EQ(player.texture.id, last);
    EXPECT_EQ(FrameShown(kWidth, kFrames), 9);
}

TEST_F(MenuFilmPlayback, FilmsThatCannotPlayAnswerTwoAndReopeningReplacesTheFilm) {
    EXPECT_FALSE(ri::OpenMenuFilm(player, (zm_film_test::ClipFolder() / "absent.mp4").string().c_str(), true));
    EXPECT_EQ(ri::PresentMenuFilm(player, 0.0), ri::kFilmUnavailable);
    const std::string corrupt = (zm_film_test::ClipFolder() / "noise.mp4").string();
    std::ofstream(corrupt, std::ios::binary) << std::string(2048, '\x5a');
    ASSERT_TRUE(ri::OpenMenuFilm(player, corrupt.c_str(), true));
    ASSERT_TRUE(WaitFor([&] { return ri::PresentMenuFilm(player, 0.0) == ri::kFilmUnavailable; }));
    EXPECT_FALSE(player.hasFrame);
    EXPECT_EQ(ri::PresentMenuFilm(player, NAN), ri::kFilmUnavailable);
    // Opening another film on the same player stops the broken one first.
    ASSERT_TRUE(ri::OpenMenuFilm(player, Clip("after", 160, 90, 0.5, 10).c_str(), false));
    ASSERT_TRUE(WaitForFrameAt(0.0));
    EXPECT_EQ(ri::PresentMenuFilm(player, 0.0), ri::kFilmPlaying);
    EXPECT_TRUE(player.hasFrame);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The film generator, run from the committed poster, writes exactly the committed films.
TEST(MenuFilmGenerators, RegeneratedFilmsMatchTheCommittedOnes) {
    const fs::path folder = zm_film_test::ClipFolder() / "films";
    fs::create_directories(folder / "assets/ui/main_menu");
    const fs::path source = fs::path(ZM_SOURCE_DIR) / "assets/ui/main_menu";
    fs::copy_file(source / "cinematic-poster.jpg", folder / "assets/ui/main_menu/cinematic-poster.jpg");
    const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_menu_films " + folder.string() + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* film : {"cinematic-intro.mp4", "cinematic-idle.mp4"}) {
        const std::string made = ReadBytes(folder / "assets/ui/main_menu" / film);
        EXPECT_FALSE(made.empty()) << film;
        EXPECT_TRUE(made == ReadBytes(source / film)) << film;
    }
}

}  // namespace
