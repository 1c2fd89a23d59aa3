// Whole match frames through infra::Render (world frame, composite and HUD)
// on the typical map at 1280 x 720 on llvmpipe in a private Xvfb, with
// LP_NUM_THREADS at 2 and at 8 (one child process each): the median and 95th
// percentile milliseconds per frame and the draw calls per frame, at the
// default and at the lowest render quality, for the arena with the local
// robot alone and with 16 running robots, 64 projectiles in flight and
// explosions going off. Then the profiler sites that took the most time in
// the full default frame, and for each quality where the full frame's time
// goes with the GPU drained at every pass mark: llvmpipe rasterises a pass
// only when a later one reads its target or the frame is presented, so the
// CPU sites alone charge a pass's pixels to whoever comes next.
// The full frame of each quality again with every point light visited on
// every pixel shows what the lights' screen tiles buy.
// Arguments after the program name pick thread counts ("2", "8") and
// qualities ("default", "lowest"); none runs them all. With ZM_MATCH_FRAME_MAP
// naming a map file, that map is played instead, the camera on its first
// spawn at the game's zoom (run from the repository root, where its
// renderer's assets are).
#include <glad/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/client/view/render_quality.h"
#include "bench/private_display.h"
#include "core/game_state.h"
#include "infra/frame/renderer.h"
#include "core/tile_type.h"
#include "infra/maps/map_files.h"
#include "infra/render/cpu_profiler.h"
#include "infra/render/state/render_gpu_scope.h"
#include "infra/render/state/render_state.h"
#include "infra/render/terrain/point_light_tiles.h"
#include "infra/render/world/world_frame.h"
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#include "tests/render/typical_map.h"
#include "tests/support/child_program.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kWarmFrames = 20;
constexpr int kFrames = 120;
constexpr int kDrainedFrames = 40;
constexpr float kStep = 1.0f / 60.0f;
constexpr const char* kChildFlag = "--child";

using Clock = std::chrono::steady_clock;
namespace ri = infra::render_internal;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The match's moving parts, advanced by one frame at a time: robots running
// back and forth across the view, projectiles crossing it, an explosion
// every few frames.
struct Match {
    core::GameState game;
    const application::MapVisual* visual = nullptr;
    Rectangle view{};
    bool busy = false;
    int frame = 0;

    core::Vec2 At(float u, float v) const { return {view.x + view.width * u, view.y + view.height * v}; }

    void Step() {
        ++frame;
        const float t = static_cast<float>(frame) * kStep;
        if (!busy) return;
        for (int id = 1; id < 16; ++id) {
            core::Position* p = game.world->TryGetMutablePlayerPosition(id);
            if (p == nullptr) continue;
            const float u = 0.1f + 0.8f * (0.5f + 0.5f * std::sin(0.7f * t + static_cast<float>(id)));
            p->value = At(u, 0.3f + 0.03f * static_cast<float>(id % 8));
        }
        for (size_t i = 0; i < game.projectiles.size(); ++i) {
            core::ProjectileSnapshot& shot = game.projectiles[i];
            shot.position.x += shot.velocity.x * kStep;
            if (shot.position.x > view.x + view.width) shot.position.x = view.x;
        }
        if (frame % 6 == 0) {
            core::ExplosionMarker& marker = game.explosions[static_cast<size_t>(frame / 6) % 20];
            marker.active = true;
            marker.timeLeft = 0.3f;
            marker.ownerId = (frame / 6) % 16;
            marker.position = At(0.05f + 0.045f * static_cast<float>((frame / 6) % 20), 0.55f);
        }
        for (core::ExplosionMarker& marker : game.explosions) {
            if (!marker.active) continue;
            marker.timeLeft -= kStep;
            if (marker.timeLeft <= 0.0f) marker.active = false;
        }
    }
};

