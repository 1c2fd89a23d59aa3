// Sprite and text throughput demo for raylib_core: opens a window, draws a
// few thousand textured sprites and some text per frame, and prints frames per
// second and draw calls per frame. Optional: --frames N, --sprites N,
// --screenshot FILE (written from the last frame), --vsync; built with the
// render emulation, also --graphics-api opengl|vulkan.
#include "raylib_core/raylib.h"
#include "raylib_core/rlgl.h"
#ifdef ZM_DEMO_GRAPHICS_API
#include "infra/rhi/native_graphics.h"
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Defaults for a run without arguments. ParseOptions overwrites frames, sprites, vsync and
// screenshot, and vulkan where ZM_DEMO_GRAPHICS_API is defined; no argument changes the window
// size. An empty screenshot means no image is written.
struct DemoOptions {
    int frames = 600;
    int sprites = 4000;
    int width = 960;
    int height = 540;
    bool vsync = false;
    bool vulkan = false;
    std::string screenshot;
};

// Position is the sprite's centre in window pixels, velocity is in pixels per second, rotation in
// degrees and spin in degrees per second. The frame picks an atlas cell, from 0 to kCells - 1.
struct Sprite {
    Vector2 position = { 0.0f, 0.0f };
    Vector2 velocity = { 0.0f, 0.0f };
    float rotation = 0.0f;
    float spin = 0.0f;
    int frame = 0;
};

constexpr int kCell = 32;          // one sprite cell in the atlas
constexpr int kCells = 4;          // four coloured discs side by side
constexpr int kHeaderHeight = 40;  // the banner at the top
const Color kHeaderColor = { 20, 30, 70, 255 };
const Color kBackground = { 12, 12, 16, 255 };

