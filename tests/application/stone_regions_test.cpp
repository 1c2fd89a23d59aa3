/*
 * Checks how stone shapes of a map are merged into regions, by building small maps by hand and
 * comparing the resulting boundary segments exactly. RegionShape lists go through BuildRegionMap,
 * which yields a map and a matching visual, and both are handed to one of two functions.
 * StoneGenerationRegions groups by link and gives footprints with outline, bounds and seams, while
 * StoneInteriorRegions groups by touch and gives fields with segments, range and strength. Each
 * result has one pointer per shape, in shape order: members of a region hold the same pointer, and
 * a shape without a region holds null.
 */
#include "application/stone_regions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/map_shape.h"

namespace {

using application::StoneBoundary;

// Stays an aggregate whose field order matters, since tests brace-initialise it with points alone
// or with points, type and link. A link of 0 means unlinked. The last three fields end up in the
// material's detail settings.
struct RegionShape {
    std::vector<core::Vec2> points;
    uint8_t type = 1;
    uint32_t link = 0;
    bool darkening = false;
    float range = 128.0f;
    float strength = 1.0f;
};

RegionShape RegionSquare(float x, float y, float side, uint32_t link = 0, uint8_t type = 1) {
    RegionShape shape;
    // The corner order fixes the direction of the edges: (0,0) to (10,0) to (10,10) to (0,10) for
    // a side of 10 at the origin. Expected segments are written in this direction, so reversing it
    // would break them.
    shape.points = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
    shape.link = link;
    shape.type = type;
    return shape;
}

struct RegionMap {
    core::GameMap map;
    application::MapVisual visual;
};

RegionMap BuildRegionMap(const std::vector<RegionShape>& shapes) {
    RegionMap result;
    result.map.vectorMode = true;
    for (const RegionShape& s : shapes) {
        core::MapShape shape;
        shape.type = s.type;
        shape.points = s.points;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return a map.
        EXPECT_TRUE(core::PrepareShape(shape));
        result.map.shapes.push_back(shape);
        application::ShapeAppearance appearance;
        appearance.material.kind = 1;
        appearance.material.enabled = true;
        appearance.material.detailEnabled = s.darkening;
        appearance.material.detailSize = s.range;
        appearance.material.detailStrength = s.strength;
        appearance.stoneLink = s.link;
        // Pushed in step with the shape above, so that index i names the same shape in both lists.
        result.visual.appearances.push_back(appearance);
    }
    return result;
}

bool SameSegment(const StoneBoundary& a, const StoneBoundary& b) {
    // Exact float comparison works because the tests use small whole coordinates, which floats
    // hold without rounding. Swapped ends count as a different segment.
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

// The segments as an unordered set, each compared with its direction.
void ExpectSegments(std::vector<StoneBoundary> actual, std::vector<StoneBoundary> expected) {
    // Both lists are copies, so sorting here leaves the caller's outline as it was returned, and a
    // test can still check its order afterwards.
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    // Keeps the loop from indexing past the shorter list. It leaves only this helper; the calling
    // test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_TRUE(SameSegment(actual[i], expected[i]))
            << i << ": (" << actual[i].x0 << ", " << actual[i].y0 << ") - (" << actual[i].x1 << ", " << actual[i].y1
            << ")";
    }
}

// Two 10 x 10 squares side by side, sharing the edge x = 10.
const std::vector<StoneBoundary> kPairOutline = {
    {0, 0, 10, 0}, {10, 10, 0, 10}, {0, 10, 0, 0}, {10, 0, 20, 0}, {20, 0, 20, 10}, {20, 10, 10, 10}};

TEST(StoneGenerationRegions, LinkedSquaresShareTheOutlineOfTheirUnion) {
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10, 7), RegionSquare(10, 0, 10, 7)});
    const auto footprints = application::StoneGenerationRegions(m.map, m.visual);
    ASSERT_EQ(footprints.size(), 2u);
    ASSERT_NE(footprints[0], nullptr);
    // Compares pointers, not contents: both members must refer to one shared footprint.
    EXPECT_EQ(footprints[0], footprints[1]);
    const application::StoneFootprint& f = *footprints[0];
    EXPECT_EQ(f.bounds, (std::array<float, 4>{0, 0, 20, 10}));
    // The shared edge runs from (10,0) to (10,10) in the left square and back in the right one, so
    // both copies drop out and six of the eight edges remain.
    ExpectSegments(f.outline, kPairOutline);
    EXPECT_TRUE(std::is_sorted(f.outline.begin(), f.outline.end()));
    EXPECT_TRUE(f.seams.empty());
}

