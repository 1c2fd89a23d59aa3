/*
 * Checks that ApplySnapshot brings a game state into line with a received snapshot. Player and
 * TwoPlayerSnapshot build the input, the call changes the state in place, and the tests then read
 * single components or flatten the state with Observe to compare it whole. Between them they cover
 * players that are created, updated and removed, projectiles that are replaced, and input that is
 * out of range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "application/apply_snapshot.h"
#include "core/game_state.h"

namespace {

using application::ApplySnapshot;
using application::MsgSnapshot;
using application::SnapshotPlayer;

// Fields get distinctive values so that a forgotten or swapped mapping shows up. The aim point is
// derived: a player at x 100 with an offset of 5 aims at 105, which a test below expects.
SnapshotPlayer Player(int id, const char* name, core::Vec2 position) {
    SnapshotPlayer p;
    p.id = id;
    std::strncpy(p.name.data(), name, p.name.size() - 1);
    p.position = position;
    p.velocity = {12.0f, -3.0f};
    p.aimOffset = {5.0f, 6.0f};
    p.aimPoint = position + p.aimOffset;
    p.hp = 40.0f;
    p.maxHp = 100.0f;
    p.alive = true;
    p.respawnTimer = 0.5f;
    p.jumpsLeft = 1;
    p.score = 9;
    p.grounded = false;
    p.ammo = 2;
    p.reloadTimer = 0.75f;
    p.magazineEnabled = true;
    p.shotHistory = 3;
    p.portals[1] = {{64.0f, 32.0f}, {0.0f, 1.0f}, true};
    p.portalSerial = 4;
    p.exitGuard = {2, 1, 8};
    p.hookState = 2;
    p.hookTip = {70.0f, 80.0f};
    p.hookDirection = {0.0f, -1.0f};
    p.hookedPlayer = 3;
    p.hookHoldTicks = 7.0f;
    p.hookHeld = true;
    p.hookPath.count = 1;
    p.hookPath.passages[0] = {2, 1, 8, {1.0f, 2.0f}, {3.0f, 4.0f}};
    p.isCaptured = true;
    p.capturedBy = 5;
    p.capturedCount = 0;
    p.inputSequence = 77;
    p.inputStep = 78;
    p.shotSerial = 12;
    p.spawnCount = 2;
    p.lastInput.left = 5;  // any non-zero byte is held
    p.lastInputPresent = true;
    p.jumpFlags = 1;
    return p;
}

// Ids 7 and 2 sit in slots 0 and 1, and the projectiles in slots 5 and 9, so code that mistook a
// slot for an id or stopped at the first unused projectile slot would fail.
MsgSnapshot TwoPlayerSnapshot() {
    MsgSnapshot s;
    s.roundOver = true;
    s.winnerId = 7;
    s.roundResetTimer = 1.5f;
    s.portalsEnabled = true;
    s.playerCount = 2;
    s.players[0] = Player(7, "seven", {100.0f, 50.0f});
    s.players[1] = Player(2, "two", {300.0f, 50.0f});
    // Here 50 is the remaining life in steps and 33 the serial. At 50 steps a second that becomes
    // 1.0 second in the state.
    s.projectiles[5] = {{10.0f, 20.0f}, {1000.0f, 0.0f}, 7, 50, true, 33};
    s.projectiles[9] = {{30.0f, 40.0f}, {0.0f, 500.0f}, 2, 3, true, 34};
    s.explosions[1] = {{200.0f, 60.0f}, 0.3f, true, 2};
    return s;
}

// Everything a snapshot can reach, in visit order; entity handles are left
// out because a rebuilt projectile may get a recycled one.
struct Observed {
    std::vector<std::vector<float>> players;
    std::vector<std::vector<float>> projectiles;
    std::vector<float> header;
    // Compares floats exactly and in order, so two states match only if their entities are also
    // visited in the same order.
    bool operator==(const Observed&) const = default;
};

// Column positions matter, because tests read projectiles by index: 2 is the owner, 3 the serial,
// 4 the remaining seconds and 5 the radius. Add new columns at the end.
Observed Observe(const core::GameState& state) {
    Observed o;
    state.world->VisitPlayers([&](const core::GameWorld::PlayerView& v) {
        const core::PlayerStateComponent& s = *v.state;
        o.players.push_back({float(v.id), v.position->value.x, v.position->value.y, v.velocity->value.x,
                             v.health->hp, float(v.health->alive), float(s.score), float(s.ammo),
                             s.reloadTimer, float(s.jumpsLeft), float(s.inputSequence),
                             float(s.lastInput.left), float(v.hook->state), v.hook->tip.x,
                             float(v.hook->path.count), float(v.capture->capturedBy),
                             float(s.exitGuard.owner), float(s.portals[1].active)});
    });
    state.world->VisitProjectiles([&](const core::GameWorld::ProjectileView& v) {
        o.projectiles.push_back({v.position->value.x, v.velocity->value.y, float(v.tag->ownerId),
                                 float(v.tag->serial), v.lifeTime->remaining, v.collider->radius});
    });
    o.header = {float(state.roundOver), float(state.winnerId), state.roundResetTimer,
                float(state.portalsEnabled), state.explosions[1].position.x,
                float(state.explosions[1].ownerId), float(state.explosions[1].active)};
    return o;
}

TEST(ApplySnapshot, NewPlayersReceiveEveryMappedField) {
    core::GameState state = core::CreateGameState();
    ApplySnapshot(state, TwoPlayerSnapshot());

    EXPECT_TRUE(state.roundOver);
    EXPECT_EQ(state.winnerId, 7);
    EXPECT_TRUE(state.portalsEnabled);
    EXPECT_EQ(state.explosions[1].ownerId, 2);
    const core::PlayerStateComponent* s = state.world->TryGetPlayerState(7);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name.data(), "seven");
    EXPECT_EQ(s->ammo, 2);
    // The snapshot held 5; a held button is stored as 1.
    EXPECT_EQ(s->lastInput.left, 1);
    EXPECT_EQ(s->exitGuard.serial, 8);
    EXPECT_EQ(s->portalSerial, 4);
    EXPECT_EQ(s->aimPoint.x, 105.0f);
    EXPECT_FALSE(s->grounded);
    const core::HookComponent* hook = state.world->TryGetPlayerHook(7);
    EXPECT_EQ(hook->state, 2);
    EXPECT_EQ(hook->hookedPlayer, 3);
    EXPECT_EQ(hook->path.passages[0].exit.y, 4.0f);
    EXPECT_TRUE(hook->held);
    const core::CaptureState* capture = state.world->TryGetPlayerCapture(7);
    EXPECT_TRUE(capture->isCaptured);
    EXPECT_EQ(capture->capturedBy, 5);
    EXPECT_EQ(state.world->TryGetPlayerHealth(7)->hp, 40.0f);
    EXPECT_EQ(state.world->TryGetPlayerVelocity(2)->value.x, 12.0f);

    const Observed observed = Observe(state);
    ASSERT_EQ(observed.projectiles.size(), 2u);
    // Life in steps becomes seconds; the radius is the grenade's.
    bool foundFirst = false;
    // Looks the projectile up by serial instead of assuming a visit order. The flag catches the
    // case where no entry matches and the checks inside never run.
    for (const std::vector<float>& p : observed.projectiles) {
        if (p[3] == 33.0f) {
            foundFirst = true;
            EXPECT_FLOAT_EQ(p[4], 1.0f);
            EXPECT_EQ(p[5], 5.0f);
            EXPECT_EQ(p[2], 7.0f);
        }
    }
    EXPECT_TRUE(foundFirst);
}

// The first call creates the players and the second updates them, so both paths must give the same
// result. Projectiles must not pile up either: two stay two.
TEST(ApplySnapshot, ApplyingTwiceChangesNothing) {
    core::GameState state = core::CreateGameState();
    const MsgSnapshot snapshot = TwoPlayerSnapshot();
    ApplySnapshot(state, snapshot);
    const Observed once = Observe(state);
    ApplySnapshot(state, snapshot);
    EXPECT_EQ(Observe(state), once);
}

// Settings such as hookEnabled and airJumps must survive an update, while touching, the captured
// list and the last attacker are reset.
TEST(ApplySnapshot, ExistingPlayersKeepWhatTheSnapshotDoesNotCarry) {
    core::GameState state = core::CreateGameState();
    state.world->SpawnPlayerEntity(7, "old", {0.0f, 0.0f});
    core::PlayerStateComponent* s = state.world->TryGetMutablePlayerState(7);
    s->hookEnabled = false;
    s->weaponEnabled = false;
    s->airJumps = 0;
    s->moveSpeedScale = 0.5f;
    s->portalsAllowed = false;
    s->selfBoosts = 6;
    s->touching = true;
    state.world->TryGetMutablePlayerCapture(7)->captured = {1, 2};
    state.world->TryGetMutablePlayerHealth(7)->lastAttackerId = 4;

    ApplySnapshot(state, TwoPlayerSnapshot());
    // Fetched again because applying the snapshot also adds player 2, and the test does not rely
    // on the earlier pointer surviving that.
    s = state.world->TryGetMutablePlayerState(7);
    EXPECT_STREQ(s->name.data(), "seven");
    EXPECT_FALSE(s->hookEnabled);
    EXPECT_FALSE(s->weaponEnabled);
    EXPECT_EQ(s->airJumps, 0);
    EXPECT_EQ(s->moveSpeedScale, 0.5f);
    EXPECT_FALSE(s->portalsAllowed);
    EXPECT_EQ(s->selfBoosts, 6);
    EXPECT_FALSE(s->touching);
    // The earlier list {1, 2} is emptied, in line with the snapshot's capturedCount of 0.
    EXPECT_TRUE(state.world->TryGetPlayerCapture(7)->captured.empty());
    EXPECT_EQ(state.world->TryGetPlayerHealth(7)->lastAttackerId, -1);
    EXPECT_EQ(state.world->TryGetPlayerPosition(7)->value.x, 100.0f);
}

// Neither 4 nor -1 is in the snapshot, yet only 4 is removed.
TEST(ApplySnapshot, PlayersOutsideTheSnapshotAreRemovedButNegativeIdsStay) {
    core::GameState state = core::CreateGameState();
    state.world->SpawnPlayerEntity(4, "gone", {0.0f, 0.0f});
    state.world->SpawnPlayerEntity(-1, "odd", {0.0f, 0.0f});
    ApplySnapshot(state, TwoPlayerSnapshot());
    EXPECT_FALSE(state.world->HasPlayer(4));
    EXPECT_TRUE(state.world->HasPlayer(-1));
    EXPECT_TRUE(state.world->HasPlayer(2));

    // A snapshot without players removes 7 and 2 as well, and -1 still stays. Its one projectile
    // replaces the two from before, and an owner of -1 does not keep it out.
    MsgSnapshot empty;
    empty.projectiles[0] = {{1.0f, 1.0f}, {0.0f, 0.0f}, -1, 10, true, 1};
    ApplySnapshot(state, empty);
    EXPECT_FALSE(state.world->HasPlayer(7));
    EXPECT_FALSE(state.world->HasPlayer(2));
    EXPECT_TRUE(state.world->HasPlayer(-1));
    EXPECT_EQ(Observe(state).projectiles.size(), 1u);
}

TEST(ApplySnapshot, OutOfRangeCountAndHookStateAreTamed) {
    core::GameState state = core::CreateGameState();
    MsgSnapshot s;
    // Far more than the 16 players filled in below. The ids 0 to 15 are distinct, so the count of
    // 16 at the end shows that the excess was cut off and nobody was lost.
    s.playerCount = 200;
    for (int i = 0; i < 16; ++i) s.players[i] = Player(i, "p", {32.0f * i, 0.0f});
    // Not a valid hook state, so it must arrive as Idle instead of being copied through.
    s.players[3].hookState = 9;
    ApplySnapshot(state, s);
    int players = 0;
    state.world->VisitPlayers([&](const core::GameWorld::PlayerView&) { ++players; });
    EXPECT_EQ(players, 16);
    EXPECT_EQ(state.world->TryGetPlayerHook(3)->state, static_cast<int32_t>(core::HookState::Idle));

    // With no world at all, ApplySnapshot has to create one before it can add players.
    state.world.reset();
    ApplySnapshot(state, TwoPlayerSnapshot());
    ASSERT_NE(state.world, nullptr);
    EXPECT_TRUE(state.world->HasPlayer(7));
}

}  // namespace
