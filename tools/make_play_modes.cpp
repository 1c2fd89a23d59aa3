// Writes the play-modes illustration "assets/ui/play_menu/modes-v2.png"
// under the folder given as the first argument (the repository root by
// default): four 768 x 512 posters in a 2 x 2 grid, the custom game top left,
// the duel top right, the last-one-free arena bottom left (its brazier stands
// at 0.491, 0.852 of the quarter, over a bed of coals the menus can light)
// and the tutorial course bottom right. Every pixel is a function of its
// position, so each run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

constexpr int kWidth = 1536;
constexpr int kHeight = 1024;
constexpr float kQw = 768.0f;
constexpr float kQh = 512.0f;

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

Rgba Over(Rgba under, Rgba top, float amount) { return zm_art::Mix(under, top, std::clamp(amount, 0.0f, 1.0f)); }

uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    v ^= v >> 16;
    return v;
}

float Ridge(float x, float base, float amplitude, float seed) {
    float h = base, a = amplitude, f = 0.006f;
    for (int i = 0; i < 4; ++i) {
        h += a * std::sin(x * f + seed * (1.7f + static_cast<float>(i)));
        a *= 0.5f;
        f *= 2.2f;
    }
    return h;
}

// A robot standing at (fx, fy) (its feet), `k` pixels a unit, facing right
// when dir is +1; `arm` lifts the launcher arm (radians).
struct Robot {
    float fx, fy, k, dir, arm;
};

float RobotDistance(const Robot& r, float x, float y) {
    const float lx = (x - r.fx) * r.dir / r.k, ly = (y - r.fy) / r.k;
    float d = zm_art::Circle(lx, ly, 1.0f, -9.2f, 2.3f);                      // head
    d = std::min(d, zm_art::RoundBox(lx, ly, 0.4f, -5.2f, 2.0f, 2.4f, 1.2f));  // torso
    d = std::min(d, zm_art::Capsule(lx, ly, -0.6f, -2.8f, -1.6f, 0.0f, 0.75f));
    d = std::min(d, zm_art::Capsule(lx, ly, 1.3f, -2.8f, 2.2f, 0.0f, 0.75f));
    const float ax = 0.8f + 4.2f * std::cos(r.arm), ay = -6.0f - 4.2f * std::sin(r.arm);
    d = std::min(d, zm_art::Capsule(lx, ly, 0.8f, -6.0f, ax, ay, 0.7f));
    d = std::min(d, zm_art::Capsule(lx, ly, ax - 0.6f * std::cos(r.arm), ay + 0.6f * std::sin(r.arm),
                                    ax + 1.8f * std::cos(r.arm), ay - 1.8f * std::sin(r.arm), 1.0f));
    return d * r.k;
}

float VisorDistance(const Robot& r, float x, float y) {
    const float lx = (x - r.fx) * r.dir / r.k, ly = (y - r.fy) / r.k;
    return zm_art::Capsule(lx, ly, 1.6f, -9.6f, 2.9f, -9.6f, 0.55f) * r.k;
}

// A robot in silhouette with a rim light from `light` (+1 right) and a lit visor.
Rgba PaintRobot(Rgba c, const Robot& r, float x, float y, Rgba body, Rgba rim, Rgba visor, float light) {
    const float d = RobotDistance(r, x, y);
    if (d > 1.0f) return c;
    const float lit = d > -3.0f && RobotDistance(r, x + 3.0f * light, y + 1.5f) > d ? 1.0f : 0.0f;
    c = Over(c, zm_art::Mix(body, rim, 0.85f * lit), 0.5f - d);
    return Over(c, visor, 0.5f - VisorDistance(r, x, y));
}

Rgba Sky(float v, Rgba top, Rgba mid, Rgba low) {
    return v < 0.45f ? zm_art::Mix(top, mid, Smooth(0.0f, 0.45f, v)) : zm_art::Mix(mid, low, Smooth(0.45f, 0.85f, v));
}

Rgba Ridges(Rgba c, float x, float y, const Rgba (&colours)[3], float seed) {
    const float bases[3] = {230.0f, 175.0f, 120.0f};
    for (int i = 0; i < 3; ++i) {
        const float edge = kQh - Ridge(x, bases[i], 34.0f - 6.0f * static_cast<float>(i), seed + static_cast<float>(i));
        c = Over(c, colours[i], Smooth(edge - 0.8f, edge + 0.8f, y));
    }
    return c;
}

