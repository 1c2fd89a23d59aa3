// Writes the brazier fire's two textures under the folder given as the first
// argument (the repository root by default):
//   assets/effects/brazier-v9/flame.png  128 x 256, the painted flame: a
//                                        teardrop from a white-yellow core
//                                        through orange to a red rim, its
//                                        base 12 pixels above the bottom
//   assets/effects/brazier-v9/fuel.png   128 x 128, opaque and tiling: two
//                                        smooth channels the fire shader
//                                        scrolls to churn the flame
// Every pixel is a function of its position alone, so each run writes the
// same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

constexpr float kTwoPi = 6.28318531f;

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Heat 0 at the rim to 1 in the core.
Rgba FlameColour(float heat) {
    const Rgba core{255.0f, 244.0f, 206.0f, 255.0f};
    const Rgba mid{255.0f, 170.0f, 62.0f, 255.0f};
    const Rgba rim{206.0f, 58.0f, 22.0f, 255.0f};
    return heat > 0.5f ? zm_art::Mix(mid, core, (heat - 0.5f) * 2.0f) : zm_art::Mix(rim, mid, heat * 2.0f);
}

zm_art::Canvas FlameTexture() {
    constexpr int kW = 128, kH = 256;
    constexpr float kBase = kH - 12.0f;
    constexpr float kHeight = kH - 24.0f;
    zm_art::Canvas canvas(kW, kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            const float v = (kBase - py) / kHeight;  // 0 at the base, 1 at the tip
            // The half width: round at the base, narrowing to a point.
            const float half = 0.46f * kW * std::sqrt(std::max(0.0f, 1.0f - v)) * std::min(1.0f, (v + 0.08f) * 4.0f);
            const float across = half > 0.0f ? std::fabs(px - kW * 0.5f) / half : 2.0f;
            const float inside = std::clamp(1.0f - across, 0.0f, 1.0f);
            const float heat = std::clamp(inside * 1.6f * (1.0f - 0.6f * std::max(v, 0.0f)), 0.0f, 1.0f);
            Rgba c = FlameColour(heat);
            c.a = 255.0f * Smooth(0.0f, 0.25f, inside) * (1.0f - Smooth(0.9f, 1.0f, v)) * Smooth(-0.08f, 0.0f, v);
            canvas.Set(x, y, c);
        }
    }
    return canvas;
}

zm_art::Canvas FuelTexture() {
    constexpr int kSize = 128;
    zm_art::Canvas canvas(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Whole periods across the tile, so its edges meet.
            const float u = kTwoPi * static_cast<float>(x) / kSize, v = kTwoPi * static_cast<float>(y) / kSize;
            const float a = 0.5f + 0.3f * std::sin(u + 2.0f * v) + 0.2f * std::cos(3.0f * u - v);
            const float b = 0.5f + 0.3f * std::cos(2.0f * u - 3.0f * v) + 0.2f * std::sin(4.0f * v + u);
            canvas.Set(x, y, Rgba{255.0f * a, 255.0f * b, 255.0f * a * b, 255.0f});
        }
    }
    return canvas;
}

bool Write(const std::string& root, const std::string& relative, const zm_art::Canvas& canvas, bool opaque) {
    const std::string path = root + "/" + relative;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    if (!zm_art::MakeFolders(folder) || !(opaque ? zm_art::WriteRgbPng(path, canvas) : zm_art::WritePng(path, canvas))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    bool ok = Write(root, "assets/effects/brazier-v9/flame.png", FlameTexture(), false);
    ok = Write(root, "assets/effects/brazier-v9/fuel.png", FuelTexture(), true) && ok;
    return ok ? 0 : 1;
}
