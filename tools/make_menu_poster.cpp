// Writes the home page's poster "assets/ui/main_menu/cinematic-poster.jpg"
// under the folder given as the first argument (the repository root by
// default): an arena at dusk, ridges fading into an ember sky, floating
// platforms with lit rims and a robot swinging on its hook. Every pixel is a
// function of its position and a fixed seed, so each run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

constexpr int kWidth = 1600;
constexpr int kHeight = 900;

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A ridge line: the height of the silhouette above the bottom at x.
float Ridge(float x, float base, float amplitude, float seed) {
    float h = base;
    float a = amplitude, f = 0.0021f;
    for (int i = 0; i < 5; ++i) {
        h += a * std::sin(x * f + seed * (1.7f + static_cast<float>(i)));
        h += 0.5f * a * std::fabs(std::sin(x * f * 2.3f + seed * 3.1f));
        a *= 0.47f;
        f *= 2.1f;
    }
    return h;
}

struct Platform {
    float cx, cy, hw, hh;
};
constexpr Platform kPlatforms[] = {
    {1010.0f, 640.0f, 230.0f, 34.0f},
    {1400.0f, 470.0f, 120.0f, 22.0f},
    {690.0f, 520.0f, 95.0f, 18.0f},
    {860.0f, 360.0f, 70.0f, 14.0f},
};

// The robot: capsules and a head, posed mid-swing below the hook's anchor,
// drawn kRobotShift to the left so that a tall window, which keeps the middle
// right of the picture, still shows it.
constexpr float kRobotShift = -190.0f;
struct Limb {
    float ax, ay, bx, by, r;
};
constexpr Limb kRobot[] = {
    {1262.0f, 392.0f, 1250.0f, 440.0f, 15.0f},  // torso
    {1258.0f, 400.0f, 1288.0f, 372.0f, 5.5f},   // the arm holding the hook
    {1288.0f, 372.0f, 1300.0f, 346.0f, 5.0f},
    {1252.0f, 404.0f, 1226.0f, 424.0f, 5.5f},   // the launcher arm
    {1226.0f, 424.0f, 1200.0f, 420.0f, 5.0f},
    {1186.0f, 415.0f, 1214.0f, 425.0f, 6.5f},   // the launcher
    {1248.0f, 440.0f, 1232.0f, 474.0f, 6.5f},   // legs
    {1232.0f, 474.0f, 1238.0f, 506.0f, 6.0f},
    {1254.0f, 440.0f, 1276.0f, 468.0f, 6.5f},
    {1276.0f, 468.0f, 1268.0f, 500.0f, 6.0f},
};
constexpr float kHeadX = 1268.0f, kHeadY = 368.0f, kHeadR = 17.0f;
constexpr float kAnchorX = 1400.0f, kAnchorY = 40.0f;

float RobotDistance(float x, float y) {
    x -= kRobotShift;
    float d = zm_art::Circle(x, y, kHeadX, kHeadY, kHeadR);
    for (const Limb& l : kRobot) d = std::min(d, zm_art::Capsule(x, y, l.ax, l.ay, l.bx, l.by, l.r));
    return d;
}

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

Rgba Over(Rgba under, Rgba top, float amount) { return zm_art::Mix(under, top, std::clamp(amount, 0.0f, 1.0f)); }