void Populate(Match& match) {
    match.busy = true;
    for (int id = 1; id < 16; ++id) match.game.world->SpawnPlayerEntity(id, "bench", match.At(0.5f, 0.3f));
    for (size_t i = 0; i < match.game.projectiles.size(); ++i) {
        core::ProjectileSnapshot& shot = match.game.projectiles[i];
        shot.active = true;
        shot.ownerId = static_cast<int32_t>(i % 16);
        shot.serial = static_cast<int32_t>(i + 1);
        shot.position = match.At(static_cast<float>(i) / 64.0f, 0.4f + 0.2f * static_cast<float>(i % 8) / 8.0f);
        shot.velocity = {420.0f, 0.0f};
        shot.lifeTime = 1.0f;
    }
}

struct Figures {
    double median = 0.0;
    double p95 = 0.0;
    double drawCalls = 0.0;
};

Figures Measure(Match& match, const application::client::HudState& hud) {
    for (int i = 0; i < kWarmFrames; ++i) {
        match.Step();
        infra::Render(match.game, *match.visual, 0, hud, kStep, nullptr);
    }
    unsigned long long before[5] = {};
    unsigned long long after[5] = {};
    ZelmoranReadRenderCounters(before, 5);
    std::vector<double> frames;
    frames.reserve(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        match.Step();
        const Clock::time_point start = Clock::now();
        infra::Render(match.game, *match.visual, 0, hud, kStep, nullptr);
        frames.push_back(Milliseconds(Clock::now() - start));
    }
    ZelmoranReadRenderCounters(after, 5);
    std::sort(frames.begin(), frames.end());
    Figures f;
    f.median = frames[frames.size() / 2];
    f.p95 = frames[static_cast<size_t>(0.95 * static_cast<double>(frames.size() - 1))];
    f.drawCalls = static_cast<double>(after[0] - before[0]) / kFrames;
    return f;
}

// Exclusive time of each pass mark, the GPU drained at every mark so that a
// pass's pixels count where they are drawn.
// The process's processor time in ms, all threads: on a loaded machine the
// rasteriser's work shows here even when its threads wait for a core.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Drained {
    static constexpr int kMarks = 32;
    double ms[kMarks + 2] = {};  // + the time outside any mark, + the present
    double cpu[kMarks + 2] = {};
    int stack[16] = {};
    int depth = 0;
    Clock::time_point last{};
    double lastCpu = 0.0;

    void Start() {
        depth = 0;
        last = Clock::now();
        lastCpu = ProcessCpuMs();
    }
    void Charge(int slot) {
        const Clock::time_point now = Clock::now();
        const double nowCpu = ProcessCpuMs();
        ms[slot] += Milliseconds(now - last);
        cpu[slot] += nowCpu - lastCpu;
        last = now;
        lastCpu = nowCpu;
    }
    static void Observe(void* user, uint64_t, uint64_t id, int phase) {
        auto* self = static_cast<Drained*>(user);
        rlDrawRenderBatchActive();
        glFinish();
        self->Charge(self->depth > 0 ? self->stack[self->depth - 1] : kMarks);
        const int mark = id < kMarks ? static_cast<int>(id) : kMarks;
        if (phase == 1 && self->depth < 16) self->stack[self->depth++] = mark;
        if (phase == 0 && self->depth > 0) --self->depth;
    }
};

const char* MarkName(int mark) {
    static const char* const names[] = {
        "scene preparation", "background", "map pass", "terrain layers", "world overlays", "world effects",
        "world actors", "composite", "screen layers", "present (unmarked)", "point occlusion", "relief",
        "exact halo", "terrain batch", "background decor", "static halo", "terrain decor", "flora",
        "terrain dust", "foreground decor", "world-space passes"};
    if (mark < static_cast<int>(sizeof names / sizeof names[0])) return names[mark];
    return mark == Drained::kMarks ? "outside any mark" : mark == Drained::kMarks + 1 ? "end of frame, present" : "?";
}

