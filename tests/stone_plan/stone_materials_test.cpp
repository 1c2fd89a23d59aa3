/*
 * Checks which map shapes get a stone descriptor, which linked pairs also get an override, and
 * which page keys the planner returns. Tests describe shapes as PlanShape values, Build turns them
 * into a map and its matching appearances, and PrepareStoneDescriptors fills a render state from
 * the two. The tests then read the descriptors and overrides in that state and compare the
 * returned keys with those AllKeys derives. Some tests run the planner twice on one state, so
 * results of an earlier map have to be replaced and not added to.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "core/map_shape.h"
#include "infra/render/terrain/stone_materials.h"

namespace {

using infra::render_internal::PrepareStoneDescriptors;
using infra::render_internal::StoneDescriptor;
using infra::render_internal::VectorMapRenderState;

// Tests fill this by position, so the field order is part of every brace list: {0, 400, 600, 300,
// 1, 0, 0, 2} sets type 1, flags 0, link 0 and kind 2. Inserting a field in the middle would
// silently shift the later values.
struct PlanShape {
    float x = 0, y = 0, w = 0, h = 0;
    uint8_t type = 1;
    uint8_t flags = 0;
    uint32_t link = 0;
    uint8_t kind = 1;
    uint32_t seed = 1;
    std::string image{};
};

struct PlanMap {
    core::GameMap map;
    application::MapVisual visual;
};

// Shapes and appearances are pushed in step, so index i means the same shape in both lists and in
// the descriptors planned from them.
PlanMap Build(const std::vector<PlanShape>& shapes) {
    PlanMap out;
    out.map.vectorMode = true;
    for (const PlanShape& s : shapes) {
        core::MapShape shape;
        shape.type = s.type;
        shape.flags = s.flags;
        shape.points = {{s.x, s.y}, {s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h}};
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_TRUE(core::PrepareShape(shape));
        out.map.shapes.push_back(shape);
        application::ShapeAppearance look;
        look.material.kind = s.kind;
        look.material.enabled = true;
        look.material.cellSize = 32.0f;
        look.material.seed = s.seed;
        look.stoneLink = s.link;
        look.surface.asset = s.image;
        out.visual.appearances.push_back(look);
    }
    return out;
}

// A solid stone face with a marked shape stacked below it, linked.
std::vector<PlanShape> Pair(float x, uint8_t markedType, uint8_t flags, uint32_t link) {
    // The partner has index 0 and covers y 0 to 256; the marked shape has index 1 and covers y 200
    // to 600, so they overlap by 56 units. Both have the same x and width, which the pairing
    // depends on.
    return {{x, 0, 512, 256, 2, 0, link}, {x, 200, 512, 400, markedType, flags, link}};
}

// A shape that is not stone still keeps its slot in the descriptor list, left in this state, so
// that indexes go on matching the map.
bool Default(const StoneDescriptor& d) { return d.shapeKey == 0 && d.pageKeys.empty() && !d.footprint; }

// Pages that merge at a coarser level share one key there, and the set counts it once. That is why
// two pages over six levels can give 7 keys and not 12.
std::set<uint64_t> AllKeys(const StoneDescriptor& d) {
    std::set<uint64_t> keys;
    for (int level = 0; level <= 5; ++level) {
        for (size_t page = 0; page < d.pageKeys.size(); ++page) {
            keys.insert(infra::render_internal::StonePageKey(d, static_cast<int>(page), level));
        }
    }
    return keys;
}

TEST(StoneMaterials, OnlyStoneShapesAreDescribed) {
    PlanMap plan = Build({{0, 0, 600, 300}, {0, 400, 600, 300, 1, 0, 0, 2}, {0, 800, 100, 100, 3}});
    VectorMapRenderState state;
    state.stoneDescriptorOverrides.resize(2);  // from an earlier map
    const std::set<uint64_t> keys = PrepareStoneDescriptors(state, plan.map, plan.visual);
    ASSERT_EQ(state.stoneDescriptors.size(), 3u);
    EXPECT_NE(state.stoneDescriptors[0].shapeKey, 0u);
    EXPECT_TRUE(Default(state.stoneDescriptors[1]));  // filled, not generated
    EXPECT_TRUE(Default(state.stoneDescriptors[2]));  // a death area
    EXPECT_TRUE(state.stoneDescriptorOverrides.empty());
    EXPECT_EQ(keys, AllKeys(state.stoneDescriptors[0]));
    // 600 x 300: two level-0 pages, one key at every coarser level.
    EXPECT_EQ(keys.size(), 2u + 5u);

    // The state still holds three descriptors from the first map; a single one must be left
    // afterwards.
    PlanMap none = Build({{0, 0, 600, 300, 1, 0, 0, 2}});
    EXPECT_TRUE(PrepareStoneDescriptors(state, none.map, none.visual).empty());
    ASSERT_EQ(state.stoneDescriptors.size(), 1u);
    EXPECT_TRUE(Default(state.stoneDescriptors[0]));
}

TEST(StoneMaterials, AssetHashesFollowTheLastAssetOfAName) {
    PlanMap plan = Build({{0, 0, 600, 300, 1, 0, 0, 1, 1, "rock"}, {0, 400, 600, 300, 1, 0, 0, 1, 1, "nothing"}});
    application::MapAsset first;
    first.id = "rock";
    first.data = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
    application::MapAsset last = first;
    last.data = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{4, 5});
    // Both assets are called "rock" but hold different bytes, so the key shows which of them was
    // hashed.
    plan.visual.assets = {first, last};
    VectorMapRenderState state;
    PrepareStoneDescriptors(state, plan.map, plan.visual);
    // Describes shape i directly with a chosen asset hash, giving the key the planner should reach
    // if it used that same hash.
    const auto expected = [&](size_t i, uint64_t hash) {
        return infra::render_internal::Describe(plan.map.shapes[i], plan.visual.Shape(i), hash, nullptr, nullptr)
            .shapeKey;
    };
    EXPECT_EQ(state.stoneDescriptors[0].shapeKey, expected(0, infra::render_internal::StoneAssetHash(last.data.get())));
    EXPECT_NE(state.stoneDescriptors[0].shapeKey,
              expected(0, infra::render_internal::StoneAssetHash(first.data.get())));
    // No asset of that name: hash 0.
    EXPECT_EQ(state.stoneDescriptors[1].shapeKey, expected(1, 0));
}

TEST(StoneMaterials, AMarkedPassablePairGetsAnOverride) {
    PlanMap plan = Build(Pair(0, 0, 0xF0, 5));
    VectorMapRenderState state;
    const std::set<uint64_t> keys = PrepareStoneDescriptors(state, plan.map, plan.visual);
    // The passable marked shape is planned as solid stone, linked with its partner.
    ASSERT_EQ(state.stoneDescriptors.size(), 2u);
    EXPECT_NE(state.stoneDescriptors[1].shapeKey, 0u);
    // Checked before the comparison below, since two null footprints would also be equal.
    ASSERT_NE(state.stoneDescriptors[0].footprint, nullptr);
    EXPECT_EQ(state.stoneDescriptors[0].footprint, state.stoneDescriptors[1].footprint);
    ASSERT_EQ(state.stoneDescriptorOverrides.size(), 1u);
    const auto& entry = state.stoneDescriptorOverrides[0];
    EXPECT_EQ(entry.partner, 0);
    EXPECT_EQ(entry.marked, 1);
    EXPECT_TRUE(entry.useOverride);
    // The override is the partner alone, over its own outline.
    EXPECT_EQ(entry.descriptor.footprint, nullptr);
    EXPECT_EQ(entry.descriptor.layout.pixelHeight, 256);
    EXPECT_NE(entry.descriptor.shapeKey, state.stoneDescriptors[0].shapeKey);
    // The returned set has to hold the pages of the override as well as those of the linked
    // descriptor.
    for (const uint64_t key : AllKeys(entry.descriptor)) EXPECT_EQ(keys.count(key), 1u);
    for (const uint64_t key : AllKeys(state.stoneDescriptors[0])) EXPECT_EQ(keys.count(key), 1u);

    // A marked shape that is itself solid keeps the override unused, and its
    // pages are planned all the same.
    PlanMap solid = Build(Pair(0, 2, 0xF2, 5));
    const std::set<uint64_t> solidKeys = PrepareStoneDescriptors(state, solid.map, solid.visual);
    ASSERT_EQ(state.stoneDescriptorOverrides.size(), 1u);
    EXPECT_FALSE(state.stoneDescriptorOverrides[0].useOverride);
    for (const uint64_t key : AllKeys(state.stoneDescriptorOverrides[0].descriptor)) {
        EXPECT_EQ(solidKeys.count(key), 1u);
    }
}

TEST(StoneMaterials, MarkedShapesWithoutAValidPartnerGetNoOverride) {
    // Returns the override list by value, because the state it comes from ends with the call.
    const auto overrides = [](const std::vector<PlanShape>& shapes) {
        PlanMap plan = Build(shapes);
        VectorMapRenderState state;
        PrepareStoneDescriptors(state, plan.map, plan.visual);
        return state.stoneDescriptorOverrides;
    };
    std::vector<PlanShape> three = Pair(0, 0, 0xF0, 5);
    // A third shape with link 5 leaves the link without a single clear partner, even though it
    // lies far from the pair.
    three.push_back({2000, 0, 100, 100, 1, 0, 5});
    EXPECT_TRUE(overrides(three).empty());
    std::vector<PlanShape> wider = Pair(0, 0, 0xF0, 5);
    // Half a unit of extra width is already enough to refuse the pair.
    wider[0].w = 512.5f;
    EXPECT_TRUE(overrides(wider).empty());
    std::vector<PlanShape> solidPartner = Pair(0, 0, 0xF0, 5);
    solidPartner[0].type = 1;
    EXPECT_TRUE(overrides(solidPartner).empty());
    std::vector<PlanShape> otherSeed = Pair(0, 0, 0xF0, 5);
    // The seeds now differ, 9 against 1, so the two faces are not the same material.
    otherSeed[0].seed = 9;
    EXPECT_TRUE(overrides(otherSeed).empty());
    std::vector<PlanShape> otherImage = Pair(0, 0, 0xF0, 5);
    otherImage[1].image = "moss";
    EXPECT_TRUE(overrides(otherImage).empty());
    std::vector<PlanShape> notStacked = Pair(0, 0, 0xF0, 5);
    // The partner ends at y 256 and the marked shape now starts at 300, leaving a gap of 44 units.
    notStacked[1].y = 300;  // below the partner, not overlapping it
    EXPECT_TRUE(overrides(notStacked).empty());
    // The pair is otherwise valid; with flags 0xF4 it gets no entry.
    EXPECT_TRUE(overrides(Pair(0, 0, 0xF4, 5)).empty());

    // Two pairs with the same flags: the lower marked index wins; another
    // flags value gets its own entry.
    std::vector<PlanShape> pairs = Pair(0, 0, 0xF0, 5);
    // The pairs take indexes 0-1, 2-3 and 4-5, so the marked shapes are 1, 3 and 5. Shapes 1 and 3
    // share flags 0xF0 and only 1 is kept; shape 5 has 0xF2 and gets the second entry.
    for (const PlanShape& s : Pair(1000, 0, 0xF0, 6)) pairs.push_back(s);
    for (const PlanShape& s : Pair(2000, 0, 0xF2, 7)) pairs.push_back(s);
    const auto entries = overrides(pairs);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].marked, 1);
    EXPECT_EQ(entries[1].marked, 5);
}

TEST(StoneMaterials, AMarkedPassableShapeIsStoneWithoutALink) {
    PlanMap plan = Build({{0, 0, 512, 256, 0, 0xF0, 0}, {0, 400, 512, 256, 0, 0, 0}});
    VectorMapRenderState state;
    PrepareStoneDescriptors(state, plan.map, plan.visual);
    EXPECT_NE(state.stoneDescriptors[0].shapeKey, 0u);
    // The second shape is also type 0 but has no flags, so the flags are what turns the first one
    // into stone.
    EXPECT_TRUE(Default(state.stoneDescriptors[1]));
    EXPECT_TRUE(state.stoneDescriptorOverrides.empty());
    // Planned as the solid stone it shows.
    PlanMap solid = Build({{0, 0, 512, 256, 2, 0xF0, 0}});
    VectorMapRenderState solidState;
    PrepareStoneDescriptors(solidState, solid.map, solid.visual);
    // Type 0 with the mark and type 2 must give one key, so both resolve to the same pages.
    EXPECT_EQ(state.stoneDescriptors[0].shapeKey, solidState.stoneDescriptors[0].shapeKey);
}

}  // namespace
