/*
 * Checks the planning of vegetation tiles on the CPU, without a window. An item's rectangle is cut
 * into cells whose side depends on texel density and contact reach, the cells are snapped outward
 * to the texel grid, and each becomes a tile. The validity flag is passed by reference through
 * successive splits, so once a split clears it the later ones add nothing. The remaining tests
 * cover the growth for outline and shadow, the union of bounds, the drawing order and what a moved
 * tile leaves behind.
 */
#include "infra/render/vegetation/vegetation_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "infra/render/vegetation/vegetation_rules.h"

namespace ri = infra::render_internal;

namespace {

// With outline and shadows off the contact reach is zero, so the cuts in these tests follow from
// the item and the texel density alone.
ri::VegetationRules TileRules(float texelsPerWorldUnit) {
    ri::VegetationRules rules;
    rules.texelsPerWorldUnit = texelsPerWorldUnit;
    rules.contact.outlineEnabled = false;
    rules.contact.contactShadows = false;
    return rules;
}

// Splits one item into an empty list, with fixed values that a later test looks for again: layer
// 7, item index 41 and wind amplitude 3. It also expects the plan to stay valid, so it does not
// suit items that exceed the tile limit.
std::vector<ri::Tile> Split(const ri::VegetationRules& rules, Rectangle item, bool accent = false,
                            bool hanging = false) {
    std::vector<ri::Tile> tiles;
    bool valid = true;
    application::WindBinding wind;
    wind.amplitude = 3.0f;
    ri::SplitMovingSource(tiles, valid, rules, item, 7, 41, accent, wind, hanging);
    EXPECT_TRUE(valid);
    return tiles;
}

struct Growth {
    float left, right, top, bottom;
};

// Measures how far the outer rectangle reaches past the inner one on each side. With an inner x
// range of 10 to 40 and an outer one of 9 to 48, left is 1 and right is 8.
Growth GrowthOf(Rectangle inner, Rectangle outer) {
    return {inner.x - outer.x, outer.x + outer.width - inner.x - inner.width, inner.y - outer.y,
            outer.y + outer.height - inner.y - inner.height};
}

}  // namespace

TEST(VegetationTiles, TheSideShrinksWithTheReachButNeverBelowSixteen) {
    struct Case {
        float reach, s, side;
    };
    // The expected sides follow max(16, floor((254 - 2 * margin) / s) - 2), where margin is
    // ceil(reach * s) texels. In the last row 254 - 400 is negative, so the minimum of 16 applies.
    const Case cases[] = {
        {0.0f, 14.0f, 16.0f},     // floor(254 / 14) - 2
        {0.0f, 1.0f, 252.0f},     // floor(254 / 1) - 2
        {0.0f, 1.25f, 201.0f},    // floor(254 / 1.25) - 2
        {6.0f, 1.0f, 240.0f},     // margin 6: floor(242) - 2
        {0.4f, 2.0f, 124.0f},     // margin ceil(0.8) = 1: floor(252 / 2) - 2
        {200.0f, 1.0f, 16.0f},    // the margins alone overflow the scratch target
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ri::VegetationTileSide(c.reach, c.s), c.side) << c.reach << " at " << c.s;
    }
}

TEST(VegetationTiles, AWideItemIsCutIntoCellsOfTheSideWithAThinLastColumn) {
    // At 14 texels a unit the side is at its minimum of 16, so a width of 40 becomes 16 + 16 + 8,
    // or 224, 224 and 112 texels.
    const ri::VegetationRules rules = TileRules(14.0f);
    const std::vector<ri::Tile> tiles = Split(rules, {0.0f, 0.0f, 40.0f, 10.0f});
    ASSERT_EQ(tiles.size(), 3u);
    const float widths[] = {16.0f, 16.0f, 8.0f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(tiles[i].world.x, 16.0f * static_cast<float>(i), 1e-4f);
        EXPECT_NEAR(tiles[i].world.width, widths[i], 1e-4f);
        EXPECT_NEAR(tiles[i].world.height, 10.0f, 1e-4f);
        EXPECT_EQ(tiles[i].texelWidth, static_cast<int>(widths[i] * 14.0f));
        EXPECT_EQ(tiles[i].texelHeight, 140);
    }
}

