// What a blast or a robot first wakes in a shipped arena costs no more to
// draw than the same wake later, and a splash's droplets draw in a run rather
// than each apart: the arena is prepared as a match prepares it, behind its
// loading screen, then the world frame is driven with a fixed step, the view
// held on each spot, and the draw calls of the frames of each wake counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/map_document.h"
#include "core/game_state.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/draw_world.h"
#include "infra/frame/renderer.h"
#include "infra/render/brazier/brazier_scene.h"
#include "infra/render/level_liquids/level_liquid_scene.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/render/terrain/vegetation_reaction_effects.h"
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/rlgl.h"
#include "tests/build_paths.h"
#include "tests/raylib/display.h"
#include "tests/server/temp_dir.h"
#include "tools/arenas/shipped_maps.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;

constexpr float kStep = 1.0f / 30.0f;

// The drawing library's draw calls on OpenGL, the render device's on Vulkan.
uint64_t DrawCallsSoFar() {
    rlDrawRenderBatchActive();
    const infra::RenderCounters counters = infra::ReadRenderCounters();
    EXPECT_TRUE(counters.valid);
    return counters.drawCalls;
}

// The renderer's assets and the arena's art, read from a scratch copy so that
// nothing a frame writes lands in the source tree.
class ScratchAssets {
public:
    ScratchAssets() {
        setenv("APPDATA", (scratch_.path() / "appdata").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        for (const char* root : {ZM_SOURCE_DIR, ZM_BUILD_DATA_DIR}) {
            const fs::path from = fs::path(root) / "assets";
            if (!fs::is_directory(from)) continue;
            fs::create_directories(scratch_.path() / "assets");
            fs::copy(from, scratch_.path() / "assets",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
        previous_ = fs::current_path();
        fs::current_path(scratch_.path());
    }
    ~ScratchAssets() {
        std::error_code ec;
        fs::current_path(previous_, ec);
    }

private:
    zm_test::TempDir scratch_;
    fs::path previous_;
};

// The spots of an arena a wake is tried at.
struct Spots {
    core::Vec2 pool{};        // just over the deepest water
    core::Vec2 poolSide{};    // on the ground beside that water, a robot's height up
    core::Vec2 foliage{};     // a plant's shedding point
    core::Vec2 ground{};      // bare floor away from both
    core::Vec2 brazier{};     // the bowl of a brazier's fire
    bool hasPool = false, hasFoliage = false, hasGround = false, hasBrazier = false;
};

// Each arena on OpenGL and on Vulkan (lavapipe).
class FirstWake : public ::testing::TestWithParam<infra::rhi::GraphicsApi> {
protected:
    void SetUp() override {
        SetTraceLogLevel(LOG_WARNING);
        infra::rhi::SelectGraphicsApi(GetParam());
        // A quarter of a player's window: the view holds the same world, so
        // each frame issues the same draw calls (within a call or two of
        // 1280 x 720), and the software rasteriser fills a quarter of the
        // pixels, which took half the suite's time.
        ASSERT_TRUE(infra::InitRenderer(640, 360, "first wake", false));
        ASSERT_EQ(infra::rhi::NativeGraphicsActive(), GetParam() == infra::rhi::GraphicsApi::Vulkan);
        zm_test::PinLoadedLibraries();
    }
    void TearDown() override {
        infra::ShutdownRenderer();
        ri::GetRenderState().vectorMap.reset();
        infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::OpenGL);
    }

    void Prepare(bool (*build)(application::MapDocument&)) {
        application::MapDocument document;
        ASSERT_TRUE(build(document));
        visual = document.visual;
        game = core::CreateGameState();
        core::InstallMap(game, std::move(document.map));
        const core::MapBounds b = game.map.PlayableBounds();
        game.world->SpawnPlayerEntity(0, "local", {(b.minX + b.maxX) * 0.5f, b.minY + 40.0f});
        infra::PrepareGame(game, visual, 0);
        // The limit only bounds a preparation that stopped moving.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (ri::ArenaWarmUpPending() && std::chrono::steady_clock::now() < limit) {
            ASSERT_TRUE(infra::PollGamePreparation().error.empty());
            if (ri::ArenaWarmUpPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(ri::ArenaWarmUpPending());
    }

    // One frame of play at the scene's next moment, looking at `at`; its draw calls.
    uint64_t Frame(core::Vec2 at) {
        ri::RenderState& state = ri::GetRenderState();
        state.frameStep = kStep;
        time += kStep;
        state.sceneTimeOverride = time;
        const uint64_t before = DrawCallsSoFar();
        ri::DrawWorld(game, visual, 0, hud, &at, state);
        return DrawCallsSoFar() - before;
    }

    // Holds the view on `at` for two thirds of a second before a wake, so
    // that what first sight of the spot draws is behind it.
    void Settle(core::Vec2 at, int frames = 20) {
        for (int i = 0; i < frames; ++i) Frame(at);
    }

    // A grenade's blast at `at` and the frames until its effects are gone:
    // the most draw calls one of them issued.
    uint64_t Blast(core::Vec2 at, core::Vec2 view, int frames = 60) {
        uint64_t most = 0;
        core::ExplosionMarker& marker = game.explosions[0];
        marker.position = at;
        marker.ownerId = 0;
        marker.timeLeft = 0.3f;
        marker.active = true;
        for (int i = 0; i < frames; ++i) {
            most = std::max(most, Frame(view));
            marker.timeLeft = std::max(0.0f, marker.timeLeft - kStep);
            marker.active = marker.timeLeft > 0.0f;
        }
        marker = core::ExplosionMarker{};
        return most;
    }

    Spots FindSpots() {
        Spots spots;
        const ri::LevelLiquidRenderState& liquids = ri::LevelLiquidScene();
        for (uint64_t k = 0; k < liquids.basinCount && !spots.hasPool; ++k) {
            const ri::Basin& basin = liquids.basins[k];
            if (basin.stain) continue;
            int deepest = -1;
            for (int c = 0; c < ri::kBasinColumns; ++c) {
                const ri::BasinColumn& column = basin.columns[c];
                if (column.grounded && (deepest < 0 || column.depth > basin.columns[deepest].depth)) deepest = c;
            }
            if (deepest < 0 || basin.columns[deepest].depth < 4.0f) continue;
            const ri::BasinColumn& column = basin.columns[deepest];
            spots.pool = {basin.ColumnCentre(deepest), column.floorY - column.depth - 2.0f};
            spots.poolSide = {basin.ColumnCentre(deepest), column.floorY - column.depth - 40.0f};
            spots.hasPool = true;
        }
        const auto far = [&](core::Vec2 p, core::Vec2 q) { return std::hypot(p.x - q.x, p.y - q.y) > 400.0f; };
        const auto& reactions = ri::GetRenderState().vegetationReactions;
        if (reactions) {
            for (const auto* list : {&reactions->foliageAnchors, &reactions->mossAnchors}) {
                for (const ri::FoliageAnchor& anchor : *list) {
                    if (spots.hasFoliage || (spots.hasPool && !far(anchor.position, spots.pool))) continue;
                    spots.foliage = anchor.position;
                    spots.hasFoliage = true;
                }
            }
        }
        if (ri::GetRenderState().vectorMap) {
            for (const ri::BrazierAnchor& anchor : ri::BrazierAnchorsView(ri::GetRenderState().vectorMap->visualState)) {
                if (spots.hasBrazier || (spots.hasPool && !far(anchor.bowlPoint, spots.pool))) continue;
                spots.brazier = anchor.bowlPoint;
                spots.hasBrazier = true;
            }
        }
        // The floor under each spawn, the first far from the water and the plants.
        for (const core::MapShape& shape : game.map.shapes) {
            if (spots.hasGround || shape.type != static_cast<uint8_t>(core::TileType::Spawn)) continue;
            const core::Vec2 from = shape.Center();
            core::Vec2 hit{};
            if (game.map.IntersectLine(from, {from.x, from.y + 400.0f}, &hit, nullptr) == 0) continue;
            if ((spots.hasPool && !far(hit, spots.pool)) || (spots.hasFoliage && !far(hit, spots.foliage))) continue;
            spots.ground = {hit.x, hit.y - 1.0f};
            spots.hasGround = true;
        }
        return spots;
    }

    application::MapVisual visual;
    core::GameState game;
    application::client::HudState hud;
    double time = 20.0;
};

// The most draw calls a frame of each wake issued, and the calm frame before it.
struct WakeCost {
    uint64_t calm = 0;
    uint64_t most = 0;
};

class ShippedArenaWakes : public FirstWake {
protected:
    WakeCost BlastAt(core::Vec2 at) {
        Settle(at);
        WakeCost cost;
        cost.calm = Frame(at);
        cost.most = Blast(at, at, kWakeFrames);
        return cost;
    }

    // The robot drops into the water beside the deepest point, moving along
    // it, and stands there until the splash has settled; then it is lifted
    // out and the water left to calm.
    WakeCost WalkInto(const Spots& spots) {
        const core::Vec2 above{spots.pool.x - 60.0f, spots.pool.y - 90.0f};
        const core::Vec2 velocity{150.0f, 420.0f};
        Place(above, {0.0f, 0.0f});
        Settle(spots.pool);
        WakeCost cost;
        cost.calm = Frame(spots.pool);
        core::Vec2 at = above;
        for (int i = 0; i < kWakeFrames; ++i) {
            const bool falling = at.y < spots.pool.y;
            if (falling) at = {at.x + velocity.x * kStep, at.y + velocity.y * kStep};
            Place(at, falling ? velocity : core::Vec2{0.0f, 0.0f});
            cost.most = std::max(cost.most, Frame(spots.pool));
        }
        Place(above, {0.0f, 0.0f});
        Settle(spots.pool, kWakeFrames);
        return cost;
    }

    void Place(core::Vec2 at, core::Vec2 velocity) {
        game.world->TryGetMutablePlayerPosition(0)->value = at;
        game.world->TryGetMutablePlayerVelocity(0)->value = velocity;
    }

    // Each kind of wake once, in an order where none follows one of its kind,
    // then each again; the first of each against the later one.
    void ExpectFirstWakesCostNoMore(const char* arena, bool (*build)(application::MapDocument&), bool water) {
        ScratchAssets assets;
        Prepare(build);
        if (HasFatalFailure()) return;
        const core::MapBounds b = game.map.PlayableBounds();
        Settle({(b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f}, 3);
        const Spots spots = FindSpots();
        // The crossing's one basin holds no water until something fills it.
        ASSERT_EQ(spots.hasPool, water) << arena;
        ASSERT_TRUE(spots.hasGround) << arena;
        EXPECT_TRUE(spots.hasFoliage) << arena;
        EXPECT_TRUE(spots.hasBrazier) << arena;
        struct Wake {
            const char* name;
            std::function<WakeCost()> run;
        };
        std::vector<Wake> wakes{{"blast on open ground", [&] { return BlastAt(spots.ground); }}};
        if (spots.hasFoliage) wakes.push_back({"blast in vegetation", [&] { return BlastAt(spots.foliage); }});
        if (spots.hasBrazier) wakes.push_back({"blast at a brazier", [&] { return BlastAt(spots.brazier); }});
        if (water) {
            wakes.push_back({"blast in liquid", [&] { return BlastAt(spots.pool); }});
            wakes.push_back({"walk into liquid", [&] { return WalkInto(spots); }});
        }
        std::vector<WakeCost> first, later;
        for (const Wake& wake : wakes) first.push_back(wake.run());
        for (const Wake& wake : wakes) later.push_back(wake.run());
        for (size_t i = 0; i < wakes.size(); ++i) {
            ASSERT_GT(first[i].calm, 0u) << arena << ", " << wakes[i].name << ": no draw calls counted";
            std::printf("%s, %s: calm %llu, first %llu, later %llu draw calls\n", arena, wakes[i].name,
                        (unsigned long long)first[i].calm, (unsigned long long)first[i].most,
                        (unsigned long long)later[i].most);
            EXPECT_LE(2 * first[i].most, 3 * later[i].most) << arena << ", " << wakes[i].name;
        }
        // The liquid's droplets, stream and splash rings draw in one run with
        // the other shapes: its wakes add a few draw calls to the calm view's.
        for (size_t i = water ? wakes.size() - 2 : wakes.size(); i < wakes.size(); ++i) {
            for (const WakeCost& cost : {first[i], later[i]}) {
                EXPECT_LE(2 * cost.most, 3 * cost.calm) << arena << ", " << wakes[i].name << " drew each splash apart";
            }
        }
    }

    static constexpr int kWakeFrames = 45;
};

TEST_P(ShippedArenaWakes, OnTheMoonlitRuinEachFirstWakeCostsWhatALaterOneCosts) {
    ExpectFirstWakesCostNoMore("ziv5", &zm_tools::BuildClassicArena, true);
}

TEST_P(ShippedArenaWakes, OnTheCrossingEachFirstWakeCostsWhatALaterOneCosts) {
    ExpectFirstWakesCostNoMore("la-traverse", &zm_tools::BuildDuelArena, false);
}

INSTANTIATE_TEST_SUITE_P(Apis, ShippedArenaWakes,
                         ::testing::Values(infra::rhi::GraphicsApi::OpenGL, infra::rhi::GraphicsApi::Vulkan),
                         [](const ::testing::TestParamInfo<infra::rhi::GraphicsApi>& info) {
                             return info.param == infra::rhi::GraphicsApi::Vulkan ? "Vulkan" : "OpenGL";
                         });

}  // namespace
