// The client's renderer start, its first menu frame and the arena preparation
// in a real window under a private Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/view/hud_state.h"
#include "application/map_visual.h"
#include "core/game_state.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/render/state/startup_window.h"
#include "infra/render/stone/stone_descriptor.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/halo_composition.h"
#include "infra/render/terrain/point_light_gpu.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/terrain/stone_residency.h"
#include "infra/render/terrain/terrain_batch.h"
#include "infra/render/terrain/vector_geometry.h"
#include "infra/render/terrain/vector_map.h"
#include "infra/render/terrain/vector_map_state.h"
#include "infra/rhi/frame_timing.h"
#include "infra/rhi/graphics_log.h"
#include "infra/ui/menus/main_menu_screen.h"
#include "infra/ui/toolkit/menu_style.h"
#include "raylib_core/rlgl.h"
#include "tests/raylib/display.h"
#include "tests/raylib/x11_inject.h"
#include "tests/render/typical_map.h"
#include "tests/render_assets/atlas_fixture.h"

namespace {

namespace fs = std::filesystem;
using application::client::WindowMode;
using infra::render_internal::GetRenderState;

class ConfigFolder {
public:
    ConfigFolder() {
        setenv("APPDATA", folder_.path().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

private:
    zm_atlas_test::TempFolder folder_;
};

size_t SnapshotLines() {
    std::ifstream in(infra::render_internal::GraphicsDiagnosticPath());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    size_t count = 0;
    for (size_t at = text.find("Presentation snapshot: "); at != std::string::npos;
         at = text.find("Presentation snapshot: ", at + 1)) {
        ++count;
    }
    return count;
}

TEST(RendererEntryWindow, FullscreenAskedBeforeTheFirstMenuFrameSwitchesOnThatFrame) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitClientRenderer(320, 240, "Zelmoran", WindowMode::Windowed, false));
    zm_test::PinLoadedLibraries();
    EXPECT_TRUE(IsWindowHidden());
    infra::SetClientWindowMode(WindowMode::Fullscreen);
    EXPECT_EQ(infra::GetWindowMode(), 0);  // still the hidden start-up window
    EXPECT_TRUE(IsWindowHidden());
    infra::RevealClientWindowForPresent();  // shows it without ending the start-up
    EXPECT_FALSE(IsWindowHidden());

    application::client::MenuViewState view;
    application::client::MenuActions actions;
    infra::DrawMenu(view, 0, actions);
    EXPECT_EQ(infra::GetWindowMode(), 2);
    EXPECT_EQ(GetScreenWidth(), GetMonitorWidth(GetCurrentMonitor()));
    // Later requests are applied at once.
    infra::SetClientWindowMode(WindowMode::Windowed);
    EXPECT_EQ(infra::GetWindowMode(), 0);
    infra::DrawMenu(view, 0, actions);
    EXPECT_EQ(infra::GetWindowMode(), 0);
    infra::ShutdownRenderer();
    EXPECT_FALSE(IsWindowReady());
}

// Each start runs in a suite of its own: after a menu frame in exclusive
// fullscreen, a second window in the same process could not be created under Xvfb.
TEST(RendererEntryStart, AFullscreenStartWaitsForTheFirstMenuFrame) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitClientRenderer(320, 240, "Zelmoran", WindowMode::Fullscreen, true));
    zm_test::PinLoadedLibraries();
    EXPECT_TRUE(IsWindowHidden());
    EXPECT_EQ(infra::GetWindowMode(), 0);
    EXPECT_EQ(GetRenderState().fpsLimitOptions.front(), -1);
    application::client::MenuViewState view;
    application::client::MenuActions actions;
    infra::DrawMenu(view, 0, actions);
    EXPECT_FALSE(IsWindowHidden());
    EXPECT_EQ(infra::GetWindowMode(), 2);
    infra::ShutdownRenderer();
}

TEST(HomePageStartupWindow, TheFirstHomeFrameMapsTheHiddenWindowBeforeItsPresent) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitClientRenderer(320, 240, "Zelmoran", WindowMode::Windowed, true));
    zm_test::PinLoadedLibraries();
    zm_test::X11Injector x11;
    ASSERT_TRUE(x11.ok());
    int width = 0, height = 0;
    ASSERT_TRUE(IsWindowHidden());
    ASSERT_FALSE(x11.WindowSize("Zelmoran", width, height)) << "not mapped yet";

    // The home page alone, without the menu frame around it that ends the start-up.
    application::client::MenuViewState view;
    application::client::MenuActions actions;
    infra::ui::DrawMainMenuScreen(view, actions);
    EXPECT_FALSE(IsWindowHidden());
    // The map request went out on the window's own connection; the server
    // may take a while to show it to this one.
    bool mapped = false;
    for (int i = 0; i < 2000 && !mapped; i++) {
        mapped = x11.WindowSize("Zelmoran", width, height);
        if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(mapped) << "the X server shows the window";
    EXPECT_EQ(width, 320);
    EXPECT_TRUE(infra::render_internal::AwaitingFirstClientMenu()) << "revealing does not end the start-up";
    infra::ShutdownRenderer();
}

