// Milliseconds per frame of the sprite demo's scene (4000 sprites, 960x540)
// with the native-table test compiled out of rlgl, with it in as shipped on
// OpenGL (Mesa's llvmpipe), and on Vulkan (lavapipe) through the render
// emulation, with the ratios to the first. All run in a private Xvfb, in
// turn, several times; the best run of each counts, so a busy machine's
// stalls do not land on one side only.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/private_display.h"
#include "tests/support/child_program.h"

namespace {

using bench_display::Display;
using bench_display::StartDisplay;
using bench_display::StopDisplay;

constexpr int kRuns = 3;
constexpr int kFrames = 400;
constexpr const char *kSprites = "4000";

// Runs one scene program and returns its milliseconds per frame, or a negative value.
double RunScene(const std::string &program, const char *api = nullptr) {
    zm_test::ChildLaunch launch;
    launch.argv = {program, "--frames", std::to_string(kFrames), "--sprites", kSprites};
    if (api != nullptr) launch.argv.insert(launch.argv.end(), {"--graphics-api", api});
    launch.out = zm_test::PipeStream();
    const zm_test::StartedChild child = zm_test::StartChild(launch);
    if (child.pid < 0) return -1.0;
    std::string output;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(child.out, buffer, sizeof(buffer))) > 0) output.append(buffer, (size_t)n);
    close(child.out);
    const pid_t pid = child.pid;
    int status = 0;
    waitpid(pid, &status, 0);
    int done = 0;
    double seconds = 0.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || sscanf(output.c_str(), "frames: %d seconds: %lf", &done, &seconds) != 2 || done <= 0) {
        fprintf(stderr, "%s failed: %s\n", program.c_str(), output.c_str());
        return -1.0;
    }
    return seconds * 1000.0 / done;
}

}  // namespace

int main() {
    Display display;
    if (!StartDisplay(&display)) {
        fprintf(stderr, "frame_cost: could not start Xvfb\n");
        StopDisplay(&display);
        return 1;
    }
    setenv("DISPLAY", display.name.c_str(), 1);
    const std::string plain = std::string(FRAME_COST_SCENES) + "/frame_cost_scene_plain";
    const std::string dispatch = std::string(FRAME_COST_SCENES) + "/frame_cost_scene_dispatch";
#ifdef FRAME_COST_VULKAN
    const std::string emulation = std::string(FRAME_COST_SCENES) + "/frame_cost_scene_emulation";
    // lavapipe is a CPU device; the emulation takes it like any other.
    setenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE", "1", 1);
#endif
    double bestPlain = 0.0, bestDispatch = 0.0, bestVulkan = 0.0;
    bool ok = true;
    for (int run = 0; run < kRuns && ok; run++) {
        double a = RunScene(plain);
        double b = RunScene(dispatch);
        ok = a > 0.0 && b > 0.0;
        if (run == 0 || a < bestPlain) bestPlain = a;
        if (run == 0 || b < bestDispatch) bestDispatch = b;
#ifdef FRAME_COST_VULKAN
        double c = RunScene(emulation, "vulkan");
        ok = ok && c > 0.0;
        if (run == 0 || c < bestVulkan) bestVulkan = c;
#endif
    }
    StopDisplay(&display);
    if (!ok) return 1;
    printf("sprite scene: %s sprites, 960x540, %d frames a run, best of %d runs\n", kSprites, kFrames, kRuns);
    printf("%-40s %12s %10s\n", "path", "ms/frame", "vs plain");
    printf("%-40s %12.3f %10.3f\n", "plain GL path (dispatch compiled out)", bestPlain, 1.0);
    printf("%-40s %12.3f %10.3f\n", "OpenGL through the native-table dispatch", bestDispatch, bestDispatch / bestPlain);
    if (bestVulkan > 0.0) {
        printf("%-40s %12.3f %10.3f\n", "Vulkan through the emulation", bestVulkan, bestVulkan / bestPlain);
        printf("Vulkan / OpenGL: %.3f\n", bestVulkan / bestDispatch);
    }
    return 0;
}
