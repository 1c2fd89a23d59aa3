// Hook sound events on real match states stepped by the simulation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "application/map_visual.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "core/spawning.h"
#include "infra/audio/sound/hook_audio.h"
#include "test_images.h"
#include "tests/core/sim_fixtures.h"

namespace {

using infra::audio_detail::HookAudioEvents;
using infra::audio_detail::HookAudioTracker;

// Length of a simulation step in seconds, 50 steps to the second.
constexpr float kStep = 0.02f;
constexpr core::Vec2 kStart{300.0f, 300.0f};

// One player in slot 0 over a floor, with the tracker that listens to it. Tests alternate Steps()
// and Frame(): the tracker compares the state with what it saw last, so several steps can pass
// between two audio frames.
struct HookWorld {
    core::GameState state = simtest::FloorState();
    application::MapVisual visual;
    HookAudioTracker tracker;

    HookWorld() {
        state.matchMode = 1;
        state.world->SpawnPlayerEntity(0, "p", kStart);
        AimRight();
    }
    core::PlayerStateComponent& Player() { return *state.world->TryGetMutablePlayerState(0); }
    const core::HookComponent& Hook() const { return *state.world->TryGetPlayerHook(0); }
    core::Vec2 Position() const { return state.world->TryGetPlayerPosition(0)->value; }
    // `aimPoint` is a world position, so it goes stale as soon as the player moves. Steps()
    // therefore renews it after each step to keep the aim level.
    void AimRight() {
        Player().aimOffset = {100.0f, 0.0f};
        Player().aimPoint = Position() + core::Vec2{100.0f, 0.0f};
    }
    // Fills a column down to just above the floor row. Tiles are 32 wide, so column 12 has its
    // face at x 384, 84 from the player's start. The tiles are written directly, so the map
    // revision is advanced by hand.
    void Wall(int column, core::TileType type) {
        for (int y = 0; y < simtest::kFloorRow; ++y) simtest::SetTile(state.map, column, y, type);
        state.map.revision += 1;
    }
    // Simulation steps between two audio frames.
    void Steps(int n, bool hook) {
        // The hook button keeps one value for all n steps; a release needs a second call.
        core::InputTable inputs;
        inputs.present[0] = 1;
        inputs.slots[0].hook = hook ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            core::UpdatePhysics(state, kStep, inputs);
            AimRight();
        }
    }
    HookAudioEvents Frame(int localPlayer = 0) { return tracker.Update(state, visual, localPlayer); }
};

// Reads only the first `count` entries. The kinds met in these tests are 0 launch, 1 contact, 2
// contact on vegetation, 3 miss and 4 reject.
std::vector<uint32_t> Kinds(const HookAudioEvents& events) {
    std::vector<uint32_t> kinds;
    for (int i = 0; i < events.count; ++i) kinds.push_back(events.events[static_cast<size_t>(i)].kind);
    return kinds;
}

float Distance(core::Vec2 a, core::Vec2 b) { return std::sqrt(core::LengthSquared(a - b)); }

TEST(HookAudio, ALaunchAndAHoldInOneFrameGiveTheLaunchAtThePlayerThenTheContactAtTheTip) {
    // The hook always belongs to player 0. With local player 0 it is one's own; with 3 the same
    // events must be marked as an enemy's.
    for (int local : {0, 3}) {
        HookWorld w;
        w.Wall(12, core::TileType::Solid);
        w.Steps(1, false);
        EXPECT_EQ(w.Frame(local).count, 0);  // nothing on the first frame seen
        // Three steps take the hook from rest to holding, so the audio frame never sees it in
        // flight and has to infer the launch.
        w.Steps(3, true);
        ASSERT_EQ(w.Hook().state, 2);
        const HookAudioEvents events = w.Frame(local);
        ASSERT_EQ(Kinds(events), (std::vector<uint32_t>{0, 1}));
        EXPECT_EQ(events.events[0].position, w.Position());
        EXPECT_EQ(events.events[1].position, w.Hook().tip);
        EXPECT_EQ(events.events[0].enemy, local != 0);
        EXPECT_EQ(events.events[1].enemy, local != 0);
        // Holding on raises nothing more.
        w.Steps(2, true);
        EXPECT_EQ(w.Frame(local).count, 0);
    }
}

