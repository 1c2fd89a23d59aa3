// The home backdrop kept between frames in a real window: a still backdrop is
// copied with the very pixels drawing it gives, through changes of its shade
// and its wordmark, and a film is drawn every frame.

#include <cstring>

#include "infra/ui/menus/home_backdrop.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "tests/home_menu/home_fixture.h"

namespace zm_test {
namespace {

namespace home = infra::ui::home;

class HomeBackdrop : public HomeWindow {
protected:
    static constexpr float kWidth = 320.0f, kHeight = 240.0f;

    void SetUp() override {
        HomeWindow::SetUp();
        Open((int)kWidth, (int)kHeight);
        // Rows of different colours: a copy turned upside down or shifted shows.
        Image poster = GenImageGradientLinear(160, 90, 0, Color{200, 40, 20, 255}, Color{20, 60, 210, 255});
        ASSERT_TRUE(ExportImage(poster, "assets/ui/main_menu/cinematic-poster.jpg"));
        UnloadImage(poster);
        home::Cinema().active = true;
    }
    // One frame of the backdrop, drawn or kept; the screen read back.
    Image Frame(float strength, bool kept, Rectangle brand = {}) {
        BeginDrawing();
        const home::CinemaPicture picture = home::AdvanceCinema(kWidth, kHeight, FakeNow(), false, false);
        if (kept) {
            home::DrawHomeBackdrop(picture, kWidth, kHeight, strength, brand);
        } else {
            home::DrawCinemaPicture(picture, kWidth, kHeight);
            home::CinemaShade(kWidth, kHeight, strength);
            if (brand.width > 0.0f) infra::ui::DrawMenuBrand(brand);
        }
        Image shot = Screen();
        EndDrawing();
        FakeNow() += 0.02;
        return shot;
    }
    static bool Same(const Image& a, const Image& b) {
        return a.width == b.width && a.height == b.height &&
               std::memcmp(a.data, b.data, (size_t)a.width * (size_t)a.height * 4) == 0;
    }
};

TEST_F(HomeBackdrop, AStillBackdropIsCopiedWithTheDrawnPixelsThroughChangesOfItsShadeAndWordmark) {
    home::RestartCinema(home::kCinemaPoster, FakeNow());
    const Rectangle none{}, high{20.0f, 30.0f, 150.0f, 50.0f}, low{60.0f, 150.0f, 200.0f, 67.0f};
    struct Case {
        float strength = 0.0f;
        Rectangle brand{};
    };
    // Each backdrop twice: the frame that fills the kept backdrop, then one that only copies it.
    const Case cases[] = {{1.0f, none}, {1.0f, none}, {0.42f, none}, {0.42f, none}, {0.0f, none},
                          {1.0f, high}, {1.0f, high}, {1.0f, low},   {0.42f, low},  {1.0f, none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.strength << " " << c.brand.x);
        Image drawn = Frame(c.strength, false, c.brand);
        Image kept = Frame(c.strength, true, c.brand);
        EXPECT_TRUE(home::detail::HomeBackdropCopied());
        EXPECT_TRUE(Same(drawn, kept));
        UnloadImage(drawn);
        UnloadImage(kept);
    }
}

TEST_F(HomeBackdrop, AFilmIsDrawnEveryFrameAndAPosterAfterItIsKeptAgain) {
    home::RestartCinema(home::kCinemaIdle, FakeNow());
    for (int frame = 0; frame < 2; frame++) {
        Image shot = Frame(1.0f, true);
        EXPECT_FALSE(home::detail::HomeBackdropCopied());
        EXPECT_TRUE(ColorNear(PixelAt(shot, 300, 100), films.idle, 2));  // clear of the shade
        UnloadImage(shot);
    }
    home::RestartCinema(home::kCinemaPoster, FakeNow());
    Image drawn = Frame(1.0f, false);
    Image kept = Frame(1.0f, true);
    EXPECT_TRUE(home::detail::HomeBackdropCopied());
    EXPECT_TRUE(Same(drawn, kept));
    UnloadImage(drawn);
    UnloadImage(kept);
}

}  // namespace
}  // namespace zm_test
