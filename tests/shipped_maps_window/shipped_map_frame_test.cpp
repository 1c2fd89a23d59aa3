// Each shipped arena in the whole world frame, the whole map in view, with a
// robot dropped on every spawn and stepped until it stands: the terrain is
// drawn where the map is solid, the air stays clear and every robot shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "application/map_document.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/world/world_frame.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tools/arenas/shipped_maps.h"

namespace {

constexpr int kShotWidth = 1280;
constexpr int kShotHeight = 640;

class ShippedMapFrame : public player_pass_test::PlayerPassWindow {
protected:
    void SetUp() override {
        PlayerPassWindow::SetUp();
        SetWindowSize(kShotWidth, kShotHeight);
        state->camera.offset = {kShotWidth * 0.5f, kShotHeight * 0.5f};
        state->sceneTimeOverride = 10.0;
    }

    // Installs the map, fits it in the window and stands a robot on each spawn.
    void Start(bool (*build)(application::MapDocument&)) {
        application::MapDocument document;
        ASSERT_TRUE(build(document));
        visual = document.visual;
        game = core::CreateGameState();
        core::InstallMap(game, std::move(document.map));
        const core::MapBounds b = game.map.PlayableBounds();
        state->camera.target = {(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f};
        state->camera.zoom = std::min(kShotWidth / (b.maxX - b.minX), kShotHeight / (b.maxY - b.minY));
        int id = 0;
        for (const core::MapShape& shape : game.map.shapes) {
            if (shape.type == static_cast<uint8_t>(core::TileType::Spawn)) {
                game.world->SpawnPlayerEntity(id++, "Bot", shape.Center());
            }
        }
        robots = id;
        const core::InputTable idle{};
        for (int step = 0; step < 60; ++step) core::UpdatePhysics(game, 0.02f, idle);
    }

    // Two frames (the first warms the terrain), the second read back.
    Image Frame() {
        Image shot{};
        for (int frame = 0; frame < 2; ++frame) {
            state->frameStep = 0.02f;
            state->sceneTimeOverride += 0.02;
            infra::render_internal::DrawWorld(game, visual, -1, hud, nullptr, *state);
            if (shot.data != nullptr) UnloadImage(shot);
            shot = ImageCopy(world_frame_test::PresentedFrame());
        }
        return shot;
    }

    Color At(const Image& shot, core::Vec2 world) const {
        const Vector2 s = GetWorldToScreen2D(Vector2{world.x, world.y}, state->camera);
        return GetImageColor(shot, static_cast<int>(s.x), static_cast<int>(s.y));
    }

    static int Brightness(Color c) { return c.r + c.g + c.b; }

    // The default backdrop: every channel between its top and bottom colours.
    static bool IsBackdrop(Color c) {
        using infra::render_internal::kDefaultBackgroundBottom;
        using infra::render_internal::kDefaultBackgroundTop;
        auto within = [](unsigned char v, unsigned char lo, unsigned char hi) { return v + 1 >= lo && v <= hi + 1; };
        return within(c.r, kDefaultBackgroundTop.r, kDefaultBackgroundBottom.r) &&
               within(c.g, kDefaultBackgroundTop.g, kDefaultBackgroundBottom.g) &&
               within(c.b, kDefaultBackgroundTop.b, kDefaultBackgroundBottom.b);
    }

    void Check(const char* name, const std::vector<core::Vec2>& solid, const std::vector<core::Vec2>& air) {
        Image shot = Frame();
        ASSERT_EQ(shot.width, kShotWidth);
        if (const char* folder = std::getenv("ZM_SHIPPED_MAP_SHOTS")) {
            ExportImage(shot, (std::string(folder) + "/" + name + ".png").c_str());
        }
        for (const core::Vec2& p : solid) {
            EXPECT_GT(Brightness(At(shot, p)), 60) << name << " terrain " << p.x << ", " << p.y;
            EXPECT_FALSE(IsBackdrop(At(shot, p))) << name << " terrain " << p.x << ", " << p.y;
        }
        for (const core::Vec2& p : air) EXPECT_TRUE(IsBackdrop(At(shot, p))) << name << " air " << p.x << ", " << p.y;
        for (int id = 0; id < robots; ++id) {
            const core::Vec2 at = game.world->TryGetPlayerPosition(id)->value;
            int lit = 0;
            for (float dy = -10; dy <= 10; dy += 2) {
                for (float dx = -10; dx <= 10; dx += 2) lit += Brightness(At(shot, at + core::Vec2{dx, dy})) > 120;
            }
            EXPECT_GE(lit, 4) << name << " robot " << id;
        }
        UnloadImage(shot);
    }

    application::MapVisual visual;
    int robots = 0;
};

TEST_F(ShippedMapFrame, TheClassicArenaShowsItsTerrainAndSixteenRobots) {
    Start(&zm_tools::BuildClassicArena);
    ASSERT_EQ(robots, 16);
    // Floor, bridge, a mid platform; the open air left, centre and right.
    Check("ziv5", {{900, 1856}, {1920, 1552}, {256, 1168}, {3584, 1168}},
          {{1000, 1000}, {1920, 1300}, {2840, 1000}});
}

TEST_F(ShippedMapFrame, TheDuelMapShowsItsTerrainAndBothDuellists) {
    Start(&zm_tools::BuildDuelArena);
    ASSERT_EQ(robots, 2);
    Check("la-traverse", {{448, 1216}, {1280, 912}, {2112, 1216}}, {{1280, 600}, {700, 600}, {1860, 600}});
}

}  // namespace
