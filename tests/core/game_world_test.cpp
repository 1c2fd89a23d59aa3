/*
 * Checks GameWorld through its public interface: spawning and removing players by id, copying
 * whole worlds, saving and restoring one player, and gathering projectiles into a fixed table.
 * Each test builds its own world, changes components through the mutable accessors and reads the
 * result back through the const ones. Several expectations depend on storage order, which
 * spawning, removal and copying each affect, so the order of the calls inside a test matters.
 */
#include "core/game_world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Returns the ids exactly in the order VisitPlayers reports them, unsorted, so a change in storage
// order shows up in the comparison.
std::vector<int> VisitOrder(core::GameWorld const& world) {
    std::vector<int> ids;
    world.VisitPlayers([&](core::GameWorld::PlayerView const& view) { ids.push_back(view.id); });
    return ids;
}

// Builds a projectile straight in the registry from five components. The serial doubles as the x
// position, and the life time of 2 is what the collected slot is later compared with.
void AddProjectile(core::GameWorld& world, int owner, int serial) {
    core::WorldRegistry& registry = world.Registry();
    const core::Entity entity = registry.Create();
    registry.Emplace<core::Position>(entity, core::Position{{float(serial), 0.0f}});
    registry.Emplace<core::Velocity>(entity, core::Velocity{});
    registry.Emplace<core::ProjectileTag>(entity, core::ProjectileTag{owner, {}, serial, {}, 0.0f});
    registry.Emplace<core::CircleCollider>(entity, core::CircleCollider{5.0f});
    registry.Emplace<core::LifeTime>(entity, core::LifeTime{2.0f});
}

TEST(GameWorld, VisitOrderFollowsPlayerStateStorage) {
    core::GameWorld world;
    for (int id = 0; id < 3; ++id) {
        world.SpawnPlayerEntity(id, "p", {0.0f, 0.0f});
    }
    // The last player spawned is visited first. Removing id 0 then gives 1, 2 rather than 2, 1,
    // which fits the last entry moving into the freed place: 0 1 2 becomes 2 1, read from the
    // back.
    EXPECT_EQ(VisitOrder(world), (std::vector<int>{2, 1, 0}));
    world.RemovePlayerEntity(0);
    EXPECT_EQ(VisitOrder(world), (std::vector<int>{1, 2}));

    // A copy reverses the visit order, as happens when players are added again in the order they
    // are visited. Copying the copy turns it back, so code that depends on this order must allow
    // for both.
    core::GameWorld copy(world);
    EXPECT_EQ(VisitOrder(copy), (std::vector<int>{2, 1}));
    core::GameWorld copyOfCopy;
    copyOfCopy = copy;
    EXPECT_EQ(VisitOrder(copyOfCopy), (std::vector<int>{1, 2}));
    // Handles survive the copy.
    EXPECT_EQ(copy.PlayerEntity(1), world.PlayerEntity(1));
    EXPECT_EQ(copy.PlayerEntity(2), world.PlayerEntity(2));
    // Assigned to itself, through a second name, it stays as it was.
    const core::GameWorld& same = copy;
    // Since a copy reverses the order, a self-assignment that rebuilt the world would show up here
    // as 1, 2.
    copy = same;
    EXPECT_EQ(VisitOrder(copy), (std::vector<int>{2, 1}));
}

TEST(GameWorld, CopyIsIndependentOfSource) {
    core::GameWorld world;
    world.SpawnPlayerEntity(4, "a", {1.0f, 2.0f});
    world.TryGetMutablePlayerCapture(4)->captured = {1, 2};
    core::GameWorld copy(world);
    // Both changes go to the source after the copy. The captured list is a vector, so its size of
    // 2 in the copy shows that the elements were not shared.
    world.TryGetMutablePlayerPosition(4)->value = {9.0f, 9.0f};
    world.TryGetMutablePlayerCapture(4)->captured.push_back(3);
    EXPECT_EQ(copy.TryGetPlayerPosition(4)->value, (core::Vec2{1.0f, 2.0f}));
    EXPECT_EQ(copy.TryGetPlayerCapture(4)->captured.size(), 2u);
    world.RemovePlayerEntity(4);
    EXPECT_TRUE(copy.HasPlayer(4));
}

TEST(GameWorld, RespawnKeepsRetainedShotSerialAndResetsScore) {
    core::GameWorld world;
    world.SpawnPlayerEntity(3, "a", {});
    world.TryGetMutablePlayerState(3)->shotSerial = 41;
    world.TryGetMutablePlayerState(3)->score = 7;
    world.TryGetMutablePlayerHealth(3)->hp = 10.0f;
    // Spawning an id that is in use starts score and health afresh but carries the shot serial
    // over.
    world.SpawnPlayerEntity(3, "a", {});  // replaces the player
    EXPECT_EQ(world.TryGetPlayerState(3)->shotSerial, 41);
    EXPECT_EQ(world.TryGetPlayerState(3)->score, 0);
    EXPECT_EQ(world.TryGetPlayerHealth(3)->hp, 100.0f);

    world.RemovePlayerEntity(3);
    EXPECT_FALSE(world.HasPlayer(3));
    EXPECT_EQ(world.TryGetPlayerState(3), nullptr);
    // The serial also outlives a removal, although the player's state could not be read in
    // between. An id never used before, such as 5 below, starts at 0.
    world.SpawnPlayerEntity(3, "a", {});
    EXPECT_TRUE(world.HasPlayer(3));
    EXPECT_EQ(world.TryGetPlayerState(3)->shotSerial, 41);
    world.SpawnPlayerEntity(5, "b", {});
    EXPECT_EQ(world.TryGetPlayerState(5)->shotSerial, 0);
}

