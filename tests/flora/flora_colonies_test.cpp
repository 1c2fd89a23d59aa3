/*
 * Follows flora colonies from candidate beds to the final plant list. Candidates are laid along
 * flat floors and share a group number per bed; they carry moss readings that the caller fills in
 * before election. The colony election then appends the winning runs to the plant list and removes
 * ordinary plants in their way. The giant election comes after it, because giants must keep clear
 * of the colonies already admitted, and it leaves the list sorted by key. Most tests feed one
 * stage with handmade plants placed just either side of a limit, and the last runs the stages in
 * sequence on an arena.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "infra/render/flora/flora_placement.h"
#include "tests/flora/flora_fixtures.h"
#include "tests/flora/flora_maps.h"

namespace {

using infra::render_internal::BuildFloraColonyCandidates;
using infra::render_internal::ElectMossRootedFloraColonies;
using infra::render_internal::ElectMossRootedFloraGiants;
using infra::render_internal::FloraCatalog;
using infra::render_internal::FloraInstance;
using infra::render_internal::FloraRules;
using infra::render_internal::kFloraSeed;
namespace flora = infra::render_internal::flora;
using flora_fixtures::VectorMap;

// Hashed with a bed's centre to give its group number. Plant keys use kFloraSeed instead, so the
// tests can work out both from positions alone.
constexpr uint32_t kBedSeed = 20523496u;

std::map<uint32_t, std::vector<FloraInstance>> ByGroup(const std::vector<FloraInstance>& plants) {
    std::map<uint32_t, std::vector<FloraInstance>> groups;
    for (const FloraInstance& p : plants) groups[p.group].push_back(p);
    return groups;
}

TEST(FloraColonies, BedsLieAlongMergedFlatFloors) {
    const FloraCatalog catalog = flora_fixtures::Catalog();
    auto build = [&](const core::GameMap& map) {
        return BuildFloraColonyCandidates(map, catalog, kFloraSeed, FloraRules{});
    };
    // Two floors of 150 meeting end to end make one segment of 300, one bed; a gap of 1 makes none.
    const auto joined = build(VectorMap({{0, 500, 150, 900}, {150, 500, 300, 900}}));
    ASSERT_FALSE(joined.empty());
    EXPECT_EQ(ByGroup(joined).size(), 1u);
    // The merged floor runs from 0 to 300, so its bed is centred at 150. With the gap of 1, each
    // piece stays at 150 long, under the 200 that a bed needs.
    EXPECT_EQ(joined.front().group, flora::Key({150, 500}, kBedSeed));
    EXPECT_TRUE(build(VectorMap({{0, 500, 150, 900}, {151, 500, 301, 900}})).empty());
    EXPECT_TRUE(build(VectorMap({{0, 500, 199, 900}})).empty());
    EXPECT_FALSE(build(VectorMap({{0, 500, 200, 900}})).empty());

    // 1000 units: two beds centred at 250 and 750 from the left end, each 240 either side,
    // kept 12 from the ends.
    const auto groups = ByGroup(build(VectorMap({{100, 500, 1100, 900}})));
    ASSERT_EQ(groups.size(), 2u);
    for (const auto& [key, plants] : groups) {
        // The floor starts at 100, so the centres are at 350 and 850. The left bed would begin at
        // 350 - 240 = 110 but is held to 112, and the right one would end at 1090 but is held to
        // 1088. Both are then 478 long.
        const bool left = key == flora::Key({350, 500}, kBedSeed);
        EXPECT_TRUE(left || key == flora::Key({850, 500}, kBedSeed));
        const float lo = left ? 112.0f : 610.0f;
        const float hi = left ? 590.0f : 1088.0f;
        EXPECT_EQ(plants.size(), 27u);  // floor(478 / 18) + 1
        for (const FloraInstance& p : plants) {
            EXPECT_GE(p.position.x, lo);
            EXPECT_LE(p.position.x, hi);
            EXPECT_EQ(p.position.y, 500.0f);
            EXPECT_EQ(p.family, plants.front().family);  // one family per bed
        }
    }
}

TEST(FloraColonies, ABedOf180UnitsHoldsElevenSmallPlants) {
    // A floor of 220: the bed runs 0.41 x 220 either side of 110, from 19.8 to 200.2.
    const FloraCatalog catalog = flora_fixtures::Catalog();
    // The bed is 180.4 long, and floor(180.4 / 18) + 1 gives 11 plants. Ten gaps share that
    // length, so the plants stand about 18.04 apart.
    auto plants = BuildFloraColonyCandidates(VectorMap({{0, 500, 220, 900}}), catalog, kFloraSeed, FloraRules{});
    ASSERT_EQ(plants.size(), 11u);
    // Sorting by x finds the two end plants without relying on the order in which the builder
    // returns them.
    std::sort(plants.begin(), plants.end(),
              [](const FloraInstance& p, const FloraInstance& q) { return p.position.x < q.position.x; });
    EXPECT_GE(plants.front().position.x, 19.8f - 1e-3f);
    // The first plant may be shifted inward by up to 0.09 of a gap, about 1.6 units, but never out
    // past the bed's end.
    EXPECT_LE(plants.front().position.x, 19.8f + 0.09f * 18.04f + 1e-3f);
    EXPECT_LE(plants.back().position.x, 200.2f + 1e-3f);
    for (const FloraInstance& p : plants) {
        SCOPED_TRACE(p.position.x);
        EXPECT_TRUE(p.colonyCandidate);
        EXPECT_FALSE(p.giant || p.attached || p.mossRooted);
        EXPECT_EQ(p.angle, 0.0f);
        EXPECT_EQ(p.key, flora::Key(p.position, kFloraSeed));
        EXPECT_FALSE(catalog.families[p.family].giant);
        EXPECT_LE(catalog.families[p.family].height, 15.0f);
        // Size is 2.5 times the family height, varied by a factor from 0.82 to 1.2. A family 10
        // high would thus give plants from 20.5 to 30.
        const float height = catalog.families[p.family].height * 2.5f;
        EXPECT_GE(p.size, 0.82f * height - 1e-3f);
        EXPECT_LT(p.size, 1.2f * height + 1e-3f);
    }
}

TEST(FloraColonies, NoCandidatesWithoutASmallFamilyAMapOrAValidCatalog) {
    const core::GameMap floor = VectorMap({{0, 500, 3000, 900}});
    FloraCatalog tall = flora_fixtures::Catalog();
    // Beds take families up to 15 high, so raising the lower ones to 15.5 leaves none to plant.
    for (auto& f : tall.families) f.height = std::max(f.height, 15.5f);
    EXPECT_TRUE(BuildFloraColonyCandidates(floor, tall, kFloraSeed, FloraRules{}).empty());
    FloraCatalog broken = flora_fixtures::Catalog();
    // A zero aspect fails catalog validation, and the builder answers an invalid catalog with an
    // empty list.
    broken.families[0].aspect[0] = 0.0f;
    EXPECT_TRUE(BuildFloraColonyCandidates(floor, broken, kFloraSeed, FloraRules{}).empty());
    EXPECT_TRUE(BuildFloraColonyCandidates(core::GameMap{}, flora_fixtures::Catalog(), kFloraSeed, FloraRules{}).empty());
    EXPECT_TRUE(
        BuildFloraColonyCandidates(floor, flora_fixtures::Catalog(), kFloraSeed, FloraRules{.plantBudget = 0}).empty());

    // Fifty long floors would hold far more: the list stops at 2048.
    core::GameMap many;
    // Clearing the tiles and setting vector mode makes the shapes the floors. They are 20 thick
    // and 120 apart, so no two of them merge.
    many.tiles.clear();
    many.vectorMode = true;
    for (int i = 0; i < 50; ++i) {
        const float y = 200.0f + 120.0f * static_cast<float>(i);
        many.shapes.push_back(flora_fixtures::Block(0, y, 4000, y + 20));
    }
    EXPECT_EQ(BuildFloraColonyCandidates(many, flora_fixtures::Catalog(), kFloraSeed, FloraRules{.sizeScale = 0.5f})
                  .size(),
              2048u);
}

// A colony candidate on dense moss, 10 units wide (spacing radius 8 with its kind).
FloraInstance Member(float x, float y, uint32_t group, uint32_t key) {
    FloraInstance p;
    p.position = {x, y};
    p.width = 10.0f;
    p.height = 20.0f;
    p.group = group;
    p.key = key;
    p.colonyCandidate = true;
    // Both moss readings sit exactly on the lowest values that still pass. The election cases
    // below go one step under, to 199 / 255 and to 0.54, and must fail.
    p.centreMoss = 200.0f / 255.0f;
    p.meanMoss = 0.55f;
    return p;
}

// count members from x0 every step along y.
std::vector<FloraInstance> Row(float x0, int count, float step, uint32_t group, float y = 500.0f) {
    std::vector<FloraInstance> row;
    for (int i = 0; i < count; ++i) {
        // Keys are the group times 1000 plus the index, so group 4 with nine members has keys 4000
        // to 4008. They stay distinct between groups while a row has fewer than 1000 members.
        row.push_back(Member(x0 + step * static_cast<float>(i), y, group, group * 1000u + static_cast<uint32_t>(i)));
    }
    return row;
}

std::vector<FloraInstance> Join(std::initializer_list<std::vector<FloraInstance>> lists) {
    std::vector<FloraInstance> all;
    for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
    return all;
}

std::set<uint32_t> Groups(const std::vector<FloraInstance>& flora) {
    std::set<uint32_t> groups;
    for (const FloraInstance& p : flora) {
        // Ordinary plants are passed over, since their group number doesn't name a colony.
        if (p.colonyCandidate) groups.insert(p.group);
    }
    return groups;
}

// A run needs enough members, enough length and dense moss, and must stand far enough from a
// longer run. Seven members fail although they span 180, and nine fail when they span just 170.
TEST(FloraColonies, OnlyLongDenseWellSeparatedRunsAreElected) {
    struct Case {
        const char* name;
        std::vector<FloraInstance> candidates;
        uint32_t limit;
        std::set<uint32_t> elected;
    };
    std::vector<FloraInstance> thin = Row(8000, 9, 25, 8);
    for (FloraInstance& p : thin) p.meanMoss = 0.54f;
    std::vector<FloraInstance> faint = Row(10000, 9, 25, 9);
    // Dropping the middle plant leaves two runs of four, each too short to be elected.
    faint[4].centreMoss = 199.0f / 255.0f;  // one plant short splits the run into 4 and 4
    std::vector<FloraInstance> crowded = Row(12000, 9, 25, 10);
    // The second row stands 3 units to the right of the first, inside the spacing radius of 8. Its
    // members are skipped without breaking the run, so 9 of the 18 are elected.
    for (FloraInstance p : Row(12003, 9, 25, 10)) crowded.push_back(p);  // too close to count
    std::vector<FloraInstance> gapped = Row(14000, 5, 25, 11);
    // The first row ends at 14100 and this one starts at 14143, a gap of 43. That splits ten
    // plants into two runs of five.
    for (FloraInstance p : Row(14000 + 100 + 43, 5, 25, 11)) gapped.push_back(p);
    std::vector<FloraInstance> stepped = Row(16000, 5, 25, 12);
    // The horizontal gap is an ordinary 25, but the floor height changes by 15, and this alone
    // splits the run.
    for (FloraInstance p : Row(16125, 5, 25, 12, 515.0f)) stepped.push_back(p);
    // In the distance cases the first row's midpoint is 90. The second row's is 690 or 730, so the
    // runs are 600 or 640 apart. At 600 the run of 200 beats the run of 180; at 640 both fit.
    const std::vector<Case> cases = {
        {"7 members over 180", Row(0, 7, 30, 1), 4, {}},
        {"9 members over 170", Row(0, 9, 21.25f, 1), 4, {}},
        {"9 members over 200", Row(0, 9, 25, 1), 4, {1}},
        {"600 apart: the longer", Join({Row(0, 10, 20, 1), Row(590, 11, 20, 2)}), 4, {2}},
        {"640 apart: both", Join({Row(0, 10, 20, 1), Row(630, 11, 20, 2)}), 4, {1, 2}},
        {"limit 1: the longest", Join({Row(0, 10, 20, 1), Row(3000, 12, 20, 2), Row(6000, 11, 20, 3)}), 1, {2}},
        {"limit 0", Row(0, 9, 25, 1), 0, {}},
        {"mean moss 0.54", thin, 4, {}},
        {"one centre below 200", faint, 4, {}},
        {"close members skipped", crowded, 4, {10}},
        {"a gap above 42 splits", gapped, 4, {}},
        {"a step above 14 splits", stepped, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty list means that whatever is found afterwards was put there by the
        // election.
        std::vector<FloraInstance> flora;
        ElectMossRootedFloraColonies(flora, c.candidates, c.limit);
        EXPECT_EQ(Groups(flora), c.elected);
        if (c.elected == std::set<uint32_t>{10}) {
            EXPECT_EQ(flora.size(), 9u);
        }
    }
}

TEST(FloraColonies, AnElectedColonyClearsOnlyOrdinaryPlantsInItsWay) {
    auto plant = [](float x, float y, uint32_t key) {
        FloraInstance p;
        p.position = {x, y};
        p.width = 10.0f;
        p.key = key;
        return p;
    };
    // The colony lies along y = 500, from x = 0 to 200. This plant is 23.9 away from that line and
    // the next one 24.1, so the reach of 24 falls between them.
    FloraInstance near = plant(100, 523.9f, 5);
    FloraInstance beyond = plant(100, 524.1f, 3);
    FloraInstance pastTheEnd = plant(230, 500, 9);  // 30 beyond the last member
    // The wall plant, the moss-rooted one and the giant all stand within reach of the colony, but
    // none is an ordinary ground plant, so all three must stay.
    FloraInstance wall = plant(100, 505, 7);
    wall.attached = true;
    wall.angle = 90.0f;
    FloraInstance moss = plant(120, 500, 1);
    moss.attached = moss.mossRooted = true;
    FloraInstance giant = plant(150, 500, 2);
    giant.giant = true;
    std::vector<FloraInstance> flora = {near, beyond, pastTheEnd, wall, moss, giant};
    ElectMossRootedFloraColonies(flora, Row(0, 9, 25, 4), 4);
    std::set<uint32_t> keys;
    for (size_t i = 0; i < flora.size(); ++i) {
        keys.insert(flora[i].key);
        if (i > 0) {
            EXPECT_LE(flora[i - 1].key, flora[i].key);
        }
    }
    // One of the six plants is removed and nine members are added, which makes 14.
    EXPECT_EQ(flora.size(), 5u + 9u);
    EXPECT_FALSE(keys.count(5));
    for (uint32_t kept : {1u, 2u, 3u, 7u, 9u, 4000u, 4008u}) EXPECT_TRUE(keys.count(kept)) << kept;
}

FloraInstance Giant(float x, uint32_t key, float meanMoss = 0.6f) {
    FloraInstance g;
    g.position = {x, 500.0f};
    g.width = 120.0f;  // spacing radius 24 with anything 40 wide
    g.key = key;
    g.giant = true;
    g.centreMoss = 1.0f;
    g.meanMoss = meanMoss;
    return g;
}

TEST(FloraColonies, AtMostTwoGiantsOnDenseMossFarFromEachOtherAndFromColonies) {
    auto plant = [](float x, uint32_t key, bool colony) {
        FloraInstance p;
        p.position = {x, 500.0f};
        p.width = 40.0f;
        p.key = key;
        p.colonyCandidate = colony;
        return p;
    };
    // A budget of 0 only sorts.
    std::vector<FloraInstance> flora = {plant(0, 9, false), plant(50, 3, false)};
    // With no budget the giant is left out, yet the list still comes back in key order, so key 3
    // moves ahead of key 9.
    ElectMossRootedFloraGiants(flora, {Giant(5000, 1)}, 0);
    ASSERT_EQ(flora.size(), 2u);
    EXPECT_EQ(flora[0].key, 3u);

    struct Case {
        const char* name;
        std::vector<FloraInstance> flora;
        std::vector<FloraInstance> giants;
        uint32_t budget;
        std::set<uint32_t> admitted;
    };
    // A refused giant doesn't use up the budget: 999 is too near the first giant, so the one at
    // 1000 takes the second place. A budget of 5 still admits no more than two. Colony members
    // block a giant by reach or by sharing its key, as at x = 900, while an ordinary plant doesn't
    // block it.
    const std::vector<Case> cases = {
        {"mean moss 0.5", {}, {Giant(0, 100, 0.5f), Giant(3000, 101)}, 2, {101}},
        {"a third is ignored", {}, {Giant(0, 100), Giant(3000, 101), Giant(6000, 102)}, 5, {100, 101}},
        {"budget 1", {}, {Giant(0, 100), Giant(3000, 101)}, 1, {100}},
        {"1000 apart", {}, {Giant(0, 100), Giant(999, 101), Giant(1000, 102)}, 2, {100, 102}},
        {"a kept giant nearby", {Giant(500, 50)}, {Giant(0, 100), Giant(2000, 101)}, 2, {50, 101}},
        {"a colony member within reach", {plant(20, 60, true)}, {Giant(0, 100), Giant(3000, 101)}, 2, {101}},
        {"a colony member with its key", {plant(900, 100, true)}, {Giant(0, 100), Giant(3000, 101)}, 2, {101}},
        {"an ordinary plant within reach", {plant(20, 60, false)}, {Giant(0, 100)}, 2, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FloraInstance> result = c.flora;
        ElectMossRootedFloraGiants(result, c.giants, c.budget);
        std::set<uint32_t> giants;
        for (const FloraInstance& p : result) {
            // Giants already in the list are collected too, so the case with a kept giant expects
            // its key 50 beside the admitted 101.
            if (p.giant) giants.insert(p.key);
        }
        EXPECT_EQ(giants, c.admitted);
    }

    // An admitted giant evicts the ordinary plants within reach and any plant with its key;
    // plants beyond reach and giants 1000 or more away stay.
    flora = {plant(20, 60, false), plant(900, 100, false), plant(2000, 62, false), Giant(5000, 63)};
    // Key 60 goes because it is 20 away, within the reach of 24. The plant at 900 goes because it
    // shares key 100.
    ElectMossRootedFloraGiants(flora, {Giant(0, 100)}, 2);
    ASSERT_EQ(flora.size(), 3u);
    EXPECT_EQ(flora[0].key, 62u);
    EXPECT_EQ(flora[1].key, 63u);
    EXPECT_EQ(flora[2].key, 100u);
    EXPECT_TRUE(flora[2].giant);
    // Position 0 proves that the remaining key 100 is the new giant and not the plant that stood
    // at 900.
    EXPECT_EQ(flora[2].position.x, 0.0f);
}

TEST(FloraColonies, TheArenaGrowsElectsAndSortsTheSameWayEveryTime) {
    // The whole road of the flora preparation, with every foot on dense moss.
    auto grow = [] {
        const core::GameMap map = flora_fixtures::Arena();
        const FloraCatalog catalog = flora_fixtures::Catalog();
        std::vector<FloraInstance> plants =
            infra::render_internal::BuildFlora(map, catalog, flora_fixtures::ArenaSupports(), kFloraSeed, FloraRules{});
        const auto candidates = BuildFloraColonyCandidates(map, catalog, kFloraSeed, FloraRules{});
        plants.insert(plants.end(), candidates.begin(), candidates.end());
        std::vector<FloraInstance> colony;
        // Splits the mixed list: colony candidates leave it for their own list, and the other
        // plants stay behind as the ones a colony may displace. Full moss readings let every
        // candidate pass the moss rule, so spacing and run length decide.
        std::erase_if(plants, [&](FloraInstance& p) {
            p.centreMoss = 1.0f;
            p.meanMoss = 1.0f;
            if (!p.colonyCandidate || p.giant) return false;
            colony.push_back(p);
            return true;
        });
        ElectMossRootedFloraColonies(plants, colony, 4);
        // No giants are offered here. The call is made for its sort, which the key order check
        // below depends on.
        ElectMossRootedFloraGiants(plants, {}, 0);
        return plants;
    };
    const std::vector<FloraInstance> first = grow();
    // A second run from fresh inputs would show up any dependence on leftover state or on an
    // unstable order.
    const std::vector<FloraInstance> second = grow();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].key, second[i].key);
        EXPECT_EQ(first[i].position, second[i].position);
        EXPECT_EQ(first[i].size, second[i].size);
        if (i > 0) {
            EXPECT_LE(first[i - 1].key, first[i].key);
        }
    }
    const std::set<uint32_t> colonies = Groups(first);
    // At least one colony must be found, or the comparison would say nothing about elected ones.
    // The upper bound is the limit of 4 passed to the election.
    EXPECT_GE(colonies.size(), 1u);
    EXPECT_LE(colonies.size(), 4u);
}

}  // namespace
