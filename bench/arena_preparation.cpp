// The arena preparation behind the loading screen, from the map file to the
// first match frame, for the shipped dressed arenas (classic and duel, as
// the build writes them), each in a fresh process with an empty cache folder
// ("cold") and then again with the folder the first run filled ("warm"),
// 1280 x 720 on llvmpipe in a private Xvfb. Per step, the milliseconds from
// the start at which it was done: the map read, the first preparation frame,
// the stone pages, the vegetation, the decor light, the static lights, the
// scene steps together, the warm-up frame and programs (the loading screen
// gone), and the first match frame; with the loading frames drawn between
// and the longest of all those frames, the time the client's main thread
// goes without polling its connection.
//
//   bench_arena_preparation [classic|duel ...]   (run from the repository
//   root, where the renderer's assets are; ZM_PREPARATION_MAPS names another
//   folder of map files)
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"
#include "bench/private_display.h"
#include "core/game_state.h"
#include "infra/frame/arena_preparation.h"
#include "infra/frame/renderer.h"
#include "infra/maps/map_files.h"
#include "infra/render/state/render_state.h"
#include "infra/render/stone_cache/stone_texture_cache.h"
#include "infra/render/terrain/decor_lighting.h"
#include "infra/render/terrain/halo_cache.h"
#include "infra/render/terrain/static_map_lights.h"
#include "infra/render/vegetation/vegetation_report.h"
#include "raylib_core/raylib.h"
#include "tests/support/child_program.h"