// Stored names hold at most 15 characters before the terminator: the 20 letters from A to T are
// cut after O. An empty or null name becomes Player.
TEST(GameWorld, NamesAreTruncatedOrDefaulted) {
    struct Case {
        char const* name;
        char const* stored;
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
        {"", "Player"},
        {nullptr, "Player"},
        {"Zed", "Zed"},
    };
    core::GameWorld world;
    for (Case const& c : cases) {
        // Reusing id 0 replaces the previous player, so each case reads a freshly written name.
        world.SpawnPlayerEntity(0, c.name, {});
        EXPECT_STREQ(world.TryGetPlayerState(0)->name.data(), c.stored);
    }
}

TEST(GameWorld, NewPlayerDefaults) {
    core::GameWorld world;
    world.SpawnPlayerEntity(2, "a", {10.0f, 20.0f});
    auto const* state = world.TryGetPlayerState(2);
    EXPECT_EQ(state->id, 2);
    EXPECT_TRUE(state->grounded);
    EXPECT_EQ(state->jumpsLeft, 2);
    EXPECT_EQ(state->ammo, 5);
    EXPECT_EQ(state->aimPoint, (core::Vec2{10.0f, 20.0f}));
    // Player ids start at 0, so -1 is the value that means no player in this and the later owner
    // and id fields.
    EXPECT_EQ(state->exitGuard.owner, -1);
    auto const* hook = world.TryGetPlayerHook(2);
    EXPECT_EQ(hook->hookedPlayer, -1);
    for (auto const& passage : hook->path.passages) {
        EXPECT_EQ(passage.owner, -1);
    }
    EXPECT_EQ(world.TryGetPlayerCapture(2)->capturedBy, -1);
    EXPECT_EQ(world.TryGetPlayerHealth(2)->lastAttackerId, -1);
}

TEST(GameWorld, KinematicsRoundTripAndUnknownIdIsIgnored) {
    core::GameWorld world;
    world.SpawnPlayerEntity(1, "a", {5.0f, 6.0f});
    world.TryGetMutablePlayerCapture(1)->captured = {7};
    // The snapshot holds the captured list as well as the position; both are changed below before
    // the restore brings them back.
    const auto saved = world.CapturePlayerKinematics(1);
    ASSERT_TRUE(saved.valid);
    world.TryGetMutablePlayerPosition(1)->value = {0.0f, 0.0f};
    world.TryGetMutablePlayerCapture(1)->captured.clear();
    world.RestorePlayerKinematics(1, saved);
    EXPECT_EQ(world.TryGetPlayerPosition(1)->value, (core::Vec2{5.0f, 6.0f}));
    EXPECT_EQ(world.TryGetPlayerCapture(1)->captured, (std::vector<int32_t>{7}));

    const auto unknown = world.CapturePlayerKinematics(9);
    EXPECT_FALSE(unknown.valid);
    EXPECT_EQ(unknown.state.id, -1);
    EXPECT_EQ(unknown.health.hp, 100.0f);
    // The id exists but the snapshot is not valid, so the restore must leave the player where it
    // was instead of writing the default values.
    world.RestorePlayerKinematics(1, unknown);
    EXPECT_EQ(world.TryGetPlayerPosition(1)->value, (core::Vec2{5.0f, 6.0f}));
}

TEST(GameWorld, CollectProjectilesFillsAtMost64Slots) {
    core::GameWorld world;
    world.SpawnPlayerEntity(0, "a", {});
    // Adds six more projectiles than the table has slots, so each slot must be filled and the
    // surplus dropped without an overrun.
    for (int i = 1; i <= 70; ++i) {
        AddProjectile(world, 0, i);
    }
    const auto table = core::CollectProjectiles(&world);
    for (auto const& slot : table) {
        EXPECT_TRUE(slot.active);
        EXPECT_EQ(slot.ownerId, 0);
    }
    EXPECT_EQ(table[0].serial, 70);  // last added is visited first
    EXPECT_EQ(table[0].lifeTime, 2.0f);

    // A null world still gives a full table, with its slots inactive and owned by nobody.
    const auto none = core::CollectProjectiles(nullptr);
    for (auto const& slot : none) {
        EXPECT_EQ(slot.ownerId, -1);
        EXPECT_FALSE(slot.active);
    }

    world.ClearProjectiles();
    EXPECT_EQ(world.Registry().Storage<core::ProjectileTag>().Size(), 0u);
    EXPECT_TRUE(world.HasPlayer(0));
}

}  // namespace
