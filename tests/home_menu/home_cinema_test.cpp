// The home cinema with a scripted film decoder in a real window: the modes
// and their hand-overs, the film clock, the layers of the introduction in a
// tall window, and leaving the home page.

#include <cmath>
#include <filesystem>

#include "infra/audio/sound/audio_state.h"
#include "infra/audio/sound/sound_packs.h"
#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace home = infra::ui::home;

class HomeCinema : public HomeWindow {
protected:
    void SetUp() override {
        HomeWindow::SetUp();
        Open(320, 240);
        WritePoster();
    }
    // One film frame of width × height at the fake clock; the screen read back.
    Image Draw(float width, float height, bool still = false, bool paused = false) {
        BeginDrawing();
        home::DrawCinemaBackground(width, height, FakeNow(), still, paused);
        Image shot = Screen();
        EndDrawing();
        return shot;
    }
    void DrawOnly(bool still = false, bool paused = false) {
        Image shot = Draw(320.0f, 240.0f, still, paused);
        UnloadImage(shot);
    }
    void Start(int mode) {
        home::Cinema().active = true;
        home::RestartCinema(mode, FakeNow());
    }
};

TEST_F(HomeCinema, TheIntroductionGivesWayToTheIdleFilmOrToThePosterWhenStill) {
    Start(home::kCinemaIntro);
    DrawOnly();
    ASSERT_EQ(films.opened.size(), 1u);
    EXPECT_TRUE(ScriptedFilms::EndsWith(films.opened[0].path, "cinematic-intro.mp4"));
    EXPECT_FALSE(films.opened[0].loop);
    // The film ends: the idle film is opened and presented at 0 in the same frame.
    home::Cinema().filmTime = films.introLength;
    films.presented.clear();
    FakeNow() += 0.02;
    Image shot = Draw(320.0f, 240.0f);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaIdle);
    ASSERT_EQ(films.opened.size(), 2u);
    EXPECT_TRUE(ScriptedFilms::EndsWith(films.opened[1].path, "cinematic-idle.mp4"));
    EXPECT_TRUE(films.opened[1].loop);
    ASSERT_EQ(films.presented.size(), 2u);
    EXPECT_EQ(films.presented[1], 0.0);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), films.idle, 2));
    UnloadImage(shot);

    // Still by now: the introduction's end shows the poster.
    Start(home::kCinemaIntro);
    DrawOnly();
    home::Cinema().filmTime = films.introLength;
    shot = Draw(320.0f, 240.0f, true);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), kPosterColour, 6));
    UnloadImage(shot);
}

TEST_F(HomeCinema, AFilmThatCannotBeOpenedOrStopsFallsToThePosterInTheSameFrame) {
    films.refused = {"cinematic-idle.mp4"};
    Start(home::kCinemaIdle);
    Image shot = Draw(320.0f, 240.0f);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), kPosterColour, 6));
    UnloadImage(shot);

    films.refused.clear();
    films.stopIdle = true;
    Start(home::kCinemaIdle);
    const size_t before = films.opened.size();
    shot = Draw(320.0f, 240.0f);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
    EXPECT_EQ(films.opened.size(), before + 1);  // two passes at most
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), kPosterColour, 6));
    UnloadImage(shot);

    // The idle film's file removed: the introduction ends on the poster.
    films.stopIdle = false;
    std::filesystem::remove("assets/ui/main_menu/cinematic-idle.mp4");
    Start(home::kCinemaIntro);
    DrawOnly();
    home::Cinema().filmTime = films.introLength;
    const size_t opened = films.opened.size();
    shot = Draw(320.0f, 240.0f);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
    EXPECT_EQ(films.opened.size(), opened);  // the decoder never saw the missing file
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), kPosterColour, 6));
    UnloadImage(shot);
}

TEST_F(HomeCinema, TheFilmClockSkipsStallsPausesAndTheWaitForTheFirstPicture) {
    Start(home::kCinemaIdle);
    DrawOnly();  // the first picture arrives in this frame: no time yet
    EXPECT_EQ(home::Cinema().filmTime, 0.0);
    FakeNow() += 0.5;
    DrawOnly();  // held in the frame before: still nothing
    EXPECT_EQ(home::Cinema().filmTime, 0.0);
    FakeNow() += 0.04;
    DrawOnly();
    EXPECT_NEAR(home::Cinema().filmTime, 0.04, 1e-9);
    FakeNow() += 2.0;  // a stall
    DrawOnly();
    EXPECT_NEAR(home::Cinema().filmTime, 0.14, 1e-9);
    FakeNow() += 1.0;
    DrawOnly(false, true);  // minimized
    FakeNow() += 1.0;
    DrawOnly(false, false);  // the frame after a pause adds nothing
    EXPECT_NEAR(home::Cinema().filmTime, 0.14, 1e-9);
    FakeNow() += 0.05;
    DrawOnly();
    EXPECT_NEAR(home::Cinema().filmTime, 0.19, 1e-9);
    FakeNow() -= 3.0;  // the clock went back
    DrawOnly();
    EXPECT_NEAR(home::Cinema().filmTime, 0.19, 1e-9);
}

