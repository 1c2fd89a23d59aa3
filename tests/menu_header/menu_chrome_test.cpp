// The menu chrome: where the wallpaper and the home scene put their picture
// (tables), then real frames: the repository's wallpaper matched pixel by
// pixel at its placement, the gradient without it, backdrop pictures and the
// brazier kept inside the screen, the frame's scissor and their area with the
// scissor given back, and the home scene's darkening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "infra/render/assets/main_menu_assets.h"
#include "infra/ui/toolkit/menu_chrome.h"
#include "tests/menu_header/menu_window.h"

namespace {

namespace ui = infra::ui;
namespace ri = infra::render_internal;
using zm_menu_test::kBackdrop;

constexpr float kArtWidth = 1672.0f, kArtHeight = 941.0f;

TEST(MenuChromePlacement, TheWallpaperCoversTheScreenWithItsGroundSpotAtMost82PercentAcross) {
    struct Case {
        float w, h;
        float x;  // the picture's left edge
    };
    const Case cases[] = {
        {1280, 720, 0.0f},        // the picture's own shape: centred, the spot at 0.79 W
        {1920, 1080, 0.0f},
        {2560, 600, 0.0f},        // wider than the picture: it is scaled to the width
        {1000, 1000, -584.86f},   // centred would put the spot at 0.98 W
        {800, 1200, -1029.87f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const Rectangle r = ui::detail::WallpaperPlacement(kArtWidth, kArtHeight, c.w, c.h);
        EXPECT_NEAR(r.x, c.x, 0.05f);
        EXPECT_LE(r.x, 0.0f);
        EXPECT_LE(r.y, 0.0f);
        EXPECT_GE(r.x + r.width, c.w - 0.01f);
        EXPECT_GE(r.y + r.height, c.h - 0.01f);
        EXPECT_NEAR(r.width / r.height, kArtWidth / kArtHeight, 1e-3f);
        EXPECT_NEAR(r.y, (c.h - r.height) / 2, 1e-3f);
        EXPECT_LE(r.x + 0.79066986f * r.width, 0.82f * c.w + 0.01f);
    }
}

TEST(MenuChromePlacement, TheHomeSceneLeansRightOnATallWindowAndDownOnAWideOne) {
    const Rectangle tall = ui::detail::MainMenuScenePlacement(kArtWidth, kArtHeight, 600, 1000);
    EXPECT_NEAR(tall.width, 1776.83f, 0.05f);
    EXPECT_NEAR(tall.x, (600 - 1776.83f) * 0.64f, 0.05f);
    EXPECT_NEAR(tall.y, 0.0f, 1e-3f);
    const Rectangle wide = ui::detail::MainMenuScenePlacement(kArtWidth, kArtHeight, 1920, 1000);
    EXPECT_NEAR(wide.x, 0.0f, 1e-3f);
    EXPECT_NEAR(wide.height, 1080.58f, 0.05f);
    EXPECT_NEAR(wide.y, (1000 - 1080.58f) * 0.58f, 0.05f);
}

class MenuChromeWindow : public zm_menu_test::MenuWindow {
protected:
    void TearDown() override {
        if (picture.data != nullptr) UnloadImage(picture);
        picture = Image{};
        if (IsWindowReady()) {
            ri::UnloadMainMenuAssets(ri::GetRenderState().assets.mainMenu);
            if (wallpaper.id != 0) UnloadTexture(wallpaper);
        }
        wallpaper = Texture2D{};
        MenuWindow::TearDown();
    }
    void OpenWithWallpaper(int width, int height) {
        Open(width, height, false);
        wallpaper = LoadTexture(ZM_SOURCE_DIR "/assets/ui/main_menu/ziv5-home.png");
        ASSERT_NE(wallpaper.id, 0u);
        GenTextureMipmaps(&wallpaper);
        SetTextureFilter(wallpaper, TEXTURE_FILTER_TRILINEAR);
        picture = LoadImage(ZM_SOURCE_DIR "/assets/ui/main_menu/ziv5-home.png");
        ImageFormat(&picture, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    }
    // The picture's colour that a placement puts at a screen pixel.
    Color PictureAt(Rectangle placed, int x, int y) const {
        const int u = (int)((x + 0.5f - placed.x) / placed.width * (float)picture.width);
        const int v = (int)((y + 0.5f - placed.y) / placed.height * (float)picture.height);
        return GetImageColor(picture, std::clamp(u, 0, picture.width - 1), std::clamp(v, 0, picture.height - 1));
    }
    // The mean difference per channel between the shot and the placed
    // picture over a grid of the band y0..y1 of the screen.
    double MeanDifference(const Image& shot, Rectangle placed, float y0 = 0.0f, float y1 = 1.0f) const {
        double sum = 0.0;
        int n = 0;
        for (int j = 0; j < 12; ++j) {
            const int y = (int)((y0 + (y1 - y0) * (j + 0.5f) / 12.0f) * (float)shot.height);
            for (int i = 0; i < 16; ++i) {
                const int x = (int)((i + 0.5f) / 16.0f * (float)shot.width);
                const Color a = GetImageColor(shot, x, y), b = PictureAt(placed, x, y);
                sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                n += 3;
            }
        }
        return sum / n;
    }

    application::client::MenuViewState view;
    Texture2D wallpaper{};
    Image picture{};
};

// Pixel by pixel, the wallpaper is the picture at its placement; on a tall
// window the picture centred instead would match far worse.
TEST_F(MenuChromeWindow, TheWallpaperIsThePictureAtItsPlacement) {
    for (const std::pair<int, int>& size : {std::pair{1280, 720}, std::pair{600, 900}}) {
        SCOPED_TRACE(size.first);
        OpenWithWallpaper(size.first, size.second);
        const float W = (float)size.first, H = (float)size.second;
        Image shot = Frame(view, [&] { ui::DrawMenuWallpaper(wallpaper, W, H, true); });
        const Rectangle placed = ui::detail::WallpaperPlacement(kArtWidth, kArtHeight, W, H);
        const double placedDifference = MeanDifference(shot, placed);
        EXPECT_LT(placedDifference, 6.0);
        if (W < H) {
            Rectangle centred = placed;
            centred.x = (W - placed.width) / 2;
            EXPECT_GT(MeanDifference(shot, centred), 2.0 * placedDifference + 4.0);
        }
        UnloadImage(shot);
        TearDown();
        SetUp();
    }
}

TEST_F(MenuChromeWindow, WithoutAPictureTheWallpaperIsADarkGradient) {
    Open(320, 240, false);
    Image shot = Frame(view, [&] { ui::DrawMenuWallpaper(Texture2D{}, 320, 240, false); });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 5, 0), Color{11, 20, 39, 255}, 1));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 300, 239), Color{6, 11, 21, 255}, 1));
    UnloadImage(shot);
}