Rgba Platform(Rgba c, float x, float y, float cx, float cy, float hw, float hh, Rgba stone, Rgba edge) {
    const float d = zm_art::RoundBox(x, y, cx, cy, hw, hh, 8.0f);
    if (d > 1.0f) return c;
    const float depth = std::clamp((y - (cy - hh)) / (2.0f * hh), 0.0f, 1.0f);
    c = Over(c, zm_art::Shade(stone, 1.15f - 0.45f * depth), 0.5f - d);
    const float rim = std::fabs(y - (cy - hh + 2.5f)) - 2.5f;
    return Over(c, edge, std::min(0.5f - rim, 0.5f - d));
}

Rgba Stars(Rgba c, float x, float y, float v, uint32_t seed) {
    const uint32_t cell = Hash(static_cast<uint32_t>(x / 3.0f) * 7919u + static_cast<uint32_t>(y / 3.0f) * 104729u + seed);
    if (v < 0.45f && cell % 701u == 0u) c = Over(c, Rgba{230.0f, 236.0f, 255.0f, 255.0f}, 0.75f * (1.0f - v / 0.45f));
    return c;
}

Rgba Vignette(Rgba c, float u, float v) {
    const float vx = u - 0.5f, vy = v - 0.52f;
    return zm_art::Shade(c, 1.0f - 0.5f * Smooth(0.3f, 0.8f, std::sqrt(vx * vx + vy * vy)));
}

// Quarter 0: the custom game, a practice yard at blue hour with targets and a
// robot in mid-jump trailing its boost.
Rgba CustomGame(float x, float y) {
    const float u = x / kQw, v = y / kQh;
    Rgba c = Sky(v, {12, 24, 44, 255}, {30, 62, 96, 255}, {84, 150, 170, 255});
    c = Stars(c, x, y, v, 11u);
    const Rgba ridges[3] = {{40, 70, 96, 255}, {26, 46, 70, 255}, {14, 26, 42, 255}};
    c = Ridges(c, x, y, ridges, 0.7f);
    c = Platform(c, x, y, 384.0f, 440.0f, 330.0f, 30.0f, {28, 40, 58, 255}, {120, 230, 240, 255});
    c = Platform(c, x, y, 590.0f, 300.0f, 90.0f, 14.0f, {28, 40, 58, 255}, {120, 230, 240, 255});
    c = Platform(c, x, y, 150.0f, 320.0f, 70.0f, 12.0f, {28, 40, 58, 255}, {120, 230, 240, 255});
    // Targets: rings on posts.
    for (const float tx : {150.0f, 590.0f}) {
        const float ty = tx < 300.0f ? 262.0f : 242.0f;
        c = Over(c, {22, 30, 44, 255}, 0.5f - zm_art::Capsule(x, y, tx, ty + 14.0f, tx, ty + 44.0f, 3.0f));
        const float ring = std::fabs(zm_art::Circle(x, y, tx, ty, 16.0f)) - 3.5f;
        c = Over(c, {255, 196, 92, 255}, 0.5f - ring);
        c = Over(c, {255, 240, 200, 255}, 0.5f - zm_art::Circle(x, y, tx, ty, 4.0f));
    }
    // The boost trail under the jumping robot.
    const float trail = zm_art::Capsule(x, y, 300.0f, 410.0f, 372.0f, 300.0f, 7.0f);
    c = Over(c, {140, 240, 255, 255}, 0.35f * Smooth(8.0f, -6.0f, trail) * Smooth(410.0f, 300.0f, y));
    const Robot jumper{380.0f, 300.0f, 7.5f, 1.0f, 0.5f};
    c = PaintRobot(c, jumper, x, y, {18, 24, 36, 255}, {150, 235, 255, 255}, {255, 210, 120, 255}, -1.0f);
    return Vignette(c, u, v);
}