namespace {

namespace fs = std::filesystem;
namespace ri = infra::render_internal;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kMaxPolls = 20000;
constexpr const char* kChildFlag = "--child";

struct Arena {
    const char* name;
    const char* file;
};
constexpr Arena kArenas[] = {{"classic", "ziv5.zmmap"}, {"duel", "la-traverse.zmmap"}};

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool StonePagesDone(const ri::VectorMapRenderState& map) {
    const ri::StoneTextureCache* cache = map.visualState.stoneTextures.get();
    if (cache == nullptr) return true;
    for (const uint64_t key : cache->SessionKeys()) {
        if (!cache->PageStatus(key).uploaded) return false;
    }
    return !cache->Busy();
}

bool VegetationDone(const ri::VectorMapRenderState& map) {
    const ri::VegetationStats stats = ri::GetVegetationStats(map.visualState);
    return stats.ready || stats.tileCount == 0;
}

bool DecorLightDone(const ri::VectorMapRenderState& map) {
    if (!map.visualState.decorLighting) return true;
    const ri::DecorLightingStats stats = ri::GetDecorLightingStats(map.visualState);
    return stats.complete || stats.failed;
}

bool StaticLightsDone(const ri::VectorMapRenderState& map) {
    const ri::StaticMapLightRenderState* lights = map.staticLights.get();
    if (lights == nullptr) return true;
    return lights->field.occlusion != nullptr && !lights->pending.valid() &&
           lights->requestedSignature == lights->appliedSignature && ri::HaloGpuCacheCurrent(map);
}

// One preparation in this process; prints one line of step times.
int RunChild(const std::string& label, const std::string& file) {
    bench_display::Display display;
    if (!bench_display::StartDisplay(&display)) {
        std::fprintf(stderr, "arena_preparation: no private display (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetTraceLogLevel(LOG_WARNING);
    if (!infra::InitRenderer(kWidth, kHeight, "arena_preparation", false)) {
        bench_display::StopDisplay(&display);
        return 1;
    }
    SetTargetFPS(0);

    const Clock::time_point start = Clock::now();
    application::MapDocument doc;
    if (!infra::LoadMapFromFile(doc, file) || !doc.map.ConvertToVector()) {
        std::fprintf(stderr, "arena_preparation: cannot read %s\n", file.c_str());
        return 1;
    }
    core::GameState game;
    core::InstallMap(game, doc.map);
    core::Vec2 spawn{0.0f, 0.0f};
    for (const core::MapShape& shape : doc.map.shapes) {
        if (shape.type != static_cast<uint8_t>(core::TileType::Spawn)) continue;
        spawn = shape.Center();
        break;
    }
    game.world->SpawnPlayerEntity(0, "bench", spawn);
    const double mapMs = Since(start);

    const double beforeFirstMs = Since(start);
    infra::PrepareGame(game, doc.visual, 0);
    const double firstFrameMs = Since(start);
    double longestMs = firstFrameMs - beforeFirstMs;
    double frameStartMs = firstFrameMs;

    struct Step {
        const char* name;
        bool (*done)(const ri::VectorMapRenderState&);
        double ms = -1.0;
    };
    Step steps[] = {{"stone", StonePagesDone},
                    {"vegetation", VegetationDone},
                    {"decor light", DecorLightDone},
                    {"static lights", StaticLightsDone}};
    double sceneMs = -1.0;
    double readyMs = -1.0;
    int polls = 0;
    std::string error;
    for (; polls < kMaxPolls; ++polls) {
        const application::client::GamePreparation p = infra::PollGamePreparation();
        const ri::RenderState& render = ri::GetRenderState();
        if (render.vectorMap) {
            bool all = true;
            for (Step& s : steps) {
                if (s.ms < 0.0 && s.done(*render.vectorMap)) s.ms = Since(start);
                all = all && s.ms >= 0.0;
            }
            if (all && sceneMs < 0.0) sceneMs = Since(start);
        }
        if (!p.error.empty()) {
            error = p.error;
            break;
        }
        if (p.done == p.total && !ri::ArenaWarmUpPending()) {
            readyMs = Since(start);
            break;
        }
        BeginDrawing();
        ri::DrawArenaPreparationScreen(ri::kArenaLoadingStatus);
        EndDrawing();
        const double nowMs = Since(start);
        longestMs = std::max(longestMs, nowMs - frameStartMs);
        frameStartMs = nowMs;
    }
    const application::client::HudState hud;
    const double beforeMatchMs = Since(start);
    infra::Render(game, doc.visual, 0, hud, kStep, nullptr);
    const double matchMs = Since(start);
    longestMs = std::max({longestMs, beforeMatchMs - frameStartMs, matchMs - beforeMatchMs});

    std::printf("%-16s map %6.0f  first frame %6.0f", label.c_str(), mapMs, firstFrameMs);
    for (const Step& s : steps) std::printf("  %s %6.0f", s.name, s.ms);
    std::printf("  scene %6.0f  ready %6.0f  match frame %6.0f ms  (%d loading frames, longest %.0f ms)%s%s\n",
                sceneMs, readyMs, matchMs, polls, longestMs, error.empty() ? "" : "  error: ", error.c_str());
    std::fflush(stdout);
    infra::ShutdownRenderer();
    bench_display::StopDisplay(&display);
    return error.empty() && readyMs >= 0.0 ? 0 : 1;
}

// Runs a child of this program with the cache folders under `cache`.
bool RunInChild(const char* self, const std::string& label, const std::string& file, const fs::path& cache) {
    zm_test::ChildLaunch launch;
    launch.argv = {self, kChildFlag, label, file};
    launch.changes = {"LOCALAPPDATA=" + (cache / "local").string(), "APPDATA=" + (cache / "roaming").string()};
    return zm_test::RunChildToEnd(launch);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], kChildFlag) == 0) return RunChild(argv[2], argv[3]);
    const char* folder = std::getenv("ZM_PREPARATION_MAPS");
    const fs::path maps = folder != nullptr && folder[0] != '\0' ? fs::path(folder) : fs::path(ZM_PREPARATION_MAPS);
    const char* threads = std::getenv("LP_NUM_THREADS");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    std::printf("arena preparation, 1280 x 720, LP_NUM_THREADS=%s, %d processors; ms from the start\n",
                threads != nullptr ? threads : "(unset)", processors);
    std::fflush(stdout);
    bool ok = true;
    for (const Arena& arena : kArenas) {
        bool wanted = argc <= 1;
        for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], arena.name) == 0;
        if (!wanted) continue;
        const fs::path cache = fs::temp_directory_path() / ("zm_bench_preparation_" + std::to_string(getpid()));
        std::error_code ec;
        fs::remove_all(cache, ec);
        const std::string file = (maps / arena.file).string();
        ok = RunInChild(argv[0], std::string(arena.name) + " cold", file, cache) && ok;
        ok = RunInChild(argv[0], std::string(arena.name) + " warm", file, cache) && ok;
        fs::remove_all(cache, ec);
    }
    return ok ? 0 : 1;
}