// `only`: the one mark to print, after `title`; null prints every mark.
void MeasureDrained(Match& match, const application::client::HudState& hud, const char* only = nullptr,
                    const char* title = "") {
    ri::RenderState& render = ri::GetRenderState();
    Drained drained;
    ri::RenderCaptureObserverBinding& binding = ri::GetRenderCaptureObserverBinding();
    binding = {&Drained::Observe, &drained};
    render.renderCapture.enabled = true;
    for (int i = 0; i < kDrainedFrames; ++i) {
        match.Step();
        glFinish();
        drained.Start();
        infra::Render(match.game, *match.visual, 0, hud, kStep, nullptr);
        glFinish();
        drained.Charge(Drained::kMarks + 1);
    }
    render.renderCapture.enabled = false;
    binding = {};
    std::vector<std::pair<double, int>> rows;
    double total = 0.0, totalCpu = 0.0;
    for (int m = 0; m < Drained::kMarks + 2; ++m) {
        total += drained.ms[m];
        totalCpu += drained.cpu[m];
        if (drained.cpu[m] >= 0.05 * kDrainedFrames) rows.emplace_back(drained.cpu[m] / kDrainedFrames, m);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (only != nullptr) {
        for (const auto& row : rows) {
            if (std::strcmp(MarkName(row.second), only) != 0) continue;
            std::printf("    %s: %s %.3f ms of processor time, %.3f ms elapsed\n", title, only, row.first,
                        drained.ms[row.second] / kDrainedFrames);
        }
        return;
    }
    std::printf("    the full frame drained at each pass mark: %.2f ms, %.2f ms of processor time "
                "(a frame: processor ms, elapsed ms)\n",
                total / kDrainedFrames, totalCpu / kDrainedFrames);
    for (const auto& row : rows) {
        std::printf("      %-32s %8.3f %8.3f\n", MarkName(row.second), row.first, drained.ms[row.second] / kDrainedFrames);
    }
}

application::client::RenderQualityOptions Lowest() {
    application::client::RenderQualityOptions q;
    q.particlesEnabled = false;
    q.bloomEnabled = false;
    q.cameraShakeEnabled = false;
    q.chromaticAberrationEnabled = false;
    q.motionBlurEnabled = false;
    q.crtEnabled = false;
    q.shadowMapSize = 1024;
    q.renderScale = 0.5f;
    return q;
}

bool Wanted(int argc, char** argv, const char* name) {
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        const bool thread = std::strcmp(argv[i], "2") == 0 || std::strcmp(argv[i], "8") == 0;
        const bool isQuality = !thread;
        const bool nameIsQuality = std::strcmp(name, "2") != 0 && std::strcmp(name, "8") != 0;
        if (isQuality != nameIsQuality) continue;
        any = true;
        if (std::strcmp(argv[i], name) == 0) return true;
    }
    return !any;
}