TEST(StoneGenerationRegions, ShapesOfTwoTypesMeetAtOneSeam) {
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10, 7, 1), RegionSquare(10, 0, 10, 7, 2)});
    const auto footprints = application::StoneGenerationRegions(m.map, m.visual);
    ASSERT_NE(footprints[1], nullptr);
    ExpectSegments(footprints[1]->outline, kPairOutline);
    // Both squares cut the shared edge, in opposite directions: one seam, lower end first.
    ASSERT_EQ(footprints[1]->seams.size(), 1u);
    EXPECT_TRUE(SameSegment(footprints[1]->seams[0], {10, 0, 10, 10}));
}

TEST(StoneGenerationRegions, MembersWithoutARegionGetNothing) {
    // A lone linked square, two unlinked touching squares, and two linked squares of other links.
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10, 3), RegionSquare(20, 0, 10), RegionSquare(30, 0, 10),
                                        RegionSquare(50, 0, 10, 4), RegionSquare(60, 0, 10, 5)});
    for (const auto& footprint : application::StoneGenerationRegions(m.map, m.visual)) EXPECT_EQ(footprint, nullptr);

    RegionMap plain = BuildRegionMap({RegionSquare(0, 0, 10, 7), RegionSquare(10, 0, 10, 7)});
    // The same linked pair gets a footprint in the first test. With the second square's kind
    // changed, link 7 has just one member of kind 1 left, which is not enough for a region.
    plain.visual.appearances[1].material.kind = 2;
    for (const auto& footprint : application::StoneGenerationRegions(plain.map, plain.visual)) {
        EXPECT_EQ(footprint, nullptr);
    }
}

TEST(StoneGenerationRegions, CoveredMembersAddNoOutline) {
    // A small square inside a larger one, and two identical squares: each edge once.
    const RegionMap inner = BuildRegionMap({RegionSquare(0, 0, 20, 1), RegionSquare(5, 5, 4, 1)});
    const auto nested = application::StoneGenerationRegions(inner.map, inner.visual);
    ASSERT_NE(nested[1], nullptr);
    // The small square spans 5 to 9 on both axes, strictly inside 0 to 20, so all four of its
    // edges are covered.
    ExpectSegments(nested[1]->outline, {{0, 0, 20, 0}, {20, 0, 20, 20}, {20, 20, 0, 20}, {0, 20, 0, 0}});

    const RegionMap twins = BuildRegionMap({RegionSquare(0, 0, 10, 1), RegionSquare(0, 0, 10, 1)});
    const auto doubled = application::StoneGenerationRegions(twins.map, twins.visual);
    ASSERT_NE(doubled[0], nullptr);
    // Here the coinciding edges run in the same direction, so one copy of each stays, unlike the
    // opposed edges of neighbouring squares, where both go.
    ExpectSegments(doubled[0]->outline, {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}});
}

TEST(StoneGenerationRegions, OverlappingCollinearEdgesAreCutWhereTheyMeet) {
    // A 10-wide square under a 20-wide bar whose top edge runs past it: the
    // bar's top is split at x = 10 and only its uncovered part is outline.
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10, 2), {{{0, 10}, {20, 10}, {20, 14}, {0, 14}}, 1, 2}});
    const auto footprints = application::StoneGenerationRegions(m.map, m.visual);
    ASSERT_NE(footprints[0], nullptr);
    // The square's edge from (10,10) to (0,10) meets the bar's opposed edge over x = 0 to 10, and
    // both vanish there. The bar keeps (10,10) to (20,10), giving three square edges and four bar
    // segments.
    ExpectSegments(footprints[0]->outline,
                   {{0, 0, 10, 0}, {10, 0, 10, 10}, {0, 10, 0, 0}, {10, 10, 20, 10}, {20, 10, 20, 14}, {20, 14, 0, 14},
                    {0, 14, 0, 10}});
}

