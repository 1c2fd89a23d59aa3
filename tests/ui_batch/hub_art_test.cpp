// The hub's mark sheet from its generator, and the marks, the dot grain and
// the backdrop drawn in a real window.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/kept_backdrop.h"
#include "tests/build_paths.h"
#include "tests/maps/temp_folder.h"
#include "tests/ui_batch/ui_fixture.h"

namespace zm_test {
namespace {

namespace ui = infra::ui;
namespace fs = std::filesystem;

const std::string kSheet = std::string(ZM_SOURCE_DIR) + "/assets/ui/main_menu/hub-marks.png";

// The generator, run into an empty folder, writes exactly the committed sheet,
// and every one of its 64 cells differs from every other.
TEST(HubArtSheet, GeneratedSheetIsTheCommittedOneWith64DistinctMarks) {
    TempFolder folder;
    const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_hub_marks " + folder.path().string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path made = folder.path() / "assets/ui/main_menu/hub-marks.png";
    ASSERT_TRUE(fs::exists(made));
    EXPECT_TRUE(TempFolder::Read(made) == TempFolder::Read(kSheet));

    Image sheet = LoadImage(kSheet.c_str());
    ASSERT_NE(sheet.data, nullptr);
    ASSERT_EQ(sheet.width, sheet.height);
    ASSERT_EQ(sheet.width % 8, 0);
    const int cell = sheet.width / 8;
    std::set<std::vector<unsigned char>> marks;
    for (int mark = 0; mark < 64; mark++) {
        std::vector<unsigned char> alphas;
        int covered = 0;
        for (int y = 0; y < cell; y++) {
            for (int x = 0; x < cell; x++) {
                const Color c = GetImageColor(sheet, (mark % 8) * cell + x, (mark / 8) * cell + y);
                alphas.push_back(c.a);
                if (c.a > 128) covered++;
                // A cell's border stays clear so filtering never mixes two marks.
                if (x == 0 || y == 0 || x == cell - 1 || y == cell - 1) {
                    ASSERT_EQ(c.a, 0) << mark;
                }
            }
        }
        EXPECT_GT(covered, cell * cell / 20) << "mark " << mark << " is nearly empty";
        marks.insert(alphas);
    }
    EXPECT_EQ(marks.size(), 64u);
    UnloadImage(sheet);
}

class HubArt : public UiTest {
protected:
    void TearDown() override {
        ui::UnloadHubArt();
        UiTest::TearDown();
    }
    static bool Black(Color c) { return ColorNear(c, BLACK, 1); }
};

// Mark 10 (column 2, row 1) in a 2:1 rectangle fills the square centred in it:
// screen pixels whose source neighbourhood is wholly inside or outside the
// glyph show the tint or nothing, and the rectangle beside the square stays clear.
TEST_F(HubArt, MarkTenFillsTheCentredSquareOfItsRectangle) {
    ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    Image sheet = LoadImage(kSheet.c_str());
    ASSERT_NE(sheet.data, nullptr);
    const int cell = sheet.width / 8;
    constexpr Color kTint{255, 200, 40, 255};
    const Rectangle rect{40, 40, 240, 120};
    const Rectangle square{100, 40, 120, 120};
    Image shot = Frame([&] { ui::DrawHubMark(10, rect, kTint); });

    auto sourceAlpha = [&](int sx, int sy) { return GetImageColor(sheet, 2 * cell + sx, 1 * cell + sy).a; };
    int inside = 0, outside = 0;
    for (int py = (int)square.y; py < (int)(square.y + square.height); py++) {
        for (int px = (int)square.x; px < (int)(square.x + square.width); px++) {
            const int sx = (int)(((float)px + 0.5f - square.x) * (float)cell / square.width);
            const int sy = (int)(((float)py + 0.5f - square.y) * (float)cell / square.height);
            int lo = 255, hi = 0;
            for (int dy = -2; dy <= 2; dy++) {
                for (int dx = -2; dx <= 2; dx++) {
                    const int x = std::clamp(sx + dx, 0, cell - 1), y = std::clamp(sy + dy, 0, cell - 1);
                    lo = std::min<int>(lo, sourceAlpha(x, y));
                    hi = std::max<int>(hi, sourceAlpha(x, y));
                }
            }
            const Color got = PixelAt(shot, px, py);
            if (lo == 255) {
                ASSERT_TRUE(ColorNear(got, kTint, 3)) << px << ", " << py;
                inside++;
            } else if (hi == 0) {
                ASSERT_TRUE(Black(got)) << px << ", " << py;
                outside++;
            }
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 2000);
    for (int y = 40; y < 160; y += 3) {
        for (int x : {40, 70, 98, 222, 250, 279}) ASSERT_TRUE(Black(PixelAt(shot, x, y))) << x << ", " << y;
    }
    UnloadImage(shot);
    UnloadImage(sheet);
}

// Nothing is drawn for a mark outside the sheet, a clear tint, an empty
// rectangle, before the art is loaded or after it is unloaded.
TEST_F(HubArt, MarksThatDrawNothing) {
    const Rectangle rect{40, 40, 100, 100};
    auto blank = [&](auto draw) {
        Image shot = Frame(draw);
        bool all = true;
        for (int y = 40; y < 140 && all; y += 2) {
            for (int x = 40; x < 140 && all; x += 2) all = Black(PixelAt(shot, x, y));
        }
        UnloadImage(shot);
        return all;
    };
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(0, rect, WHITE); })) << "not loaded";
    ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    EXPECT_FALSE(blank([&] { ui::DrawHubMark(0, rect, WHITE); })) << "mark 0 shows";
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(64, rect, WHITE); }));
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(-1, rect, WHITE); }));
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(0, rect, Color{255, 255, 255, 0}); }));
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(0, Rectangle{40, 40, 0, 100}, WHITE); }));
    EXPECT_TRUE(blank([&] { ui::DrawHubGrain(rect, 0.0f); }));
    ui::UnloadHubArt();
    EXPECT_TRUE(blank([&] { ui::DrawHubMark(0, rect, WHITE); })) << "unloaded";
    EXPECT_TRUE(blank([&] { ui::DrawHubGrain(rect, 10.0f); })) << "unloaded";
}

