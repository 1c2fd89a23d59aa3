// Writes the home page's two films under the folder given as the first
// argument (the repository root by default), by piping frames of our own to
// the ffmpeg program. Each run writes the same bytes on any machine: one
// thread, bit-exact flags, and neither the colour conversion nor the encoder
// may pick processor-specific code, whose results differ from one processor
// to the next:
//   assets/ui/main_menu/cinematic-intro.mp4  20.8 s: the arena of the poster
//       rises out of the dark while the view pulls back to the poster's own
//       framing, with grenade bursts at 4, 10 and 16 s (the soundtrack's hits)
//   assets/ui/main_menu/cinematic-idle.mp4   8 s that loop: the poster's arena
//       with drifting haze, flickering sun glow and rising embers
// The poster "assets/ui/main_menu/cinematic-poster.jpg" must exist under the
// same folder (tools/make_menu_poster writes it).
//
// `make_menu_films --clip FILE WIDTH HEIGHT SECONDS FPS` writes a plain test
// clip instead: a moving gradient with a frame counter bar.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb_image.h>

extern char** environ;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kRate = 24;
constexpr double kIntroSeconds = 20.8;
constexpr double kIdleSeconds = 8.0;
constexpr double kPi = 3.14159265358979;

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

float Unit(uint32_t v) { return static_cast<float>(Hash(v) >> 8) / 16777216.0f; }

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The encoder's code for the processor: its SSE2 code, which every x86-64
// processor runs alike, gives the plain code's bytes in half the time; the
// code of the newer extensions gives other bytes on other processors.
#if defined(__x86_64__)
constexpr const char* kEncoderCode = "MMX2,SSE,SSE2";
#else
constexpr const char* kEncoderCode = "0";
#endif

// ffmpeg reading raw RGB frames on its standard input.
class Encoder {
public:
    Encoder(const std::string& path, int width, int height, int rate) {
        int fds[2];
        // Close-on-exec, so an encoder started while another's pipe is open
        // holds no copy of it and each sees the end of its own frames.
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const std::string fps = std::to_string(rate);
        // The films are made again by a test on every run: the encoder's
        // quickest preset, a notch finer, keeps the picture within 0.3 dB of
        // the medium preset's at 14 % more bytes, encoded in two fifths of the
        // time.
        std::vector<std::string> args{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-cpuflags", "0", "-f", "rawvideo",
                                      "-pix_fmt", "rgb24", "-s", size, "-r", fps, "-i", "-", "-an", "-c:v",
                                      "libx264", "-preset", "veryfast", "-crf", "25", "-pix_fmt", "yuv420p",
                                      "-threads", "1", "-x264-params", "threads=1:lookahead-threads=1:asm=" + std::string(kEncoderCode),
                                      "-fflags", "+bitexact", "-flags:v", "+bitexact", "-map_metadata", "-1",
                                      "-movflags", "+faststart", path};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const int spawned = posix_spawnp(&pid_, "ffmpeg", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[0]);
        if (spawned != 0) {
            close(fds[1]);
            pid_ = -1;
            return;
        }
        out_ = fdopen(fds[1], "wb");
    }
    bool Write(const std::vector<unsigned char>& rgb) {
        return out_ != nullptr && std::fwrite(rgb.data(), 1, rgb.size(), out_) == rgb.size();
    }
    bool Finish() {
        if (out_ != nullptr) std::fclose(out_);
        out_ = nullptr;
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// The poster as floats, sampled bilinearly.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgb;
    bool Load(const std::string& path) {
        int n = 0;
        unsigned char* data = stbi_load(path.c_str(), &width, &height, &n, 3);
        if (data == nullptr) return false;
        rgb.assign(data, data + static_cast<size_t>(width) * height * 3);
        stbi_image_free(data);
        return true;
    }
    Rgb At(float x, float y) const {
        x = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width) - 1.001f);
        y = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height) - 1.001f);
        const int ix = static_cast<int>(x), iy = static_cast<int>(y);
        const float tx = x - static_cast<float>(ix), ty = y - static_cast<float>(iy);
        auto px = [&](int a, int b, int c) { return rgb[(static_cast<size_t>(b) * width + a) * 3 + c]; };
        Rgb out;
        float* channels[3] = {&out.r, &out.g, &out.b};
        for (int c = 0; c < 3; ++c) {
            const float top = px(ix, iy, c) + (px(ix + 1, iy, c) - px(ix, iy, c)) * tx;
            const float bottom = px(ix, iy + 1, c) + (px(ix + 1, iy + 1, c) - px(ix, iy + 1, c)) * tx;
            *channels[c] = top + (bottom - top) * ty;
        }
        return out;
    }
};