TEST(StoneInteriorRegions, NoDarkeningGivesNoFields) {
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10), RegionSquare(10, 0, 10)});
    const auto fields = application::StoneInteriorRegions(m.map, m.visual);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], nullptr);
    EXPECT_EQ(fields[1], nullptr);
}

TEST(StoneInteriorRegions, TouchingShapesShareTheFlaggedMembersField) {
    RegionShape flagged = RegionSquare(10, 0, 10);
    flagged.darkening = true;
    flagged.range = 300.0f;
    flagged.strength = 0.25f;
    // All links are 0, so only contact can join the first two squares. Their areas are equal too,
    // so the flag must decide whose settings are used: the lower index would give the default
    // range of 128. The third square starts 20 units beyond the second.
    const RegionMap m = BuildRegionMap({RegionSquare(0, 0, 10), flagged, RegionSquare(40, 0, 10)});
    const auto fields = application::StoneInteriorRegions(m.map, m.visual);
    ASSERT_NE(fields[0], nullptr);
    EXPECT_EQ(fields[0], fields[1]);
    EXPECT_EQ(fields[2], nullptr);  // alone and without the flag
    EXPECT_EQ(fields[0]->range, 300.0f);
    EXPECT_EQ(fields[0]->strength, 0.25f);
    ExpectSegments(fields[0]->segments, kPairOutline);
}

TEST(StoneInteriorRegions, GroupsFollowTheTouchTest) {
    RegionShape a = RegionSquare(0, 0, 10);
    RegionShape corner = RegionSquare(10, 10, 10);
    // Its bounds overlap the first triangle's, its outline stays clear of it.
    RegionShape lower{{{0, 40}, {10, 40}, {0, 50}}};
    // The slanted sides lie on x + y = 50 for the first triangle and x + y = 54 for this one, so
    // they run parallel without meeting.
    RegionShape upper{{{10, 50}, {10, 44}, {4, 50}}};
    // Flagging all four gives every group a field, so separate groups show up as different
    // pointers instead of nulls. It must happen before the shapes are copied into the list below.
    for (RegionShape* s : {&a, &corner, &lower, &upper}) s->darkening = true;
    const RegionMap m = BuildRegionMap({a, corner, lower, upper});
    const auto fields = application::StoneInteriorRegions(m.map, m.visual);
    ASSERT_NE(fields[0], nullptr);
    EXPECT_EQ(fields[0], fields[1]);  // sharing only a corner point is touching
    // Meeting at a point removes no edge, so both squares keep their four.
    EXPECT_EQ(fields[0]->segments.size(), 8u);
    ASSERT_NE(fields[2], nullptr);
    ASSERT_NE(fields[3], nullptr);
    EXPECT_NE(fields[2], fields[3]);
    EXPECT_NE(fields[2], fields[0]);
    EXPECT_EQ(fields[2]->segments.size(), 3u);
    EXPECT_EQ(fields[3]->segments.size(), 3u);
}

TEST(StoneInteriorRegions, EqualAreasPickTheLowestShapeIndex) {
    // Shape 0 lies right of shape 1, so the sweep meets shape 1 first.
    RegionShape right = RegionSquare(10, 0, 10);
    RegionShape left = RegionSquare(0, 0, 10);
    RegionShape big = RegionSquare(0, 30, 20);
    RegionShape small = RegionSquare(20, 30, 10);
    right.range = 100.0f;
    left.range = 200.0f;
    big.range = 400.0f;
    small.range = 500.0f;
    for (RegionShape* s : {&right, &left, &big, &small}) s->darkening = true;
    // List order sets the indices: right is 0, left 1, small 2 and big 3. Small comes before big
    // so that area and index disagree in that pair. The pairs stay apart because one ends at y =
    // 10 and the other starts at y = 30.
    const RegionMap m = BuildRegionMap({right, left, small, big});
    const auto fields = application::StoneInteriorRegions(m.map, m.visual);
    ASSERT_NE(fields[0], nullptr);
    EXPECT_EQ(fields[0], fields[1]);
    // Both areas are 100, so index 0 decides; the distinct ranges reveal which member was picked.
    EXPECT_EQ(fields[0]->range, 100.0f);
    ASSERT_NE(fields[2], nullptr);
    EXPECT_EQ(fields[2], fields[3]);
    EXPECT_EQ(fields[2]->range, 400.0f);  // the larger area wins over the lower index
}

}  // namespace
