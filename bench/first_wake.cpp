// The first wake of each thing a blast or a robot can disturb in a shipped
// arena against a later wake of the same, in frame time and in draw calls:
// the arena prepared as a match prepares it, then the world frame driven at
// a fixed step, 1280 x 720 on OpenGL (llvmpipe) and on Vulkan (lavapipe)
// in a private Xvfb, one process for each API and arena (8 rasteriser
// threads unless LP_NUM_THREADS says otherwise), each with empty cache
// folders, as a new player's first match. Per wake: the calm frame
// before it and the longest frame of the first and of the later wake, in
// milliseconds from the start of its drawing to the end of its present, with
// the later/first ratio, and the most draw calls of each. The same scene as
// the first-wake window test, which counts only the draw calls.
//
//   bench_first_wake [--api opengl|vulkan|both] [--runs N]

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/private_display.h"
#include "infra/frame/renderer.h"
#include "infra/render/state/render_state.h"
#include "infra/rhi/native_graphics.h"
#include "raylib_core/raylib.h"
#include "tests/build_paths.h"
#include "tests/first_wake/wake_scene.h"
#include "tests/server/temp_dir.h"
#include "tests/support/child_program.h"
#include "tools/arenas/shipped_maps.h"

namespace {

constexpr const char* kChildFlag = "--child";

struct Arena {
    const char* name;
    bool (*build)(application::MapDocument&);
};
constexpr Arena kArenas[] = {{"ziv5", &zm_tools::BuildClassicArena}, {"la-traverse", &zm_tools::BuildDuelArena}};

// One API and arena in this process: a line for each wake.
int RunChild(const std::string& api, const Arena& arena) {
    bench_display::Display display;
    if (!bench_display::StartDisplay(&display)) {
        std::fprintf(stderr, "first_wake: no private display (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE", "1", 1);
    int status = 1;
    {
        const zm_first_wake::ScratchAssets assets({ZM_SOURCE_DIR, ZM_BUILD_DATA_DIR});
        SetTraceLogLevel(LOG_WARNING);
        const bool vulkan = api == "vulkan";
        infra::rhi::SelectGraphicsApi(vulkan ? infra::rhi::GraphicsApi::Vulkan : infra::rhi::GraphicsApi::OpenGL);
        if (!infra::InitRenderer(1280, 720, "first wake", false) || infra::rhi::NativeGraphicsActive() != vulkan) {
            std::fprintf(stderr, "first_wake: %s did not start\n", api.c_str());
        } else {
            SetTargetFPS(0);
            application::MapDocument document;
            zm_first_wake::WakeScene scene;
            const std::string error = arena.build(document) ? scene.Prepare(std::move(document)) : "no arena";
            if (!error.empty()) {
                std::fprintf(stderr, "first_wake: %s: %s\n", arena.name, error.c_str());
            } else {
                scene.SettleOnMiddle();
                const std::vector<zm_first_wake::Wake> wakes = scene.Wakes(scene.FindSpots());
                std::vector<zm_first_wake::WakeCost> first, later;
                for (const zm_first_wake::Wake& wake : wakes) first.push_back(wake.run());
                for (const zm_first_wake::Wake& wake : wakes) later.push_back(wake.run());
                for (size_t i = 0; i < wakes.size(); ++i) {
                    std::printf("%-7s %-12s %-21s %7.1f %7.1f %7.1f %6.2f   %4llu %4llu %4llu\n", api.c_str(),
                                arena.name, wakes[i].name, first[i].calm.milliseconds, first[i].most.milliseconds,
                                later[i].most.milliseconds, later[i].most.milliseconds > 0.0
                                                                ? first[i].most.milliseconds / later[i].most.milliseconds
                                                                : 0.0,
                                (unsigned long long)first[i].calm.drawCalls,
                                (unsigned long long)first[i].most.drawCalls,
                                (unsigned long long)later[i].most.drawCalls);
                }
                std::fflush(stdout);
                status = scene.CountersRead() ? 0 : 1;
            }
        }
        infra::ShutdownRenderer();
        infra::render_internal::GetRenderState().vectorMap.reset();
    }
    bench_display::StopDisplay(&display);
    return status;
}

// A new player's first match: the child's cache folders (the game's own and
// the drivers' compiled shaders) start empty.
bool RunInChild(const char* self, const std::string& api, const Arena& arena) {
    const zm_test::TempDir cache;
    zm_test::ChildLaunch launch;
    launch.argv = {self, kChildFlag, api, arena.name};
    launch.changes = {"LOCALAPPDATA=" + (cache.path() / "local").string(),
                      "XDG_CACHE_HOME=" + (cache.path() / "xdg").string()};
    return zm_test::RunChildToEnd(launch);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        for (const Arena& arena : kArenas) {
            if (std::strcmp(argv[3], arena.name) == 0) return RunChild(argv[2], arena);
        }
        return 1;
    }
    std::vector<std::string> apis{"opengl", "vulkan"};
    int runs = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--api") == 0 && std::strcmp(argv[i + 1], "both") != 0) apis = {argv[i + 1]};
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    }
    setenv("LP_NUM_THREADS", "8", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::printf("first wakes, 1280 x 720, LP_NUM_THREADS=%s; longest frame in ms (calm, first, later, first/later), "
                "then most draw calls (calm, first, later)\n",
                std::getenv("LP_NUM_THREADS"));
    std::fflush(stdout);
    bool ok = true;
    for (int run = 0; run < runs; ++run) {
        // The APIs in turn, so a busy spell of the machine falls on both.
        for (const Arena& arena : kArenas) {
            for (const std::string& api : apis) ok = RunInChild(argv[0], api, arena) && ok;
        }
    }
    return ok ? 0 : 1;
}
