/*
 * Checks flora placement, from whole BuildFlora runs over small maps down to its single helpers.
 * Built plants are checked one by one, or condensed by Hash so that two builds can be compared as
 * one number. Sizing, foot, bounds, clearance and strip rows are tested on plants set up by hand,
 * where the expected values can be worked out on paper. The tests build their own maps and
 * catalogs, so they share no state and can run in any order. y grows downward throughout: a floor
 * is the edge of a block with the smaller y.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "infra/render/flora/flora_placement.h"
#include "tests/flora/flora_fixtures.h"
#include "tests/flora/flora_maps.h"

namespace {

using infra::render_internal::BuildFlora;
using infra::render_internal::FloraBodyBounds;
using infra::render_internal::FloraCatalog;
using infra::render_internal::FloraFootRoot;
using infra::render_internal::FloraInstance;
using infra::render_internal::FloraRules;
using infra::render_internal::FloraStripRows;
using infra::render_internal::FloraSupport;
using infra::render_internal::kFloraSeed;
namespace flora = infra::render_internal::flora;
using flora_fixtures::VectorMap;

// FNV-1a over every field of every plant, field by field so that padding stays out.
uint64_t Hash(const std::vector<FloraInstance>& plants) {
    // The running value is carried through all plants, so their order counts as well as their
    // fields. A field left out below would let two builds differ in it and still compare equal.
    uint64_t h = 0xcbf29ce484222325ull;
    auto bytes = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001b3ull;
    };
    // Floats go in by bit pattern, which is stricter than ==: 0.0 and -0.0 hash differently.
    auto f = [&](float v) { bytes(&v, sizeof v); };
    // Flags and small integers are widened to 32 bits first, so a bool adds four bytes holding 0
    // or 1.
    auto u = [&](uint32_t v) { bytes(&v, sizeof v); };
    auto rect = [&](const infra::render_internal::FloraRect& r) { f(r.left), f(r.top), f(r.right), f(r.bottom); };
    for (const FloraInstance& p : plants) {
        f(p.position.x), f(p.position.y), f(p.width), f(p.height);
        rect(p.body.body), f(p.body.pivotX), f(p.body.pivotY), rect(p.body.bounds);
        f(p.body.baseLeft), f(p.body.baseRight), rect(p.body.root), u(p.body.measured);
        f(p.size), f(p.footDepth), f(p.centreMoss), f(p.meanMoss);
        u(p.family), u(p.variant), u(p.key), u(p.group), f(p.angle);
        u(p.giant), u(p.attached), u(p.mossRooted), u(p.flipped), u(p.colonyCandidate);
    }
    return h;
}

float Distance(const FloraInstance& p, const FloraInstance& q) {
    return std::sqrt(core::LengthSquared(p.position - q.position));
}

TEST(FloraPlacement, TheArenaGrowsTheSamePlantsOnEveryRun) {
    const core::GameMap map = flora_fixtures::Arena();
    const FloraCatalog catalog = flora_fixtures::Catalog();
    const auto supports = flora_fixtures::ArenaSupports();
    const std::vector<FloraInstance> first = BuildFlora(map, catalog, supports, kFloraSeed, FloraRules{});
    // The second run gets its own copy of the map, so equal results cannot come from something the
    // first run left behind in the map object.
    const std::vector<FloraInstance> second = BuildFlora(core::GameMap(map), catalog, supports, kFloraSeed, FloraRules{});
    // Printed so that two processes can be compared.
    std::printf("flora arena: %zu plants, FNV-1a %016llx\n", first.size(),
                static_cast<unsigned long long>(Hash(first)));
    EXPECT_EQ(Hash(first), Hash(second));
    // Stops the test on a mismatch, before the loop below examines the first build.
    ASSERT_EQ(first.size(), second.size());

    size_t upright = 0, wall = 0, mossRooted = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        const FloraInstance& p = first[i];
        if (i > 0) {
            // Strictly rising keys prove two things at once: the plants are sorted and no key
            // occurs twice.
            EXPECT_LT(first[i - 1].key, p.key);
        }
        // The key can be recomputed from the finished plant, so position must not change after the
        // key is taken.
        EXPECT_EQ(p.key, flora::Key(p.position, kFloraSeed));
        EXPECT_FALSE(p.giant);  // giants are elected later
        EXPECT_LT(p.variant, 3u);
        EXPECT_FALSE(catalog.families[p.family].giant);
        // Moss-rooted plants are attached too, so they must be sorted out first. Otherwise they
        // would count as wall plants and have to pass the 90 degree check.
        if (p.mossRooted) {
            ++mossRooted;
            EXPECT_TRUE(p.attached);
            EXPECT_TRUE(catalog.families[p.family].fungus);
        } else if (p.attached) {
            ++wall;
            EXPECT_TRUE(catalog.families[p.family].fungus);
            EXPECT_EQ(std::fabs(p.angle), 90.0f);
            // Open to +x on the pillar's right face, to -x on its left.
            EXPECT_EQ(p.angle > 0.0f, p.position.x > 2550.0f);
        } else {
            ++upright;
            EXPECT_EQ(p.angle, 0.0f);
        }
    }
    // These minimums keep the loop from passing on nothing: the arena has to yield all three kinds
    // of plant for their branches to have been tested.
    EXPECT_GT(upright, 20u);
    EXPECT_GT(wall, 0u);
    EXPECT_GT(mossRooted, 0u);
    EXPECT_LE(mossRooted, 20u);  // at most 10 face sites, two plants each
    // Changing the seed changes the plants.
    EXPECT_NE(Hash(BuildFlora(map, catalog, supports, kFloraSeed + 1, FloraRules{})), Hash(first));
}

TEST(FloraPlacement, NothingGrowsWithoutAVectorMapAValidCatalogABudgetOrASize) {
    const core::GameMap arena = flora_fixtures::Arena();
    const FloraCatalog catalog = flora_fixtures::Catalog();
    const auto supports = flora_fixtures::ArenaSupports();
    // The baseline: these same inputs do grow plants, so an empty result further down is caused by
    // the one thing changed there.
    ASSERT_FALSE(BuildFlora(arena, catalog, supports, kFloraSeed, FloraRules{}).empty());

    core::GameMap tiles;
    // Gives the map ground made of tiles, 100 of them in row 20, but no vector shapes. Ground
    // alone is not enough for flora to grow.
    for (int x = 0; x < 100; ++x) tiles.tiles[static_cast<size_t>(x + 20 * tiles.width)] = core::MapTile{1, 0};
    EXPECT_TRUE(BuildFlora(tiles, catalog, supports, kFloraSeed, FloraRules{}).empty());

    FloraCatalog broken = catalog;
    // One unmeasured variant of one family is enough to reject the whole catalog; the build does
    // not carry on with the other families.
    broken.families[5].body[1].measured = false;  // as a failed atlas measurement leaves it
    EXPECT_TRUE(BuildFlora(arena, broken, supports, kFloraSeed, FloraRules{}).empty());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each rule set spoils a single field. NaN and infinity stand beside zero because NaN fails
    // every ordered comparison and infinity is above zero, so a plain test for values of zero or
    // less would let both through.
    for (FloraRules rules : {FloraRules{.plantBudget = 0}, FloraRules{.sizeScale = 0.0f},
                             FloraRules{.sizeScale = nan}, FloraRules{.clusterChance = 0.0f},
                             FloraRules{.clusterChance = std::numeric_limits<float>::infinity()}}) {
        EXPECT_TRUE(BuildFlora(arena, catalog, supports, kFloraSeed, rules).empty());
    }
}

TEST(FloraPlacement, FloorsTooShortOrTooSteepGrowNothing) {
    const FloraCatalog catalog = flora_fixtures::Catalog();
    // A cluster chance of 1 takes luck out of the test: an empty result then comes from the ground
    // and not from an unlucky draw.
    const FloraRules sure{.clusterChance = 1.0f};
    // A block 27 wide: its top is too short, its sides too steep, its bottom a ceiling.
    EXPECT_TRUE(BuildFlora(VectorMap({{500, 500, 527, 900}}), catalog, {}, kFloraSeed, sure).empty());
    // A long floor does grow.
    const auto plants = BuildFlora(VectorMap({{0, 500, 3000, 900}}), catalog, {}, kFloraSeed, sure);
    ASSERT_FALSE(plants.empty());
    for (const FloraInstance& p : plants) {
        // Exact equality holds because the floor is level and 500 has an exact float value. The x
        // limits keep plants 8 units from either end of the 3000 unit floor.
        EXPECT_EQ(p.position.y, 500.0f);
        EXPECT_GE(p.position.x, 8.0f);
        EXPECT_LE(p.position.x, 2992.0f);
    }
    // A slope rising 0.35 of its run grows nothing on it.
    core::GameMap slope;
    // Built by hand because VectorMap only makes upright rectangles. The steps are the same: drop
    // the default tiles, switch to vector mode, then add a prepared shape.
    slope.tiles.clear();
    slope.vectorMode = true;
    core::MapShape wedge;
    wedge.type = 1;
    // The top edge climbs from y 900 to y 200 over 2000 units, and 700 / 2000 = 0.35. The other
    // two edges are a vertical side and the underside, so no level floor is left.
    wedge.points = {{0, 900}, {2000, 200}, {2000, 900}};
    ASSERT_TRUE(core::PrepareShape(wedge));
    slope.shapes.push_back(wedge);
    EXPECT_TRUE(BuildFlora(slope, catalog, {}, kFloraSeed, sure).empty());
}

TEST(FloraPlacement, TheClusterSpacingIsClampedAndANaNSpacingTakesTheNarrowestCells) {
    const core::GameMap map = VectorMap({{0, 500, 3000, 900}});
    const FloraCatalog catalog = flora_fixtures::Catalog();
    // Hashes a whole build, so equal results mean that two spacings gave the same plants in every
    // field and not just the same number of them.
    auto grown = [&](float spacing) {
        return Hash(BuildFlora(map, catalog, {}, kFloraSeed, FloraRules{.clusterSpacing = spacing}));
    };
    // The accepted range is 96 to 256. 10 is raised to 96 and infinity is lowered to 256, while
    // NaN, which has no order, is sent to the lower end.
    EXPECT_EQ(grown(10.0f), grown(96.0f));
    EXPECT_EQ(grown(std::numeric_limits<float>::quiet_NaN()), grown(96.0f));
    EXPECT_EQ(grown(std::numeric_limits<float>::infinity()), grown(256.0f));
    // Shows that spacing matters on this map. Without it, the equalities above would also hold if
    // the rule were ignored.
    EXPECT_NE(grown(96.0f), grown(256.0f));
}

TEST(FloraPlacement, EmissionsOnOneQuarterUnitPointMakeOneCandidate) {
    // Positions are told apart on the quarter-unit grid, halves rounding away from zero.
    EXPECT_EQ(flora::Key({10.1f, -3.0f}, 7), flora::Key({10.0f, -3.05f}, 7));
    // In quarter units 10.125 is 40.5, which rounds to 41, while 10.0 is 40. On the negative side
    // -40.5 rounds to -41, the same cell as -10.25. Above, 10.1 gives 40.4 and -3.05 gives -12.2,
    // which fall back to 40 and -12.
    EXPECT_NE(flora::Key({10.125f, 0.0f}, 7), flora::Key({10.0f, 0.0f}, 7));
    EXPECT_EQ(flora::Key({-10.125f, 0.0f}, 7), flora::Key({-10.25f, 0.0f}, 7));
    // The seed is part of the key, so one point gets different keys under different seeds.
    EXPECT_NE(flora::Key({0.0f, 0.0f}, 7), flora::Key({0.0f, 0.0f}, 8));

    // The same supports given twice emit on the very same points: the repeats are dropped.
    const core::GameMap map = flora_fixtures::Arena();
    const FloraCatalog catalog = flora_fixtures::Catalog();
    std::vector<FloraSupport> supports = flora_fixtures::ArenaSupports();
    const auto once = BuildFlora(map, catalog, supports, kFloraSeed, FloraRules{});
    // The count is taken before the loop because push_back grows the vector; testing against
    // supports.size() would never end.
    const size_t count = supports.size();
    for (size_t i = 0; i < count; ++i) supports.push_back(supports[i]);
    const auto twice = BuildFlora(map, catalog, supports, kFloraSeed, FloraRules{});
    std::set<uint32_t> keys;
    // insert reports false in second when the key is already in the set, so this fails on the
    // first repeated key.
    for (const FloraInstance& p : twice) EXPECT_TRUE(keys.insert(p.key).second);
    size_t wallOnce = 0, wallTwice = 0;
    // Adds 1 for each plant attached to a wall and leaves out the moss-rooted ones. The test
    // compares this count alone and makes no claim about the totals of the other kinds.
    for (const FloraInstance& p : once) wallOnce += p.attached && !p.mossRooted;
    for (const FloraInstance& p : twice) wallTwice += p.attached && !p.mossRooted;
    EXPECT_EQ(wallOnce, wallTwice);
}

TEST(FloraPlacement, ThePlantBudgetAndTheHardCapBoundTheKeptPlants) {
    // Fifty floors of 4000 units with small plants hold far more than 4096 candidates.
    core::GameMap map;
    map.tiles.clear();
    map.vectorMode = true;
    for (int i = 0; i < 50; ++i) {
        // Floors lie 120 apart and are 20 thick, which leaves 100 units of air between them: one
        // spans 200 to 220 and the next starts at 320. The size scale of 0.3 keeps the plants
        // small enough for that gap.
        const float y = 200.0f + 120.0f * static_cast<float>(i);
        map.shapes.push_back(flora_fixtures::Block(0, y, 4000, y + 20));
    }
    const FloraCatalog catalog = flora_fixtures::Catalog();
    FloraRules rules{.clusterSpacing = 96.0f, .clusterChance = 0.82f, .sizeScale = 0.3f};
    rules.plantBudget = 5000;
    // The budget of 5000 is above the hard cap, so the cap decides. With 1536 below, the budget
    // decides. Both sizes are exact, which needs more surviving candidates than either limit.
    EXPECT_EQ(BuildFlora(map, catalog, {}, kFloraSeed, rules).size(), 4096u);
    rules.plantBudget = 1536;
    const auto kept = BuildFlora(map, catalog, {}, kFloraSeed, rules);
    EXPECT_EQ(kept.size(), 1536u);
    // The thinning walks the candidates in key order and stops when full.
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1].key, kept[i].key);
}

TEST(FloraPlacement, KeptPlantsKeepTheirSpacingRadius) {
    const core::GameMap map = flora_fixtures::Arena();
    const FloraCatalog catalog = flora_fixtures::Catalog();
    const auto supports = flora_fixtures::ArenaSupports();
    // The body is stored as fractions of the sprite cell, so its span times the cell width gives
    // the body width in world units.
    auto wide = [](const FloraInstance& p) { return (p.body.body.right - p.body.body.left) * p.width; };
    struct Case {
        float sizeScale;
        float least;  // the spacing radius of two plants whose widths pass the test below
        bool wideOnes;
    };
    // Large plants test the wide end of the spacing radius and small ones the narrow end: bodies
    // at least 40 wide stay 24 apart, bodies at most 13 wide stay 8 apart.
    for (const Case c : {Case{4.0f, 24.0f, true}, Case{0.2f, 8.0f, false}}) {
        SCOPED_TRACE(c.sizeScale);
        const auto plants = BuildFlora(map, catalog, supports, kFloraSeed, FloraRules{.sizeScale = c.sizeScale});
        ASSERT_GT(plants.size(), 10u);
        // Starts far above any real distance. If no pair passes the width test it stays there and
        // the upper limit after the loops fails, so the case cannot pass without having measured a
        // pair.
        float closest = 1e9f;
        for (size_t i = 0; i < plants.size(); ++i) {
            for (size_t j = i + 1; j < plants.size(); ++j) {
                // Holds for every pair, whatever the widths; the filter below only picks the pairs
                // used for the closest distance.
                EXPECT_GE(Distance(plants[i], plants[j]), flora::SpacingRadius(plants[i], plants[j]));
                const bool counted = c.wideOnes ? wide(plants[i]) >= 40.0f && wide(plants[j]) >= 40.0f
                                                : wide(plants[i]) <= 13.0f && wide(plants[j]) <= 13.0f;
                if (counted) closest = std::min(closest, Distance(plants[i], plants[j]));
            }
        }
        EXPECT_GE(closest, c.least);
        EXPECT_LT(closest, c.least + 6.0f);  // the radius, not some larger rule, held them apart
    }
}

TEST(FloraPlacement, SizingMirrorsTheBodyAndBuriesTheFoot) {
    infra::render_internal::FloraFamily family;
    // Only entry 1 of the family is filled in, matching the variant set below, so reading another
    // variant's entry would give other numbers.
    family.aspect[1] = 0.5f;
    family.body[1].body = {0.1f, 0.2f, 0.7f, 0.9f};
    family.body[1].bounds = {0.05f, 0.1f, 0.8f, 1.0f};
    family.body[1].root = {0.3f, 0.8f, 0.4f, 0.9f};
    family.body[1].baseLeft = 0.25f;
    family.body[1].baseRight = 0.45f;
    family.body[1].pivotX = 0.35f;
    family.body[1].pivotY = 0.85f;

    FloraInstance plant;
    plant.variant = 1;
    plant.flipped = true;
    flora::SizePlant(plant, family, 40.0f);
    const auto& b = plant.body;
    // Flipping mirrors x about the cell middle, so each left edge becomes 1 minus the old right
    // edge: a body from 0.1 to 0.7 turns into 0.3 to 0.9. The edges must swap as well, or left
    // would end up beyond right. Vertical values stay as they are.
    EXPECT_FLOAT_EQ(b.body.left, 0.3f);
    EXPECT_FLOAT_EQ(b.body.right, 0.9f);
    EXPECT_FLOAT_EQ(b.body.top, 0.2f);
    EXPECT_FLOAT_EQ(b.body.bottom, 0.9f);
    EXPECT_FLOAT_EQ(b.bounds.left, 0.2f);
    EXPECT_FLOAT_EQ(b.bounds.right, 0.95f);
    EXPECT_FLOAT_EQ(b.root.left, 0.6f);
    EXPECT_FLOAT_EQ(b.root.right, 0.7f);
    EXPECT_FLOAT_EQ(b.baseLeft, 0.55f);
    EXPECT_FLOAT_EQ(b.baseRight, 0.75f);
    EXPECT_FLOAT_EQ(b.pivotX, 0.65f);
    EXPECT_FLOAT_EQ(b.pivotY, 0.85f);
    EXPECT_EQ(plant.size, 40.0f);
    EXPECT_EQ(plant.footDepth, 3.0f);
    // The part from body top to pivot, 0.85 - 0.2 = 0.65 of the cell, must cover the size of 40
    // plus the buried foot of 3. The cell is therefore 43 / 0.65, about 66.2 high, and the aspect
    // of 0.5 makes it half as wide.
    EXPECT_FLOAT_EQ(plant.height, 43.0f / 0.65f);
    EXPECT_FLOAT_EQ(plant.width, 0.5f * 43.0f / 0.65f);

    // The foot depths fit a tenth of the size held between 2 and 3: 25 gives 2.5, while 10 and 1
    // are raised to 2, and the 40 above is cut from 4 to 3.
    for (const auto& [size, foot] : {std::pair{10.0f, 2.0f}, std::pair{25.0f, 2.5f}, std::pair{1.0f, 2.0f}}) {
        flora::SizePlant(plant, family, size);
        EXPECT_FLOAT_EQ(plant.footDepth, foot);
    }
    // Sizing the same plant again gives the family's own values, so the body is read afresh from
    // the family and mirroring does not build up over repeated calls.
    plant.flipped = false;
    flora::SizePlant(plant, family, 10.0f);
    EXPECT_FLOAT_EQ(plant.body.body.left, 0.1f);
    EXPECT_FLOAT_EQ(plant.body.pivotX, 0.35f);
}

TEST(FloraPlacement, FootRootAndBodyBoundsFollowTheAngle) {
    FloraInstance plant;
    plant.position = {100.0f, 50.0f};
    plant.width = 10.0f;
    plant.height = 20.0f;
    plant.footDepth = 2.0f;  // default body: the whole cell, pivot at the bottom middle

    const core::MapBounds upright = FloraBodyBounds(plant);
    // The root lies footDepth below the position, 50 + 2 = 52, and the pivot sits on it. The cell
    // then reaches 20 up to y 32 and 5 to either side of x 100.
    EXPECT_FLOAT_EQ(FloraFootRoot(plant).y, 52.0f);
    EXPECT_FLOAT_EQ(upright.minX, 95.0f);
    EXPECT_FLOAT_EQ(upright.maxX, 105.0f);
    EXPECT_FLOAT_EQ(upright.minY, 32.0f);
    EXPECT_FLOAT_EQ(upright.maxY, 52.0f);

    plant.attached = true;
    plant.angle = 90.0f;  // on a wall open to +x: the root sits inside the wall at -x
    EXPECT_FLOAT_EQ(FloraFootRoot(plant).x, 98.0f);
    const core::MapBounds right = FloraBodyBounds(plant);
    // The plant now lies along +x: its height of 20 runs from the root at 98 to 118, and its width
    // of 10 spans y 45 to 55. The tolerance leaves room for rounding in the rotation.
    EXPECT_NEAR(right.minX, 98.0f, 1e-4f);
    EXPECT_NEAR(right.maxX, 118.0f, 1e-4f);
    EXPECT_NEAR(right.minY, 45.0f, 1e-4f);
    EXPECT_NEAR(right.maxY, 55.0f, 1e-4f);

    plant.angle = -90.0f;
    EXPECT_FLOAT_EQ(FloraFootRoot(plant).x, 102.0f);
    EXPECT_NEAR(FloraBodyBounds(plant).minX, 82.0f, 1e-4f);

    plant.mossRooted = true;  // a moss-rooted plant roots downward whatever its angle
    plant.angle = 0.0f;
    EXPECT_FLOAT_EQ(FloraFootRoot(plant).y, 52.0f);

    // Huge sizes must come back cut to exactly 1e30 either way, which keeps the box finite for
    // later arithmetic.
    plant.width = 1e38f;
    plant.height = 1e38f;
    EXPECT_EQ(FloraBodyBounds(plant).minX, -1e30f);
    EXPECT_EQ(FloraBodyBounds(plant).maxX, 1e30f);
    EXPECT_EQ(FloraBodyBounds(plant).minY, -1e30f);
}

TEST(FloraPlacement, ClearWantsGroundBelowOrBehindAndAFreeBody) {
    // A floor at y 500, a pillar standing on it, a low block 2 units above the
    // floor and a high ledge.
    const core::GameMap map =
        VectorMap({{0, 500, 1000, 900}, {400, 100, 420, 500}, {600, 300, 700, 498}, {800, 300, 900, 310}});
    infra::render_internal::FloraFamily family;
    // Builds a plant of size 10, whose foot is 2 deep. A plant counts as attached when it is
    // moss-rooted or turned, so the cases only need to give position, angle and rooting.
    auto sized = [&](core::Vec2 at, float angle, bool mossRooted) {
        FloraInstance p;
        p.position = at;
        p.angle = angle;
        p.mossRooted = mossRooted;
        p.attached = mossRooted || angle != 0.0f;
        flora::SizePlant(p, family, 10.0f);
        return p;
    };
    struct Case {
        const char* name;
        FloraInstance plant;
        bool clear;
    };
    // This plant and the next differ from the passing floor case in one field each, so that field
    // alone must be what makes Clear refuse them.
    FloraInstance unmeasured = sized({200, 500}, 0, false);
    unmeasured.body.measured = false;
    FloraInstance infinite = sized({200, 500}, 0, false);
    infinite.position.x = std::numeric_limits<float>::infinity();
    FloraInstance far = sized({200, 500}, 0, false);
    far.position = {100001, 500};
    // Many cases sit just to one side of a limit. The pillar's left face is at x 400, so a plant
    // at 397 reaches into it and one at 395 does not. On the right face, at 420, a plant at 420.1
    // turned by 90 has its root at 418.1, inside the pillar; turned by -90 its root is at 422.1,
    // in the air. Moss-rooted plants reverse the body rule: deep in solid ground is accepted, near
    // the surface is not.
    const std::vector<Case> cases = {
        {"on the floor", sized({200, 500}, 0, false), true},
        {"in the air", sized({200, 450}, 0, false), false},
        {"terrain 2 above the foot", sized({650, 500}, 0, false), false},
        {"under a high ledge", sized({850, 500}, 0, false), true},
        {"against the pillar", sized({405, 500}, 0, false), false},
        {"body into the pillar", sized({397, 500}, 0, false), false},
        {"body beside the pillar", sized({395, 500}, 0, false), true},
        {"under a ceiling", sized({850, 310.5f}, 0, false), false},
        {"pillar wall open to +x", sized({420.1f, 300}, 90, false), true},
        {"pillar wall open to -x", sized({399.9f, 300}, -90, false), true},
        {"wall facing the wrong way", sized({420.1f, 300}, -90, false), false},
        {"solid on both sides", sized({410, 300}, 90, false), false},
        {"moss-rooted deep in the floor", sized({200, 700}, 0, true), true},
        {"moss-rooted at the surface", sized({200, 502}, 0, true), false},
        {"unmeasured", unmeasured, false},
        {"not finite", infinite, false},
        {"too far out", far, false},
        {"outside the map", sized({200, -20000}, 0, false), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flora::Clear(map, c.plant), c.clear);
    }
}

// A world map's box is the union of its shapes, with nothing above its highest
// floor; its flora must still be the flora of the same islands in a framed map.
TEST(FloraPlacement, AWorldMapGrowsOnItsHighestFloorLikeAFramedMap) {
    const FloraCatalog catalog = flora_fixtures::Catalog();
    // The map is taken by value, so the flags set here do not reach the islands map that both
    // calls start from.
    auto grown = [&](core::GameMap map, bool world) {
        map.world = world;
        map.indexDirty = true;
        return BuildFlora(map, catalog, {}, kFloraSeed, FloraRules{});
    };
    auto onFloor = [](const std::vector<FloraInstance>& plants, float y) {
        size_t n = 0;
        for (const FloraInstance& p : plants) n += p.position.y == y ? 1 : 0;
        return n;
    };
    const core::GameMap islands = VectorMap({{1000, 1000, 3000, 1400}, {1500, 600, 2500, 640}});
    const std::vector<FloraInstance> framed = grown(islands, false);
    const std::vector<FloraInstance> world = grown(islands, true);
    // Both floors must carry plants in the framed map first; otherwise the comparisons below could
    // match with nothing on either side.
    EXPECT_GT(onFloor(framed, 600.0f), 0u);
    EXPECT_GT(onFloor(framed, 1000.0f), 0u);
    // The upper floor at y 600 is the top of the world map's box, the place where plants could go
    // missing. The count points to that floor, and the hash then demands equality in full.
    EXPECT_EQ(onFloor(world, 600.0f), onFloor(framed, 600.0f));
    EXPECT_EQ(Hash(world), Hash(framed));

    // With a single island the only floor is also the top of the box, so all plants have to stand
    // on that edge.
    const std::vector<FloraInstance> single = grown(VectorMap({{1000, 1000, 3000, 1400}}), true);
    EXPECT_GT(single.size(), 0u);
    EXPECT_EQ(onFloor(single, 1000.0f), single.size());
}

TEST(FloraPlacement, GiantsAreMadeOnlyWhenNotElectedLater) {
    const core::GameMap map = flora_fixtures::Arena();
    const FloraCatalog catalog = flora_fixtures::Catalog();
    const auto supports = flora_fixtures::ArenaSupports();
    FloraRules rules{.giantBudget = 5, .clusterSpacing = 96.0f, .clusterChance = 0.82f, .sizeScale = 0.5f};
    // A giant budget of 5 changes nothing while giants are left to a later step: the build marks
    // none.
    for (const FloraInstance& p : BuildFlora(map, catalog, supports, kFloraSeed, rules)) EXPECT_FALSE(p.giant);

    rules.giantsElectedLater = false;
    const auto plants = BuildFlora(map, catalog, supports, kFloraSeed, rules);
    std::vector<FloraInstance> giants;
    for (const FloraInstance& p : plants) {
        if (!p.giant) continue;
        giants.push_back(p);
        EXPECT_TRUE(catalog.families[p.family].giant);
        EXPECT_FALSE(p.attached);
        // The range of 168 up to 196 holds although the size scale here is 0.5.
        EXPECT_GE(p.size, 168.0f);
        EXPECT_LT(p.size, 196.0f);
        // A giant's group is derived from its key alone, so it is as repeatable as its position
        // and seed.
        EXPECT_EQ(p.group, flora::Mix(p.key ^ 0xb1749u));
    }
    // The count stays at one or two though the budget allows five, and two giants must stand at
    // least 1000 units apart.
    ASSERT_GE(giants.size(), 1u);
    ASSERT_LE(giants.size(), 2u);
    if (giants.size() == 2) {
        EXPECT_GE(Distance(giants[0], giants[1]), 1000.0f);
    }
}

TEST(FloraPlacement, StripRowsAreTheEighthsPivotAndRootTopSortedOnce) {
    FloraInstance plant;
    plant.body.pivotY = 0.93f;
    plant.body.root.top = 0.3f;
    auto rows = FloraStripRows(plant);
    // The eighths from 0 to 1 make nine rows, and the pivot and root top add two. Sorted, 0.3
    // falls between 0.25 and 0.375 at index 3, and 0.93 between 0.875 and 1 at index 9.
    ASSERT_EQ(rows.count, 11u);
    EXPECT_EQ(rows.rows[3], 0.3f);
    EXPECT_EQ(rows.rows[9], 0.93f);
    EXPECT_EQ(rows.rows[10], 1.0f);
    for (uint32_t i = 1; i < rows.count; ++i) EXPECT_LT(rows.rows[i - 1], rows.rows[i]);
    // Both values now coincide with an eighth, so they add no row and nine remain. 0.875 and 1 are
    // exact in binary, so they compare equal without a tolerance.
    plant.body.pivotY = 1.0f;
    plant.body.root.top = 0.875f;
    rows = FloraStripRows(plant);
    EXPECT_EQ(rows.count, 9u);
    EXPECT_EQ(rows.rows[8], 1.0f);
}

}  // namespace