// A backdrop picture inside the frame's scissor: drawn only where both its
// rectangle and the scissor reach, opaque whatever the tint's alpha, and the
// frame's scissor holds again afterwards; without one, none is left behind.
TEST_F(MenuChromeWindow, ABackdropStaysInsideTheFramesScissorAndGivesItBack) {
    OpenWithWallpaper(320, 240);
    const Rectangle source{0, 0, kArtWidth, kArtHeight};
    const Rectangle scissor{100, 80, 200, 150};
    Image shot = Frame(view, [&] {
        ui::FrameContext& frame = ui::GetFrameContext();
        frame.visibleActive = true;
        frame.visible = scissor;
        ui::ApplyMenuScissor(scissor);
        ui::DrawMenuScenery(wallpaper, source, Rectangle{150, 100, 300, 200}, 0.0, true, Color{255, 255, 255, 0});
        DrawRectangle(104, 84, 30, 10, GREEN);  // in the frame's scissor, outside the picture
        DrawRectangle(60, 84, 30, 10, GREEN);   // outside both
        EndScissorMode();
        frame.visibleActive = false;
    });
    auto isBackdrop = [&](int x, int y) { return zm_test::ColorNear(GetImageColor(shot, x, y), kBackdrop, 0); };
    EXPECT_FALSE(isBackdrop(200, 150));
    EXPECT_FALSE(isBackdrop(295, 225));
    EXPECT_TRUE(isBackdrop(305, 150)) << "right of the scissor";
    EXPECT_TRUE(isBackdrop(200, 235)) << "below the scissor";
    EXPECT_TRUE(isBackdrop(140, 150)) << "left of the picture";
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 110, 88), GREEN, 0));
    EXPECT_TRUE(isBackdrop(70, 88));
    UnloadImage(shot);

    shot = Frame(view, [&] {
        ui::DrawMenuScenery(wallpaper, source, Rectangle{-50, 0, 160, 240}, 0.0, true, WHITE);
        DrawRectangle(200, 100, 40, 40, GREEN);
    });
    EXPECT_FALSE(isBackdrop(50, 100));
    EXPECT_TRUE(isBackdrop(150, 100));
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 220, 120), GREEN, 0)) << "no scissor left over";
    UnloadImage(shot);

    // Nothing of a picture wholly off the screen, or of an empty source.
    shot = Frame(view, [&] {
        ui::DrawMenuScenery(wallpaper, source, Rectangle{330, 0, 100, 100}, 0.0, true, WHITE);
        ui::DrawMenuScenery(wallpaper, Rectangle{0, 0, 0, 10}, Rectangle{0, 0, 100, 100}, 0.0, true, WHITE);
    });
    EXPECT_EQ(zm_menu_test::PaintedPixels(shot, Rectangle{0, 0, 320, 240}), 0);
    UnloadImage(shot);
}

