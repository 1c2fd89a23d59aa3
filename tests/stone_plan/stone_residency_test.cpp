/*
 * Checks how PlanStoneResidency chooses one detail level for all stone of an arena and lists the
 * pages to keep in memory. Arena fills a render state with one-page shapes from OnePage, so page
 * counts and bytes can be worked out by hand. The plan tries levels from fine to coarse until the
 * distinct pages fit the budget, and reports a message when it fails. The last test covers how a
 * shape's descriptor is looked up when overrides exist.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/map_shape.h"
#include "infra/render/terrain/stone_residency.h"

namespace {

using infra::render_internal::PlanStoneResidency;
using infra::render_internal::StoneDescriptor;
using infra::render_internal::StoneResidencyPlan;
using infra::render_internal::VectorMapRenderState;

constexpr uint64_t kFullPage = 2'796'264;   // 512 x 512 with mips, both textures
constexpr uint64_t kLevel1Page = 699'112;  // 256 x 256

// A one-page 512 x 512 layout; `variant` makes its keys its own.
StoneDescriptor OnePage(uint64_t variant) {
    core::MapShape shape;
    shape.type = 1;
    shape.points = {{0, 0}, {512, 0}, {512, 512}, {0, 512}};
    EXPECT_TRUE(core::PrepareShape(shape));
    application::ShapeAppearance look;
    look.material.kind = 1;
    look.material.enabled = true;
    look.material.cellSize = 32.0f;
    // The variant is passed as the asset hash. It changes the keys but not the size, so equal
    // variants give equal pages.
    return infra::render_internal::Describe(shape, look, variant, nullptr, nullptr);
}

VectorMapRenderState Arena(int shapes) {
    VectorMapRenderState state;
    // Variants start at 1000, which keeps them apart from the small numbers the tests use for
    // overrides.
    for (int i = 0; i < shapes; ++i) state.stoneDescriptors.push_back(OnePage(1000 + i));
    return state;
}

TEST(StoneResidency, TheArenaIsPlannedAtTheFinestLevelThatFits) {
    // The budget is 256 MiB, 268,435,456 bytes. 95 pages stay below it, while 96 would take
    // 268,441,344, which is 5,888 too many.
    const StoneResidencyPlan fits = PlanStoneResidency(Arena(95), infra::render_internal::kStoneArenaBudget);
    EXPECT_EQ(fits.level, 0);
    EXPECT_EQ(fits.pageKeys.size(), 95u);
    EXPECT_EQ(fits.plannedBytes, 265'645'080u);
    EXPECT_EQ(fits.plannedBytes, 95 * kFullPage);
    EXPECT_EQ(fits.message, "");

    // A single page too many moves the whole arena to level 1; levels are not mixed between
    // shapes.
    const StoneResidencyPlan over = PlanStoneResidency(Arena(96), infra::render_internal::kStoneArenaBudget);
    EXPECT_EQ(over.level, 1);
    EXPECT_EQ(over.pageKeys.size(), 96u);
    EXPECT_EQ(over.plannedBytes, 67'114'752u);
    EXPECT_EQ(over.plannedBytes, 96 * kLevel1Page);
    EXPECT_EQ(over.message, "");

    // Exactly the budget fits; one byte less does not.
    EXPECT_EQ(PlanStoneResidency(Arena(3), 3 * kFullPage).level, 0);
    // At level 1 the three pages take 2,097,336 bytes and fit.
    EXPECT_EQ(PlanStoneResidency(Arena(3), 3 * kFullPage - 1).level, 1);
}

TEST(StoneResidency, EqualPagesAndOverridesArePlannedOnce) {
    VectorMapRenderState state = Arena(2);
    state.stoneDescriptors.push_back(OnePage(1000));  // the first shape's twin
    state.stoneDescriptors.emplace_back();            // not stone
    infra::render_internal::StoneDescriptorOverride entry;
    entry.partner = 0;
    entry.descriptor = OnePage(5);
    state.stoneDescriptorOverrides.push_back(entry);  // counted whatever its flag
    const StoneResidencyPlan plan = PlanStoneResidency(state, infra::render_internal::kStoneArenaBudget);
    EXPECT_EQ(plan.level, 0);
    // Two arena pages and the override's page remain: the twin repeats a key, and the empty
    // descriptor has none.
    EXPECT_EQ(plan.pageKeys.size(), 3u);
    EXPECT_EQ(plan.plannedBytes, 3 * kFullPage);
    EXPECT_EQ(plan.pageKeys.count(state.stoneDescriptorOverrides[0].descriptor.pageKeys[0]), 1u);
}

TEST(StoneResidency, FailedPlansSayWhy) {
    // Nothing to plan fits even a budget of one byte, and is not an error.
    const StoneResidencyPlan empty = PlanStoneResidency(VectorMapRenderState{}, 1);
    EXPECT_EQ(empty.level, 0);
    EXPECT_TRUE(empty.pageKeys.empty());
    EXPECT_EQ(empty.message, "");

    const StoneResidencyPlan huge = PlanStoneResidency(Arena(1), 1000);
    // Level 5 is the last one tried. The keys are dropped so that nothing is loaded from a failed
    // plan, but the bytes stay to show what was needed.
    EXPECT_EQ(huge.level, 5);
    EXPECT_TRUE(huge.pageKeys.empty());
    EXPECT_GT(huge.plannedBytes, 1000u);
    EXPECT_EQ(huge.message, "The complete arena exceeds the 256 MiB stone texture budget.");

    // Cells this large pad the first page beyond the largest page there is.
    VectorMapRenderState broken = Arena(1);
    StoneDescriptor wide;
    // Any key other than 0 marks the descriptor as stone, so the planner looks at its pages.
    wide.shapeKey = 9;
    wide.layout = {8, 8, 300, 2048, 2048, 0, 0, 2048, 2048, 1};
    for (uint64_t k = 0; k < 16; ++k) wide.pageKeys.push_back(100 + k);
    broken.stoneDescriptors.push_back(wide);
    const StoneResidencyPlan invalid = PlanStoneResidency(broken, infra::render_internal::kStoneArenaBudget);
    EXPECT_EQ(invalid.message, "Invalid stone texture page.");
    // An invalid page ends planning at once; coarser levels are not tried.
    EXPECT_EQ(invalid.level, 0);
    // The good page and the failing one are both in the set, but the bytes count the good page
    // alone, so the key goes in before its size is known.
    EXPECT_EQ(invalid.pageKeys.size(), 2u);
    EXPECT_EQ(invalid.plannedBytes, kFullPage);
}

TEST(StoneResidency, OverridesReplaceOnlyWhenSet) {
    VectorMapRenderState state = Arena(2);
    infra::render_internal::StoneDescriptorOverride idle;
    idle.partner = 1;
    idle.descriptor = OnePage(7);
    infra::render_internal::StoneDescriptorOverride set = idle;
    set.useOverride = true;
    set.descriptor = OnePage(8);
    // Both entries name partner 1. The first is not set, so the lookup has to pass over it and go
    // on to the second.
    state.stoneDescriptorOverrides = {idle, set};
    // Addresses are compared because the lookup returns a reference into the state; it is valid
    // only while the state and its lists stay unchanged.
    EXPECT_EQ(&infra::render_internal::TerrainStoneDescriptor(state, 0), &state.stoneDescriptors[0]);
    EXPECT_EQ(&infra::render_internal::TerrainStoneDescriptor(state, 1), &state.stoneDescriptorOverrides[1].descriptor);
}

}  // namespace