int RunChild(int argc, char** argv) {
    bench_display::Display display;
    if (!bench_display::StartDisplay(&display)) {
        std::fprintf(stderr, "match_frame: no private display (Xvfb)\n");
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // the gameplay sounds play into nothing
    SetTraceLogLevel(LOG_WARNING);
    if (!infra::InitRenderer(kWidth, kHeight, "match_frame", false)) {
        bench_display::StopDisplay(&display);
        return 1;
    }
    SetTargetFPS(0);
    application::MapDocument doc = render_fixtures::BuildTypicalMap();
    Camera2D camera = render_fixtures::TypicalCamera(kWidth, kHeight);
    if (const char* file = std::getenv("ZM_MATCH_FRAME_MAP"); file != nullptr && file[0] != '\0') {
        if (!infra::LoadMapFromFile(doc, file) || !doc.map.ConvertToVector()) {
            std::fprintf(stderr, "match_frame: cannot read %s\n", file);
            return 1;
        }
        for (const core::MapShape& shape : doc.map.shapes) {
            if (shape.type != static_cast<uint8_t>(core::TileType::Spawn)) continue;
            camera.target = {shape.Center().x, shape.Center().y};
            break;
        }
        std::printf("map %s\n", file);
    }
    const application::client::HudState hud;
    const struct {
        const char* name;
        application::client::RenderQualityOptions quality;
    } qualities[] = {{"default", application::client::RenderQualityOptions{}}, {"lowest", Lowest()}};
    for (const auto& quality : qualities) {
        if (!Wanted(argc, argv, quality.name)) continue;
        infra::SetRenderQualityOptions(quality.quality);
        Figures figures[2];
        for (int busy = 0; busy < 2; ++busy) {
            Match match;
            match.visual = &doc.visual;
            core::InstallMap(match.game, doc.map);
            match.view = render_fixtures::ViewOf(camera, kWidth, kHeight);
            match.game.world->SpawnPlayerEntity(0, "bench", {camera.target.x, camera.target.y});
            if (busy) Populate(match);
            const bool profile = busy && quality.quality == application::client::RenderQualityOptions{};
            ri::gCpuScopes.enabled = profile ? 1 : 0;
            ri::gCpuScopesThread = profile ? 1 : 0;
            const ri::CpuScopeTable start = ri::gCpuScopes;
            figures[busy] = Measure(match, hud);
            ri::gCpuScopes.enabled = 0;
            ri::gCpuScopesThread = 0;
            std::printf("  %-7s %-6s arena: %7.2f ms median, %7.2f ms p95, %6.1f draw calls per frame\n",
                        quality.name, busy ? "full" : "empty", figures[busy].median, figures[busy].p95,
                        figures[busy].drawCalls);
            if (busy) {
                MeasureDrained(match, hud);
                // What the point lights' screen tiles buy: the same frames
                // with every light visited on every pixel.
                ri::UsePointLightTiles(false);
                const Figures every = Measure(match, hud);
                std::printf("  %-7s full   arena, every point light on every pixel: %7.2f ms median, %7.2f ms p95\n",
                            quality.name, every.median, every.p95);
                MeasureDrained(match, hud, "terrain batch", "drained, every point light on every pixel");
                ri::UsePointLightTiles(true);
            }
            if (!profile) continue;
            std::vector<std::pair<double, int32_t>> sites;
            const ri::CpuScopeTable& table = ri::gCpuScopes;
            for (int32_t row = 0; row < table.siteCount; ++row) {
                const uint64_t ns = table.nanoseconds[row] - (row < start.siteCount ? start.nanoseconds[row] : 0);
                sites.emplace_back(static_cast<double>(ns) / 1e6 / (kFrames + kWarmFrames), row);
            }
            std::sort(sites.begin(), sites.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
            std::printf("    where the full default frame goes (ms a frame):\n");
            for (size_t i = 0; i < sites.size() && i < 14; ++i) {
                std::printf("      %-32s %7.3f\n", table.names[sites[i].second], sites[i].first);
            }
        }
        std::printf("  %-7s robots, effects and HUD add %.1f draw calls\n", quality.name,
                    figures[1].drawCalls - figures[0].drawCalls);
        std::fflush(stdout);
    }
    infra::ShutdownRenderer();
    bench_display::StopDisplay(&display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return RunChild(argc - 2, argv + 2);
    for (const char* threads : {"2", "8"}) {
        if (!Wanted(argc - 1, argv + 1, threads)) continue;
        std::printf("LP_NUM_THREADS=%s\n", threads);
        std::fflush(stdout);
        zm_test::ChildLaunch launch;
        launch.argv = {argv[0], kChildFlag};
        launch.argv.insert(launch.argv.end(), argv + 1, argv + argc);
        launch.program = "/proc/self/exe";
        launch.changes = {std::string("LP_NUM_THREADS=") + threads};
        const pid_t pid = zm_test::StartChild(launch).pid;
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "match_frame: the run with %s threads failed\n", threads);
            return 1;
        }
    }
    return 0;
}