// Quarter 1: the duel, two robots squaring up under a crimson sky.
Rgba Duel(float x, float y) {
    const float u = x / kQw, v = y / kQh;
    Rgba c = Sky(v, {20, 10, 30, 255}, {70, 24, 60, 255}, {196, 70, 90, 255});
    const float moon = zm_art::Circle(x, y, 384.0f, 150.0f, 70.0f);
    c = Over(c, {255, 150, 160, 255}, 0.6f * std::exp(-std::max(moon, 0.0f) / 60.0f));
    c = Over(c, {255, 214, 210, 255}, 0.5f - moon);
    c = Stars(c, x, y, v, 23u);
    const Rgba ridges[3] = {{96, 36, 70, 255}, {58, 22, 48, 255}, {28, 12, 28, 255}};
    c = Ridges(c, x, y, ridges, 2.1f);
    c = Platform(c, x, y, 384.0f, 430.0f, 300.0f, 34.0f, {36, 20, 36, 255}, {255, 120, 140, 255});
    const Robot left{250.0f, 396.0f, 8.0f, 1.0f, 0.15f};
    const Robot right{520.0f, 396.0f, 8.0f, -1.0f, 0.3f};
    c = PaintRobot(c, left, x, y, {20, 12, 22, 255}, {255, 130, 150, 255}, {130, 235, 255, 255}, -1.0f);
    c = PaintRobot(c, right, x, y, {20, 12, 22, 255}, {255, 150, 120, 255}, {255, 220, 120, 255}, 1.0f);
    // The shot between them.
    const float shot = zm_art::Capsule(x, y, 320.0f, 338.0f, 440.0f, 330.0f, 2.0f);
    c = Over(c, {255, 230, 200, 255}, 0.5f - shot);
    c = Over(c, {255, 110, 130, 255}, 0.4f * std::exp(-std::max(shot, 0.0f) / 10.0f));
    return Vignette(c, u, v);
}

// Quarter 2: the last-one-free arena at night, robots around a brazier.
constexpr float kBrazierX = 0.4908854f * kQw;
constexpr float kBrazierY = 0.8515625f * kQh;

Rgba Arena(float x, float y) {
    const float u = x / kQw, v = y / kQh;
    Rgba c = Sky(v, {8, 12, 30, 255}, {26, 34, 72, 255}, {70, 60, 96, 255});
    c = Stars(c, x, y, v, 37u);
    const Rgba ridges[3] = {{40, 42, 80, 255}, {26, 28, 56, 255}, {14, 16, 34, 255}};
    c = Ridges(c, x, y, ridges, 3.9f);
    // A lantern high on the left, where the menus add their glow.
    const float lantern = zm_art::Circle(x, y, 0.328f * kQw, 0.255f * kQh, 6.0f);
    c = Over(c, {255, 180, 86, 255}, 0.55f * std::exp(-std::max(lantern, 0.0f) / 22.0f));
    c = Over(c, {255, 226, 170, 255}, 0.5f - lantern);
    c = Over(c, {30, 28, 40, 255}, 0.5f - zm_art::Capsule(x, y, 0.328f * kQw, 0.255f * kQh + 8.0f, 0.328f * kQw, 300.0f, 2.5f));
    c = Platform(c, x, y, 384.0f, 470.0f, 370.0f, 36.0f, {30, 28, 40, 255}, {255, 170, 90, 255});
    c = Platform(c, x, y, 130.0f, 300.0f, 80.0f, 14.0f, {30, 28, 40, 255}, {255, 170, 90, 255});
    c = Platform(c, x, y, 640.0f, 270.0f, 90.0f, 14.0f, {30, 28, 40, 255}, {255, 170, 90, 255});
    // The warm light of the fire over the ground.
    const float fire = std::hypot(x - kBrazierX, (y - kBrazierY) * 1.6f);
    c = Over(c, {255, 150, 70, 255}, 0.55f * std::exp(-fire / 120.0f));
    // The brazier: a bowl on a short foot, coals glowing in its bed.
    c = Over(c, {24, 20, 24, 255}, 0.5f - zm_art::Capsule(x, y, kBrazierX, kBrazierY, kBrazierX, kBrazierY - 26.0f, 4.0f));
    const float bowl = std::max(zm_art::Circle(x, y, kBrazierX, kBrazierY - 40.0f, 24.0f), -(y - (kBrazierY - 40.0f)));
    c = Over(c, {40, 30, 30, 255}, 0.5f - bowl);
    const float bed = zm_art::RoundBox(x, y, kBrazierX, kBrazierY - 41.0f, 22.0f, 3.0f, 3.0f);
    c = Over(c, {255, 120, 40, 255}, 0.5f - bed);
    const float flame = zm_art::Capsule(x, y, kBrazierX, kBrazierY - 44.0f, kBrazierX + 2.0f, kBrazierY - 72.0f, 9.0f);
    c = Over(c, {255, 170, 70, 255}, 0.8f * (0.5f - flame / 3.0f));
    c = Over(c, {255, 236, 180, 255}, 0.5f - zm_art::Capsule(x, y, kBrazierX, kBrazierY - 46.0f, kBrazierX + 1.0f, kBrazierY - 60.0f, 4.0f));
    const Robot a{180.0f, 434.0f, 6.5f, 1.0f, 0.6f};
    const Robot b{560.0f, 434.0f, 6.5f, -1.0f, 0.2f};
    const Robot hooked{640.0f, 256.0f, 5.5f, -1.0f, 1.1f};
    c = PaintRobot(c, a, x, y, {16, 14, 22, 255}, {255, 170, 96, 255}, {130, 235, 255, 255}, 1.0f);
    c = PaintRobot(c, b, x, y, {16, 14, 22, 255}, {255, 170, 96, 255}, {130, 255, 190, 255}, -1.0f);
    c = PaintRobot(c, hooked, x, y, {16, 14, 22, 255}, {255, 190, 120, 255}, {255, 220, 120, 255}, -1.0f);
    return Vignette(c, u, v);
}

