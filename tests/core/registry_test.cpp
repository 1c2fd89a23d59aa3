/*
 * Pins down the orders an entity registry promises: which slot a new entity gets, where components
 * lie after a removal, and which way a view walks. A fresh registry per scenario makes slot
 * numbers start at 0, so they can be written out as literals. In the storage and view tests the
 * component value identifies the entity, so an order is compared as a plain list of ints.
 */
#include "core/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct A {
    int value = 0;
};
struct B {
    int value = 0;
};
using TestRegistry = core::BasicRegistry<A, B>;

// Reads by storage position, not by entity, so an element moved by a removal shows up as a changed
// order.
std::vector<int> ValuesInStorageOrder(TestRegistry& registry) {
    std::vector<int> values;
    auto& storage = registry.Storage<A>();
    for (size_t i = 0; i < storage.Size(); ++i) {
        values.push_back(storage.At(i).value);
    }
    return values;
}

TEST(Registry, RecyclesReleasedHandlesLastInFirstOutWithNewVersion) {
    TestRegistry registry;
    const core::Entity e0 = registry.Create();
    const core::Entity e1 = registry.Create();
    const core::Entity e2 = registry.Create();
    EXPECT_EQ(core::EntityIndex(e2), 2u);
    // The slot released last is reused first: after 0 and then 2 are freed, the creations below
    // get 2, then 0, then the new slot 3.
    registry.Destroy(e0);
    registry.Destroy(e2);
    EXPECT_FALSE(registry.Valid(e0));
    EXPECT_TRUE(registry.Valid(e1));

    const core::Entity again = registry.Create();
    EXPECT_EQ(core::EntityIndex(again), 2u);
    EXPECT_EQ(core::EntityVersion(again), 1u);
    EXPECT_NE(again, e2);
    EXPECT_FALSE(registry.Valid(e2));  // a stale handle does not match the reused slot
    EXPECT_EQ(core::EntityIndex(registry.Create()), 0u);
    EXPECT_EQ(core::EntityIndex(registry.Create()), 3u);
}

TEST(Registry, CreateAtReproducesHandleAndRefusesLiveSlot) {
    TestRegistry registry;
    const core::Entity wanted = core::MakeEntity(5, 3);
    EXPECT_EQ(registry.CreateAt(wanted), wanted);
    EXPECT_TRUE(registry.Valid(wanted));
    // Slot 5 is live, so another version of it is refused as well, and the alive count stays at 1.
    EXPECT_EQ(registry.CreateAt(core::MakeEntity(5, 4)), core::kNullEntity);
    EXPECT_EQ(registry.AliveCount(), 1u);
    // The slots skipped on the way are free for ordinary creation.
    std::vector<uint32_t> indices;
    for (int i = 0; i < 6; ++i) {
        indices.push_back(core::EntityIndex(registry.Create()));
    }
    // Only the set of slots matters here, so it is sorted: 0 to 4 were skipped, 5 is taken, and 6
    // is new.
    std::sort(indices.begin(), indices.end());
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 6}));
}

TEST(Registry, RemovalFillsHoleWithLastElement) {
    TestRegistry registry;
    std::vector<core::Entity> entities;
    for (int i = 0; i < 4; ++i) {
        entities.push_back(registry.Create());
        registry.Emplace<A>(entities.back(), A{i});
    }
    registry.Remove<A>(entities[1]);
    EXPECT_EQ(ValuesInStorageOrder(registry), (std::vector<int>{0, 3, 2}));
    // A component added again goes to the end, not back to its old position 1.
    registry.Emplace<A>(entities[1], A{9});
    EXPECT_EQ(ValuesInStorageOrder(registry), (std::vector<int>{0, 3, 2, 9}));
    // Destroy removes the entity from every storage.
    registry.Emplace<B>(entities[0], B{1});
    // Value 0 leaves position 0 and the last value, 9, moves into it.
    registry.Destroy(entities[0]);
    EXPECT_EQ(ValuesInStorageOrder(registry), (std::vector<int>{9, 3, 2}));
    EXPECT_EQ(registry.Storage<B>().Size(), 0u);
    EXPECT_EQ(registry.TryGet<A>(entities[0]), nullptr);
}

TEST(Registry, ViewWalksSmallestStorageBackwardsTiesToFirstType) {
    TestRegistry registry;
    std::vector<core::Entity> e;
    for (int i = 0; i < 4; ++i) {
        e.push_back(registry.Create());
    }
    // A holds 0,1,2,3; B holds 3,1 (smaller): the walk follows B backwards.
    for (int i = 0; i < 4; ++i) {
        registry.Emplace<A>(e[i], A{i});
    }
    registry.Emplace<B>(e[3], B{});
    registry.Emplace<B>(e[1], B{});
    std::vector<int> seen;
    registry.Each<A, B>([&](core::Entity, A& a, B&) { seen.push_back(a.value); });
    EXPECT_EQ(seen, (std::vector<int>{1, 3}));

    // Equal sizes: A leads, so its order (3 then 1 backwards) wins.
    TestRegistry tie;
    const core::Entity x = tie.Create();
    const core::Entity y = tie.Create();
    tie.Emplace<A>(x, A{0});
    tie.Emplace<A>(y, A{1});
    tie.Emplace<B>(y, B{});
    tie.Emplace<B>(x, B{});
    seen.clear();
    // A was filled x, y, so going backwards meets y (1) before x (0).
    tie.Each<A, B>([&](core::Entity, A& a, B&) { seen.push_back(a.value); });
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    seen.clear();
    // Naming B first makes it lead the tie. It was filled y, x, so x (0) comes first.
    tie.Each<B, A>([&](core::Entity, B&, A& a) { seen.push_back(a.value); });
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));
}

}  // namespace