// The menu brazier burns only inside its area.
TEST_F(MenuChromeWindow, TheBrazierIsCutToItsArea) {
    Open(320, 240, false);
    ri::LoadMainMenuAssetsFrom(ri::GetRenderState().assets.mainMenu, ZM_SOURCE_DIR);
    ASSERT_TRUE(ri::HomeBrazierReady());
    auto warm = [](const Image& shot, int x0, int x1) {
        int count = 0;
        for (int y = 110; y < 200; y += 2) {
            for (int x = x0; x < x1; x += 2) {
                const Color c = GetImageColor(shot, x, y);
                count += c.r != kBackdrop.r || c.g != kBackdrop.g || c.b != kBackdrop.b;
            }
        }
        return count;
    };
    Image whole = Frame(view, [&] { ui::DrawMenuBrazier(Vector2{160, 200}, Vector2{1, 1}, Rectangle{0, 0, 320, 240}, 1.5f); });
    Image left = Frame(view, [&] {
        ui::DrawMenuBrazier(Vector2{160, 200}, Vector2{1, 1}, Rectangle{0, 0, 160, 240}, 1.5f);
        DrawRectangle(250, 10, 20, 20, GREEN);
    });
    EXPECT_GT(warm(whole, 130, 160), 10);
    EXPECT_GT(warm(whole, 160, 190), 10);
    EXPECT_GT(warm(left, 130, 160), 10);
    EXPECT_EQ(warm(left, 160, 190), 0);
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(left, 260, 20), GREEN, 0)) << "no scissor left over";
    UnloadImage(whole);
    UnloadImage(left);
}

// The home scene: the scenery picture at its placement where no darkening
// lies, darker over the side that carries text; without any picture, the
// wallpaper's gradient.
TEST_F(MenuChromeWindow, TheHomeSceneDarkensTheSideForText) {
    for (const std::pair<int, int>& size : {std::pair{960, 540}, std::pair{540, 900}}) {
        SCOPED_TRACE(size.first);
        OpenWithWallpaper(size.first, size.second);
        ri::GetRenderState().assets.mainMenu.homeArtwork = wallpaper;
        const float W = (float)size.first, H = (float)size.second;
        Image shot = Frame(view, [&] { ui::DrawMainMenuScene(W, H, application::CosmeticLoadout{}, 0.0, 0.0, true); });
        ri::GetRenderState().assets.mainMenu.homeArtwork = Texture2D{};
        const Rectangle placed = ui::detail::MainMenuScenePlacement(kArtWidth, kArtHeight, W, H);
        auto brightness = [](Color c) { return c.r + c.g + c.b; };
        if (W > H) {
            // The right third above the bottom band is the picture itself.
            double sum = 0.0;
            int n = 0;
            for (int y = 20; y < (int)(0.65f * H); y += 17) {
                for (int x = (int)(0.66f * W); x < (int)W; x += 13) {
                    const Color a = GetImageColor(shot, x, y), b = PictureAt(placed, x, y);
                    sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                    n += 3;
                }
            }
            EXPECT_LT(sum / n, 6.0);
            const int y = (int)(0.5f * H);
            EXPECT_LT(brightness(GetImageColor(shot, 8, y)) + 10, brightness(PictureAt(placed, 8, y)));
        } else {
            EXPECT_LT(MeanDifference(shot, placed, 0.18f, 0.32f), 6.0);
            const int x = (int)(0.8f * W), y = (int)H - 4;
            EXPECT_LT(brightness(GetImageColor(shot, x, y)) + 10, brightness(PictureAt(placed, x, y)));
        }
        UnloadImage(shot);
        TearDown();
        SetUp();
    }
    Open(320, 240, false);
    Image shot = Frame(view, [&] { ui::DrawMainMenuScene(320, 240, application::CosmeticLoadout{}, 0.0, 0.0, true); });
    EXPECT_TRUE(zm_test::ColorNear(GetImageColor(shot, 310, 2), Color{11, 20, 39, 255}, 1));
    UnloadImage(shot);
}

}  // namespace