TEST(VegetationTiles, AnItemOfExactlyOneSideIsOneTileAndAHairWiderTwo) {
    const ri::VegetationRules rules = TileRules(14.0f);
    EXPECT_EQ(Split(rules, {3.0f, 5.0f, 16.0f, 16.0f}).size(), 1u);

    // The item ends at 19.01, which is texel 266.14 and rounds up to 267. The first cell ends at
    // 19 * 14 = 266, which leaves a single texel for the second tile.
    const std::vector<ri::Tile> wider = Split(rules, {3.0f, 5.0f, 16.01f, 16.0f});
    ASSERT_EQ(wider.size(), 2u);
    EXPECT_NEAR(wider[1].world.x, 19.0f, 1.0f / 14.0f);
    // The strip after the first cell is one texel wide once snapped outward.
    EXPECT_EQ(wider[1].texelWidth, 1);
    EXPECT_EQ(wider[1].texelHeight, wider[0].texelHeight);
}

TEST(VegetationTiles, TilesAreSnappedOutwardToTheTexelGrid) {
    const ri::VegetationRules rules = TileRules(1.25f);
    const std::vector<ri::Tile> tiles = Split(rules, {1.1f, -2.3f, 10.0f, 4.0f});
    ASSERT_EQ(tiles.size(), 1u);
    const ri::Tile& tile = tiles[0];
    // floor(1.375) = 1 to ceil(13.875) = 14 texels; floor(-2.875) = -3 to ceil(2.125) = 3.
    EXPECT_EQ(tile.texelWidth, 13);
    EXPECT_EQ(tile.texelHeight, 6);
    // The world rectangle is the snapped texel range divided by 1.25 again, so it can be larger
    // than the item: 1 / 1.25 = 0.8 and 13 / 1.25 = 10.4.
    EXPECT_FLOAT_EQ(tile.world.x, 0.8f);
    EXPECT_FLOAT_EQ(tile.world.y, -2.4f);
    EXPECT_FLOAT_EQ(tile.world.width, 10.4f);
    EXPECT_FLOAT_EQ(tile.world.height, 4.8f);
}

TEST(VegetationTiles, SplitTilesAreAnimatedAndHoldOnlyTheirItem) {
    const ri::VegetationRules rules;  // outline and contact shadows on
    for (const bool accent : {false, true}) {
        // At the default 1.25 texels a unit a side is at most 201 units, so a width of 300 takes
        // two tiles, while a height of 20 fits in one row.
        const std::vector<ri::Tile> tiles = Split(rules, {0.0f, 0.0f, 300.0f, 20.0f}, accent);
        ASSERT_EQ(tiles.size(), 2u);
        for (const ri::Tile& tile : tiles) {
            EXPECT_TRUE(tile.animated);
            EXPECT_EQ(tile.layer, 7u);
            EXPECT_FLOAT_EQ(tile.contactReach, ri::ContactReach(rules, false));
            EXPECT_FLOAT_EQ(tile.wind.amplitude, 3.0f);
            EXPECT_TRUE(tile.supports.empty());
            // The accent flag decides which list receives the item's index. The other list must
            // stay empty, or the index would be looked up among the wrong kind of item.
            EXPECT_EQ(tile.decor, accent ? std::vector<uint64_t>{} : std::vector<uint64_t>{41});
            EXPECT_EQ(tile.accents, accent ? std::vector<uint32_t>{41} : std::vector<uint32_t>{});
            EXPECT_EQ(tile.atlasPage, 0u);
            EXPECT_EQ(tile.liveShadowPage, -1);
            EXPECT_EQ(tile.receiver, -1);
        }
    }
}

TEST(VegetationTiles, DegenerateItemsGiveNoTileAndNoFailure) {
    const ri::VegetationRules rules = TileRules(1.25f);
    EXPECT_TRUE(Split(rules, {0.0f, 0.0f, 0.0f, 10.0f}).empty());
    EXPECT_TRUE(Split(rules, {0.0f, 0.0f, 10.0f, -3.0f}).empty());
    // NaN compares false with everything, so a check for width <= 0 alone would not catch it.
    // Split also expects the plan to stay valid for these items.
    EXPECT_TRUE(Split(rules, {0.0f, 0.0f, NAN, 10.0f}).empty());
}

