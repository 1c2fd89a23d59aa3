// Each shipped arena in the whole world frame, the whole map in view, with a
// robot dropped on every spawn and stepped until it stands: the terrain is
// drawn where the map is solid, the air stays clear and every robot shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "application/map_document.h"
#include "core/game_state.h"
#include "core/simulation_step.h"
#include "infra/frame/draw_world.h"
#include "infra/render/flora/flora_placement.h"
#include "infra/render/flora/gl/flora_state.h"
#include "infra/render/terrain/map_background.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/vegetation/vegetation_cache_state.h"
#include "infra/render/world/world_frame.h"
#include "tests/build_paths.h"
#include "tests/player_pass/player_pass_fixture.h"
#include "tests/server/temp_dir.h"
#include "tests/vegetation/vegetation_fixtures.h"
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

// The shipped arenas carry no vegetation art, so they grow no flora. Dressed
// with stone, moss along the left floor and a vegetation asset, the classic
// arena grows plants there once the vegetation cache is baked, and each stands
// on the floor as tall as its size.
TEST_F(ShippedMapFrame, TheClassicArenaDressedWithMossGrowsFloraStandingOnItsFloor) {
    namespace ri = infra::render_internal;
    constexpr float kFloorTop = 1792.0f;
    application::MapDocument document;
    ASSERT_TRUE(zm_tools::BuildClassicArena(document));
    visual = document.visual;
    for (application::ShapeAppearance& a : visual.appearances) a = vegetation_fixtures::Stone();
    visual.assets.push_back(vegetation_fixtures::VegetationAsset("ziv5-growth-fern"));
    visual.assets.push_back(vegetation_fixtures::VegetationAsset("moss-cushion"));
    for (float x = 560.0f; x < 1160.0f; x += 40.0f) {
        visual.decor.push_back(vegetation_fixtures::Decor("moss-cushion", x, kFloorTop, 48.0f, 20.0f));
    }
    game = core::CreateGameState();
    core::InstallMap(game, std::move(document.map));
    // The generated vegetation art and flora pack, read from a scratch folder.
    zm_test::TempDir scratch;
    for (const char* folder : {"assets/vegetation", "assets/artpacks/ziv5_flora_v1"}) {
        std::filesystem::create_directories(scratch.path() / folder);
        std::filesystem::copy(std::filesystem::path(ZM_BUILD_DATA_DIR) / folder, scratch.path() / folder,
                              std::filesystem::copy_options::recursive);
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    struct Back {
        std::filesystem::path to;
        ~Back() {
            std::error_code ec;
            std::filesystem::current_path(to, ec);
        }
    } back{previous};
    state->camera.target = {850.0f, 1700.0f};
    state->camera.zoom = 2.0f;

    Image shot{};
    for (int frame = 0; frame < 120; ++frame) {
        state->frameStep = 0.02f;
        state->sceneTimeOverride += 0.02;
        ri::DrawWorld(game, visual, -1, hud, nullptr, *state);
        const ri::MapVisualRenderState& vs = state->vectorMap->visualState;
        if (vs.vegetationCache != nullptr && vs.vegetationCache->ready && vs.flora != nullptr &&
            !vs.flora->plants.empty() && vs.flora->counters.plantsDrawn > 0) {
            shot = ImageCopy(world_frame_test::PresentedFrame());
            break;
        }
    }
    ASSERT_NE(shot.data, nullptr) << "no flora drawn after 120 frames";
    if (const char* folder = std::getenv("ZM_SHIPPED_MAP_SHOTS")) {
        ExportImage(shot, (std::string(folder) + "/ziv5-flora.png").c_str());
    }
    const ri::FloraRenderState& flora = *state->vectorMap->visualState.flora;
    EXPECT_EQ(flora.error, "");
    int checked = 0;
    for (const ri::FloraInstance& plant : flora.plants) {
        EXPECT_GE(plant.position.x, 540.0f);
        EXPECT_LE(plant.position.x, 1160.0f);
        EXPECT_EQ(plant.position.y, kFloorTop);
        if (plant.attached) continue;
        // Paint in the upper half of the plant, little in as much air above it
        // (living dust and seeds may cross it).
        const core::MapBounds box = ri::FloraBodyBounds(plant);
        auto painted = [&](float top, float bottom) {
            int n = 0;
            for (float y = top; y < bottom; y += 0.5f) {
                for (float x = box.minX - 4.0f; x <= box.maxX + 4.0f; x += 0.5f) n += !IsBackdrop(At(shot, {x, y}));
            }
            return n;
        };
        const float top = kFloorTop - plant.size;
        const int upper = painted(top, top + plant.size * 0.5f);
        const int above = painted(top - plant.size * 0.5f - 2.0f, top - 2.0f);
        EXPECT_GT(upper, 40) << "plant at " << plant.position.x;
        EXPECT_GT(upper, 4 * above) << "plant at " << plant.position.x;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    UnloadImage(shot);
}

}  // namespace
