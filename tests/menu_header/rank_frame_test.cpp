// Rank frames: the accents, and the outline, obsidian and porcelain frames
// drawn in a real window where their shapes put them.
#include <gtest/gtest.h>

#include "infra/ui/toolkit/rank_frame.h"
#include "tests/menu_header/menu_window.h"

namespace {

using zm_menu_test::PaintedPixels;

TEST(RankFrameAccent, TableAndFallback) {
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(0), Color{142, 157, 171, 255}, 0));
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(7), Color{122, 175, 255, 255}, 0));
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(8), Color{195, 204, 218, 255}, 0));
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(9), Color{255, 255, 255, 255}, 0));
    EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(11), Color{244, 238, 226, 255}, 0));
    for (const int other : {-1, 12, 1000}) {
        EXPECT_TRUE(zm_test::ColorNear(infra::ui::RankedTierAccent(other), Color{144, 159, 180, 255}, 0)) << other;
    }
}

class RankFrameWindow : public zm_menu_test::MenuWindow {};

TEST_F(RankFrameWindow, OutlineSquareInTheCentredSquare) {
    Open(320, 240, false);
    application::client::MenuViewState view;
    // 200 × 100: a 100 square 50 from the left; the outline at 0.2 S, 0.6 S wide.
    // Index -1, 12 and a tier whose image is not loaded all draw it.
    for (const int index : {-1, 12, 3}) {
        SCOPED_TRACE(index);
        Image image = Frame(view, [&] { infra::ui::DrawRankFrame(Rectangle{10, 20, 200, 100}, index); });
        const Color line = GetImageColor(image, 60 + 50, 20 + 21);  // top edge, 2.5 px wide
        EXPECT_TRUE(zm_test::ColorNear(line, Color{144, 159, 180, 255}, 40));
        EXPECT_EQ(PaintedPixels(image, Rectangle{10, 20, 65, 100}), 0);          // left of the outline
        EXPECT_EQ(PaintedPixels(image, Rectangle{88, 48, 44, 44}), 0);           // its empty inside
        EXPECT_EQ(PaintedPixels(image, Rectangle{145, 20, 65, 100}), 0);         // right of it
        EXPECT_GT(PaintedPixels(image, Rectangle{75, 38, 60, 4}), 40);
        UnloadImage(image);
    }
    Image none = Frame(view, [&] { infra::ui::DrawRankFrame(Rectangle{10, 20, 0, 100}, -1); });
    EXPECT_EQ(PaintedPixels(none, Rectangle{0, 0, 320, 240}), 0);
    UnloadImage(none);
}

TEST_F(RankFrameWindow, PorcelainAndObsidianFramesFillTheirRing) {
    Open(320, 240, false);
    application::client::MenuViewState view;
    const Rectangle left{10, 20, 140, 140}, right{170, 20, 140, 140};
    Image image = Frame(view, [&] {
        infra::ui::DrawRankFrame(left, 11);
        infra::ui::DrawRankFrame(right, 10);
    });
    // Porcelain: a light ring between 0.11 S and 0.225 S, the opening left free.
    const Color ring = GetImageColor(image, (int)(left.x + 0.35f * 140), (int)(left.y + 0.17f * 140));
    EXPECT_GT((int)ring.r + ring.g + ring.b, 3 * 170);
    EXPECT_EQ(PaintedPixels(image, Rectangle{left.x + 0.25f * 140, left.y + 0.3f * 140, 0.5f * 140, 0.45f * 140}), 0);
    EXPECT_EQ(PaintedPixels(image, Rectangle{left.x, left.y + 0.3f * 140, 0.06f * 140, 0.1f * 140}), 0);
    // Obsidian: a dark band around the opening, its outer corners cut.
    const Color band = GetImageColor(image, (int)(right.x + 0.5f * 140), (int)(right.y + 0.2f * 140));
    EXPECT_LT((int)band.r + band.g + band.b, 3 * 110);
    EXPECT_EQ(PaintedPixels(image, Rectangle{right.x + 0.25f * 140, right.y + 0.25f * 140, 0.5f * 140, 0.5f * 140}),
              0);
    EXPECT_EQ(PaintedPixels(image, Rectangle{right.x, right.y, 0.025f * 140, 0.025f * 140}), 0);
    // Nothing between the two frames.
    EXPECT_EQ(PaintedPixels(image, Rectangle{151, 0, 18, 240}), 0);
    UnloadImage(image);
}

}  // namespace
