/*
 * Feeds small hand-made decor lists to BuildMossSupports and checks the capsules that come back.
 * Strips wraps a list of items in a visual, and Strip makes one 20 by 10 moss item, so a test
 * varies little more than position, rotation or asset. A capsule runs from a to b, or is a single
 * point, and its decor list holds the indices of the items it came from. The expected spans follow
 * from the item size: a strip reaches 8.8 to each side of its centre, 0.44 of its width.
 */
#include "infra/render/moss_supports.h"

#include <gtest/gtest.h>

#include "tests/vegetation/vegetation_fixtures.h"

namespace {

using infra::render_internal::BuildMossSupports;
using infra::render_internal::MossCapsule;
using vegetation_fixtures::Decor;

application::MapVisual Strips(std::initializer_list<application::MapDecor> decor) {
    application::MapVisual visual;
    visual.decor = decor;
    return visual;
}

application::MapDecor Strip(float x, float y, float rotation = 0.0f, const char* asset = "moss-x-strip") {
    application::MapDecor d = Decor(asset, x, y, 20, 10);
    d.rotation = rotation;
    return d;
}

TEST(MossSupports, NothingWithoutMossOnTheGivenLayers) {
    EXPECT_TRUE(BuildMossSupports(application::MapVisual{}, {2}, 1).empty());
    const auto visual = Strips({Strip(0, 0), Decor("fern", 0, 0, 20, 10)});
    EXPECT_TRUE(BuildMossSupports(visual, {3}, 1).empty());
    EXPECT_EQ(BuildMossSupports(visual, {2}, 1).size(), 1u);
}

TEST(MossSupports, TheQuantisedAlphaSkipsNearlyInvisibleMoss) {
    auto visual = Strips({Strip(0, 0)});
    // 0.001 of 255 is 0.255, which rounds to 0 and drops the item. The 0.002 below gives 0.51,
    // which rounds to 1, so the alpha comes back as 1/255.
    visual.decor[0].surface.opacity = 0.001f;
    EXPECT_TRUE(BuildMossSupports(visual, {2}, 1).empty());
    visual.decor[0].surface.opacity = 0.002f;
    const auto supports = BuildMossSupports(visual, {2}, 77);
    ASSERT_EQ(supports.size(), 1u);
    EXPECT_FLOAT_EQ(supports[0].alpha, 1.0f / 255.0f);
    EXPECT_EQ(supports[0].seed, 77u);
    EXPECT_EQ(supports[0].colour, 0xFFFFFFFFu);
}

TEST(MossSupports, StripsOnOneLineMergeAcrossGapsOfAtMostSeven) {
    // The first span ends at 8.8 and the second starts at 30 - 8.8 = 21.2, a gap of 12.4.
    const auto apart = BuildMossSupports(Strips({Strip(0, 0), Strip(30, 0)}), {2}, 1);
    ASSERT_EQ(apart.size(), 2u);
    EXPECT_FLOAT_EQ(apart[0].a.x, -8.8f);
    EXPECT_FLOAT_EQ(apart[0].b.x, 8.8f);
    EXPECT_FLOAT_EQ(apart[1].a.x, 21.2f);

    // Given out of order: the spans are sorted before merging.
    const auto merged = BuildMossSupports(Strips({Strip(24, 0), Strip(0, 0)}), {2}, 1);
    // From centres 0 and 24 the gap is 15.2 - 8.8 = 6.4, so one span runs from -8.8 to 24 + 8.8 =
    // 32.8.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_FALSE(merged[0].point);
    EXPECT_FLOAT_EQ(merged[0].a.x, -8.8f);
    EXPECT_FLOAT_EQ(merged[0].b.x, 32.8f);
    EXPECT_FLOAT_EQ(merged[0].a.y, 0.0f);
    // The indices follow the sorted spans, not the input order: item 1 sits at x 0 and comes
    // first.
    EXPECT_EQ(merged[0].decor, (std::vector<uint64_t>{1, 0}));

    // y 4 and 5 lie on lines 1 and 2: touching strips stay apart.
    EXPECT_EQ(BuildMossSupports(Strips({Strip(0, 4), Strip(10, 5)}), {2}, 1).size(), 2u);
    // A different tint is another group.
    auto tinted = Strips({Strip(0, 0), Strip(10, 0)});
    tinted.decor[1].surface.tint = 0x00FF00FFu;
    EXPECT_EQ(BuildMossSupports(tinted, {2}, 1).size(), 2u);
}

TEST(MossSupports, RotationDecidesBetweenLinesAndPoints) {
    const auto diagonal = BuildMossSupports(Strips({Strip(10, 10, 45)}), {2}, 1);
    ASSERT_EQ(diagonal.size(), 1u);
    EXPECT_TRUE(diagonal[0].point);
    EXPECT_EQ(diagonal[0].a.x, diagonal[0].b.x);

    const auto upright = BuildMossSupports(Strips({Strip(10, 40, 90)}), {2}, 1);
    ASSERT_EQ(upright.size(), 1u);
    EXPECT_FALSE(upright[0].point);
    EXPECT_FLOAT_EQ(upright[0].a.x, 10.0f);
    EXPECT_FLOAT_EQ(upright[0].a.y, 31.2f);
    EXPECT_FLOAT_EQ(upright[0].b.y, 48.8f);

    // Ten degrees still counts as level: the span is laid flat through the centre, so y stays 40
    // and x starts at 10 - 8.8.
    const auto tilted = BuildMossSupports(Strips({Strip(10, 40, 10)}), {2}, 1);
    ASSERT_EQ(tilted.size(), 1u);
    EXPECT_FALSE(tilted[0].point);
    EXPECT_FLOAT_EQ(tilted[0].a.y, 40.0f);
    EXPECT_FLOAT_EQ(tilted[0].a.x, 1.2f);
}

TEST(MossSupports, PocketsInOneCellShareTheFirstItemsPoint) {
    const auto supports = BuildMossSupports(
        Strips({Strip(1, 1, 0, "moss-pocket"), Strip(3, 2, 0, "moss-pocket"), Strip(40, 1, 0, "moss-pocket")}), {2}, 1);
    ASSERT_EQ(supports.size(), 2u);
    EXPECT_TRUE(supports[0].point);
    EXPECT_FLOAT_EQ(supports[0].a.x, 1.0f);
    EXPECT_FLOAT_EQ(supports[0].a.y, 1.0f);
    EXPECT_EQ(supports[0].decor, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(supports[1].decor, (std::vector<uint64_t>{2}));
}

TEST(MossSupports, TheOffsetOfEachMossKindMovesTheSupportAlongTheItem) {
    struct Case {
        const char* asset;
        bool flipped;
        float dy;
    };
    const Case cases[] = {
        {"moss-a-ledge", false, 3.515625f},
        {"moss-a-ledge", true, -3.515625f},
        {"moss-b-ledge", false, -0.999999f},
        {"moss-c-ledge", false, -0.999999f},
        {"mortar-joint", false, 0.0f},
    };
    for (const Case& c : cases) {
        application::MapDecor item = Decor(c.asset, 30, 300, 40, 100);
        item.flipY = c.flipped;
        const auto supports = BuildMossSupports(Strips({item}), {2}, 1);
        ASSERT_EQ(supports.size(), 1u) << c.asset;
        // Flipping the item negates its offset. Floats near 300 lie about 0.00003 apart, so the
        // sum is compared with a tolerance.
        EXPECT_NEAR(supports[0].a.y, 300.0f + c.dy, 1e-4f) << c.asset << " flipped " << c.flipped;
    }
}

}  // namespace