TEST(RendererEntryQualityLog, EqualQualityOptionsWriteNoLogLine) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(320, 240, "quality", false));
    zm_test::PinLoadedLibraries();
    application::client::RenderQualityOptions options = GetRenderState().quality;
    options.bloomEnabled = !options.bloomEnabled;
    const size_t before = SnapshotLines();
    infra::SetRenderQualityOptions(options);
    EXPECT_EQ(SnapshotLines(), before + 1);
    infra::SetRenderQualityOptions(options);
    EXPECT_EQ(SnapshotLines(), before + 1);
    options.bloomEnabled = !options.bloomEnabled;
    infra::SetRenderQualityOptions(options);
    EXPECT_EQ(SnapshotLines(), before + 2);
    EXPECT_TRUE(infra::GetPresentationDiagnostics().valid);
    infra::ShutdownRenderer();
    EXPECT_FALSE(infra::GetPresentationDiagnostics().valid);
}

TEST(ArenaPreparationWindow, PrepareGameResetsTheMatchAndTheWarmUpRunsOnce) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(2880, 400, "arena", false));
    zm_test::PinLoadedLibraries();
    infra::render_internal::RenderState& state = GetRenderState();
    state.debris.resize(12);
    state.playerAnimations[3].started = true;
    state.playerAnimations[3].walkPhase = 2.0;
    state.cameraHistory = {{500, 500}, {100, 100}, true};
    state.shakeAmplitude = 3.0f;
    state.explosionAberration = 0.7f;
    state.frameStep = 0.016f;
    infra::SetUserZoom(2.0f);

    core::GameState game;
    application::MapVisual visual;
    infra::PrepareGame(game, visual, 0);
    EXPECT_FLOAT_EQ(state.camera.zoom, 4.0f);
    EXPECT_FLOAT_EQ(state.camera.offset.x, 1440.0f);
    EXPECT_FLOAT_EQ(state.camera.offset.y, 200.0f);
    EXPECT_FLOAT_EQ(state.frameStep, 0.016f);
    EXPECT_TRUE(state.debris.empty());
    EXPECT_FALSE(state.playerAnimations[3].started);
    EXPECT_EQ(state.playerAnimations[3].walkPhase, 0.0);
    EXPECT_EQ(state.shakeAmplitude, 0.0f);
    EXPECT_EQ(state.explosionAberration, 0.0f);  // the composite's kick was put back
    // A fresh camera history: the warm-up's still frame (no shake without
    // time) leaves none, so the next camera update starts from its own target.
    EXPECT_FALSE(state.cameraHistory.valid);
    EXPECT_EQ(state.cameraHistory.previous.x, state.cameraHistory.current.x);
    EXPECT_EQ(state.cameraHistory.previous.y, state.cameraHistory.current.y);
    EXPECT_TRUE(infra::render_internal::ArenaWarmUpPending());

    // The warm-up frame, then the match's programs a few per poll, each
    // counted: the loading screen reads done < total until the last.
    application::client::GamePreparation progress = infra::PollGamePreparation();
    uint32_t done = progress.done;
    for (int i = 0; i < 100 && infra::render_internal::ArenaWarmUpPending(); ++i) {
        EXPECT_LT(progress.done, progress.total);
        progress = infra::PollGamePreparation();
        EXPECT_GE(progress.done, done);
        done = progress.done;
    }
    EXPECT_GT(progress.total, 0u);
    EXPECT_EQ(progress.done, progress.total);
    EXPECT_TRUE(progress.error.empty());
    EXPECT_FALSE(infra::render_internal::ArenaWarmUpPending());
    // Once done, a poll draws nothing more.
    const infra::RenderCounters before = infra::ReadRenderCounters();
    progress = infra::PollGamePreparation();
    const infra::RenderCounters after = infra::ReadRenderCounters();
    EXPECT_TRUE(progress.error.empty());
    ASSERT_TRUE(before.valid && after.valid);
    EXPECT_EQ(after.drawCalls, before.drawCalls);

    // A cancel forgets a warm-up still due.
    infra::PrepareGame(game, visual, 0);
    infra::CancelGamePreparation();
    EXPECT_FALSE(infra::render_internal::ArenaWarmUpPending());
    infra::SetUserZoom(1.0f);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