Rgba Pixel(float x, float y) {
    const float u = x / kWidth, v = y / kHeight;
    // Sky: night blue overhead to embers at the horizon, a low sun on the right.
    const Rgba top{10.0f, 16.0f, 30.0f, 255.0f};
    const Rgba mid{38.0f, 40.0f, 62.0f, 255.0f};
    const Rgba low{176.0f, 84.0f, 44.0f, 255.0f};
    Rgba c = v < 0.38f ? zm_art::Mix(top, mid, Smooth(0.0f, 0.38f, v)) : zm_art::Mix(mid, low, Smooth(0.38f, 0.7f, v));
    const float sun = std::hypot(x - 0.76f * kWidth, (y - 0.66f * kHeight) * 1.4f);
    c = Over(c, Rgba{255.0f, 176.0f, 96.0f, 255.0f}, 0.85f * std::exp(-sun / 150.0f));
    c = Over(c, Rgba{255.0f, 226.0f, 170.0f, 255.0f}, Smooth(46.0f, 40.0f, sun));
    // Faint stars in the upper sky.
    const uint32_t cell = Hash(static_cast<uint32_t>(x / 3.0f) * 7919u + static_cast<uint32_t>(y / 3.0f) * 104729u);
    if (v < 0.4f && cell % 997u == 0u) c = Over(c, Rgba{230.0f, 236.0f, 255.0f, 255.0f}, 0.7f * (1.0f - v / 0.4f));

    // Three ridges, nearer ones darker and less hazy.
    const struct {
        float base, amplitude, seed;
        Rgba colour;
    } ridges[3] = {
        {300.0f, 60.0f, 1.3f, {70.0f, 50.0f, 64.0f, 255.0f}},
        {230.0f, 70.0f, 2.9f, {40.0f, 33.0f, 48.0f, 255.0f}},
        {150.0f, 55.0f, 4.4f, {20.0f, 19.0f, 30.0f, 255.0f}},
    };
    for (const auto& r : ridges) {
        const float edge = kHeight - Ridge(x, r.base, r.amplitude, r.seed);
        c = Over(c, r.colour, Smooth(edge - 0.8f, edge + 0.8f, y));
    }

    // The hook's line from the anchor to the robot's hand.
    const float line = zm_art::Capsule(x, y, kAnchorX + kRobotShift, kAnchorY, 1300.0f + kRobotShift, 346.0f, 1.3f);
    c = Over(c, Rgba{255.0f, 214.0f, 150.0f, 255.0f}, 0.5f - line);

    // Platforms: dark stone with an ember rim along the top.
    for (const Platform& p : kPlatforms) {
        const float d = zm_art::RoundBox(x, y, p.cx, p.cy, p.hw, p.hh, 10.0f);
        const float shade = 0.75f + 0.25f * (y - (p.cy - p.hh)) / (2.0f * p.hh);
        c = Over(c, zm_art::Shade(Rgba{30.0f, 26.0f, 34.0f, 255.0f}, 1.0f / shade), 0.5f - d);
        const float rim = std::fabs(y - (p.cy - p.hh + 2.0f)) - 2.0f;
        if (d < 0.5f) c = Over(c, Rgba{255.0f, 170.0f, 90.0f, 255.0f}, (0.5f - rim) * (0.5f - d));
    }

    // The robot in silhouette with a warm rim on its sun side.
    const float robot = RobotDistance(x, y);
    if (robot < 1.0f) {
        const float lit = robot > -3.0f && RobotDistance(x + 3.0f, y + 1.5f) > robot ? 1.0f : 0.0f;
        c = Over(c, zm_art::Mix(Rgba{16.0f, 18.0f, 26.0f, 255.0f}, Rgba{250.0f, 170.0f, 96.0f, 255.0f}, 0.8f * lit),
                 0.5f - robot);
    }
    // The visor.
    c = Over(c, Rgba{120.0f, 235.0f, 255.0f, 255.0f}, 0.5f - zm_art::Capsule(x, y, 1272.0f + kRobotShift, 366.0f, 1282.0f + kRobotShift, 364.0f, 3.0f));

    // Embers drifting up from the lower right.
    const uint32_t ember = Hash(static_cast<uint32_t>(x / 6.0f) * 2654435761u ^ static_cast<uint32_t>(y / 6.0f) * 40503u);
    if (u > 0.45f && v > 0.35f && ember % 1409u == 0u) {
        const float ex = std::floor(x / 6.0f) * 6.0f + 3.0f, ey = std::floor(y / 6.0f) * 6.0f + 3.0f;
        c = Over(c, Rgba{255.0f, 190.0f, 110.0f, 255.0f}, 1.6f - std::hypot(x - ex, y - ey));
    }
    // A vignette.
    const float vx = u - 0.55f, vy = v - 0.5f;
    return zm_art::Shade(c, 1.0f - 0.55f * Smooth(0.25f, 0.85f, std::sqrt(vx * vx + vy * vy)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/main_menu";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot make %s\n", folder.c_str());
        return 1;
    }
    std::vector<unsigned char> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgba c = Pixel(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            unsigned char* out = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            out[0] = static_cast<unsigned char>(std::clamp(std::lround(c.r), 0L, 255L));
            out[1] = static_cast<unsigned char>(std::clamp(std::lround(c.g), 0L, 255L));
            out[2] = static_cast<unsigned char>(std::clamp(std::lround(c.b), 0L, 255L));
        }
    }
    const std::string path = folder + "/cinematic-poster.jpg";
    if (!zm_art::WriteRgbJpg(path, kWidth, kHeight, rgb, 90)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