// Returns false after printing the reason at the first bad argument; options read before it stay
// set. A repeated option keeps its last value.
bool ParseOptions(int argc, char **argv, DemoOptions *options) {
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        // Captures i by reference, so taking a value also moves the loop past it and the value is
        // not parsed as an option.
        auto next = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                fprintf(stderr, "%s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--frames" || arg == "--sprites" || arg == "--screenshot") {
            const char *value = next(arg.c_str());
            if (value == nullptr) return false;
            if (arg == "--screenshot") {
                options->screenshot = value;
                continue;
            }
            char *end = nullptr;
            long n = strtol(value, &end, 10);
            // Rejects text without digits, trailing characters such as "12x", and counts outside 1
            // to 1000000. The upper bound also catches strtol's overflow result and keeps the cast
            // to int lossless.
            if (end == value || *end != '\0' || n < 1 || n > 1000000) {
                fprintf(stderr, "%s: not a count: %s\n", arg.c_str(), value);
                return false;
            }
            (arg == "--frames" ? options->frames : options->sprites) = (int)n;
        } else if (arg == "--vsync") {
            options->vsync = true;
#ifdef ZM_DEMO_GRAPHICS_API
        } else if (arg == "--graphics-api") {
            const char *value = next(arg.c_str());
            if (value == nullptr) return false;
            if (std::strcmp(value, "vulkan") != 0 && std::strcmp(value, "opengl") != 0) {
                fprintf(stderr, "--graphics-api: opengl or vulkan, not %s\n", value);
                return false;
            }
            options->vulkan = std::strcmp(value, "vulkan") == 0;
#endif
        } else {
            fprintf(stderr, "unknown argument: %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// Needs an open window, since it uploads to the graphics device. The caller owns the returned
// texture.
Texture2D BuildAtlas() {
    const Color colors[kCells] = { { 240, 80, 60, 255 }, { 80, 220, 90, 255 }, { 70, 140, 250, 255 }, { 250, 210, 60, 255 } };
    Image atlas = GenImageColor(kCell * kCells, kCell, BLANK);
    for (int c = 0; c < kCells; c++) {
        for (int y = 0; y < kCell; y++) {
            for (int x = 0; x < kCell; x++) {
                float dx = (float)x + 0.5f - kCell / 2.0f, dy = (float)y + 0.5f - kCell / 2.0f;
                // Tests the pixel's centre against a radius of 15 around the middle of the cell.
                // In row 15, x = 0 gives 240.5 against 225 and stays blank, while x = 1 gives
                // 210.5 and is filled. The blank border keeps bilinear filtering from mixing
                // neighbouring discs.
                if (dx * dx + dy * dy <= (kCell / 2.0f - 1.0f) * (kCell / 2.0f - 1.0f)) ImageDrawPixel(&atlas, c * kCell + x, y, colors[c]);
            }
        }
    }
    Texture2D texture = LoadTextureFromImage(atlas);
    UnloadImage(atlas);
    SetTextureFilter(texture, TEXTURE_FILTER_BILINEAR);
    return texture;
}

// The value is a running count, so a frame's cost is the difference between two readings.
unsigned long long DrawCallCounter() {
    unsigned long long counters[5] = {};
    ZelmoranReadRenderCounters(counters, 5);
    return counters[0];
}

}  // namespace

int main(int argc, char **argv) {
    DemoOptions options;
    if (!ParseOptions(argc, argv, &options)) return 2;
    SetTraceLogLevel(LOG_WARNING);
    // The vsync flag and the graphics API must be chosen before InitWindow, which creates the
    // window and its context.
    if (options.vsync) SetConfigFlags(FLAG_VSYNC_HINT);
#ifdef ZM_DEMO_GRAPHICS_API
    if (options.vulkan) infra::rhi::SelectGraphicsApi(infra::rhi::GraphicsApi::Vulkan);
#endif
    InitWindow(options.width, options.height, "Zelmoran sprite demo");
    if (!IsWindowReady()) {
        fprintf(stderr, "could not open a window\n");
        return 1;
    }
    Texture2D atlas = BuildAtlas();
    Font font = LoadFontEx("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, nullptr, 0);

    // A fixed seed gives the same starting sprites on each run with the same count.
    SetRandomSeed(7);
    std::vector<Sprite> sprites((size_t)options.sprites);
    for (Sprite &s : sprites) {
        s.position = Vector2{ (float)GetRandomValue(0, options.width), (float)GetRandomValue(kHeaderHeight + 16, options.height) };
        s.velocity = Vector2{ (float)GetRandomValue(-120, 120), (float)GetRandomValue(-120, 120) };
        s.rotation = (float)GetRandomValue(0, 359);
        s.spin = (float)GetRandomValue(-90, 90);
        s.frame = GetRandomValue(0, kCells - 1);
    }

    unsigned long long drawCalls = 0;
    double start = GetTime();
    for (int frame = 0; frame < options.frames && !WindowShouldClose(); frame++) {
        // A fixed step keeps the screenshot independent of the machine's speed.
        const float dt = 1.0f / 60.0f;
        for (Sprite &s : sprites) {
            s.position.x += s.velocity.x * dt;
            s.position.y += s.velocity.y * dt;
            // Reversing the velocity is enough because the step is fixed: at 120 pixels per second
            // a sprite goes from 959 to 961, turns, and is back at 959 on the next step.
            if (s.position.x < 0 || s.position.x > options.width) s.velocity.x = -s.velocity.x;
            if (s.position.y < kHeaderHeight + 16 || s.position.y > options.height) s.velocity.y = -s.velocity.y;
            s.rotation += s.spin * dt;
        }
        unsigned long long before = DrawCallCounter();
        BeginDrawing();
        ClearBackground(kBackground);
        for (const Sprite &s : sprites) {
            Rectangle source = { (float)(s.frame * kCell), 0.0f, (float)kCell, (float)kCell };
            Rectangle dest = { s.position.x, s.position.y, 16.0f, 16.0f };
            // The origin is half of the 16-pixel destination, so the sprite is centred on its
            // position and spins about its middle.
            DrawTexturePro(atlas, source, dest, Vector2{ 8.0f, 8.0f }, s.rotation, WHITE);
        }
        // Drawn after the sprites so that the banner and its text stay on top.
        DrawRectangle(0, 0, options.width, kHeaderHeight, kHeaderColor);
        DrawTextEx(font, TextFormat("%d sprites", options.sprites), Vector2{ 12.0f, 8.0f }, 24.0f, 1.0f, RAYWHITE);
        DrawText(TextFormat("%d FPS", GetFPS()), options.width - 110, 12, 20, LIME);
        if (frame == options.frames - 1 && !options.screenshot.empty()) {
            // Drawing is batched, so pending sprites and text must be flushed before the pixels
            // are read, and the read must come before EndDrawing swaps the buffers.
            rlDrawRenderBatchActive();
            Image shot = LoadImageFromScreen();
            if (!ExportImage(shot, options.screenshot.c_str())) fprintf(stderr, "could not write %s\n", options.screenshot.c_str());
            UnloadImage(shot);
        }
        EndDrawing();
        // Read after EndDrawing, which submits the last batch, so that its draw calls count too.
        drawCalls += DrawCallCounter() - before;
    }
    double seconds = GetTime() - start;
    int frames = options.frames;
    printf("frames: %d  seconds: %.2f  fps: %.1f  draw calls per frame: %.1f  sprites: %d\n", frames, seconds,
           seconds > 0 ? frames / seconds : 0.0, frames > 0 ? (double)drawCalls / frames : 0.0, options.sprites);
    // GPU resources are released while the context still exists; CloseWindow destroys it.
    UnloadFont(font);
    UnloadTexture(atlas);
    CloseWindow();
    return 0;
}
