#include "infra/render/vegetation/atlas_packing.h"

#include <gtest/gtest.h>

namespace {

using namespace infra::render_internal;

TEST(VegetationPlan, ShelvesTakeTheTallestFirstAndTheBestFittingShelf) {
    // Heights 10, 30, 20, 30: the two 30s open and share the first shelf,
    // the 20 opens a second shelf, the 10 fits best beside the 20.
    const ShelfPacking packing =
        PackShelves({{100, 10}, {1000, 30}, {500, 20}, {1040, 30}}, NewShelfPage::LeastRemainingHeight);
    ASSERT_EQ(packing.pages.size(), 1u);
    EXPECT_EQ(packing.placements[1].x, 0);
    EXPECT_EQ(packing.placements[1].y, 0);
    EXPECT_EQ(packing.placements[3].x, 1000);
    EXPECT_EQ(packing.placements[3].y, 0);
    EXPECT_EQ(packing.placements[2].y, 30);
    EXPECT_EQ(packing.placements[0].x, 500);
    EXPECT_EQ(packing.placements[0].y, 30);
    EXPECT_EQ(packing.pages[0].width, 2040);
    EXPECT_EQ(packing.pages[0].height, 52);  // 50 rounded up to 4
}

TEST(VegetationPlan, ANewShelfGoesOntoThePageItFillsBestOrTheFirstThatFits) {
    // Page 0 holds the 1100 strip, page 1 the 1000 strip and then the 1000 square:
    // a full-width 40 strip leaves 908 rows on page 0 and 8 on page 1.
    const std::vector<std::pair<int32_t, int32_t>> rectangles = {{2048, 1100}, {2048, 1000}, {1000, 1000}, {2048, 40}};
    const ShelfPacking best = PackShelves(rectangles, NewShelfPage::LeastRemainingHeight);
    ASSERT_EQ(best.pages.size(), 2u);
    EXPECT_EQ(best.placements[0].page, 0);
    EXPECT_EQ(best.placements[1].page, 1);
    EXPECT_EQ(best.placements[2].page, 1);
    EXPECT_EQ(best.placements[2].y, 1000);
    EXPECT_EQ(best.placements[3].page, 1);
    EXPECT_EQ(best.placements[3].y, 2000);
    EXPECT_EQ(best.pages[1].height, 2040);

    const ShelfPacking first = PackShelves(rectangles, NewShelfPage::FirstThatFits);
    EXPECT_EQ(first.placements[3].page, 0);
    EXPECT_EQ(first.placements[3].y, 1100);
    EXPECT_EQ(first.pages[0].height, 1140);
}

}  // namespace
