// Writes the moss cushions' material texture,
//   assets/vegetation/moss-cushions-v2.png  1024 x 1024 RGBA
// under the folder given as the first argument (the repository root by
// default). The moss shader samples it at world scale with mirrored repeat,
// so it tiles seamlessly: every noise octave lives on a lattice that wraps at
// the image's side. Tufts of bright and deep greens over a darker bed, with a
// partial alpha that thins between the tufts. Integer hashes and plain float
// arithmetic only, so each run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/art/raster.h"

namespace {

using zm_art::Rgba;

constexpr int kSide = 1024;

uint32_t Hash(uint32_t x, uint32_t y, uint32_t salt) {
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Lattice(int x, int y, int period, uint32_t salt) {
    const uint32_t wx = static_cast<uint32_t>(((x % period) + period) % period);
    const uint32_t wy = static_cast<uint32_t>(((y % period) + period) % period);
    return static_cast<float>(Hash(wx, wy, salt) >> 8) / 16777216.0f;
}

// Value noise with `period` cells across the image, wrapping at its edges.
float Noise(float u, float v, int period, uint32_t salt) {
    const float x = u * static_cast<float>(period);
    const float y = v * static_cast<float>(period);
    const int ix = static_cast<int>(std::floor(x));
    const int iy = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(ix);
    float fy = y - static_cast<float>(iy);
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Lattice(ix, iy, period, salt);
    const float b = Lattice(ix + 1, iy, period, salt);
    const float c = Lattice(ix, iy + 1, period, salt);
    const float d = Lattice(ix + 1, iy + 1, period, salt);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float Octaves(float u, float v, int period, int count, uint32_t salt) {
    float sum = 0.0f, weight = 0.5f, total = 0.0f;
    for (int i = 0; i < count; ++i) {
        sum += Noise(u, v, period << i, salt + static_cast<uint32_t>(i)) * weight;
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

float Smooth(float e0, float e1, float x) {
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

Rgba MossAt(int px, int py) {
    const float u = (static_cast<float>(px) + 0.5f) / kSide;
    const float v = (static_cast<float>(py) + 0.5f) / kSide;
    const float bed = Octaves(u, v, 8, 4, 11u);
    const float tufts = Octaves(u, v, 32, 3, 23u);
    const float fibres = Noise(u, v, 256, 37u);
    const float hue = Octaves(u, v, 4, 2, 41u);

    const Rgba deep{34.0f, 62.0f, 26.0f, 255.0f};
    const Rgba bright{122.0f, 164.0f, 58.0f, 255.0f};
    const Rgba olive{108.0f, 118.0f, 48.0f, 255.0f};
    const float lift = Smooth(0.35f, 0.75f, tufts * 0.7f + bed * 0.3f);
    Rgba c = zm_art::Mix(deep, bright, lift);
    c = zm_art::Mix(c, olive, Smooth(0.45f, 0.8f, hue) * 0.45f);
    c = zm_art::Shade(c, 0.82f + 0.3f * fibres);
    c.a = 255.0f * (0.55f + 0.45f * Smooth(0.25f, 0.7f, tufts * 0.6f + bed * 0.4f));
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/vegetation";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "cannot create %s\n", folder.c_str());
        return 1;
    }
    zm_art::Canvas canvas(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) canvas.Set(x, y, MossAt(x, y));
    }
    const std::string path = folder + "/moss-cushions-v2.png";
    if (!zm_art::WritePng(path, canvas)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
