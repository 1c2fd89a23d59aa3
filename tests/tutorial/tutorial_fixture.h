#pragma once

// The shipped tutorial course loaded into a game state with one player, and
// a step that runs the runner around the shared simulation as the server does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "application/map_document.h"
#include "application/tutorial/checks.h"
#include "application/tutorial/runner.h"
#include "core/game_state.h"
#include "core/player_movement.h"
#include "core/simulation_step.h"
#include "infra/adapters/tutorial_store_adapter.h"
#include "infra/maps/map_files.h"
#include "tests/build_paths.h"

namespace zm_test {

inline const std::filesystem::path kSourceDir = ZM_SOURCE_DIR;
inline constexpr float kStep = 0.02f;
inline constexpr int kPlayer = 0;

inline application::tutorial::Definition ShippedDefinition() {
    application::tutorial::Definition d;
    std::string error;
    EXPECT_TRUE(infra::adapters::TutorialStoreAdapter(kSourceDir / "assets/tutorial/basics.zmtutorial", "unused")
                    .LoadDefinition(d, error))
        << error;
    return d;
}

inline core::GameMap ShippedMap(const application::tutorial::Definition& d) {
    application::MapDocument doc;
    EXPECT_TRUE(infra::LoadMapFromFile(doc, kSourceDir / d.mapPath));
    EXPECT_TRUE(doc.map.ConvertToVector());
    return doc.map;
}

// What a robot walking right along the floor from `from` meets first before
// x reaches `to`: a gap (no floor under its middle) with its width, or a
// block in its way.
struct Obstacle {
    enum Kind { None, Gap, Block } kind = None;
    float x = 0.0f;  // where it starts
    float width = 0.0f;  // of a gap
};

inline Obstacle FirstObstacle(const core::GameMap& map, core::Vec2 from, float to) {
    const float below = from.y + core::kPlayerBoxSize.y;  // inside the floor the robot stands on
    for (float x = from.x; x <= to; x += 1.0f) {
        if (map.TestBox({x, from.y}, core::kPlayerBoxSize)) return {Obstacle::Block, x, 0.0f};
        if (!map.IsSolid(x, below)) {
            float end = x;
            while (end < to + 2000.0f && !map.IsSolid(end, below)) end += 1.0f;
            return {Obstacle::Gap, x, end - x};
        }
    }
    return {};
}

struct Course {
    explicit Course(application::tutorial::Definition d, uint8_t chapter = 0,
                    application::tutorial::Progress progress = {})
        : definition(d), runner(d, chapter, progress) {
        core::InstallMap(game, ShippedMap(d));
        game.matchMode = 1;
        game.world->SpawnPlayerEntity(kPlayer, "Eleve", {100.0f, 900.0f});
        runner.Begin(game, kPlayer);
    }
    Course() : Course(ShippedDefinition()) {}

    const application::tutorial::State& state() const { return runner.CurrentState(); }
    core::PlayerStateComponent& player() { return *game.world->TryGetMutablePlayerState(kPlayer); }
    core::Vec2 position() const { return game.world->TryGetPlayerPosition(kPlayer)->value; }

    // One server step: the runner prepares the input, the simulation runs,
    // the runner evaluates. True when the runner asked for a resynchronisation.
    bool Step(core::InputState in = {}, core::Vec2 aim = {160.0f, 0.0f}) {
        core::InputTable table;
        table.slots[kPlayer] = in;
        table.present[kPlayer] = 1;
        if (state().phase == application::tutorial::kPhasePlaying) {
            player().aimOffset = aim;
            player().aimPoint = position() + aim;
        }
        runner.PreparePhysics(game, kPlayer, table);
        prepared = table;
        core::UpdatePhysics(game, kStep, table);
        return runner.Tick(game, kPlayer, kStep);
    }

    // Waiting, then the walk in: afterwards the exercise runs.
    void Enter() {
        ASSERT_EQ(state().phase, application::tutorial::kPhaseWaiting);
        ASSERT_TRUE(runner.Apply(application::tutorial::Command::Continue, 0, game, kPlayer));
        for (int i = 0; i < application::tutorial::kTransitionTicks; ++i) Step();
        ASSERT_EQ(state().phase, application::tutorial::kPhasePlaying);
    }

    application::tutorial::Definition definition;
    core::GameState game = core::CreateGameState();
    application::tutorial::Runner runner;
    core::InputTable prepared{};
};

}  // namespace zm_test