// Embers: each rises from the lower right on a loop of its own whose length
// divides the idle film's 8 s, so that the film loops without a seam.
struct Ember {
    float x, y;       // where it starts, frame pixels
    float rise;       // pixels over its life
    float drift;      // sideways sway amplitude
    float phase;      // 0..1 offset into its life
    float size;
    double period;    // seconds
};

std::vector<Ember> MakeEmbers() {
    std::vector<Ember> embers;
    const double periods[3] = {2.0, 4.0, 8.0};
    for (uint32_t i = 0; i < 90; ++i) {
        embers.push_back(Ember{400.0f + 560.0f * Unit(i * 7u + 1u), 380.0f + 160.0f * Unit(i * 7u + 2u),
                               160.0f + 260.0f * Unit(i * 7u + 3u), 6.0f + 14.0f * Unit(i * 7u + 4u), Unit(i * 7u + 5u),
                               0.8f + 1.4f * Unit(i * 7u + 6u), periods[Hash(i) % 3u]});
    }
    return embers;
}

void AddGlow(Rgb& c, float amount, Rgb light) {
    c.r += light.r * amount;
    c.g += light.g * amount;
    c.b += light.b * amount;
}

// The embers' light over the frame, splatted ember by ember.
std::vector<float> EmberLight(const std::vector<Ember>& embers, double t) {
    std::vector<float> light(static_cast<size_t>(kWidth) * kHeight, 0.0f);
    for (const Ember& e : embers) {
        const double life = std::fmod(t / e.period + e.phase, 1.0);
        const float f = static_cast<float>(life);
        const float ex = e.x + e.drift * std::sin(static_cast<float>(2.0 * kPi * life) * 2.0f + e.phase * 9.0f);
        const float ey = e.y - e.rise * f;
        const float fade = Smooth(0.0f, 0.1f, f) * Smooth(1.0f, 0.6f, f);
        for (int y = static_cast<int>(ey) - 4; y <= static_cast<int>(ey) + 4; ++y) {
            for (int x = static_cast<int>(ex) - 4; x <= static_cast<int>(ex) + 4; ++x) {
                if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                const float dx = static_cast<float>(x) + 0.5f - ex, dy = static_cast<float>(y) + 0.5f - ey;
                light[static_cast<size_t>(y) * kWidth + x] +=
                    fade * std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / (e.size + 0.6f));
            }
        }
    }
    return light;
}

// A haze band drifting left to right, one full turn per 8 s: the band of
// column x over the rows' two fades. The band and the fades are computed once
// a frame and once a film (see Frame); the ripple varies with every pixel.
float HazePhase(double t) { return static_cast<float>(2.0 * kPi * t / kIdleSeconds); }
float HazeBand(float phase, float x) { return std::sin(x * 0.0065f - phase) * 0.5f + 0.5f; }
float Haze(float phase, float band, float fadeIn, float fadeOut, float x, float y) {
    const float ripple = std::sin(x * 0.017f + y * 0.01f - 2.0f * phase) * 0.5f + 0.5f;
    return (0.6f * band + 0.4f * ripple) * fadeIn * fadeOut;
}

struct Burst {
    double at;
    float x, y;  // frame pixels in the poster's framing
};
constexpr Burst kBursts[] = {{4.0, 640.0f, 372.0f}, {10.0, 430.0f, 300.0f}, {16.0, 820.0f, 268.0f}};

