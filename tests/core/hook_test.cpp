/*
 * Drives the hook through its states, from the throw over attaching, missing and letting go back
 * to rest, and checks the rope's path through portals. The fixture owns one GameState; tests place
 * players and tiles in it, write hook or player fields directly where a situation is hard to reach
 * by play, and then advance one hook at a time. One test runs the whole physics step instead, and
 * the rebase test applies a portal crossing to the ropes without any step. Many loops run with
 * portals switched off and on, because the outcome must be the same when no portal is placed.
 */
#include "core/hook.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/hook_rest.h"
#include "core/simulation_step.h"
#include "sim_fixtures.h"

namespace {

using core::HookState;
using core::Vec2;

using simtest::kDt;
constexpr Vec2 kOwner{300.0f, 300.0f};  // in open air above the floor

// Holds the state shared by a test's steps. State, Hook and Aim dereference the looked-up
// component without a check, so the player must have been added first.
struct HookFixture : ::testing::Test {
    core::GameState state = simtest::FloorState();

    // Runs once per test. Loops that move a new GameState into state have to set matchMode again
    // themselves.
    HookFixture() { state.matchMode = 1; }

    void AddPlayer(int id, Vec2 position) { state.world->SpawnPlayerEntity(id, "p", position); }
    core::PlayerStateComponent& State(int id) { return *state.world->TryGetMutablePlayerState(id); }
    core::HookComponent& Hook(int id) { return *state.world->TryGetMutablePlayerHook(id); }
    // Sets the offset and the world point together so that they agree. The point is taken from the
    // player's current position, so call this after the player is placed.
    void Aim(int id, Vec2 offset) {
        State(id).aimOffset = offset;
        State(id).aimPoint = state.world->TryGetPlayerPosition(id)->value + offset;
    }
    // One hook update of player `id`, as the movement system runs it.
    void Update(int id, bool held) {
        core::InputState input;
        input.hook = held ? 1 : 0;
        core::ecs_internal::UpdateHook(*state.world, state, state.world->PlayerEntity(id), kDt, input, Hook(id));
    }
    // Fills tiles in one column, both end rows included. Tiles are 32 units wide, so rows 5 to 15
    // span y 160 to 512 and stand across a throw at y 300.
    void Column(int x, int fromRow, int toRow, core::TileType type) {
        for (int y = fromRow; y <= toRow; ++y) {
            simtest::SetTile(state.map, x, y, type);
        }
    }
};

// The component stores its state as an integer; the cast lets failures and comparisons use the
// enum.
HookState StateOf(core::HookComponent const& hook) { return static_cast<HookState>(hook.state); }

TEST_F(HookFixture, ThrowFliesToTheRopeEndThenMissesAndWaitsForANewPress) {
    // One row per update: the button going in, then the state and tip expected after it. After 662
    // a full step would reach 742, so the head stops at 680 and the miss begins in that same
    // update. The tip is back at the player one update later. Holding on keeps the hook idle, and
    // only the row with the button up makes the next press count.
    struct Expect {
        bool held;
        HookState state;
        float tipX;
    };
    // 42 on the press, 80 a step, stopped exactly 380 from the player.
    const std::vector<Expect> sequence = {
        {true, HookState::Flying, 342.0f}, {true, HookState::Flying, 422.0f}, {true, HookState::Flying, 502.0f},
        {true, HookState::Flying, 582.0f}, {true, HookState::Flying, 662.0f}, {true, HookState::Miss1, 680.0f},
        {true, HookState::Miss2, 300.0f},  {true, HookState::Miss3, 300.0f},  {true, HookState::Idle, 300.0f},
        {true, HookState::Idle, 300.0f},   {true, HookState::Idle, 300.0f},   {false, HookState::Idle, 300.0f},
        {true, HookState::Flying, 342.0f},
    };
    for (bool portals : {false, true}) {
        for (Vec2 aim : {Vec2{1.0f, 0.0f}, Vec2{0.0f, 0.0f}}) {  // aiming at itself throws to the right
            core::GameState fresh = simtest::FloorState();
            fresh.matchMode = 1;
            fresh.portalsEnabled = portals;
            // Replaces the world too, so references from Hook or State have to be fetched again
            // afterwards. Without a new state the next pass would meet the hook still in flight
            // from the last row.
            state = std::move(fresh);
            AddPlayer(0, kOwner);
            Aim(0, aim);
            for (size_t i = 0; i < sequence.size(); ++i) {
                Update(0, sequence[i].held);
                EXPECT_EQ(StateOf(Hook(0)), sequence[i].state) << portals << " " << aim.x << " step " << i;
                EXPECT_NEAR(Hook(0).tip.x, sequence[i].tipX, 1e-3f) << portals << " " << aim.x << " step " << i;
                // The throw is level, so the tip's height must not drift in any state, including
                // the way back to rest.
                EXPECT_EQ(Hook(0).tip.y, kOwner.y);
            }
        }
    }
}

TEST_F(HookFixture, TerrainAttachesUnlessItIsNoHook) {
    struct Case {
        core::TileType type;
        int column;  // the wall's tile column; 10 lies within the press reach (x 320)
        HookState afterPress;
        HookState afterFlight;
    };
    // A wall in column 10 begins at x 320 and is met by the press, which reaches 342. One in
    // column 12 begins at x 384 and is met by the first flight step, from 342 to 422. A NoHook
    // tile turns either contact into a miss, one update further along when the wall is near.
    const Case cases[] = {
        {core::TileType::Solid, 10, HookState::Attached, HookState::Attached},
        {core::TileType::NoHook, 10, HookState::Miss1, HookState::Miss2},
        {core::TileType::Solid, 12, HookState::Flying, HookState::Attached},
        {core::TileType::NoHook, 12, HookState::Flying, HookState::Miss1},
    };
    for (bool portals : {false, true}) {
        for (Case const& c : cases) {
            core::GameState fresh = simtest::FloorState();
            fresh.matchMode = 1;
            fresh.portalsEnabled = portals;
            state = std::move(fresh);
            Column(c.column, 5, 15, c.type);
            AddPlayer(0, kOwner);
            Aim(0, {1.0f, 0.0f});
            const float wallX = 32.0f * c.column;
            Update(0, true);
            EXPECT_EQ(StateOf(Hook(0)), c.afterPress) << portals << " " << int(c.type) << " " << c.column;
            // For the near wall this update starts from a hook that is already attached or missed,
            // so it also checks that an attached hook stays attached.
            Update(0, true);
            EXPECT_EQ(StateOf(Hook(0)), c.afterFlight) << portals << " " << int(c.type) << " " << c.column;
            if (c.afterFlight == HookState::Attached) {
                // Held at the last free point, just outside the wall.
                EXPECT_LT(Hook(0).tip.x, wallX);
                EXPECT_GT(Hook(0).tip.x, wallX - 1.5f);
                // Attached alone does not tell what is held; -1 here means terrain, an id would
                // mean a player.
                EXPECT_EQ(Hook(0).hookedPlayer, -1);
            }
        }
    }
}

TEST_F(HookFixture, CatchTiesGoToThePlayerAndThenToTheLowerId) {
    // The first two cases differ only in spawn order and must both catch player 1, so the visit
    // order cannot decide a tie. In the third the head, going from 342 to 422, comes to the player
    // at 390 before the one at 410, and the lower id does not help. In the last the player is 31
    // off the path, one unit too far.
    struct Case {
        char const* what;
        std::vector<std::pair<int, Vec2>> others;  // in spawn order
        int caught;
    };
    const Case cases[] = {
        {"equal distance, low id spawned first", {{1, {400.0f, 300.0f}}, {2, {400.0f, 300.0f}}}, 1},
        {"equal distance, high id spawned first", {{2, {400.0f, 300.0f}}, {1, {400.0f, 300.0f}}}, 1},
        {"nearer player wins over a lower id", {{1, {410.0f, 300.0f}}, {2, {390.0f, 300.0f}}}, 2},
        {"nobody within 30 of the path", {{1, {400.0f, 331.0f}}}, -1},
    };
    for (bool portals : {false, true}) {
        for (Case const& c : cases) {
            core::GameState fresh = simtest::FloorState();
            fresh.matchMode = 1;
            fresh.portalsEnabled = portals;
            state = std::move(fresh);
            AddPlayer(0, kOwner);
            for (auto const& [id, at] : c.others) {
                AddPlayer(id, at);
            }
            Aim(0, {1.0f, 0.0f});
            Update(0, true);  // the press step tests no players
            Update(0, true);
            EXPECT_EQ(Hook(0).hookedPlayer, c.caught) << portals << " " << c.what;
            EXPECT_EQ(StateOf(Hook(0)), c.caught >= 0 ? HookState::Attached : HookState::Flying)
                << portals << " " << c.what;
        }
    }

    // A wall and a player both met at distance 0: the player is caught.
    for (bool portals : {false, true}) {
        core::GameState fresh = simtest::FloorState();
        fresh.matchMode = 1;
        fresh.portalsEnabled = portals;
        state = std::move(fresh);
        Column(10, 5, 15, core::TileType::Solid);
        AddPlayer(0, kOwner);
        AddPlayer(1, {340.0f, 300.0f});
        core::HookComponent& hook = Hook(0);
        // The flight is set up by hand, since a thrown head would have stopped at the wall's face
        // at x 320 and never got inside. The wall covers 320 to 352, and the player at 340 is only
        // 10 from the tip, within the catch distance of 30, so both contacts come at the very
        // start of the step.
        hook.state = static_cast<int32_t>(HookState::Flying);
        hook.tip = {330.0f, 300.0f};  // inside the wall
        hook.direction = {1.0f, 0.0f};
        hook.held = true;
        Update(0, true);
        EXPECT_EQ(Hook(0).hookedPlayer, 1) << portals;
    }
}

TEST_F(HookFixture, HeadCatchesARobotThatCrossesItsPathDuringTheStep) {
    for (bool moved : {true, false}) {
        core::GameState fresh = simtest::FloorState();
        fresh.matchMode = 1;
        state = std::move(fresh);
        AddPlayer(0, kOwner);
        AddPlayer(1, {380.0f, 400.0f});
        // Both end positions are 100 away from the head's line, so testing either of them alone
        // catches nobody. Halfway through the step the head is near x 382 and the other player at
        // y 300, about 2 units apart. Without the valid flag the old position must be ignored and
        // the hook misses.
        State(1).previousPosition = {380.0f, 200.0f};
        State(1).previousPositionValid = moved;
        Aim(0, {1.0f, 0.0f});
        Update(0, true);
        Update(0, true);  // the head runs 342 -> 422 while the robot runs down across y 300
        EXPECT_EQ(Hook(0).hookedPlayer, moved ? 1 : -1);
    }
}

TEST_F(HookFixture, LettingGoRestsTheHookAtThePlayerFromAnyState) {
    // Each pass spawns id 0 again, which replaces the player, and then forces the hook into the
    // state under test.
    for (HookState from : {HookState::Flying, HookState::Attached, HookState::Miss2, HookState::Released}) {
        AddPlayer(0, kOwner);
        core::HookComponent& hook = Hook(0);
        hook.state = static_cast<int32_t>(from);
        hook.held = true;
        // These values are all unlike a hook at rest, so the checks below can tell that each one
        // was reset, including the passage entry behind the count.
        hook.tip = {900.0f, 100.0f};
        hook.hookedPlayer = 3;
        hook.path.count = 2;
        hook.path.passages[0].owner = 5;
        Update(0, false);
        EXPECT_EQ(StateOf(Hook(0)), HookState::Idle) << int(from);
        EXPECT_EQ(Hook(0).tip, kOwner);
        EXPECT_EQ(Hook(0).path.count, 0);
        EXPECT_EQ(Hook(0).path.passages[0].owner, -1);
        EXPECT_EQ(Hook(0).hookedPlayer, -1);
        EXPECT_FALSE(Hook(0).held);
    }
}

TEST_F(HookFixture, HookHoldingAPlayerLetsGoOnTheSixtyThirdAttachedStep) {
    // The two stand 150 apart on the same level, well within the rope's 380, so a level throw
    // reaches player 1.
    AddPlayer(0, {300.0f, simtest::kStandingY});
    AddPlayer(1, {450.0f, simtest::kStandingY});
    State(0).aimOffset = {1.0f, 0.0f};
    core::InputTable table;
    table.slots[0].hook = 1;
    table.present[0] = 1;
    int attachedAt = -1;
    int releasedAt = -1;
    // The bound of 200 only keeps a hook that never lets go from looping for ever; releasedAt then
    // stays -1 and the expectation after the loop fails.
    for (int step = 0; step < 200 && releasedAt < 0; ++step) {
        core::UpdatePhysics(state, kDt, table);
        core::HookComponent const& hook = Hook(0);
        if (attachedAt < 0 && StateOf(hook) == HookState::Attached) {
            ASSERT_EQ(hook.hookedPlayer, 1);
            attachedAt = step;
        }
        if (attachedAt >= 0 && StateOf(hook) == HookState::Released) {
            releasedAt = step;
        }
    }
    ASSERT_GE(attachedAt, 0);
    // The step that attaches counts as the first. Attaching in step 3, for instance, means the
    // release is seen in step 65.
    EXPECT_EQ(releasedAt - attachedAt + 1, 63);
    // Still held, it rests and never throws again by itself.
    for (int step = 0; step < 10; ++step) {
        core::UpdatePhysics(state, kDt, table);
        EXPECT_EQ(StateOf(Hook(0)), HookState::Idle);
    }
}

// A floor portal right below the player and a ceiling portal 32 above the
// floor, both owned by player 1: a head thrown down bounces between them.
struct PortalHookFixture : HookFixture {
    // Portal 0 lies in the floor facing up, portal 1 in the ceiling facing down, so what enters
    // one by moving down leaves the other still moving down. Their owner stands far off at x 1500,
    // alive and out of the rope's way, because the pair counts only while its owner lives.
    PortalHookFixture() {
        state.portalsEnabled = true;
        for (int x = 0; x < 20; ++x) {
            simtest::SetTile(state.map, x, 18, core::TileType::Solid);  // ceiling face at y 608
        }
        AddPlayer(0, {300.0f, simtest::kStandingY});
        AddPlayer(1, {1500.0f, simtest::kStandingY});
        State(1).portals = {core::Portal{{300.0f, 640.0f}, {0.0f, -1.0f}, true},
                            core::Portal{{300.0f, 608.0f}, {0.0f, 1.0f}, true}};
        // Passages record this number, and a rope holds only as long as it still matches the
        // owner's.
        State(1).portalSerial = 2;
        Aim(0, {0.0f, 1.0f});
    }
};

TEST_F(PortalHookFixture, HeadPassesFourPortalsAndMissesOnTheFifth) {
    Update(0, true);
    ASSERT_EQ(StateOf(Hook(0)), HookState::Flying);
    ASSERT_EQ(Hook(0).path.count, 1);
    core::HookPortalPassage const& first = Hook(0).path.passages[0];
    EXPECT_EQ(first.owner, 1);
    EXPECT_EQ(first.portalIndex, 0);
    EXPECT_EQ(first.serial, 2);
    // The path bends 0.1 in front of the entered portal, 640 - 0.1, and goes on 0.75 in front of
    // the exit, 608 + 0.75. One fall between the two is therefore 31.15 long.
    EXPECT_NEAR(first.entry.y, 639.9f, 1e-4f);
    EXPECT_NEAR(first.exit.y, 608.75f, 1e-4f);
    EXPECT_EQ(Hook(0).direction, (Vec2{0.0f, 1.0f}));  // out of the ceiling portal, still downwards

    Update(0, true);
    EXPECT_EQ(StateOf(Hook(0)), HookState::Flying);
    // A step of 80 covers two or three falls of 31.15; here it is three, which takes the count
    // from one to four.
    EXPECT_EQ(Hook(0).path.count, 4);
    const Vec2 tip = Hook(0).tip;
    // The rope is still short of its full length, 42 + 80 = 122 having been flown, so the miss
    // that follows comes from the passage limit and not from the rope's end.
    EXPECT_LE(core::HookPathLength({300.0f, simtest::kStandingY}, tip, Hook(0).path), 380.0f);

    Update(0, true);
    EXPECT_EQ(StateOf(Hook(0)), HookState::Miss1);
    EXPECT_EQ(Hook(0).path.count, 4);
    EXPECT_EQ(Hook(0).tip, tip);  // the head stays where the refused pass began
}

TEST_F(PortalHookFixture, RopeThroughPortalsBreaksWhenTheirPairIsGone) {
    struct Case {
        char const* what;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // changes a single condition that keeps the rope's portals valid.
        void (*change)(core::GameState&);
        HookState after;
    };
    const Case cases[] = {
        {"nothing changes", [](core::GameState&) {}, HookState::Flying},
        {"portal owner dies", [](core::GameState& s) { s.world->TryGetMutablePlayerHealth(1)->alive = false; },
         HookState::Released},
        {"pair replaced", [](core::GameState& s) { s.world->TryGetMutablePlayerState(1)->portalSerial += 1; },
         HookState::Released},
        {"portal removed", [](core::GameState& s) { s.world->TryGetMutablePlayerState(1)->portals[1].active = false; },
         HookState::Released},
        {"portals switched off", [](core::GameState& s) { s.portalsEnabled = false; }, HookState::Released},
    };
    for (Case const& c : cases) {
        // Taken before the press and put back at the end of the pass. Otherwise the next case
        // would begin with a hook in flight, and its update would fly on instead of throwing.
        core::HookComponent saved = Hook(0);
        Update(0, true);  // the press: one passage
        ASSERT_EQ(Hook(0).path.count, 1) << c.what;
        // The change is made to a second state whose world is a copy, so dead owners or removed
        // portals do not reach the next case.
        core::GameState copy;
        copy.map = state.map;
        copy.matchMode = state.matchMode;
        copy.portalsEnabled = state.portalsEnabled;
        *copy.world = *state.world;
        c.change(copy);
        core::InputState held;
        held.hook = 1;
        // Must come from the copied world; the hook in state belongs to the unchanged one.
        core::HookComponent& hook = *copy.world->TryGetMutablePlayerHook(0);
        core::ecs_internal::UpdateHook(*copy.world, copy, copy.world->PlayerEntity(0), kDt, held, hook);
        EXPECT_EQ(StateOf(hook), c.after) << c.what;
        // A broken rope drops its passages and brings the tip back to the player in the same
        // update. Keeping either would leave a path through portals that no longer exist.
        if (c.after == HookState::Released) {
            EXPECT_EQ(hook.path.count, 0) << c.what;
            EXPECT_EQ(hook.tip, (Vec2{300.0f, simtest::kStandingY})) << c.what;
        }
        Hook(0) = saved;
    }

    // Clearing every portal puts such a rope at rest instead.
    Update(0, true);
    ASSERT_EQ(Hook(0).path.count, 1);
    // Takes effect at once, without a hook update. The held flag stays set, so the button that is
    // still down does not count as a new press.
    core::ClearAllPortals(state);
    EXPECT_EQ(StateOf(Hook(0)), HookState::Idle);
    EXPECT_EQ(Hook(0).path.count, 0);
    EXPECT_TRUE(Hook(0).held);
}

TEST_F(HookFixture, RopesFollowAPlayerThroughAPortal) {
    core::PortalCrossing crossing;
    crossing.entryPortal = {{100.0f, 100.0f}, {-1.0f, 0.0f}, true};
    crossing.exitPortal = {{500.0f, 200.0f}, {0.0f, -1.0f}, true};
    crossing.owner = 3;
    crossing.portalIndex = 0;
    crossing.serial = 7;
    // The crossing lies 5 units from the portal's centre along its face: y 95 on the entered
    // portal, x 495 on the other.
    crossing.offset = 5.0f;
    crossing.found = true;
    const Vec2 entry{99.9f, 95.0f};    // 0.1 in front of the entered portal
    const Vec2 exit{495.0f, 199.25f};  // mirrored, 0.75 in front of the exit portal
    // Named from the view of the mover, who goes in at index 0. A rope of its own that starts
    // through index 0 is undone by the crossing, while a rope holding the mover is undone if it
    // came in last through index 1. The last passage has another owner, so the owner lists below
    // show which entries remain.
    const core::HookPortalPassage same{3, 0, 7, {}, {}};
    const core::HookPortalPassage otherEnd{3, 1, 7, {}, {}};
    const core::HookPortalPassage elsewhere{4, 0, 1, {}, {}};

    // A mover's own rope changes at its front, a rope holding the mover at its back, which is why
    // the same crossing gives 3, 4 in one case and 4, 3 in the other. A fifth passage does not
    // fit, so a full rope is released with an empty path. Going back needs no room: four passages
    // become three. An idle rope keeps its path whatever it holds.
    struct Case {
        char const* what;
        bool own;  // the mover's own rope, else a rope holding the mover
        HookState state;
        std::vector<core::HookPortalPassage> path;
        HookState afterState;
        std::vector<int> afterOwners;  // passage owners after the rebase
    };
    const Case cases[] = {
        {"own rope gains a first passage", true, HookState::Attached, {elsewhere}, HookState::Attached, {3, 4}},
        {"own rope back through its first passage", true, HookState::Flying, {same, elsewhere}, HookState::Flying,
         {4}},
        {"own rope full", true, HookState::Attached, {elsewhere, elsewhere, elsewhere, elsewhere},
         HookState::Released, {}},
        {"own rope full but going back", true, HookState::Attached, {same, elsewhere, elsewhere, elsewhere},
         HookState::Attached, {4, 4, 4}},
        {"holding rope gains a last passage", false, HookState::Attached, {elsewhere}, HookState::Attached, {4, 3}},
        {"holding rope back through its last passage", false, HookState::Attached, {elsewhere, otherEnd},
         HookState::Attached, {4}},
        {"holding rope full", false, HookState::Attached, {elsewhere, elsewhere, elsewhere, elsewhere},
         HookState::Released, {}},
        {"idle rope is left alone", true, HookState::Idle, {elsewhere}, HookState::Idle, {4}},
    };
    for (Case const& c : cases) {
        core::GameState fresh;
        state = std::move(fresh);
        AddPlayer(0, {0.0f, 0.0f});  // the mover
        AddPlayer(1, {0.0f, 0.0f});
        AddPlayer(2, {0.0f, 0.0f});  // a rope on terrain that has nothing to do with the mover
        core::HookComponent& rope = Hook(c.own ? 0 : 1);
        rope.state = static_cast<int32_t>(c.state);
        // For a holding rope this link to player 0 is what ties it to the crossing.
        rope.hookedPlayer = c.own ? -1 : 0;
        for (size_t i = 0; i < c.path.size(); ++i) {
            rope.path.passages[i] = c.path[i];
        }
        rope.path.count = static_cast<uint8_t>(c.path.size());
        Hook(2).state = static_cast<int32_t>(HookState::Attached);
        Hook(2).path.passages[0] = elsewhere;
        Hook(2).path.count = 1;

        core::RebaseHookPaths(state, 0, crossing);

        core::HookComponent const& after = Hook(c.own ? 0 : 1);
        EXPECT_EQ(StateOf(after), c.afterState) << c.what;
        // Stops the test on a wrong count, since the loop below would otherwise compare entries
        // that are not part of the path.
        ASSERT_EQ(after.path.count, c.afterOwners.size()) << c.what;
        for (size_t i = 0; i < c.afterOwners.size(); ++i) {
            EXPECT_EQ(after.path.passages[i].owner, c.afterOwners[i]) << c.what << " " << i;
        }
        // Entries behind the count must be cleared as well, so that a shortened path leaves no old
        // owner behind.
        for (size_t i = c.afterOwners.size(); i < core::kMaxHookPassages; ++i) {
            EXPECT_EQ(after.path.passages[i].owner, -1) << c.what << " " << i;
        }
        // Player 2's rope is attached but holds nobody, so another player's crossing must not
        // touch it.
        EXPECT_EQ(Hook(2).path.count, 1) << c.what;
    }

    // What a new passage records: the rope leaves the mover from the exit side.
    state = core::GameState{};
    AddPlayer(0, {0.0f, 0.0f});
    AddPlayer(1, {0.0f, 0.0f});
    Hook(0).state = static_cast<int32_t>(HookState::Flying);
    Hook(1).state = static_cast<int32_t>(HookState::Attached);
    Hook(1).hookedPlayer = 0;
    core::RebaseHookPaths(state, 0, crossing);
    core::HookPortalPassage const& own = Hook(0).path.passages[0];
    // The mover now stands on the exit side, so its own rope first goes in at portal 1 and comes
    // out at portal 0. Entry and exit are therefore swapped against the crossing.
    EXPECT_EQ(own.portalIndex, 1);
    EXPECT_NEAR(own.entry.x, exit.x, 1e-4f);
    EXPECT_NEAR(own.entry.y, exit.y, 1e-4f);
    EXPECT_NEAR(own.exit.x, entry.x, 1e-4f);
    EXPECT_NEAR(own.exit.y, entry.y, 1e-4f);
    core::HookPortalPassage const& holding = Hook(1).path.passages[0];
    // This rope ends at the mover and follows it in the same direction, so the index and both
    // points are those of the crossing itself.
    EXPECT_EQ(holding.portalIndex, 0);
    EXPECT_EQ(holding.serial, 7);
    EXPECT_NEAR(holding.entry.x, entry.x, 1e-4f);
    EXPECT_NEAR(holding.exit.y, exit.y, 1e-4f);
}

// The anchor moves one unit at a time towards the from point: 642.5 goes through 641.5 and 640.5,
// both still in the floor, to 639.5. From 660 the eighth step ends at 652, which is still solid,
// so a caller cannot take the result to be free.
TEST(HookAnchor, ClampsBackOutOfSolidsAtMostEightUnits) {
    core::GameMap map = simtest::FloorMap();  // solid from y 640 down
    struct Case {
        Vec2 from;
        Vec2 anchor;
        Vec2 expected;
    };
    const Case cases[] = {
        {{300.0f, 600.0f}, {300.0f, 639.5f}, {300.0f, 639.5f}},  // already free
        {{300.0f, 600.0f}, {300.0f, 642.5f}, {300.0f, 639.5f}},  // three steps back
        {{300.0f, 600.0f}, {300.0f, 660.0f}, {300.0f, 652.0f}},  // gives up after eight
        {{300.0f, 660.0f}, {300.0f, 660.0f}, {300.0f, 660.0f}},  // no direction to go back along
    };
    // When from and anchor are the same point there is no length to divide by; the exact expected
    // values also rule out a NaN there.
    for (Case const& c : cases) {
        const Vec2 clamped = core::ecs_internal::ClampHookAnchorOutsideSolids(map, c.from, c.anchor);
        EXPECT_NEAR(clamped.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(clamped.y, c.expected.y, 1e-4f) << c.anchor.y;
    }
}

}  // namespace
