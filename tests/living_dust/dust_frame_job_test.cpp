/*
 * Checks that the dust draw lists come out the same whatever number of render workers computes
 * them. The test program starts itself again once per worker count, as a child limited to
 * ChildRun; the child draws a fixed scene, hashes its draw lists and writes the digest and totals
 * to a file, which the parent reads and compares. A separate test at the end makes launch, submit
 * and finish calls in one process and checks when the visibility shader is tried and how often a
 * viewport change is logged.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infra/render/render_workers.h"
#include "tests/living_dust/dust_fixture.h"
#include "tests/support/child_program.h"
#include "raylib_core/rlgl.h"

namespace dust_test {
namespace {

using application::LayerPlane;

// FNV-1a over the bytes that reach the screen: every mote's place, colour,
// size and light, plane by plane, and the spores.
struct Digest {
    uint64_t value = 0xcbf29ce484222325ull;
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
    // Hashes the bytes of v as they lie in memory, padding included, so it suits plain values; Run
    // passes the fields of a mote one at a time.
    template <typename T>
    void Add(const T& v) {
        Add(&v, sizeof v);
    }
};

class DustFrameJobTest : public DustTest {
protected:
    void Scene() {
        visual.lights = {Light(-90.0f, -10.0f, 110.0f), Light(30.0f, -30.0f, 90.0f, 0, 0x90C0FFFFu, 1.4f),
                         Light(-20.0f, 0.0f, 140.0f, kBackgroundLayer), Light(60.0f, 10.0f, 100.0f, kForegroundLayer)};
        // The two layer lights give dust through their layers' baked light maps.
        visual.layers[0].receivesLight = true;
        visual.layers[2].receivesLight = true;
        accents.clear();
        for (int i = 0; i < 400; ++i) {
            ri::BotanicalAccent accent;
            accent.layer = kTerrainLayer;
            accent.position = {-150.0f + 0.75f * static_cast<float>(i), 59.0f};
            accents.push_back(accent);
        }
    }

    // 30 frames of the scene through the frame job; the digest of every draw list.
    uint64_t Run() {
        Scene();
        const ri::PointLightData lights = PointLights({{-40.0f, 20.0f, 80.0f, 1.2f}, {100.0f, -20.0f, 70.0f, 0.9f}});
        // The light maps have to be complete before the first frame; otherwise the digest could
        // depend on how far the baking had got.
        for (int call = 0; call < 4; ++call) ri::PrepareDecorLighting(state, visual, 3.0f);
        EXPECT_TRUE(ri::GetDecorLightingStats(state).complete);
        Digest digest;
        for (int frame = 0; frame < 30; ++frame) {
            // Time comes from the frame number and not from a clock, so every child sees the same
            // 30 moments, 3.0 to about 3.48.
            const float time = 3.0f + frame / 60.0f;
            BeginDrawing();
            ClearBackground(BLACK);
            ri::LaunchLivingWorldDust(map, visual, accents, camera, time, lights, 384, state);
            ri::SubmitLightDustStage(state, LayerPlane::Background);
            ri::SubmitVegetationSporesStage(state);
            ri::SubmitLightDustStage(state, LayerPlane::Terrain);
            ri::SubmitLightDustStage(state, LayerPlane::Foreground);
            // Finish ends the frame's job, so the lists are read only after it.
            ri::FinishLivingWorldDust(state);
            EndDrawing();
            const ri::DustRenderState& dust = *state.dust;
            for (const ri::DustPlaneDraw& draw : dust.planeDraws) {
                // The count goes in ahead of the motes, so 2 motes in one plane and 3 in the next
                // differ from 3 and 2 even if the motes are the same.
                digest.Add(draw.moteCount);
                for (uint32_t i = 0; i < draw.moteCount; ++i) {
                    digest.Add(draw.motes[i].position);
                    digest.Add(draw.motes[i].color);
                    digest.Add(draw.motes[i].radius);
                    digest.Add(draw.motes[i].source);
                }
                motes += draw.moteCount;
            }
            decorMotes += dust.planeDraws[0].moteCount + dust.planeDraws[2].moteCount;
            digest.Add(dust.sporeDraw.moteCount);
            for (uint32_t i = 0; i < dust.sporeDraw.moteCount; ++i) {
                digest.Add(dust.sporeDraw.motes[i].position);
                digest.Add(dust.sporeDraw.motes[i].color);
                digest.Add(dust.sporeDraw.motes[i].radius);
            }
            spores += dust.sporeDraw.moteCount;
        }
        return digest.value;
    }

    std::vector<ri::BotanicalAccent> accents;
    uint64_t motes = 0;
    uint64_t decorMotes = 0;
    uint64_t spores = 0;
};

// The child side: runs the scene with the worker count of its environment
// and writes the digest, the worker count and the mote totals.
TEST_F(DustFrameJobTest, ChildRun) {
    const char* out = std::getenv("ZM_DUST_DIGEST_FILE");
    if (out == nullptr) GTEST_SKIP() << "run by DrawListsDoNotDependOnTheWorkers";
    const uint64_t value = Run();
    std::ofstream file(out);
    // RunChild reads these six values back in the same order.
    file << value << " " << ri::RenderWorkerCount() << " " << (ri::HasRenderTaskThread() ? 1 : 0) << " " << motes
         << " " << spores << " " << decorMotes << "\n";
}

struct ChildResult {
    uint64_t digest = 0;
    // A child never reports -1, so it shows that nothing was read, where 0 is a valid worker
    // count.
    int workers = -1;
    int task = -1;
    uint64_t motes = 0;
    uint64_t spores = 0;
    uint64_t decorMotes = 0;
};

ChildResult RunChild(const char* workers, const std::filesystem::path& file) {
    char self[4096] = {};
    // readlink adds no terminator. The zeroed buffer, with its last byte held back, supplies it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        ADD_FAILURE() << "cannot find this program";
        return {};
    }
    zm_test::ChildLaunch launch;
    // Without the filter the child would also run the other tests.
    launch.argv = {self, "--gtest_filter=DustFrameJobTest.ChildRun"};
    launch.changes = {std::string("ZELMORAN_RENDER_WORKERS=") + workers, "ZM_DUST_DIGEST_FILE=" + file.string()};
    const pid_t pid = zm_test::StartChild(launch).pid;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    ChildResult result;
    // status stays 0 if no child was started, which would look like a normal exit, so pid is
    // checked too.
    EXPECT_TRUE(pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "workers " << workers << " status " << status;
    std::ifstream in(file);
    in >> result.digest >> result.workers >> result.task >> result.motes >> result.spores >> result.decorMotes;
    return result;
}

TEST_F(DustFrameJobTest, DrawListsDoNotDependOnTheWorkers) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zm_dust_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const ChildResult inline0 = RunChild("0", dir / "0");
    const ChildResult one = RunChild("1", dir / "1");
    const ChildResult four = RunChild("4", dir / "4");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(inline0.workers, 0);
    EXPECT_EQ(inline0.task, 0);
    EXPECT_EQ(one.workers, 1);
    EXPECT_EQ(one.task, 1);
    EXPECT_EQ(four.workers, 4);
    // Equal digests of empty lists would prove nothing, so the scene has to yield motes, spores
    // and dust from the layer lights.
    EXPECT_GT(inline0.motes, 300u);
    EXPECT_GT(inline0.spores, 0u);
    EXPECT_GT(inline0.decorMotes, 0u);
    EXPECT_EQ(four.decorMotes, inline0.decorMotes);
    EXPECT_EQ(one.digest, inline0.digest);
    EXPECT_EQ(four.digest, inline0.digest);
    EXPECT_EQ(one.motes, inline0.motes);
    EXPECT_EQ(four.spores, inline0.spores);
}

}  // namespace
}  // namespace dust_test

namespace dust_test {
namespace {

// A trace log callback is a plain function pointer with no room for an object, so the lines are
// kept in a static.
std::vector<std::string>& Warnings() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepWarning(int level, const char* format, va_list args) {
    if (level != LOG_WARNING) return;
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    Warnings().emplace_back(line);
}

TEST_F(DustTest, DecorLightsLoadTheShaderOnceAndAViewportChangeIsReportedOnce) {
    const std::vector<ri::BotanicalAccent> accents;
    visual.lights = {Light(-40.0f, 0.0f, 120.0f)};
    ri::LaunchLivingWorldDust(map, visual, accents, camera, 1.0f, {}, 384, state);
    ri::FinishLivingWorldDust(state);
    // A light on layer 0 alone does not get the shader tried; the background light added below
    // does.
    EXPECT_FALSE(state.dust->visibilityShaderTried);

    SetTraceLogCallback(&KeepWarning);
    visual.lights.push_back(Light(-40.0f, 0.0f, 120.0f, kBackgroundLayer));
    for (int frame = 0; frame < 3; ++frame) {
        BeginDrawing();
        ri::LaunchLivingWorldDust(map, visual, accents, camera, 1.0f + frame * 0.1f, {}, 384, state);
        // The viewport changes after the launch and before the stages are submitted, which is what
        // the warning is about. All three frames do this, yet only one line is expected.
        rlViewport(0, 0, kWidth / 2, kHeight / 2);
        ri::SubmitLightDustStage(state, application::LayerPlane::Background);
        ri::SubmitLightDustStage(state, application::LayerPlane::Terrain);
        rlViewport(0, 0, kWidth, kHeight);
        ri::FinishLivingWorldDust(state);
        EndDrawing();
        EXPECT_GT(state.dust->planeDraws[1].moteCount, 0u);  // the frame still draws
    }
    // Null gives raylib its own logging back, so later tests do not write into Warnings.
    SetTraceLogCallback(nullptr);
    EXPECT_TRUE(state.dust->visibilityShaderTried);
    int viewportLines = 0;
    for (const std::string& line : Warnings()) {
        viewportLines += line == "DUST: viewport changed during the scene; decor dust used the launch viewport" ? 1 : 0;
    }
    EXPECT_EQ(viewportLines, 1);
}

}  // namespace
}  // namespace dust_test