// With one dot cell per 20 pixels the grain texture maps one to one: a full
// dot pixel at (7..8, 7..8) of each cell, blended at the panel tint's alpha 6,
// and nothing far from the dot.
TEST_F(HubArt, PanelGrainPutsOneDotInEachCell) {
    ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    Image shot = Frame([] { ui::DrawHubGrain(Rectangle{0, 0, 200, 100}, 20.0f); });
    // (199, 230, 237) at alpha 6 over black.
    const Color dot{(unsigned char)(199 * 6 / 255.0f + 0.5f), (unsigned char)(230 * 6 / 255.0f + 0.5f),
                    (unsigned char)(237 * 6 / 255.0f + 0.5f), 255};
    for (int cy = 0; cy < 100; cy += 20) {
        for (int cx = 0; cx < 200; cx += 20) {
            for (int d : {7, 8}) EXPECT_TRUE(ColorNear(PixelAt(shot, cx + d, cy + d), dot, 1)) << cx << ", " << cy;
            for (int d : {0, 14, 19}) EXPECT_TRUE(Black(PixelAt(shot, cx + d, cy + d))) << cx << ", " << cy;
            EXPECT_TRUE(Black(PixelAt(shot, cx + 8, cy + 14))) << cx << ", " << cy;
        }
    }
    EXPECT_TRUE(Black(PixelAt(shot, 210, 8))) << "outside the rectangle";
    UnloadImage(shot);
}

// The backdrop's four colours go to raylib's gradient in argument order
// (top left, bottom left, top right, bottom right); the loaded grain then
// lightens it, one dot every 5 pixels.
TEST_F(HubArt, BackdropGradientCornersAndItsGrain) {
    Image plain = Frame([] { ui::DrawHubBackdrop((float)kWidth, (float)kHeight, 12.5f); });
    EXPECT_TRUE(ColorNear(PixelAt(plain, 0, 0), Color{24, 34, 41, 255}, 1));
    EXPECT_TRUE(ColorNear(PixelAt(plain, 0, kHeight - 1), Color{14, 22, 28, 255}, 1));
    EXPECT_TRUE(ColorNear(PixelAt(plain, kWidth - 1, 0), Color{16, 24, 30, 255}, 1));
    EXPECT_TRUE(ColorNear(PixelAt(plain, kWidth - 1, kHeight - 1), Color{31, 47, 54, 255}, 1));

    ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    Image grained = Frame([] { ui::DrawHubBackdrop((float)kWidth, (float)kHeight, 0.0f); });
    // In every 5 × 5 block some pixel is clearly lighter and none is darker.
    for (int by = 0; by + 5 <= kHeight; by += 35) {
        for (int bx = 0; bx + 5 <= kWidth; bx += 35) {
            int lightest = 0;
            for (int y = by; y < by + 5; y++) {
                for (int x = bx; x < bx + 5; x++) {
                    const int lift = PixelAt(grained, x, y).g - PixelAt(plain, x, y).g;
                    ASSERT_GE(lift, -1) << x << ", " << y;
                    lightest = std::max(lightest, lift);
                }
            }
            EXPECT_GE(lightest, 3) << bx << ", " << by;
        }
    }
    UnloadImage(grained);
    UnloadImage(plain);
}

// The backdrop kept between frames is copied with the very pixels drawing it
// gives, on the frame that keeps it and on the next.
TEST_F(HubArt, TheKeptBackdropCopiesTheDrawnPixels) {
    ui::LoadHubArtFrom(ZM_SOURCE_DIR);
    auto draw = [] { ui::DrawHubBackdrop((float)kWidth, (float)kHeight, 0.0f); };
    ui::detail::SetKeptBackdropsEnabled(false);
    Image drawn = Frame(draw);
    ui::detail::SetKeptBackdropsEnabled(true);
    EXPECT_FALSE(ui::detail::HubBackdropCopied());
    for (int frame = 0; frame < 2; frame++) {
        Image kept = Frame(draw);
        EXPECT_TRUE(ui::detail::HubBackdropCopied());
        EXPECT_TRUE(SameRegion(drawn, kept, Rectangle{0.0f, 0.0f, (float)kWidth, (float)kHeight})) << frame;
        UnloadImage(kept);
    }
    UnloadImage(drawn);
}

}  // namespace
}  // namespace zm_test
