// The struck surface of an explosion on real tile and vector maps: the
// search's reach, normal, facing and tie-break, the point in open space, the
// history's slots, the captured triangles and the scorch list.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>

#include "core/game_map.h"
#include "core/game_state.h"
#include "infra/render/effects/projectile_effects.h"
#include "infra/render/effects/surface_impacts.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "tests/projectile_effects/projectile_effects_fixture.h"

namespace {

using infra::render_internal::CaptureImpactCollision;
using infra::render_internal::ImpactCollision;
using infra::render_internal::QueueSurfaceImpact;
using infra::render_internal::SurfaceImpact;
using infra::render_internal::SurfaceImpactHistory;

// Side of a map tile in world units. The tests place points by multiplying cell indices with it,
// so row 4 starts at y = 4 x 32 = 128.
constexpr float kT = 32.0f;

// Rows of '#' (solid), 'x' (solid, not hookable) and '.' (empty), row 0 on top.
core::GameMap Tiles(std::initializer_list<std::string> rows) {
    // The width comes from the first row alone, so the other rows must be at least that long;
    // extra characters in a longer row would be dropped.
    core::GameMap map;
    map.height = static_cast<int32_t>(rows.size());
    map.width = static_cast<int32_t>(rows.begin()->size());
    map.tiles.assign(static_cast<size_t>(map.width * map.height), core::MapTile{});
    int y = 0;
    for (const std::string& row : rows) {
        for (int x = 0; x < map.width; ++x) {
            const char c = row[static_cast<size_t>(x)];
            map.tiles[static_cast<size_t>(x + y * map.width)].type = c == '#' ? 1 : c == 'x' ? 2 : 0;
        }
        ++y;
    }
    return map;
}

// Builds a rectangle from its top-left corner, the points running clockwise on a screen whose y
// grows downwards. A shape that core::PrepareShape refuses fails the calling test but is still
// returned: ASSERT would not compile here, as it returns without a value.
core::MapShape Box(float x, float y, float w, float h, uint8_t type = 1) {
    core::MapShape shape;
    shape.type = type;
    shape.points = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    EXPECT_TRUE(core::PrepareShape(shape));
    return shape;
}

// The shapes keep the order of the list, so a place in the list is the index that a recorded
// impact reports as its shape.
core::GameMap Shapes(std::initializer_list<core::MapShape> shapes) {
    core::GameMap map;
    map.vectorMode = true;
    map.shapes.assign(shapes.begin(), shapes.end());
    return map;
}

// A floor whose top is y = 4 x 32 between x = 64 and 192, open above; the
// cells past the grid repeat the edge, so the floor runs on below.
core::GameMap Floor() {
    return Tiles({"........",
                  "........",
                  "........",
                  "........",
                  "..####..",
                  "..####.."});
}

// Returns the one active slot. Null stands both for no active slot and for two or more, so a
// non-null result proves there is exactly one, while a null result needs the counter beside it to
// prove that nothing was recorded.
const SurfaceImpact* Only(const SurfaceImpactHistory& history) {
    const SurfaceImpact* found = nullptr;
    for (const SurfaceImpact& slot : history.slots) {
        if (!slot.active) continue;
        if (found != nullptr) return nullptr;
        found = &slot;
    }
    return found;
}

// The heights close in on the reach outside a surface: 0.0399 units above the top still counts as
// contact and 0.05 does not.
TEST(SurfaceImpacts, AnExplosionJustAboveAFloorIsRecordedOnItsTopEdgeAndFartherUpNothing) {
    const core::GameMap map = Floor();
    const float top = 4.0f * kT;
    struct Case {
        float height;
        bool recorded;
    } cases[] = {{0.0f, true}, {0.03f, true}, {0.0399f, true}, {0.05f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SurfaceImpactHistory history;
        // Because y grows downwards, subtracting the height lifts the point above the floor. The
        // reference passed with it, 12 units up, marks the open side.
        const core::Vec2 at{100.0f, top - c.height};
        QueueSurfaceImpact(history, map, at, {100.0f, top - 12.0f});
        if (!c.recorded) {
            EXPECT_EQ(Only(history), nullptr);
            // A miss uses up no number, so the next recorded impact follows on without a gap.
            EXPECT_EQ(history.counter, 0u);
            continue;
        }
        const SurfaceImpact* impact = Only(history);
        ASSERT_NE(impact, nullptr);
        EXPECT_TRUE(impact->contacted);
        EXPECT_FLOAT_EQ(impact->contact.x, 100.0f);
        EXPECT_FLOAT_EQ(impact->contact.y, top);
        EXPECT_FLOAT_EQ(impact->normal.x, 0.0f);
        EXPECT_FLOAT_EQ(impact->normal.y, -1.0f);
        // The chips start six units out along the normal: 128 - 6 = 122, in the open above the
        // floor.
        EXPECT_FLOAT_EQ(impact->chipOrigin.y, top - 6.0f);
        // A shape of -1 marks a hit on the tile grid. The tile kind is then the type of the struck
        // cell, 1 for '#'.
        EXPECT_EQ(impact->shape, -1);
        EXPECT_EQ(impact->tileKind, 1);
        EXPECT_EQ(impact->age, 0.0f);
        // Number and counter are both 1 after the first strike: numbering starts at 1 and the
        // counter holds the last number given.
        EXPECT_EQ(impact->number, 1u);
        EXPECT_EQ(history.counter, 1u);
        EXPECT_TRUE(impact->collision.complete);
        EXPECT_GT(impact->collision.count, 0);
    }
}

// Inside a solid the reach is longer than outside: a depth of 0.8 is recorded and 1.2 is not,
// against less than 0.05 in the open. The contact is the point moved straight onto the edge, so
// (64.3, 64.9) ends at (64, 64.9).
TEST(SurfaceImpacts, APointInsideASolidTileFindsTheNearestExposedEdgeWithinItsReach) {
    // A block of kind 2 standing free: every side is exposed.
    const core::GameMap map = Tiles({"......", "......", "..xx..", "..xx..", "......", "......"});
    // Columns and rows 2 and 3 are solid, so the block spans 64 to 128 both ways. The points in
    // the table are set in from these sides by their depth.
    const float left = 2.0f * kT, top = 2.0f * kT, right = 4.0f * kT;
    struct Case {
        const char* name;
        core::Vec2 at;
        // An edge counts only when the reference lies on its outer side. In the last case the
        // reference is at y = 104, below the top edge at 64, so that edge is refused at a depth
        // that the first case accepts.
        core::Vec2 reference;
        bool recorded;
        core::Vec2 contact;
        core::Vec2 normal;
    } cases[] = {
        {"below the top", {100.0f, top + 0.8f}, {100.0f, top - 12.0f}, true, {100.0f, top}, {0.0f, -1.0f}},
        {"inside the right side", {right - 0.5f, top + 20.0f}, {right + 12.0f, top + 20.0f}, true,
         {right, top + 20.0f}, {1.0f, 0.0f}},
        {"nearer the left than the top", {left + 0.3f, top + 0.9f}, {left - 12.0f, top + 0.9f}, true,
         {left, top + 0.9f}, {-1.0f, 0.0f}},
        {"too deep", {100.0f, top + 1.2f}, {100.0f, top - 12.0f}, false, {}, {}},
        // The only edge in reach faces away from where the grenade came from.
        {"reference behind", {100.0f, top + 0.8f}, {100.0f, top + 40.0f}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceImpactHistory history;
        QueueSurfaceImpact(history, map, c.at, c.reference);
        const SurfaceImpact* impact = Only(history);
        if (!c.recorded) {
            EXPECT_EQ(impact, nullptr);
            continue;
        }
        ASSERT_NE(impact, nullptr);
        EXPECT_NEAR(impact->contact.x, c.contact.x, 1e-4f);
        EXPECT_NEAR(impact->contact.y, c.contact.y, 1e-4f);
        EXPECT_FLOAT_EQ(impact->normal.x, c.normal.x);
        EXPECT_FLOAT_EQ(impact->normal.y, c.normal.y);
        // The search takes a tile of kind 2 just as it takes kind 1; being hookable or not has no
        // bearing on being struck.
        EXPECT_EQ(impact->tileKind, 2);
    }
}

TEST(SurfaceImpacts, AtACornerTheEdgeFacingTheReferenceWinsAndAnExactTieKeepsTheFirst) {
    // The block's top-left corner: the top edge comes before the left one.
    const core::GameMap map = Tiles({"......", "......", "..##..", "..##..", "......", "......"});
    const core::Vec2 corner{2.0f * kT, 2.0f * kT};
    // The point lies 0.02 units outside on both axes, so the corner is the nearest point of both
    // edges, about 0.028 away and within reach. Distance cannot choose between them, which leaves
    // the facing.
    const core::Vec2 at{corner.x - 0.02f, corner.y - 0.02f};
    struct Case {
        core::Vec2 reference;
        core::Vec2 normal;
    } cases[] = {
        {{corner.x - 1.0f, corner.y - 1.0f}, {0.0f, -1.0f}},  // equal facing: the first
        {{corner.x - 2.0f, corner.y - 1.0f}, {-1.0f, 0.0f}},  // faces the left side more
        {{corner.x - 1.0f, corner.y - 2.0f}, {0.0f, -1.0f}},
    };
    // A reference offset of (-2, -1) leans more to the left than upwards and picks the left edge;
    // (-1, -2) picks the top. With (-1, -1) both face it equally, and the edge met first stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reference.x - corner.x << ", " << c.reference.y - corner.y);
        SurfaceImpactHistory history;
        QueueSurfaceImpact(history, map, at, c.reference);
        const SurfaceImpact* impact = Only(history);
        ASSERT_NE(impact, nullptr);
        // Whichever edge wins, the contact is the corner itself, so only the normal tells the
        // results apart.
        EXPECT_FLOAT_EQ(impact->contact.x, corner.x);
        EXPECT_FLOAT_EQ(impact->contact.y, corner.y);
        EXPECT_FLOAT_EQ(impact->normal.x, c.normal.x);
        EXPECT_FLOAT_EQ(impact->normal.y, c.normal.y);
    }
}

TEST(SurfaceImpacts, TheOutsidePointIsSixUnitsOutUnlessTheCeilingIsCloser) {
    // A floor shape (not hookable) at y = 100 and, in the second map, a ceiling 4 units above it.
    const core::MapShape floor = Box(0.0f, 100.0f, 400.0f, 50.0f, 2);
    // The ceiling spans y = 40 to 96, so the usual point six units above the floor, y = 94, would
    // lie in solid. The chips then start at the explosion's own point, y = 99.98.
    const core::MapShape ceiling = Box(0.0f, 40.0f, 400.0f, 56.0f, 2);
    struct Case {
        const char* name;
        core::GameMap map;
        float outsideY;
    } cases[] = {{"open", Shapes({floor}), 94.0f}, {"low ceiling", Shapes({ceiling, floor}), 100.0f - 0.02f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceImpactHistory history;
        // The reference at y = 98 stays inside the four-unit gap, so the same call suits both
        // maps.
        QueueSurfaceImpact(history, c.map, {200.0f, 99.98f}, {200.0f, 98.0f});
        // The floor is last in both maps, so the shape index expected below is 0 for the open map
        // and 1 under the ceiling.
        const SurfaceImpact* impact = Only(history);
        ASSERT_NE(impact, nullptr);
        EXPECT_FLOAT_EQ(impact->normal.y, -1.0f);
        EXPECT_FLOAT_EQ(impact->chipOrigin.x, 200.0f);
        EXPECT_NEAR(impact->chipOrigin.y, c.outsideY, 1e-4f);
        // A shape hit names the shape and its kind.
        EXPECT_EQ(impact->shape, static_cast<int32_t>(c.map.shapes.size() - 1));
        EXPECT_EQ(impact->tileKind, 2);
    }
}

TEST(SurfaceImpacts, FreeSlotsFillFirstThenTheOldestIsReplaced) {
    const core::GameMap map = Floor();
    const float top = 4.0f * kT;
    SurfaceImpactHistory history;
    // Each strike lands 0.01 units above the floor, within reach, as long as x stays between 64
    // and 192. The x value then tells which strike a slot holds.
    const auto strike = [&](float x) { QueueSurfaceImpact(history, map, {x, top - 0.01f}, {x, top - 12.0f}); };
    for (int i = 0; i < 16; ++i) strike(70.0f + static_cast<float>(i));
    for (size_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(history.slots[i].active);
        EXPECT_EQ(history.slots[i].number, i + 1);
        // Equal ages leave the two slots raised below as the only candidates for the oldest.
        history.slots[i].age = 1.0f;
    }
    history.slots[5].age = 7.0f;
    history.slots[9].age = 7.0f;  // as old as slot 5, later in order
    // Slots 5 and 9 tie at age 7, and the lower index gives way: strike 17 overwrites slot 5 and
    // resets its age, while slot 9 keeps number 10.
    strike(120.0f);
    EXPECT_FLOAT_EQ(history.slots[5].contact.x, 120.0f);
    EXPECT_EQ(history.slots[5].number, 17u);
    EXPECT_EQ(history.slots[5].age, 0.0f);
    EXPECT_EQ(history.slots[9].number, 10u);

    // An expired slot is taken before any live one, however old.
    history.slots[12].active = false;
    // Slot 9 is now the oldest live one, yet number 18 goes to slot 12: a free slot is looked for
    // before ages are compared.
    strike(130.0f);
    EXPECT_EQ(history.slots[12].number, 18u);
    EXPECT_EQ(history.slots[9].number, 10u);
}

TEST(SurfaceImpacts, PointsThatAreNotFiniteOrFarOutAreIgnored) {
    const core::GameMap map = Floor();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // This point is within reach of the floor, so when it is paired with a bad one the refusal
    // cannot be blamed on distance.
    const core::Vec2 good{100.0f, 4.0f * kT - 0.01f};
    const core::Vec2 points[] = {{nan, good.y}, {good.x, inf}, {100001.0f, good.y}};
    for (const core::Vec2& bad : points) {
        SurfaceImpactHistory history;
        // Each bad point is tried first as the explosion and then as the reference, since both
        // arguments have to be checked before the search.
        QueueSurfaceImpact(history, map, bad, good);
        QueueSurfaceImpact(history, map, good, bad);
        EXPECT_EQ(history.counter, 0u);
        EXPECT_EQ(Only(history), nullptr);
    }
}

TEST(SurfaceImpacts, TileRunsMergeDownOnlyWhileConsecutiveRowsHaveTheSameRun) {
    // Rows 1 and 2 have the run 1..3, row 3 the run 1..4: two rectangles.
    const core::GameMap map = Tiles({"..........",
                                     ".###......",
                                     ".###......",
                                     ".####.....",
                                     "..........",
                                     ".........."});
    // The window spans 20 to 140 on both axes and touches columns and rows 0 to 4. Rectangles are
    // not clipped to it: row 3's run reaches x = 160.
    const ImpactCollision capture = CaptureImpactCollision(map, {80.0f, 80.0f}, 60.0f);
    ASSERT_TRUE(capture.complete);
    // Two rectangles of two triangles each. Without merging, the three rows would give six.
    ASSERT_EQ(capture.count, 4);
    // Gives corner k of triangle t. The first triangle of a rectangle runs top-left, top-right,
    // bottom-right; the second ends at the bottom-left.
    const auto corner = [&](int t, int k) { return capture.triangles[static_cast<size_t>(t)][static_cast<size_t>(k)]; };
    // The merged rectangle closes when row 3 ends: (32, 32) to (128, 96).
    EXPECT_EQ(corner(0, 0), (core::Vec2{32.0f, 32.0f}));
    EXPECT_EQ(corner(0, 1), (core::Vec2{128.0f, 32.0f}));
    EXPECT_EQ(corner(0, 2), (core::Vec2{128.0f, 96.0f}));
    EXPECT_EQ(corner(1, 2), (core::Vec2{32.0f, 96.0f}));
    // Row 3's own rectangle: (32, 96) to (160, 128).
    EXPECT_EQ(corner(2, 0), (core::Vec2{32.0f, 96.0f}));
    EXPECT_EQ(corner(2, 2), (core::Vec2{160.0f, 128.0f}));
    EXPECT_EQ(corner(3, 2), (core::Vec2{32.0f, 128.0f}));
}

TEST(SurfaceImpacts, ACaptureOfMoreThanThirtyTwoTrianglesOrARefusedOneIsEmptyAndIncomplete) {
    // A checkerboard: every solid cell is a run of its own.
    core::GameMap checker = Tiles({"................"});
    // The single row above only supplies a map to start from; its size and tiles are replaced here
    // by a 16 x 16 grid.
    checker.width = 16;
    checker.height = 16;
    checker.tiles.assign(256, core::MapTile{});
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) checker.tiles[static_cast<size_t>(x + 16 * y)].type = (x + y) % 2 == 0 ? 1 : 0;
    }
    // Solid every other column; the rows past the grid repeat, so each column is one rectangle.
    std::string stripes;
    for (int x = 0; x < 40; ++x) stripes += x % 2 == 0 ? '#' : '.';
    const core::GameMap columns = Tiles({stripes, stripes, stripes});
    // The complete flag tells two empty results apart: true with a count of 0 means no terrain in
    // the window, false means the capture was refused or needed more than 32 triangles. An
    // overflowing capture is emptied, not cut off at 32.
    struct Case {
        const char* name;
        const core::GameMap* map;
        core::Vec2 centre;
        float half;
        bool complete;
        int count;
    };
    const core::GameMap open = Tiles({"....", "....", "....", "...."});
    // A box gives two triangles. With the centre at y = -100 the window ends at y = 60, above the
    // box's top at 100, so that capture is empty yet complete.
    const core::GameMap box = Shapes({Box(0.0f, 100.0f, 400.0f, 50.0f)});
    // The first checkerboard window, 78 to 178, covers 4 x 4 cells, of which 8 are solid: 16
    // triangles. The first column window, 12 to 1012, covers columns 0 to 31, so 16 solid ones use
    // exactly 32 triangles. A half size of 520 reaches x = 1032 and takes in column 32, which
    // would make 34.
    const Case cases[] = {
        {"8 cells", &checker, {128.0f, 128.0f}, 50.0f, true, 16},
        {"many cells", &checker, {256.0f, 256.0f}, 160.0f, false, 0},
        {"16 columns", &columns, {512.0f, 48.0f}, 500.0f, true, 32},
        {"17 columns", &columns, {512.0f, 48.0f}, 520.0f, false, 0},
        {"open air", &open, {64.0f, 64.0f}, 20.0f, true, 0},
        {"one box shape", &box, {200.0f, 100.0f}, 160.0f, true, 2},
        {"box out of reach", &box, {200.0f, -100.0f}, 160.0f, true, 0},
        {"half size 0", &box, {200.0f, 100.0f}, 0.0f, false, 0},
        {"half size above 1024", &box, {200.0f, 100.0f}, 1025.0f, false, 0},
        {"far out", &box, {200.0f, 100001.0f}, 160.0f, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImpactCollision capture = CaptureImpactCollision(*c.map, c.centre, c.half);
        EXPECT_EQ(capture.complete, c.complete);
        EXPECT_EQ(capture.count, c.count);
    }
}

TEST(SurfaceImpacts, ScorchesFadeOverSixtySecondsWithARadiusVariedByTheImpactNumber) {
    struct Case {
        float age;
        float opacity;
    } fades[] = {{0.0f, 0.72f}, {30.0f, 0.36f}, {59.999f, 0.0f}, {60.0f, 0.0f}, {-1.0f, 0.0f}};
    // Opacity starts at 0.72, is halved at 30 seconds and is gone at 60. A negative age also gives
    // 0 instead of something brighter than the start.
    for (const Case& c : fades) EXPECT_NEAR(infra::render_internal::ScorchOpacity(c.age), c.opacity, 1e-5f) << c.age;
    // The radius is 26 plus the remainder of 17 x number by 19. Number 1 gives 17 + 26 = 43,
    // number 20 the same because 340 % 19 = 17, and number 19 leaves 0 and so the smallest radius.
    EXPECT_FLOAT_EQ(infra::render_internal::ScorchRadius(1), 43.0f);
    EXPECT_FLOAT_EQ(infra::render_internal::ScorchRadius(20), 43.0f);
    EXPECT_FLOAT_EQ(infra::render_internal::ScorchRadius(19), 26.0f);
    // The product wraps at 32 bits before the remainder is taken, which gives 34 here; a wider
    // product would give 35. The expected value must therefore stay in unsigned 32-bit arithmetic.
    EXPECT_FLOAT_EQ(infra::render_internal::ScorchRadius(0xFFFFFFFFu), static_cast<float>((0xFFFFFFFFu * 17u) % 19u) + 26.0f);
}

TEST(SurfaceImpacts, TheScorchListTakesLiveImpactsInSlotOrderAndFindsTheReceiverShapeOneUnitIn) {
    auto state = std::make_unique<infra::render_internal::RenderState>();
    state->vectorMap = std::make_shared<infra::render_internal::VectorMapRenderState>();
    // The drawn terrain: a decor shape, then the floor the tile impact lies on.
    const core::GameMap drawn = Shapes({Box(500.0f, 0.0f, 10.0f, 10.0f, 0), Box(64.0f, 128.0f, 128.0f, 64.0f)});
    // The render state gets a bare pointer into this vector, so the map must outlive both calls
    // that prepare the scorches, and its shapes must not be resized.
    state->vectorMap->preparedShapes = drawn.shapes.data();
    state->vectorMap->preparedShapeCount = drawn.shapes.size();
    auto& slots = state->projectileEffects.impacts.slots;
    // The values are positional: the first flag is contacted, the last is active. One unit against
    // the normal from (100, 128) is (100, 129), which lies in drawn shape 1.
    slots[1] = {true, {100.0f, 128.0f}, {0.0f, -1.0f}, {}, -1, 1, {}, 30.0f, 20, true};
    // Only two shapes are drawn, so an index of 7 in the list can come only from the slot and not
    // from a search.
    slots[3] = {true, {300.0f, 40.0f}, {1.0f, 0.0f}, {}, 7, 0, {}, 0.0f, 0x1234, true};
    slots[4] = {true, {9.0f, 9.0f}, {0.0f, -1.0f}, {}, -1, 1, {}, 2.0f, 3, false};     // expired
    slots[5] = {true, {900.0f, 900.0f}, {0.0f, -1.0f}, {}, -1, 1, {}, 1.0f, 4, true};  // no receiver
    infra::render_internal::PrepareSurfaceScorches(*state);
    const auto& terrain = *state->vectorMap;
    // Slots 1, 3 and 5 are packed into entries 0, 1 and 2 without gaps.
    ASSERT_EQ(terrain.scorchCount, 3);
    // An entry of data holds the contact, radius and opacity; the matching entry of details holds
    // the normal, the receiver shape and the impact number.
    const auto& d = terrain.scorches.data;
    const auto& e = terrain.scorches.details;
    EXPECT_FLOAT_EQ(d[0].x, 100.0f);
    EXPECT_FLOAT_EQ(d[0].y, 128.0f);
    EXPECT_FLOAT_EQ(d[0].z, 43.0f);
    EXPECT_NEAR(d[0].w, 0.36f, 1e-5f);
    EXPECT_FLOAT_EQ(e[0].y, -1.0f);
    EXPECT_FLOAT_EQ(e[0].z, 1.0f);  // the floor, not the decor shape before it
    EXPECT_FLOAT_EQ(e[0].w, 20.0f);
    EXPECT_FLOAT_EQ(d[1].w, 0.72f);
    EXPECT_FLOAT_EQ(e[1].x, 1.0f);
    EXPECT_FLOAT_EQ(e[1].z, 7.0f);  // a shape hit keeps its shape
    // Only the low twelve bits of the number are passed on: 0x1234 becomes 0x234, which is 564.
    EXPECT_FLOAT_EQ(e[1].w, static_cast<float>(0x234));
    // The point one unit in, (900, 901), is in no drawn shape. The scorch stays in the list with
    // receiver -1.
    EXPECT_FLOAT_EQ(e[2].z, -1.0f);
    EXPECT_EQ(slots[1].shape, -1);  // the slot is not changed

    for (auto& slot : slots) slot.active = false;
    // The list is rebuilt on each call, so the count drops from 3 to 0 and no earlier scorch
    // lingers.
    infra::render_internal::PrepareSurfaceScorches(*state);
    EXPECT_EQ(terrain.scorchCount, 0);
}

class SurfaceImpactsMatch : public projectile_effects_test::ProjectileEffectsState {};

TEST_F(SurfaceImpactsMatch, AGrenadeOnTheFloorLeavesAnImpactWithItsTerrainAndAScorch) {
    using namespace projectile_effects_test;
    // The point comes from a ground search between 40 units above the platform's top and 8 below
    // it, so the test relies on that hit lying within the impact's reach.
    const core::Vec2 floor = GroundHit(game.map, kPlatformMiddle, kPlatformTop - 40.0f, kPlatformTop + 8.0f);
    Explode(0, floor);
    Frame();
    const auto& impacts = Effects().impacts;
    // Once for the explosion and once for the recorded impact.
    EXPECT_EQ(impacts.counter, 2u);
    const SurfaceImpact* impact = Only(impacts);
    ASSERT_NE(impact, nullptr);
    EXPECT_NEAR(impact->contact.y, kPlatformTop, 1e-3f);
    EXPECT_FLOAT_EQ(impact->normal.y, -1.0f);
    EXPECT_EQ(impact->number, 2u);
    EXPECT_TRUE(impact->collision.complete);
    EXPECT_GT(impact->collision.count, 0);
    // The seed follows the counter after both increments, 2 x 0.618034 = 1.236, and not its value
    // of 1 before the impact was recorded.
    EXPECT_NEAR(Effects().explosions[0].seed, 2.0f * 0.618034f, 1e-5f);

    infra::render_internal::PrepareSurfaceScorches(*state);
    ASSERT_EQ(state->vectorMap->scorchCount, 1);
    // An impact recorded in this frame still has the opacity of age 0.
    EXPECT_FLOAT_EQ(state->vectorMap->scorches.data[0].w, 0.72f);

    // In open air the explosion is counted and nothing is recorded.
    game.explosions[0].active = false;
    Frame();
    Explode(1, {kPlatformMiddle, kPlatformTop - 200.0f});
    Frame();
    // The explosion used a third number by itself. Finding a single active slot afterwards shows
    // that the first impact is still there and no second one joined it.
    EXPECT_EQ(impacts.counter, 3u);
    EXPECT_NE(Only(impacts), nullptr);
}

}  // namespace
