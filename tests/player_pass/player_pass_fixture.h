#pragma once
// A window with a render state of its own, the shipped robot atlas and the
// glow in it, a match on the built-in arena, and frames of the player pass
// drawn through the state's camera.
#include <gtest/gtest.h>

#include <functional>

#include "core/game_state.h"
#include "core/game_state.h"
#include "infra/draw/hud_batch.h"
#include "infra/render/players/player_pass.h"
#include "tests/robot/robot_window.h"
#include "tests/world_frame/world_frame_fixture.h"

namespace player_pass_test {

class PlayerPassWindow : public world_frame_test::WorldWindowTest {
protected:
    void SetUp() override {
        WorldWindowTest::SetUp();
        game = core::CreateGameState();
        ASSERT_TRUE(infra::ui::PrepareHudBatch());
        zm_robot_test::LoadRobotAssets(state->assets);
        state->camera.target = {400.0f, 300.0f};
        infra::render_internal::GetRenderState().camera = state->camera;
        state->frameStep = 0.02f;
    }
    void TearDown() override {
        zm_robot_test::UnloadRobotAssets(state->assets);
        infra::ui::ReleaseHudBatch();
        WorldWindowTest::TearDown();
    }

    // The camera's screen, in world units.
    Rectangle View() const {
        const Camera2D& c = state->camera;
        return Rectangle{c.target.x - c.offset.x / c.zoom, c.target.y - c.offset.y / c.zoom, kWidth / c.zoom,
                         kHeight / c.zoom};
    }

    void Pass(int localPlayer = -1) { UnloadImage(Shot(localPlayer)); }

    // One frame of the player pass; the picture is read back before it is shown.
    Image Shot(int localPlayer = -1) {
        BeginDrawing();
        ClearBackground(Color{20, 24, 32, 255});
        BeginMode2D(state->camera);
        const bool batch = infra::ui::BeginWorldSpriteBatch();
        infra::render_internal::DrawPlayerPass(game.world.get(), localPlayer, *state, View(), hud, -1);
        if (batch) infra::ui::EndHudBatch();
        EndMode2D();
        Image image = Capture();
        EndDrawing();
        return image;
    }

    void Spawn(int id, const char* name, core::Vec2 at) {
        game.world->SpawnPlayerEntity(id, name, at);
        Place(id, at, {0.0f, 0.0f}, true);
    }
    void Place(int id, core::Vec2 at, core::Vec2 velocity, bool grounded) {
        game.world->TryGetMutablePlayerPosition(id)->value = at;
        game.world->TryGetMutablePlayerVelocity(id)->value = velocity;
        game.world->TryGetMutablePlayerState(id)->grounded = grounded;
    }
    core::PlayerStateComponent& PlayerState(int id) { return *game.world->TryGetMutablePlayerState(id); }
    core::Health& Health(int id) { return *game.world->TryGetMutablePlayerHealth(id); }

    Color At(const Image& image, core::Vec2 world) const {
        const Vector2 s = GetWorldToScreen2D(Vector2{world.x, world.y}, state->camera);
        return GetImageColor(image, static_cast<int>(s.x), static_cast<int>(s.y));
    }
};

}  // namespace player_pass_test