TEST(VegetationTiles, TheTileAfterTheLimitClearsThePlanAndIsNotAdded) {
    const ri::VegetationRules rules = TileRules(1.0f);
    // The list starts one short of the limit, so the first split fills it exactly and the second
    // is the one that has to fail.
    std::vector<ri::Tile> tiles(ri::kMaxVegetationTiles - 1);
    bool valid = true;
    ri::SplitMovingSource(tiles, valid, rules, {0.0f, 0.0f, 10.0f, 10.0f}, 1, 0, false, {}, false);
    EXPECT_TRUE(valid);
    EXPECT_EQ(tiles.size(), ri::kMaxVegetationTiles);

    ri::SplitMovingSource(tiles, valid, rules, {0.0f, 0.0f, 10.0f, 10.0f}, 1, 1, false, {}, false);
    EXPECT_FALSE(valid);
    EXPECT_EQ(tiles.size(), ri::kMaxVegetationTiles);

    // An item of more cells than the list holds clears the plan at once, an endless one too.
    for (const float width : {8193.0f * 16.0f, INFINITY}) {
        std::vector<ri::Tile> few;
        bool ok = true;
        ri::SplitMovingSource(few, ok, TileRules(14.0f), {0.0f, 0.0f, width, 10.0f}, 1, 0, false, {}, false);
        EXPECT_FALSE(ok) << width;
        EXPECT_TRUE(few.empty()) << width;
    }

    // A cleared plan stays cleared and takes nothing more, even after room is made.
    tiles.pop_back();
    ri::SplitMovingSource(tiles, valid, rules, {0.0f, 0.0f, 10.0f, 10.0f}, 1, 2, false, {}, false);
    EXPECT_EQ(tiles.size(), ri::kMaxVegetationTiles - 1);
}

TEST(VegetationTiles, ContactBoundsGrowByWhatTheOutlineAndShadowNeed) {
    const Rectangle item{10.0f, 20.0f, 30.0f, 40.0f};
    struct Case {
        const char* name;
        bool outline;
        float outlineOpacity;
        bool shadows;
        float ox, oy, s;
        bool hanging;
        Growth growth;
        float reach;
    };
    // A shadow is the item moved by its offset and padded by 2 / s; an outline pads the item by 1
    // / s. With offset (6, -3) at s = 1 the shadow reaches 6 + 2 = 8 to the right and 3 + 2 = 5
    // upward, and on the other two sides only the outline's 1 counts. A hanging shadow runs from
    // the root offset, zero here, to the tip offset, so it pads the sides away from the tip by 2 /
    // s too. The reach is the largest of the four growths.
    const Case cases[] = {
        {"nothing active", false, 0.9f, false, 6.0f, -3.0f, 1.0f, false, {0, 0, 0, 0}, 0.0f},
        {"outline only", true, 0.9f, false, 6.0f, -3.0f, 2.0f, false, {0.5f, 0.5f, 0.5f, 0.5f}, 0.5f},
        {"transparent outline", true, 0.0f, false, 6.0f, -3.0f, 1.0f, false, {0, 0, 0, 0}, 0.0f},
        {"shadow with outline", true, 0.9f, true, 6.0f, -3.0f, 1.0f, false, {1, 8, 5, 1}, 8.0f},
        // An outline of zero opacity draws nothing, so the shadow alone decides.
        {"shadow, invisible outline", true, 0.0f, true, 6.0f, -3.0f, 1.0f, false, {0, 8, 5, 0}, 8.0f},
        {"shadow alone", false, 0.9f, true, 6.0f, -3.0f, 1.0f, false, {0, 8, 5, 0}, 8.0f},
        {"hanging tip", true, 0.9f, true, 3.0f, 9.0f, 1.0f, true, {2, 5, 2, 11}, 11.0f},
        {"hanging tip left", false, 0.9f, true, -4.0f, 2.0f, 2.0f, true, {5, 1, 1, 3}, 5.0f},
    };
    for (const Case& c : cases) {
        ri::VegetationRules rules;
        rules.texelsPerWorldUnit = c.s;
        rules.contact.outlineEnabled = c.outline;
        rules.contact.outlineOpacity = c.outlineOpacity;
        rules.contact.contactShadows = c.shadows;
        // The pair of offsets that a case does not test is set to zero, since the defaults of both
        // pairs are not zero and would add to the growth.
        rules.contact.contactShadowOffsetX = c.hanging ? 0.0f : c.ox;
        rules.contact.contactShadowOffsetY = c.hanging ? 0.0f : c.oy;
        rules.contact.hangingTipOffsetX = c.hanging ? c.ox : 0.0f;
        rules.contact.hangingTipOffsetY = c.hanging ? c.oy : 0.0f;
        const Growth g = GrowthOf(item, ri::ContactBounds(item, rules, c.hanging));
        EXPECT_FLOAT_EQ(g.left, c.growth.left) << c.name;
        EXPECT_FLOAT_EQ(g.right, c.growth.right) << c.name;
        EXPECT_FLOAT_EQ(g.top, c.growth.top) << c.name;
        EXPECT_FLOAT_EQ(g.bottom, c.growth.bottom) << c.name;
        EXPECT_FLOAT_EQ(ri::ContactReach(rules, c.hanging), c.reach) << c.name;
    }
}