// Quarter 3: the tutorial course, a lit path of gates and arrows at dawn.
Rgba Tutorial(float x, float y) {
    const float u = x / kQw, v = y / kQh;
    Rgba c = Sky(v, {14, 30, 34, 255}, {40, 84, 80, 255}, {170, 200, 150, 255});
    const Rgba ridges[3] = {{56, 96, 84, 255}, {34, 64, 58, 255}, {18, 36, 34, 255}};
    c = Ridges(c, x, y, ridges, 5.3f);
    const float steps[4][2] = {{120.0f, 430.0f}, {300.0f, 380.0f}, {480.0f, 330.0f}, {650.0f, 280.0f}};
    for (const auto& s : steps) {
        c = Platform(c, x, y, s[0], s[1], 70.0f, 14.0f, {26, 44, 42, 255}, {150, 255, 190, 255});
        // An arrow above each step toward the next.
        const float ax = s[0] - 14.0f, ay = s[1] - 46.0f;
        const float arrow = std::min(zm_art::Capsule(x, y, ax, ay, ax + 26.0f, ay - 8.0f, 2.5f),
                                     std::min(zm_art::Capsule(x, y, ax + 26.0f, ay - 8.0f, ax + 16.0f, ay - 16.0f, 2.5f),
                                              zm_art::Capsule(x, y, ax + 26.0f, ay - 8.0f, ax + 20.0f, ay + 2.0f, 2.5f)));
        c = Over(c, {170, 255, 200, 255}, 0.5f - arrow);
    }
    // The finish gate.
    const float gate = std::fabs(zm_art::RoundBox(x, y, 690.0f, 226.0f, 26.0f, 40.0f, 10.0f)) - 3.0f;
    c = Over(c, {255, 226, 140, 255}, 0.5f - gate);
    const Robot learner{300.0f, 366.0f, 6.0f, 1.0f, 0.9f};
    c = PaintRobot(c, learner, x, y, {14, 26, 26, 255}, {170, 255, 210, 255}, {255, 220, 120, 255}, -1.0f);
    return Vignette(c, u, v);
}

Rgba Pixel(float x, float y) {
    const int qx = x < kQw ? 0 : 1, qy = y < kQh ? 0 : 1;
    const float lx = x - qx * kQw, ly = y - qy * kQh;
    switch (qy * 2 + qx) {
        case 0: return CustomGame(lx, ly);
        case 1: return Duel(lx, ly);
        case 2: return Arena(lx, ly);
        default: return Tutorial(lx, ly);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/play_menu";
    zm_art::Canvas canvas(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgba c = Pixel(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            c.a = 255.0f;
            canvas.Set(x, y, c);
        }
    }
    const std::string path = folder + "/modes-v2.png";
    if (!zm_art::MakeFolders(folder) || !zm_art::WritePng(path, canvas)) {
        std::fprintf(stderr, "make_play_modes: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
