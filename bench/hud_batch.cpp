// Draws and recording time per frame of the HUD batch: a HUD frame (16 boxes,
// 40 text runs of one sharpness, the reticle, 8 textures) and a frame of
// 4,096 sprite quads, on OpenGL (Mesa) in a private Xvfb. Recording is the
// time from the begin to the end call; the end (upload and draw) is apart.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "infra/ui/hud_batch.h"
#include "infra/ui/sdf_box.h"
#include "infra/ui/ui_shaders.h"
#include "raylib_core/raylib.h"

extern char **environ;

namespace {

namespace ui = infra::ui;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 300;

pid_t StartDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::string fd = std::to_string(fds[1]);
    const char *argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string number;
    for (;;) {
        struct pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) break;
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c == '\n') break;
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

struct Figures {
    double recordMicros = 0.0;
    double endMicros = 0.0;
    double draws = 0.0;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename Record>
Figures Measure(Record record) {
    std::vector<double> recording, ending;
    const uint64_t drawsBefore = ui::GetHudBatchStats().draws;
    for (int frame = 0; frame < kFrames; frame++) {
        BeginDrawing();
        ClearBackground(BLACK);
        const Clock::time_point start = Clock::now();
        if (!ui::BeginHudBatch()) {
            fprintf(stderr, "hud_batch: the batch did not begin\n");
            EndDrawing();
            return Figures{};
        }
        record(frame);
        const Clock::time_point recorded = Clock::now();
        ui::EndHudBatch();
        const Clock::time_point ended = Clock::now();
        EndDrawing();
        recording.push_back(std::chrono::duration<double, std::micro>(recorded - start).count());
        ending.push_back(std::chrono::duration<double, std::micro>(ended - recorded).count());
    }
    Figures f;
    f.recordMicros = Median(recording);
    f.endMicros = Median(ending);
    f.draws = (double)(ui::GetHudBatchStats().draws - drawsBefore) / kFrames;
    return f;
}

}  // namespace

int main() {
    const pid_t display = StartDisplay();
    if (display < 0) {
        fprintf(stderr, "hud_batch: could not start Xvfb\n");
        return 1;
    }
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(960, 540, "hud batch");
    std::vector<Texture> textures;
    for (int i = 0; i < 8; i++) {
        Image image = GenImageChecked(32, 32, 4, 4, Color{(unsigned char)(30 * i), 120, 200, 255}, WHITE);
        textures.push_back(LoadTextureFromImage(image));
        UnloadImage(image);
    }
    const Font font = GetFontDefault();
    ui::Modifier box;
    box.fill = Color{17, 20, 33, 220};
    box.fillEnd = Color{30, 40, 60, 220};
    box.borderTop = box.borderRight = box.borderBottom = box.borderLeft = Color{61, 69, 90, 235};
    box.borderWidths = {1, 1, 1, 1};
    box.radii = {6, 6, 6, 6};
    ui::PrepareHudBatch();

    const Figures hud = Measure([&](int frame) {
        for (int i = 0; i < 16; i++) {
            ui::TryHudBatchSurface(Rectangle{10.0f + (float)(i % 4) * 230, 10.0f + (float)(i / 4) * 120, 220, 110}, box);
        }
        for (int i = 0; i < 40; i++) {
            const char *text = (i % 2) ? "Joueur 12 a elimine Joueur 7" : "00:59  Manche 3";
            ui::TryHudBatchText(font, text, Vector2{20.0f + (float)(i % 4) * 230, 20.0f + (float)(i / 4) * 48}, 18, 1.0f,
                                WHITE, true, 0.6f);
        }
        ui::TryHudBatchReticle(Vector2{480.0f + (float)(frame % 7), 270.0f});
        for (int i = 0; i < 8; i++) {
            ui::DrawHudTexture(textures[(size_t)i], Rectangle{0, 0, 32, 32}, Rectangle{20.0f + 40 * i, 480, 32, 32}, WHITE);
        }
    });
    const Figures sprites = Measure([&](int frame) {
        for (int i = 0; i < 4096; i++) {
            const float x = (float)((i * 37 + frame) % 940), y = (float)((i * 53) % 520);
            ui::DrawHudTexture(textures[(size_t)(i % 8)], Rectangle{0, 0, 32, 32}, Rectangle{x, y, 12, 12}, WHITE);
        }
    });
    printf("HUD frame (16 boxes, 40 texts, reticle, 8 textures): %.2f draws, %.1f us recording, %.1f us end\n",
           hud.draws, hud.recordMicros, hud.endMicros);
    printf("sprite frame (4,096 quads, 8 textures): %.2f draws, %.1f us recording, %.1f us end\n", sprites.draws,
           sprites.recordMicros, sprites.endMicros);
    for (Texture t : textures) UnloadTexture(t);
    ui::ReleaseHudBatch();
    ui::UnloadBoxShader();
    CloseWindow();
    kill(display, SIGTERM);
    waitpid(display, nullptr, 0);
    return 0;
}