TEST(VegetationTiles, TheBoundsAccumulatorUnitesOnlyRealRectangles) {
    ri::VegetationBounds bounds;
    // Rectangles without a real area must not start the bounds, or their corner at (5, 5) would
    // count as the first one.
    bounds.Add({5.0f, 5.0f, 0.0f, 10.0f});
    bounds.Add({5.0f, 5.0f, 10.0f, NAN});
    EXPECT_FALSE(bounds.hasBounds);

    bounds.Add({0.0f, 0.0f, 10.0f, 10.0f});
    ASSERT_TRUE(bounds.hasBounds);
    bounds.Add({-5.0f, 4.0f, 0.0f, 100.0f});  // zero width: ignored after the first too
    bounds.Add({20.0f, -3.0f, 5.0f, 5.0f});
    // The union runs from 0 to 25 in x and from -3 to 10 in y. Had the zero-width rectangle
    // counted, x would be -5 and the height 107.
    EXPECT_FLOAT_EQ(bounds.bounds.x, 0.0f);
    EXPECT_FLOAT_EQ(bounds.bounds.y, -3.0f);
    EXPECT_FLOAT_EQ(bounds.bounds.width, 25.0f);
    EXPECT_FLOAT_EQ(bounds.bounds.height, 13.0f);
}

TEST(VegetationTiles, TheOrderIsLayerThenStaticFirstThenPageAndKeepsTies) {
    struct Key {
        uint32_t layer;
        bool animated;
        uint32_t page;
        uint64_t tag;
    };
    // The tag records the input position. Tags 3 and 6 share layer, kind and page, as do 1 and 4,
    // so their order shows whether the sort is stable. Layer 0xFFFFFFFF has to come last, which a
    // signed comparison would get wrong.
    const Key input[] = {{2, false, 0, 0}, {1, true, 0, 1}, {1, false, 3, 2}, {1, false, 1, 3},
                         {1, true, 0, 4}, {0xFFFFFFFFu, false, 0, 5}, {1, false, 1, 6}};
    std::vector<ri::Tile> tiles;
    for (const Key& k : input) {
        ri::Tile tile;
        tile.layer = k.layer;
        tile.animated = k.animated;
        tile.atlasPage = k.page;
        tile.decor.push_back(k.tag);
        tiles.push_back(std::move(tile));
    }
    ri::SortTiles(tiles);
    std::vector<uint64_t> order;
    for (const ri::Tile& tile : tiles) order.push_back(tile.decor.at(0));
    EXPECT_EQ(order, (std::vector<uint64_t>{3, 6, 2, 1, 4, 0, 5}));
}

TEST(VegetationTiles, AMovedTileLeavesItsListsEmpty) {
    ri::Tile a;
    a.decor = {1, 2};
    a.supports = {3};
    a.accents = {4};
    ri::Tile b(std::move(a));
    EXPECT_EQ(b.decor.size(), 2u);
    // A vector that has been moved from by construction is empty, so the old tile no longer refers
    // to items that now belong to the new one.
    EXPECT_TRUE(a.decor.empty() && a.supports.empty() && a.accents.empty());  // NOLINT(bugprone-use-after-move)
}