TEST(ArenaPreparationScene, TheSceneFrameBuildsTheMapEachTime) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena scene", false));
    zm_test::PinLoadedLibraries();
    infra::render_internal::RenderState& state = GetRenderState();
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    for (int round = 0; round < 2; ++round) {
        infra::PrepareGame(game, doc.visual, 0);
        ASSERT_TRUE(state.vectorMap) << round;
        // The terrain was built for this map in the preparation frame.
        EXPECT_EQ(state.vectorMap->fillShapes, game.map.shapes.data()) << round;
        EXPECT_EQ(state.vectorMap->fillRevision, static_cast<int32_t>(game.map.revision)) << round;
        EXPECT_FALSE(state.vectorMap->fillChunks.empty()) << round;
        // The halo masks are sized before the preparation makes any: for the
        // window at its largest on its monitor, not at its size now.
        EXPECT_FLOAT_EQ(state.vectorMap->haloCameraZoom,
                        infra::WorldCameraZoom(std::max(GetScreenWidth(), GetMonitorWidth(GetCurrentMonitor()))))
            << round;
        EXPECT_GT(GetMonitorWidth(GetCurrentMonitor()), GetScreenWidth());
    }
    EXPECT_TRUE(infra::PollGamePreparation().error.empty());
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

TEST(ArenaPreparationScene, AStoneArenaOpensItsStoneSessionForItsMatch) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena stone", false));
    zm_test::PinLoadedLibraries();
    infra::render_internal::RenderState& state = GetRenderState();
    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    // Two walls of a page each, so the loading screen waits for more than one
    // page; the floor, the first shape, would bake eight.
    std::vector<size_t> walls;
    for (size_t i = 1; i < doc.map.shapes.size() && walls.size() < 2; ++i) {
        if (doc.map.shapes[i].type == 1) walls.push_back(i);
    }
    ASSERT_EQ(walls.size(), 2u);
    for (const size_t wall : walls) {
        application::TerrainMaterial& material = doc.visual.appearances[wall].material;
        material.kind = 1;
        material.enabled = true;
        material.cellSize = 128.0f;
    }
    const size_t stone = walls[0];
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    ASSERT_TRUE(state.vectorMap);
    ASSERT_TRUE(state.vectorMap->visualState.stoneTextures);
    infra::render_internal::StoneTextureCache& cache = *state.vectorMap->visualState.stoneTextures;
    EXPECT_EQ(cache.Mode(), infra::render_internal::StoneCacheMode::Preparation);
    EXPECT_GE(cache.SessionKeys().size(), 2u);
    EXPECT_NE(state.vectorMap->stoneDescriptors[stone].shapeKey, 0u);
    // The terrain's page pieces of that shape.
    bool pieces = false;
    for (const auto& piece : state.vectorMap->terrainStonePieces) pieces = pieces || piece.shape == int32_t(stone);
    EXPECT_TRUE(pieces);
    // The loading screen waits for the arena's pages: each poll asks for more
    // and uploads one, and the warm-up runs once all are there.
    application::client::GamePreparation progress = infra::PollGamePreparation();
    EXPECT_TRUE(progress.error.empty());
    EXPECT_LT(progress.done, progress.total);
    EXPECT_GE(progress.total, cache.SessionKeys().size());
    EXPECT_EQ(cache.Mode(), infra::render_internal::StoneCacheMode::Preparation);
    for (int i = 0; i < 30000 && infra::render_internal::ArenaWarmUpPending(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        progress = infra::PollGamePreparation();
        ASSERT_TRUE(progress.error.empty()) << progress.error;
    }
    EXPECT_FALSE(infra::render_internal::ArenaWarmUpPending());
    EXPECT_EQ(progress.done, progress.total);
    for (const uint64_t key : cache.SessionKeys()) EXPECT_TRUE(cache.PageStatus(key).uploaded);
    // The finished preparation's fixed set is the match's.
    EXPECT_EQ(cache.Mode(), infra::render_internal::StoneCacheMode::Preparation);
    EXPECT_GE(cache.FixedLevel(), 0);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

namespace stone_match {

namespace ri = infra::render_internal;

// The match camera's view before any player: the map's origin at the
// centre, at the window's zoom.
Rectangle OpeningView() {
    Camera2D camera{};
    camera.offset = {GetScreenWidth() * 0.5f, GetScreenHeight() * 0.5f};
    camera.zoom = infra::WorldCameraZoom(GetScreenWidth());
    return render_fixtures::ViewOf(camera, GetScreenWidth(), GetScreenHeight());
}

// Faces the `nth` solid shape inside `view` with generated stone.
size_t FaceWithStone(application::MapDocument& doc, int nth, Rectangle view) {
    for (size_t i = 0; i < doc.map.shapes.size(); ++i) {
        const core::MapBounds& b = doc.map.shapes[i].bounds;
        if (doc.map.shapes[i].type != 1 || b.minX < view.x || b.maxX > view.x + view.width || b.minY < view.y ||
            b.maxY > view.y + view.height || nth-- > 0) {
            continue;
        }
        application::TerrainMaterial& material = doc.visual.appearances[i].material;
        material.kind = 1;
        material.enabled = true;
        material.cellSize = 128.0f;
        return i;
    }
    return doc.map.shapes.size();
}

// The loading screen's polls, a few milliseconds apart, until the warm-up ran.
bool PollUntilPrepared() {
    for (int i = 0; i < 30000 && ri::ArenaWarmUpPending(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const application::client::GamePreparation progress = infra::PollGamePreparation();
        if (!progress.error.empty()) {
            ADD_FAILURE() << progress.error;
            return false;
        }
    }
    return !ri::ArenaWarmUpPending();
}

// Whether the camera's view shows a stone piece of `shape`.
bool ViewShowsStone(const ri::VectorMapRenderState& map, const Camera2D& camera, size_t shape) {
    const Rectangle v = render_fixtures::ViewOf(camera, GetScreenWidth(), GetScreenHeight());
    for (const auto& piece : map.terrainStonePieces) {
        if (piece.shape != static_cast<int32_t>(shape)) continue;
        if (piece.minX <= v.x + v.width && piece.maxX >= v.x && piece.minY <= v.y + v.height && piece.maxY >= v.y) {
            return true;
        }
    }
    return false;
}

// The terrain alone at the match camera, through the batch or chunk by chunk.
Image DrawTerrain(ri::VectorMapRenderState& map, const Camera2D& camera, bool batch) {
    map.useTerrainBatch = batch;
    BeginDrawing();
    ClearBackground(BLACK);
    ri::DrawVectorGeometry(map, camera, render_fixtures::ViewOf(camera, GetScreenWidth(), GetScreenHeight()),
                           ri::PointLightData{}, nullptr, nullptr, true, false, true, false);
    rlDrawRenderBatchActive();
    Image shot = LoadImageFromScreen();
    EndDrawing();
    map.useTerrainBatch = true;
    return shot;
}

int Differing(const Image& a, const Image& b) {
    int count = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const Color p = zm_test::PixelAt(a, x, y);
            const Color q = zm_test::PixelAt(b, x, y);
            count += p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a ? 1 : 0;
        }
    }
    return count;
}

// Draws the terrain through the batch, then chunk by chunk; says how many
// batch draws the first took and how many pixels the two pictures differ in.
struct BatchAgainstChunks {
    uint64_t batchDraws = 0;
    int differing = 0;
};
BatchAgainstChunks CompareBatchWithChunks(ri::VectorMapRenderState& map, const Camera2D& camera) {
    BatchAgainstChunks result;
    const uint64_t before = ri::ReadTerrainBatchStats(map).draws;
    Image batch = DrawTerrain(map, camera, true);
    result.batchDraws = ri::ReadTerrainBatchStats(map).draws - before;
    Image chunks = DrawTerrain(map, camera, false);
    result.differing = Differing(batch, chunks);
    UnloadImage(batch);
    UnloadImage(chunks);
    return result;
}

}  // namespace stone_match