TEST_F(HomeCinema, ATallWindowShowsPosterVeilAndFilmTogetherDuringTheHandOver) {
    Start(home::kCinemaIntro);
    DrawOnly();
    // At 20.22 s the hand-over is half done: veil 0.39, film 0.5.
    home::Cinema().filmTime = 20.22;
    Image shot = Draw(1000.0f, 1000.0f);
    const Color veil{7, 15, 23, 255};
    auto mix = [](float a, float b, float t) { return a + (b - a) * t; };
    auto expected = [&](unsigned char p, unsigned char v, unsigned char f) {
        const float under = mix((float)p, (float)v, 0.39f);
        return (unsigned char)std::lround(mix(under, (float)f, 0.5f));
    };
    const Color want{expected(kPosterColour.r, veil.r, films.intro.r), expected(kPosterColour.g, veil.g, films.intro.g),
                     expected(kPosterColour.b, veil.b, films.intro.b), 255};
    EXPECT_TRUE(ColorNear(PixelAt(shot, 100, 200), want, 6));  // inside the fitted film
    UnloadImage(shot);

    // Before the hand-over a wide window shows the film alone, fitted: the
    // clear colour beside a narrower film.
    home::Cinema().filmTime = 5.0;
    shot = Draw(320.0f, 240.0f);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), films.intro, 2));
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 10), Color{9, 14, 21, 255}, 2));  // 320 × 180 fitted, centred
    UnloadImage(shot);
    // From 20.40 s the poster alone.
    home::Cinema().filmTime = 20.5;
    shot = Draw(320.0f, 240.0f);
    EXPECT_TRUE(ColorNear(PixelAt(shot, 160, 120), kPosterColour, 6));
    UnloadImage(shot);
}

TEST_F(HomeCinema, LeavingCancelsTheIntroductionForGoodAndTheShadeDarkens) {
    home::Cinema().introPending = true;
    Start(home::kCinemaIntro);
    DrawOnly();
    const int revision = home::Cinema().revision;
    home::LeaveCinema();
    EXPECT_FALSE(home::Cinema().introPending);
    EXPECT_FALSE(home::Cinema().active);
    EXPECT_EQ(home::Cinema().mode, home::kCinemaPoster);
    EXPECT_EQ(home::Cinema().revision, revision);
    EXPECT_EQ(ui::home::detail::CinemaPlayer().texture.id, 0u);

    // The shade over the lower quarter of a wide window.
    BeginDrawing();
    ClearBackground(WHITE);
    home::CinemaShade(320.0f, 240.0f, 1.0f);
    Image shot = Screen();
    EndDrawing();
    EXPECT_LT(PixelAt(shot, 5, 120).r, 110);   // the dark left edge, alpha about 200
    EXPECT_GT(PixelAt(shot, 300, 100).r, 250);  // untouched upper right
    EXPECT_LT(PixelAt(shot, 300, 238).r, 115);  // the bottom, alpha about 158
    UnloadImage(shot);
}

TEST_F(HomeCinema, TheSoundtrackPlaysOnlyWithTheIntroductionsPictureAndTheSoundOn) {
    std::filesystem::copy_file(std::string(ZM_SOURCE_DIR) + "/assets/ui/main_menu/cinematic-sound.ogg",
                               "assets/ui/main_menu/cinematic-sound.ogg");
    infra::InitAudio();
    Music& track = infra::audio_detail::State().filmSound;
    ASSERT_NE(track.stream.buffer, nullptr);
    Start(home::kCinemaIntro);
    DrawOnly();
    EXPECT_FALSE(IsMusicStreamPlaying(track));  // the sound is off by default
    home::Cinema().soundOn = true;
    FakeNow() += 0.02;
    DrawOnly();
    EXPECT_TRUE(IsMusicStreamPlaying(track));
    FakeNow() += 0.02;
    DrawOnly(false, true);  // minimized
    EXPECT_FALSE(IsMusicStreamPlaying(track));
    FakeNow() += 0.02;
    DrawOnly();
    EXPECT_TRUE(IsMusicStreamPlaying(track));
    home::LeaveCinema();
    EXPECT_FALSE(IsMusicStreamPlaying(track));
    // The idle film has no soundtrack.
    Start(home::kCinemaIdle);
    DrawOnly();
    EXPECT_FALSE(IsMusicStreamPlaying(track));
    infra::ShutdownAudio();
}

TEST(HomeCinemaPlacement, CoverKeepsTheUpperRightOfATallWindowAndFitCentres) {
    // A 16:9 picture on a 1000 × 1000 window.
    const Rectangle cover = ui::home::detail::CinemaPlacement(1600.0f, 900.0f, 1000.0f, 1000.0f, true);
    EXPECT_NEAR(cover.width, 1777.78f, 0.01f);
    EXPECT_NEAR(cover.height, 1000.0f, 0.01f);
    EXPECT_NEAR(cover.x, -777.78f * 0.58f, 0.01f);
    const Rectangle fit = ui::home::detail::CinemaPlacement(1600.0f, 900.0f, 1000.0f, 1000.0f, false);
    EXPECT_NEAR(fit.height, 562.5f, 0.01f);
    EXPECT_NEAR(fit.y, 437.5f * 0.36f, 0.01f);
    const Rectangle wide = ui::home::detail::CinemaPlacement(1600.0f, 900.0f, 1920.0f, 1200.0f, true);
    EXPECT_NEAR(wide.y, 0.0f, 0.01f);
    EXPECT_NEAR(wide.x, (1920.0f - 2133.33f) * 0.5f, 0.01f);
}

}  // namespace
}  // namespace zm_test