// What a film's frames share, computed once: the per-pixel factor of the
// sun's glow, the haze's fades by row and, for the idle film whose framing
// never moves, the poster sample of every pixel. Each value is the one the
// per-pixel formula gives, so the frames keep their bytes.
struct FilmTables {
    std::vector<float> sunGlow;
    std::vector<float> hazeFadeIn, hazeFadeOut;
    std::vector<Rgb> still;
};

// The poster's framing at time t: zoom, centre and fade from black.
struct Framing {
    float zoom = 1.0f, fade = 1.0f, cx = 0.5f, cy = 0.5f;
    float sx = 0.0f, sy = 0.0f, ox = 0.0f, oy = 0.0f;
};

Framing FramingAt(const Picture& poster, double t, bool intro) {
    // The intro pulls back from 1.3 times the poster's framing around the sun to the framing itself.
    Framing f;
    if (intro) {
        const float pull = Smooth(0.0f, 17.5f, static_cast<float>(t));
        f.zoom = 1.3f - 0.3f * pull;
        f.cx = 0.62f + (0.5f - 0.62f) * pull;
        f.cy = 0.58f + (0.5f - 0.58f) * pull;
        f.fade = Smooth(0.0f, 3.0f, static_cast<float>(t));
    }
    f.sx = static_cast<float>(poster.width) / kWidth / f.zoom;
    f.sy = static_cast<float>(poster.height) / kHeight / f.zoom;
    f.ox = f.cx * poster.width - 0.5f * kWidth * f.sx;
    f.oy = f.cy * poster.height - 0.5f * kHeight * f.sy;
    return f;
}

FilmTables MakeFilmTables(const Picture& poster, bool intro) {
    FilmTables tables;
    tables.sunGlow.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float sun = std::hypot(px - 0.76f * kWidth, (py - 0.66f * kHeight) * 1.4f);
            tables.sunGlow[static_cast<size_t>(y) * kWidth + x] = std::exp(-sun / 110.0f);
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        const float py = static_cast<float>(y) + 0.5f;
        tables.hazeFadeIn.push_back(Smooth(160.0f, 330.0f, py));
        tables.hazeFadeOut.push_back(Smooth(540.0f, 380.0f, py));
    }
    if (!intro) {
        const Framing f = FramingAt(poster, 0.0, false);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                tables.still.push_back(poster.At(f.ox + px * f.sx, f.oy + py * f.sy));
            }
        }
    }
    return tables;
}

// A burst's terms that hold for a whole frame.
struct BurstFrame {
    float bx = 0.0f, by = 0.0f;
    float flash = 0.0f, ringGlow = 0.0f, radius = 0.0f, width = 0.0f;
};

std::vector<unsigned char> Frame(const Picture& poster, const FilmTables& tables, const std::vector<Ember>& embers,
                                 double t, bool intro) {
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    const Framing f = FramingAt(poster, t, intro);
    const std::vector<float> embersLight = EmberLight(embers, t);
    const float flicker = 1.0f + 0.06f * std::sin(static_cast<float>(2.0 * kPi * t * 1.5)) +
                          0.04f * std::sin(static_cast<float>(2.0 * kPi * t * 4.0 + 1.3));
    const float sunGain = (flicker - 1.0f) * 2.0f;
    const float hazePhase = HazePhase(t);
    std::vector<float> hazeBand(kWidth);
    for (int x = 0; x < kWidth; ++x) hazeBand[x] = HazeBand(hazePhase, static_cast<float>(x) + 0.5f);
    std::vector<BurstFrame> bursts;
    if (intro) {
        for (const Burst& b : kBursts) {
            const float age = static_cast<float>(t - b.at);
            if (age < 0.0f || age > 1.6f) continue;
            BurstFrame burst;
            burst.bx = (b.x * poster.width / kWidth - f.ox) / f.sx;
            burst.by = (b.y * poster.height / kHeight - f.oy) / f.sy;
            burst.flash = 1.4f * std::exp(-age * 3.0f);
            burst.ringGlow = 0.5f * std::exp(-age * 2.5f);
            burst.radius = 240.0f * std::sqrt(age);
            burst.width = 6.0f + 20.0f * age;
            bursts.push_back(burst);
        }
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = static_cast<size_t>(y) * kWidth + x;
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            Rgb c = intro ? poster.At(f.ox + px * f.sx, f.oy + py * f.sy) : tables.still[at];
            // The sun's glow on the right breathes with the fire.
            AddGlow(c, sunGain * tables.sunGlow[at], Rgb{255.0f, 170.0f, 90.0f});
            AddGlow(c, 0.09f * Haze(hazePhase, hazeBand[x], tables.hazeFadeIn[y], tables.hazeFadeOut[y], px, py),
                    Rgb{255.0f, 150.0f, 90.0f});
            AddGlow(c, std::min(1.0f, embersLight[at]), Rgb{255.0f, 200.0f, 120.0f});
            for (const BurstFrame& b : bursts) {
                const float d = std::hypot(px - b.bx, py - b.by);
                const float ring = std::fabs(d - b.radius) / b.width;
                AddGlow(c, b.flash * std::exp(-d / 70.0f), Rgb{255.0f, 214.0f, 150.0f});
                AddGlow(c, b.ringGlow * std::exp(-ring * ring), Rgb{255.0f, 160.0f, 90.0f});
            }
            unsigned char* out = &rgb[at * 3];
            out[0] = static_cast<unsigned char>(std::clamp(std::lround(c.r * f.fade), 0L, 255L));
            out[1] = static_cast<unsigned char>(std::clamp(std::lround(c.g * f.fade), 0L, 255L));
            out[2] = static_cast<unsigned char>(std::clamp(std::lround(c.b * f.fade), 0L, 255L));
        }
    }
    return rgb;
}

