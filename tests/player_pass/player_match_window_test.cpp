// Sixteen robots of a real match on the built-in arena, stepped by the
// simulation and drawn through the whole world frame: they drop onto a
// platform, half of them run, and one is killed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/frame/draw_world.h"
#include "infra/render/world/world_frame.h"
#include "tests/player_pass/player_pass_fixture.h"

namespace player_pass_test {
namespace {

constexpr int kRobots = 16;
constexpr int kLocal = 8;
constexpr int kVictim = 4;
// The built-in arena's origin on the 500-tile grid and the top of its
// platform of row 45 (columns 30 to 50).
constexpr float kTile = 32.0f;
constexpr float kOriginX = 200.0f * kTile;
constexpr float kOriginY = 225.0f * kTile;
constexpr float kPlatformTop = kOriginY + 45.0f * kTile;

class PlayerPassMatch : public PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        state->camera.zoom = 0.8f;
        for (int id = 0; id < kRobots; ++id) {
            game.world->SpawnPlayerEntity(id, id == 3 ? "" : "Bot", {kOriginX + 32.0f * kTile + 28.0f * id,
                                                                      kOriginY + 36.0f * kTile});
        }
    }

    // One simulation step and one world frame of 0.02 s.
    Image Frame(const core::InputTable& inputs) {
        core::UpdatePhysics(game, 0.02f, inputs);
        state->frameStep = 0.02f;
        state->sceneTimeOverride += 0.02;
        infra::render_internal::DrawWorld(game, visual, kLocal, hud, nullptr, *state);
        return ImageCopy(world_frame_test::PresentedFrame());
    }

    core::Vec2 Position(int id) const { return game.world->TryGetPlayerPosition(id)->value; }

    // Pixels of a world box whose colour passes the test.
    int Count(const Image& shot, core::Vec2 centre, float half, const std::function<bool(Color)>& test) const {
        int n = 0;
        for (float y = centre.y - half; y <= centre.y + half; y += 1.0f) {
            for (float x = centre.x - half; x <= centre.x + half; x += 1.0f) {
                const Vector2 s = GetWorldToScreen2D(Vector2{x, y}, state->camera);
                if (s.x < 0 || s.y < 0 || s.x >= shot.width || s.y >= shot.height) continue;
                if (test(GetImageColor(shot, static_cast<int>(s.x), static_cast<int>(s.y)))) ++n;
            }
        }
        return n;
    }

    application::MapVisual visual;
};

TEST_F(PlayerPassMatch, LandingsADeathBurstAndRibbonsShowInTheWorldFrame) {
    state->sceneTimeOverride = 10.0;
    core::InputTable idle{};
    size_t mostDebris = 0;
    for (int step = 0; step < 40; ++step) {
        UnloadImage(Frame(idle));
        mostDebris = std::max(mostDebris, state->debris.size());
    }
    for (int id = 0; id < kRobots; ++id) {
        ASSERT_TRUE(game.world->TryGetPlayerState(id)->grounded) << id;
        ASSERT_NEAR(Position(id).y + 14.0f, kPlatformTop, 1.0f) << id;
    }
    // Sixteen hard landings threw their sparks and dust.
    EXPECT_GE(mostDebris, 16u * 12u);

    // The right half runs to the right; the victim falls.
    core::InputTable run{};
    for (int id = 9; id < kRobots; ++id) {
        run.slots[static_cast<size_t>(id)].right = 1;
        run.present[static_cast<size_t>(id)] = 1;
    }
    for (int step = 0; step < 12; ++step) UnloadImage(Frame(run));
    const core::Vec2 victim = Position(kVictim);
    game.world->TryGetMutablePlayerHealth(kVictim)->hp = 0.0f;
    state->debris.clear();
    Image shot = Frame(run);
    ASSERT_FALSE(game.world->TryGetPlayerHealth(kVictim)->alive);
    EXPECT_EQ(state->debris.size(), 23u);
    EXPECT_GT(state->shakeAmplitude, 0.0f);
    if (const char* folder = std::getenv("ZM_PLAYER_PASS_SHOTS")) {
        ExportImage(shot, (std::string(folder) + "/player_match.png").c_str());
    }

    // The burst around the victim in its accent (221, 157, 235), whole or halved.
    const auto burst = [](Color c) {
        return (std::abs(c.r - 221) < 30 && std::abs(c.g - 157) < 30 && std::abs(c.b - 235) < 30) ||
               (std::abs(c.r - 110) < 20 && std::abs(c.g - 78) < 20 && std::abs(c.b - 117) < 20);
    };
    EXPECT_GE(Count(shot, victim, 12.0f, burst), 3);
    // A cyan ribbon trails at ear height behind the first runner, none behind
    // a standing robot.
    const auto cyan = [](Color c) { return c.b > 150 && c.g > 120 && c.r < 120; };
    const core::Vec2 behind{-40.0f, -18.0f};
    EXPECT_GE(Count(shot, Position(9) + behind, 5.0f, cyan), 4);
    EXPECT_EQ(Count(shot, Position(3) + behind, 5.0f, cyan), 0);
    // Every robot stands drawn on the platform: its body is not the backdrop.
    const auto lit = [](Color c) { return c.r + c.g + c.b > 120; };
    for (int id : {1, 7, 8, 10}) EXPECT_GE(Count(shot, Position(id), 5.0f, lit), 20) << id;
    UnloadImage(shot);
}

}  // namespace
}  // namespace player_pass_test
