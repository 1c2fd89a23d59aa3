// Draws and recording time per frame of the HUD batch: a HUD frame (16 boxes,
// 40 text runs of one sharpness, the reticle, 8 textures) and a frame of
// 4,096 sprite quads, on OpenGL (Mesa) in a private Xvfb. Recording is the
// time from the begin to the end call; the end (upload and draw) is apart.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/private_display.h"
#include "infra/draw/hud_batch.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_shaders.h"
#include "raylib_core/raylib.h"

namespace {

namespace ui = infra::ui;
using Clock = std::chrono::steady_clock;

// Sample count of each Measure call, and also the divisor that turns its draw total into draws per
// frame.
constexpr int kFrames = 300;

// The two times are medians over the measured frames, while draws is a mean. All three stay zero
// when the batch could not begin.
struct Figures {
    double recordMicros = 0.0;
    double endMicros = 0.0;
    double draws = 0.0;
};

// Takes its argument by value so that sorting leaves the caller's order alone. Needs at least one
// sample. With an even count it returns the upper of the two middle values: index 150 for 300
// samples.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Calls record with the frame number between the begin and end calls of the batch, so record must
// only add to the batch and not begin or end it.
template <typename Record>
Figures Measure(Record record) {
    std::vector<double> recording, ending;
    const uint64_t drawsBefore = ui::GetHudBatchStats().draws;
    for (int frame = 0; frame < kFrames; frame++) {
        BeginDrawing();
        ClearBackground(BLACK);
        // The clock starts after the clear, so recording includes beginning the batch but no frame
        // setup.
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
        // Presenting the frame comes after the last time stamp and so counts in neither figure.
        EndDrawing();
        recording.push_back(std::chrono::duration<double, std::micro>(recorded - start).count());
        ending.push_back(std::chrono::duration<double, std::micro>(ended - recorded).count());
    }
    Figures f;
    f.recordMicros = Median(recording);
    f.endMicros = Median(ending);
    // The draw counter runs on across calls, so only its growth is used: 600 more draws over 300
    // frames would give 2.00.
    f.draws = (double)(ui::GetHudBatchStats().draws - drawsBefore) / kFrames;
    return f;
}

}  // namespace

int main() {
    bench_display::Display display;
    if (!bench_display::StartDisplay(&display)) {
        fprintf(stderr, "hud_batch: could not start Xvfb\n");
        bench_display::StopDisplay(&display);
        return 1;
    }
    // Must come before InitWindow, which connects to the display named here; the 1 replaces a
    // value inherited from the desktop session.
    setenv("DISPLAY", display.name.c_str(), 1);
    SetTraceLogLevel(LOG_WARNING);
    InitWindow(960, 540, "hud batch");
    std::vector<Texture> textures;
    for (int i = 0; i < 8; i++) {
        // The red channel grows by 30 per texture and ends at 210, within a byte.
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
            // Lays the boxes out four to a row: box 5 lands at x 240, y 130.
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
            // The strides scatter the quads and keep them inside the 960 x 540 window, since x
            // stays below 940, y below 520 and a quad is 12 wide. At frame 0, quad 100 lands at x
            // 880, y 100.
            const float x = (float)((i * 37 + frame) % 940), y = (float)((i * 53) % 520);
            // Consecutive quads never share a texture, so the batch gets a texture change at every
            // quad.
            ui::DrawHudTexture(textures[(size_t)(i % 8)], Rectangle{0, 0, 32, 32}, Rectangle{x, y, 12, 12}, WHITE);
        }
    });
    printf("HUD frame (16 boxes, 40 texts, reticle, 8 textures): %.2f draws, %.1f us recording, %.1f us end\n",
           hud.draws, hud.recordMicros, hud.endMicros);
    printf("sprite frame (4,096 quads, 8 textures): %.2f draws, %.1f us recording, %.1f us end\n", sprites.draws,
           sprites.recordMicros, sprites.endMicros);
    // GPU resources go before CloseWindow, which destroys the context they belong to, and the
    // display goes last because the window lives on it.
    for (Texture t : textures) UnloadTexture(t);
    ui::ReleaseHudBatch();
    ui::UnloadBoxShader();
    CloseWindow();
    bench_display::StopDisplay(&display);
    return 0;
}