TEST(HookAudio, AContactUnderAFoliageSpriteSoundsVegetated) {
    HookWorld w;
    w.Wall(12, core::TileType::Solid);  // its face at x 384
    application::MapAsset fern;
    fern.id = fern.name = "fern";
    fern.category = "ZIV5 - Vegetation";
    fern.width = fern.height = 8;
    fern.data = hook_test::Png(8, 8, 255);
    w.visual.assets.push_back(fern);
    application::MapDecor decor;
    decor.layer = 2;
    decor.surface.asset = "fern";
    // The sprite lies at the wall's face, where the hook lands. Wall and steps match the test
    // above, so only the decor can turn kind 1 into 2.
    decor.position = {384.0f, 300.0f};
    decor.size = {96.0f, 400.0f};
    w.visual.decor.push_back(decor);
    w.Steps(1, false);
    w.Frame();
    w.Steps(3, true);
    ASSERT_EQ(w.Hook().state, 2);
    EXPECT_EQ(Kinds(w.Frame()), (std::vector<uint32_t>{0, 2}));
}

TEST(HookAudio, AHookThatEndsIdleAfterALaunchResolvesFromTheStoredTip) {
    struct Case {
        const char* what;
        bool wall;
        uint32_t kind;
    };
    // With the wall the hook is stopped after 180 units, well within its reach of 380; without it
    // the hook flies to the end.
    for (const Case c : {Case{"open air: a miss", false, 3}, Case{"no-hook wall: a reject", true, 4}}) {
        SCOPED_TRACE(c.what);
        HookWorld w;
        if (c.wall) w.Wall(15, core::TileType::NoHook);  // x 480, beyond the first step's reach
        w.Steps(1, false);
        w.Frame();
        w.Steps(1, true);
        ASSERT_EQ(w.Hook().state, 1);
        // The launch is reported while the hook is still in flight, so the later frame has only
        // the outcome to tell.
        EXPECT_EQ(Kinds(w.Frame()), std::vector<uint32_t>{0});
        // Enough steps for the flight to end in both cases. The hook is then no longer flying, so
        // the position must come from what the tracker stored.
        w.Steps(12, true);
        ASSERT_TRUE(w.Hook().state == 0 || w.Hook().state == 6) << w.Hook().state;
        const HookAudioEvents events = w.Frame();
        ASSERT_EQ(Kinds(events), std::vector<uint32_t>{c.kind});
        const core::Vec2 at = events.events[0].position;
        if (c.wall) {
            EXPECT_GT(at.x, 470.0f);  // the last free point before the wall
            EXPECT_LT(at.x, 480.0f);
        } else {
            EXPECT_NEAR(Distance(at, w.Position()), 380.0f, 0.5f);  // the end of the reach
            EXPECT_GT(at.x, w.Position().x);
        }
        w.Steps(3, true);
        EXPECT_EQ(w.Frame().count, 0);  // resolved once
    }
}

TEST(HookAudio, AFrameAfterARespawnRaisesNothing) {
    HookWorld w;
    w.Wall(12, core::TileType::Solid);
    w.Steps(1, false);
    w.Frame();
    core::GameWorld& world = *w.state.world;
    // Resets the player's components in place, as a respawn does, between two audio frames. The
    // entity and its slot stay the same.
    core::ecs_internal::ResetPlayerForSpawn(w.state, *world.TryGetMutablePlayerPosition(0),
                                            *world.TryGetMutablePlayerVelocity(0), *world.TryGetMutablePlayerHealth(0),
                                            w.Player(), *world.TryGetMutablePlayerHook(0),
                                            *world.TryGetMutablePlayerCapture(0),
                                            core::ecs_internal::SpawnResetMode::Respawn, kStart);
    w.AimRight();
    w.Steps(3, true);
    ASSERT_EQ(w.Hook().state, 2);  // without the respawn this would be a launch and a contact
    // The first frame after a respawn only takes a new baseline, like the first frame ever seen.
    EXPECT_EQ(w.Frame().count, 0);
}

TEST(HookAudio, AResetOrAWorldlessStateForgetsThePlayers) {
    HookWorld w;
    w.Wall(12, core::TileType::Solid);
    w.Steps(1, false);
    w.Frame();
    // Drops the baseline taken just before, so the launch and the contact that follow count as
    // first sight and stay silent.
    w.tracker.Reset();
    w.Steps(3, true);
    EXPECT_EQ(w.Frame().count, 0);

    HookWorld other;
    other.Steps(1, false);
    other.Frame();
    // Moving the pointer out leaves `state.world` null while the world itself lives on, so the
    // same player can come back afterwards.
    std::unique_ptr<core::GameWorld> world = std::move(other.state.world);
    EXPECT_EQ(other.Frame().count, 0);
    other.state.world = std::move(world);
    // One step with the hook held would give a launch if the earlier baseline were still there.
    other.Steps(1, true);
    EXPECT_EQ(other.Frame().count, 0);  // the worldless frame reset the records
}

}  // namespace