bool WriteFilm(const std::string& path, const Picture& poster, double seconds, bool intro) {
    const std::vector<Ember> embers = MakeEmbers();
    const FilmTables tables = MakeFilmTables(poster, intro);
    Encoder encoder(path, kWidth, kHeight, kRate);
    const int frames = static_cast<int>(std::lround(seconds * kRate));
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        ok = encoder.Write(Frame(poster, tables, embers, static_cast<double>(i) / kRate, intro));
    }
    ok = encoder.Finish() && ok;
    if (!ok) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    else std::printf("%s\n", path.c_str());
    return ok;
}

// A test clip: a gradient that scrolls one width a second, and a bar whose
// length counts the frame, so every frame differs.
bool WriteClip(const std::string& path, int width, int height, double seconds, int rate) {
    Encoder encoder(path, width, height, rate);
    const int frames = std::max(1, static_cast<int>(std::lround(seconds * rate)));
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    bool ok = true;
    for (int i = 0; i < frames && ok; ++i) {
        const int bar = (i + 1) * width / frames;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                const bool inBar = y < height / 8 && x < bar;
                out[0] = inBar ? 255 : static_cast<unsigned char>((x * 255 / width + i * 255 / rate) % 256);
                out[1] = inBar ? 255 : static_cast<unsigned char>(y * 255 / height);
                out[2] = inBar ? 255 : 96;
            }
        }
        ok = encoder.Write(rgb);
    }
    return encoder.Finish() && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "--clip") {
        if (argc != 7) {
            std::fprintf(stderr, "usage: make_menu_films --clip FILE WIDTH HEIGHT SECONDS FPS\n");
            return 2;
        }
        return WriteClip(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]), std::atoi(argv[6])) ? 0 : 1;
    }
    const std::string root = argc > 1 ? argv[1] : ".";
    Picture poster;
    const std::string posterPath = root + "/assets/ui/main_menu/cinematic-poster.jpg";
    if (!poster.Load(posterPath)) {
        std::fprintf(stderr, "cannot read %s\n", posterPath.c_str());
        return 1;
    }
    const std::string folder = root + "/assets/ui/main_menu/";
    // The films share only the poster, read-only: they are made side by side.
    bool idleOk = false;
    std::thread idle([&] { idleOk = WriteFilm(folder + "cinematic-idle.mp4", poster, kIdleSeconds, false); });
    const bool introOk = WriteFilm(folder + "cinematic-intro.mp4", poster, kIntroSeconds, true);
    idle.join();
    return introOk && idleOk ? 0 : 1;
}