// The pages an arena preparation made resident stay the arena's set for the
// match: its frames draw the stone through the terrain batch, with the
// per-chunk picture, until the next arena's preparation replaces the session.
TEST(ArenaPreparationScene, TheMatchDrawsThePreparedStoneThroughTheBatchUntilTheNextArena) {
    namespace ri = infra::render_internal;
    using namespace stone_match;
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena stone match", false));
    zm_test::PinLoadedLibraries();
    ri::RenderState& state = GetRenderState();
    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const size_t first = FaceWithStone(doc, 0, OpeningView());
    ASSERT_LT(first, doc.map.shapes.size());
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    ASSERT_TRUE(state.vectorMap && state.vectorMap->visualState.stoneTextures);
    ri::VectorMapRenderState& map = *state.vectorMap;
    ri::StoneTextureCache& cache = *map.visualState.stoneTextures;
    ASSERT_TRUE(PollUntilPrepared());
    EXPECT_EQ(cache.Mode(), ri::StoneCacheMode::Preparation);
    const std::set<uint64_t> firstKeys = cache.SessionKeys();
    ASSERT_FALSE(firstKeys.empty());
    const int level = cache.FixedLevel();
    ASSERT_GE(level, 0);

    const application::client::HudState hud{};
    for (int frame = 0; frame < 3; ++frame) {
        const uint64_t before = ri::ReadTerrainBatchStats(map).draws;
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
        ASSERT_TRUE(ViewShowsStone(map, state.camera, first)) << frame;
        EXPECT_GT(ri::ReadTerrainBatchStats(map).draws, before) << "match frame " << frame << " drawn by the batch";
    }
    EXPECT_EQ(map.visualState.stoneTextures.get(), &cache);
    EXPECT_EQ(cache.Mode(), ri::StoneCacheMode::Preparation);
    EXPECT_EQ(cache.SessionKeys(), firstKeys);
    EXPECT_EQ(cache.FixedLevel(), level);
    for (const uint64_t key : firstKeys) EXPECT_TRUE(cache.PageStatus(key).uploaded);
    {
        const BatchAgainstChunks drawn = CompareBatchWithChunks(map, state.camera);
        EXPECT_GT(drawn.batchDraws, 0u);
        EXPECT_EQ(drawn.differing, 0);
    }

    // The next arena moves the stone to another wall: its preparation opens
    // a session on the new pages only, and its match draws them in batch.
    application::MapDocument next = render_fixtures::BuildTypicalMap();
    const size_t wall = FaceWithStone(next, 1, OpeningView());
    ASSERT_LT(wall, next.map.shapes.size());
    core::GameState nextGame;
    core::InstallMap(nextGame, next.map);
    infra::PrepareGame(nextGame, next.visual, 0);
    ASSERT_EQ(state.vectorMap.get(), &map);
    ASSERT_EQ(map.visualState.stoneTextures.get(), &cache);
    EXPECT_EQ(cache.Mode(), ri::StoneCacheMode::Preparation);
    ASSERT_FALSE(cache.SessionKeys().empty());
    for (const uint64_t key : cache.SessionKeys()) EXPECT_EQ(firstKeys.count(key), 0u);
    for (const uint64_t key : firstKeys) EXPECT_FALSE(cache.PageStatus(key).present);
    ASSERT_TRUE(PollUntilPrepared());
    uint64_t before = ri::ReadTerrainBatchStats(map).draws;
    infra::Render(nextGame, next.visual, 0, hud, 1.0f / 60.0f, nullptr);
    ASSERT_TRUE(ViewShowsStone(map, state.camera, wall));
    EXPECT_GT(ri::ReadTerrainBatchStats(map).draws, before) << "the next match's frame drawn by the batch";
    const BatchAgainstChunks drawn = CompareBatchWithChunks(map, state.camera);
    EXPECT_GT(drawn.batchDraws, 0u);
    EXPECT_EQ(drawn.differing, 0);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

// A loading screen left before its end hands the match what is ready: the
// stone pages may then come and go, so the match's frames go chunk by chunk,
// whose lookups request the missing pages, and the batch declines even once
// they are all there.
TEST(ArenaPreparationScene, AGivenUpPreparationLeavesTheStoneToTheChunks) {
    namespace ri = infra::render_internal;
    using namespace stone_match;
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena stone given up", false));
    zm_test::PinLoadedLibraries();
    ri::RenderState& state = GetRenderState();
    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    const size_t stone = FaceWithStone(doc, 0, OpeningView());
    ASSERT_LT(stone, doc.map.shapes.size());
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    ASSERT_TRUE(state.vectorMap && state.vectorMap->visualState.stoneTextures);
    ri::VectorMapRenderState& map = *state.vectorMap;
    ri::StoneTextureCache& cache = *map.visualState.stoneTextures;
    ASSERT_EQ(cache.Mode(), ri::StoneCacheMode::Preparation);
    const std::set<uint64_t> keys = cache.SessionKeys();
    ASSERT_FALSE(keys.empty());
    const auto present = [&] {
        size_t n = 0;
        for (const uint64_t key : keys) n += cache.PageStatus(key).present ? 1 : 0;
        return n;
    };
    ASSERT_EQ(present(), 0u) << "the loading screen has not polled yet";

    infra::CancelGamePreparation();
    EXPECT_FALSE(ri::ArenaWarmUpPending());
    EXPECT_EQ(cache.Mode(), ri::StoneCacheMode::Prepared);
    EXPECT_EQ(cache.SessionKeys(), keys);
    const application::client::HudState hud{};
    uint64_t before = ri::ReadTerrainBatchStats(map).draws;
    infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
    ASSERT_TRUE(ViewShowsStone(map, state.camera, stone));
    EXPECT_EQ(ri::ReadTerrainBatchStats(map).draws, before) << "the frame went chunk by chunk";
    EXPECT_GT(present(), 0u) << "its lookups requested the missing pages";

    // The frames keep asking until the view's pages are uploaded.
    const auto viewUploaded = [&] {
        const int level = cache.FixedLevel();
        const Rectangle v = render_fixtures::ViewOf(state.camera, GetScreenWidth(), GetScreenHeight());
        for (const auto& piece : map.terrainStonePieces) {
            if (piece.shape != static_cast<int32_t>(stone) || piece.minX > v.x + v.width || piece.maxX < v.x ||
                piece.minY > v.y + v.height || piece.maxY < v.y) {
                continue;
            }
            const uint64_t key = ri::StonePageKey(ri::TerrainStoneDescriptor(map, piece.shape), piece.page, level);
            if (keys.count(key) != 0 && !cache.PageStatus(key).uploaded) return false;
        }
        return true;
    };
    for (int frame = 0; frame < 30000 && !viewUploaded(); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
    }
    ASSERT_TRUE(viewUploaded());
    before = ri::ReadTerrainBatchStats(map).draws;
    infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
    EXPECT_EQ(ri::ReadTerrainBatchStats(map).draws, before) << "declined with the view's pages resident";
    const BatchAgainstChunks drawn = CompareBatchWithChunks(map, state.camera);
    EXPECT_EQ(drawn.batchDraws, 0u) << "declined when drawn directly too";
    EXPECT_EQ(drawn.differing, 0);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

// A halo cache or an occupancy grid left failed by one arena would stay
// failed for every later one unless the next preparation starts them over.
TEST(ArenaPreparationScene, TheNextArenaStartsFailedLightPassesOver) {
    namespace ri = infra::render_internal;
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena lights", false));
    zm_test::PinLoadedLibraries();
    ri::RenderState& state = GetRenderState();
    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    application::MapLight halo;
    halo.position = {render_fixtures::kTypicalWidth * 0.5f, render_fixtures::kTypicalHeight * 0.5f};
    // A mask of 1024 pixels a side, marched in one tile: at a radius of 300 it
    // would be 4096 a side, sixteen times the fill of each coverage pass and
    // sixteen march tiles, for the same restart.
    halo.radius = 100.0f;
    halo.intensity = 1.0f;
    halo.color = 0xFFC864FFu;
    halo.type = application::MapLightType::Halo;
    doc.visual.lights = {halo};
    core::GameState game;
    core::InstallMap(game, doc.map);
    infra::PrepareGame(game, doc.visual, 0);
    ASSERT_TRUE(state.vectorMap && state.vectorMap->staticLights);
    ri::VectorMapRenderState& map = *state.vectorMap;

    // The lights' frames, 40 ms apart from the request, until the halo's
    // mask is built, then one point light so the occupancy grid exists too.
    static int64_t clock = 0;
    clock = map.staticLights->firstRequestTime;
    map.staticLights->clock = [] { return clock; };
    const auto buildMask = [&] {
        for (int frame = 0; frame < 200; ++frame) {
            const ri::HaloGpuCache* cache = ri::FindHaloGpuCache(map);
            if (cache != nullptr && cache->impl->complete && cache->masksBuilt >= 1) return true;
            BeginDrawing();
            ri::PrepareVectorMap(map, game.map, doc.visual);
            ri::DrawStaticMapHalo(map, state.camera);
            EndDrawing();
            clock += 40'000'000;
            if (map.staticLights->pending.valid()) map.staticLights->pending.wait();
        }
        return false;
    };
    ASSERT_TRUE(buildMask());
    ri::PointLightData lights;
    lights.count = 1;
    lights.positions[0] = {state.camera.target.x, state.camera.target.y};
    lights.radii[0] = 200.0f;
    lights.intensities[0] = 1.0f;
    lights.colors[0] = {1.0f, 1.0f, 1.0f};
    lights.responses[0] = {12.0f, 0.0f};
    const Rectangle view = render_fixtures::ViewOf(state.camera, 640, 360);
    ri::PreparePointOcclusionGpu(map, state.camera, view, lights, true);
    ASSERT_NE(ri::FindPointLightGpu(map), nullptr);

    ri::FindHaloGpuCache(map)->impl->failed = true;
    ri::FindHaloGpuCache(map)->impl->error = ri::kHaloVisibilityError;
    ri::FindPointLightGpu(map)->impl->failed = true;
    ASSERT_EQ(ri::HaloGpuCacheError(map), ri::kHaloVisibilityError);
    ASSERT_TRUE(ri::PointOcclusionGpuFailed(map));

    infra::PrepareGame(game, doc.visual, 0);
    EXPECT_EQ(ri::HaloGpuCacheError(map), "");
    EXPECT_FALSE(ri::PointOcclusionGpuFailed(map));
    EXPECT_TRUE(infra::PollGamePreparation().error.empty());
    EXPECT_TRUE(buildMask());
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

// Programs a match frame would otherwise link on first use (the composite's
// bloom and ripple cases, the rockets' passes, the HUD's paint sets, the
// decor and terrain cases) are linked behind the loading screen, a few per
// poll, so the first frames with a rocket, a burst and bloom link none.
TEST(ArenaPreparationScene, TheFirstMatchFramesLinkNoProgram) {
    namespace ri = infra::render_internal;
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena programs", false));
    zm_test::PinLoadedLibraries();
    ri::RenderState& state = GetRenderState();
    application::client::RenderQualityOptions quality = state.quality;
    quality.bloomEnabled = true;
    infra::SetRenderQualityOptions(quality);
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    const Rectangle view = stone_match::OpeningView();
    const core::Vec2 middle{view.x + view.width * 0.5f, view.y + view.height * 0.5f};
    game.world->SpawnPlayerEntity(0, "local", middle);
    // The burst goes off just inside a wall's face in view, so it leaves a scorch.
    core::Vec2 inWall{};
    bool walled = false;
    for (float x = view.x + 16.0f; x < view.x + view.width && !walled; x += 16.0f) {
        for (float y = view.y + 1.0f; y < view.y + view.height && !walled; y += 0.5f) {
            walled = !game.map.CheckPoint({x, y - 0.5f}) && game.map.CheckPoint({x, y});
            if (walled) inWall = {x, y};
        }
    }
    ASSERT_TRUE(walled);
    infra::PrepareGame(game, doc.visual, 0);

    uint32_t polls = 0;
    unsigned long long most = 0;
    application::client::GamePreparation progress;
    while (ri::ArenaWarmUpPending() && polls < 20000) {
        const unsigned long long before = ZelmoranProgramLinks();
        progress = infra::PollGamePreparation();
        most = std::max(most, ZelmoranProgramLinks() - before);
        ASSERT_TRUE(progress.error.empty()) << progress.error;
        ++polls;
        if (ri::ArenaWarmUpPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(ri::ArenaWarmUpPending());
    EXPECT_EQ(progress.done, progress.total);
    EXPECT_LE(most, ri::kProgramsPerPreparationPoll + 2u) << "one loading-screen poll linked too many programs";

    application::client::HudState hud{};
    const unsigned long long before = ZelmoranProgramLinks();
    for (int frame = 0; frame < 6; ++frame) {
        core::ProjectileSnapshot& rocket = game.projectiles[0];
        rocket.active = true;
        rocket.ownerId = 0;
        rocket.serial = 1;
        rocket.position = {middle.x - 80.0f + 20.0f * frame, middle.y - 30.0f};
        rocket.velocity = {420.0f, 0.0f};
        rocket.lifeTime = 1.0f;
        if (frame == 2) {
            core::ExplosionMarker& burst = game.explosions[0];
            burst.active = true;
            burst.timeLeft = 0.3f;
            burst.ownerId = 0;
            burst.position = inWall;
        }
        hud.scoreboardVisible = frame == 4;
        const unsigned long long start = ZelmoranProgramLinks();
        infra::Render(game, doc.visual, 0, hud, 1.0f / 60.0f, nullptr);
        EXPECT_EQ(ZelmoranProgramLinks(), start) << "match frame " << frame << " linked a program";
        if (frame == 3) {
            bool burst = false;
            for (const ri::ExplosionRenderState& e : state.projectileEffects.explosions) burst = burst || e.active;
            EXPECT_TRUE(burst) << "the burst is drawn";
            EXPECT_GT(state.post.shockwaveCount, 0) << "the burst ripples the composite";
        }
    }
    EXPECT_EQ(ZelmoranProgramLinks(), before);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

// The arena's preparation draws a grenade of the local player's bursting in
// view, so the first blast of the match makes no program variant; the
// session's state it borrowed comes back as it was and the match opens with
// no blast, shock wave, scorch or shake of it.
TEST(ArenaPreparationScene, TheBlastDrawnBehindTheLoadingScreenLeavesNothingInTheMatch) {
    namespace ri = infra::render_internal;
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    ASSERT_TRUE(infra::InitRenderer(640, 360, "arena blast", false));
    zm_test::PinLoadedLibraries();
    ri::RenderState& state = GetRenderState();
    const application::MapDocument doc = render_fixtures::BuildTypicalMap();
    core::GameState game;
    core::InstallMap(game, doc.map);
    const Rectangle view = stone_match::OpeningView();
    game.world->SpawnPlayerEntity(0, "local", {view.x + view.width * 0.5f, view.y + view.height * 0.5f});
    core::ProjectileSnapshot& other = game.projectiles[5];
    other.active = true;
    other.ownerId = 3;
    other.serial = 77;
    other.position = {view.x + 10.0f, view.y + 10.0f};
    const auto projectiles = game.projectiles;
    const core::PlayerStateComponent player = *game.world->TryGetPlayerState(0);

    infra::PrepareGame(game, doc.visual, 0);
    for (uint32_t polls = 0; ri::ArenaWarmUpPending() && polls < 20000; ++polls) {
        ASSERT_TRUE(infra::PollGamePreparation().error.empty());
        if (ri::ArenaWarmUpPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(ri::ArenaWarmUpPending());

    for (size_t i = 0; i < projectiles.size(); ++i) {
        EXPECT_EQ(game.projectiles[i].active, projectiles[i].active) << i;
        EXPECT_EQ(game.projectiles[i].serial, projectiles[i].serial) << i;
        EXPECT_EQ(game.projectiles[i].position.x, projectiles[i].position.x) << i;
    }
    for (const core::ExplosionMarker& marker : game.explosions) EXPECT_FALSE(marker.active);
    const core::PlayerStateComponent& after = *game.world->TryGetPlayerState(0);
    EXPECT_EQ(after.ammo, player.ammo);
    EXPECT_EQ(after.reloadTimer, player.reloadTimer);
    EXPECT_EQ(after.shotSerial, player.shotSerial);
    for (const ri::ExplosionRenderState& e : state.projectileEffects.explosions) EXPECT_FALSE(e.active);
    for (const auto& impact : state.projectileEffects.impacts.slots) EXPECT_FALSE(impact.active);
    EXPECT_EQ(state.post.shockwaveCount, 0);
    EXPECT_EQ(state.shakeAmplitude, 0.0f);
    EXPECT_EQ(state.explosionAberration, 0.0f);
    ASSERT_TRUE(state.vectorMap);
    EXPECT_EQ(state.vectorMap->scorchCount, 0);
    infra::ShutdownRenderer();
    state.vectorMap.reset();
}

class ArenaPreparationScreen : public zm_test::WindowTest {};

// The title and both status lines come out of the shipped catalog in German.
TEST_F(ArenaPreparationScreen, ThePanelReadsInTheChosenLanguage) {
    namespace i18n = application::client::i18n;
    infra::SetTutorialMode(false);
    const auto saved = i18n::detail::resolver;
    i18n::InstallCatalog();
    i18n::detail::resolver = &i18n::detail::Resolve;
    i18n::SetLanguage("de");
    infra::ui::UiDrawRecorder recorder;
    infra::ui::SetUiDrawRecorder(&recorder);
    const std::pair<const char*, const char*> statuses[] = {
        {infra::render_internal::kArenaLoadingStatus, "Karte und Kulissen werden geladen…"},
        {infra::render_internal::kArenaFinishingStatus, "Beleuchtung wird fertiggestellt…"},
    };
    for (const auto& [status, german] : statuses) {
        recorder.draws.clear();
        BeginDrawing();
        infra::render_internal::DrawArenaPreparationScreen(status);
        EndDrawing();
        EXPECT_NE(recorder.FindText("ARENA WIRD VORBEREITET"), nullptr);
        // The status may wrap in the small window: its lines joined in drawing order.
        std::string lines;
        for (const infra::ui::UiDrawRecord& d : recorder.draws) {
            if (d.kind == infra::ui::UiDrawKind::Text && !d.text.empty()) lines += d.text + " ";
        }
        EXPECT_NE(lines.find(std::string(german) + " "), std::string::npos) << lines;
        EXPECT_EQ(lines.find(status), std::string::npos) << lines;
    }
    infra::ui::SetUiDrawRecorder(nullptr);
    i18n::SetLanguage("en");
    i18n::detail::resolver = saved;
}

TEST_F(ArenaPreparationScreen, ThePanelOrPlainBlackWithoutCursorInTutorialMode) {
    infra::SetTutorialMode(false);
    BeginDrawing();
    infra::render_internal::DrawArenaPreparationScreen(infra::render_internal::kArenaFinishingStatus);
    Image shown = Capture();
    EndDrawing();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Color c = zm_test::PixelAt(shown, x, y);
            if (c.r > 150 && c.g > 150 && c.b > 150) ++lit;
        }
    }
    EXPECT_GT(lit, 50);
    // Without the wallpaper picture its plain gradient starts at (11, 20, 39)
    // at the top, under the lightest part of the ink veil (30 %).
    const Color ink = infra::ui::menu_style::Ink;
    auto veiled = [](int under, int over) { return static_cast<unsigned char>(0.7f * under + 0.3f * over + 0.5f); };
    const Color top{veiled(11, ink.r), veiled(20, ink.g), veiled(39, ink.b), 255};
    EXPECT_TRUE(zm_test::ColorNear(zm_test::PixelAt(shown, 2, 2), top, 3));
    UnloadImage(shown);

    infra::SetTutorialMode(true);
    BeginDrawing();
    ClearBackground(WHITE);
    infra::render_internal::DrawArenaPreparationScreen(infra::render_internal::kArenaLoadingStatus);
    Image black = Capture();
    EndDrawing();
    for (int y = 0; y < kHeight; y += 3) {
        for (int x = 0; x < kWidth; x += 3) {
            ASSERT_TRUE(zm_test::ColorNear(zm_test::PixelAt(black, x, y), Color{0, 0, 0, 255}, 0)) << x << "," << y;
        }
    }
    UnloadImage(black);
    infra::SetTutorialMode(false);
}

}  // namespace

namespace {

std::string presentLog;

void KeepPresentLines(int, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    if (std::string(line).rfind("PRESENT: ", 0) == 0) presentLog += std::string(line) + "\n";
}

// Frames present through the OpenGL swap whatever the variable asks for.
TEST(RendererEntryPresent, TheDxgiKindsAreUnavailableAndAnUnknownNameIsRefused) {
    ConfigFolder config;
    SetTraceLogLevel(LOG_WARNING);
    SetTraceLogCallback(&KeepPresentLines);
    struct Case {
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"dxgi-fence", "PRESENT: dxgi-fence backend unavailable: "},
        {"mirror", "PRESENT: unknown backend mirror (opengl, dxgi, dxgi-fence, dxgi-nv)"},
        {"opengl", nullptr},
    };
    for (const Case& c : cases) {
        presentLog.clear();
        setenv("ZELMORAN_PRESENT_BACKEND", c.value, 1);
        ASSERT_TRUE(infra::InitRenderer(320, 240, "present", false));
        zm_test::PinLoadedLibraries();
        if (c.expected) {
            EXPECT_NE(presentLog.find(c.expected), std::string::npos) << presentLog;
        } else {
            EXPECT_TRUE(presentLog.empty()) << presentLog;
        }
        infra::ShutdownRenderer();
    }
    unsetenv("ZELMORAN_PRESENT_BACKEND");
    SetTraceLogCallback(nullptr);
}

}  // namespace
