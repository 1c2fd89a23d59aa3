// Writes the renderer-wide images under the folder given as the first
// argument (the repository root by default): the ten rank frames, the logo
// and the window icons as PNG, and the settings icons, the two tutorial
// images and the HUD rocket as SVG.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr float kPi = std::numbers::pi_v<float>;

struct Tier {
    const char* file;
    Rgba inner;
    Rgba outer;
    int points;  // ornaments around the ring
};

// Colder to brighter as the tiers climb; the last two glow.
const std::vector<Tier> kTiers = {
    {"mercure-v1.png", {150, 140, 128, 255}, {96, 88, 80, 255}, 0},
    {"venus-v1.png", {232, 186, 120, 255}, {150, 104, 58, 255}, 2},
    {"terre-v1.png", {96, 190, 140, 255}, {40, 104, 120, 255}, 3},
    {"mars-v1.png", {226, 108, 72, 255}, {128, 44, 34, 255}, 4},
    {"jupiter-v1.png", {236, 196, 150, 255}, {160, 98, 60, 255}, 5},
    {"saturne-v1.png", {240, 222, 150, 255}, {166, 132, 64, 255}, 6},
    {"uranus-v1.png", {140, 230, 236, 255}, {44, 136, 160, 255}, 7},
    {"neptune-v1.png", {110, 150, 255, 255}, {40, 56, 170, 255}, 8},
    {"eternel-v1.png", {255, 236, 170, 255}, {210, 150, 40, 255}, 10},
    {"transcendant-v1.png", {236, 190, 255, 255}, {120, 60, 220, 255}, 12},
};

constexpr Rgba kShadow{14, 16, 24, 230};

void PaintRankFrame(Canvas& c, const Tier& tier) {
    const float size = static_cast<float>(c.width());
    const float centre = size * 0.5f;
    const float outer = size * 0.44f;
    const float inner = size * 0.34f;
    auto ring = [&](float grow) {
        return [=](float x, float y) {
            const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
            return std::max(d - outer - grow, inner - grow - d);
        };
    };
    for (int i = 0; i < tier.points; ++i) {
        const float angle = -kPi * 0.5f + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(tier.points);
        const float tipR = size * 0.495f, baseR = outer - 4.0f, half = kPi / static_cast<float>(tier.points * 3 + 3);
        const std::vector<float> spike = {centre + std::cos(angle) * tipR,         centre + std::sin(angle) * tipR,
                                          centre + std::cos(angle + half) * baseR, centre + std::sin(angle + half) * baseR,
                                          centre + std::cos(angle - half) * baseR, centre + std::sin(angle - half) * baseR};
        c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, spike) - 2.0f; }, [](float, float) { return kShadow; });
        c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, spike); },
               [&](float, float y) { return zm_art::Mix(tier.inner, tier.outer, y / size); });
    }
    c.Fill(ring(3.0f), [](float, float) { return kShadow; });
    c.Fill(ring(0.0f), [&](float x, float y) {
        const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
        const float across = std::clamp((d - inner) / (outer - inner), 0.0f, 1.0f);
        const float bevel = 1.0f - std::fabs(across - 0.4f) * 1.2f;
        const Rgba base = zm_art::Mix(tier.inner, tier.outer, std::clamp(y / size, 0.0f, 1.0f));
        return zm_art::Shade(base, 0.75f + 0.35f * bevel);
    });
    // A thin bright rim on the inner edge.
    c.Fill([&](float x, float y) {
        const float d = std::sqrt((x - centre) * (x - centre) + (y - centre) * (y - centre));
        return std::fabs(d - inner - 3.0f) - 1.2f;
    }, [&](float, float) { return zm_art::Mix(tier.inner, Rgba{255, 255, 255, 255}, 0.45f); });
}

// The emblem: a violet hexagon holding a cyan bolt-shaped Z.
void PaintEmblem(Canvas& c) {
    const float s = static_cast<float>(c.width());
    const float m = s * 0.5f;
    std::vector<float> hex;
    for (int i = 0; i < 6; ++i) {
        const float a = kPi / 6.0f + static_cast<float>(i) * kPi / 3.0f;
        hex.push_back(m + std::cos(a) * s * 0.47f);
        hex.push_back(m + std::sin(a) * s * 0.47f);
    }
    const float unit = s / 32.0f;
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hex); }, [&](float, float) { return Rgba{18, 20, 28, 255}; });
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, hex) + unit * 1.5f; },
           [&](float, float y) { return zm_art::Mix(Rgba{150, 132, 190, 255}, Rgba{70, 58, 104, 255}, y / s); });
    const std::vector<float> zed = {
        m - 9 * unit, m - 9 * unit, m + 9 * unit, m - 9 * unit, m + 9 * unit, m - 5 * unit, m - 3 * unit, m + 5 * unit, m + 9 * unit, m + 5 * unit, m + 9 * unit, m + 9 * unit, m - 9 * unit, m + 9 * unit, m - 9 * unit, m + 5 * unit, m + 3 * unit, m - 5 * unit, m - 9 * unit, m - 5 * unit};
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, zed) - unit; }, [&](float, float) { return Rgba{18, 20, 28, 255}; });
    c.Fill([&](float x, float y) { return zm_art::Polygon(x, y, zed); },
           [&](float, float y) { return zm_art::Mix(Rgba{190, 252, 255, 255}, Rgba{30, 200, 220, 255}, (y - m + 9 * unit) / (18 * unit)); });
}

// A 24-unit icon drawn with round strokes in the menu's light grey.
std::string Icon(const std::string& body, int size = 24) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
           std::to_string(size) + "\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"#e8ecf4\" stroke-width=\"2\" "
           "stroke-linecap=\"round\" stroke-linejoin=\"round\">\n" + body + "</svg>\n";
}

struct TextFile {
    const char* path;
    std::string text;
};

std::vector<TextFile> VectorImages() {
    return {
        {"assets/icon/controls.svg",
         Icon("  <rect x=\"2\" y=\"7\" width=\"20\" height=\"11\" rx=\"5.5\"/>\n"
              "  <path d=\"M7 10.5v4M5 12.5h4\"/>\n  <circle cx=\"16\" cy=\"11\" r=\"1\" fill=\"#e8ecf4\"/>\n"
              "  <circle cx=\"18.5\" cy=\"13.5\" r=\"1\" fill=\"#e8ecf4\"/>\n")},
        {"assets/icon/display.svg",
         Icon("  <rect x=\"2.5\" y=\"4\" width=\"19\" height=\"13\" rx=\"2\"/>\n  <path d=\"M8 21h8M12 17v4\"/>\n")},
        {"assets/icon/keyboard.svg",
         Icon("  <rect x=\"2\" y=\"6\" width=\"20\" height=\"12\" rx=\"2\"/>\n"
              "  <path d=\"M6 10h.01M10 10h.01M14 10h.01M18 10h.01M7 14h10\"/>\n")},
        {"assets/icon/audio.svg",
         Icon("  <path d=\"M4 9.5h3.5L12 5.5v13l-4.5-4H4z\" fill=\"#e8ecf4\"/>\n"
              "  <path d=\"M15.5 9a4 4 0 0 1 0 6M18.5 6.5a7.5 7.5 0 0 1 0 11\"/>\n")},
        {"assets/icon/gameplay.svg",
         Icon("  <circle cx=\"12\" cy=\"12\" r=\"7.5\"/>\n  <circle cx=\"12\" cy=\"12\" r=\"2.5\" fill=\"#e8ecf4\"/>\n"
              "  <path d=\"M12 1.5v4M12 18.5v4M1.5 12h4M18.5 12h4\"/>\n")},
        {"assets/icon/chevron-left.svg", Icon("  <path d=\"M15 5l-7 7 7 7\"/>\n", 16)},
        {"assets/icon/chevron-right.svg", Icon("  <path d=\"M9 5l7 7-7 7\"/>\n", 16)},
        {"assets/ui/tutorial/exit-arrow.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"192\" height=\"192\" viewBox=\"0 0 192 192\">\n"
         "  <circle cx=\"96\" cy=\"96\" r=\"88\" fill=\"#141824\" fill-opacity=\"0.85\" stroke=\"#2fe9f3\" stroke-width=\"8\"/>\n"
         "  <path d=\"M52 84h52V56l44 40-44 40v-28H52z\" fill=\"#2fe9f3\" stroke=\"#0e5f66\" stroke-width=\"4\" "
         "stroke-linejoin=\"round\"/>\n</svg>\n"},
        {"assets/ui/tutorial/completion-emblem.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"192\" height=\"192\" viewBox=\"0 0 192 192\">\n"
         "  <path d=\"M96 8l76 44v88l-76 44-76-44V52z\" fill=\"#463a68\" stroke=\"#a898c4\" stroke-width=\"8\" "
         "stroke-linejoin=\"round\"/>\n"
         "  <circle cx=\"96\" cy=\"96\" r=\"52\" fill=\"#141824\" stroke=\"#ffb42e\" stroke-width=\"6\"/>\n"
         "  <path d=\"M70 98l18 18 36-40\" fill=\"none\" stroke=\"#2fe9f3\" stroke-width=\"14\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n</svg>\n"},
        {"assets/ui/hud/rocket.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"22\" height=\"11\" viewBox=\"0 0 22 11\">\n"
         "  <path d=\"M1 3l3 2.5L1 8h3l2-1.2V4.2L4 3z\" fill=\"#ff7e28\"/>\n"
         "  <path d=\"M5 3.2h11l5 2.3-5 2.3H5z\" fill=\"#e8ecf4\" stroke=\"#141824\" stroke-width=\"0.8\" "
         "stroke-linejoin=\"round\"/>\n  <rect x=\"9\" y=\"3.6\" width=\"2\" height=\"3.8\" fill=\"#2fe9f3\"/>\n</svg>\n"},
    };
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    bool ok = zm_art::MakeFolders(root + "/assets/ui/ranks") && zm_art::MakeFolders(root + "/assets/icon") &&
              zm_art::MakeFolders(root + "/assets/ui/tutorial") && zm_art::MakeFolders(root + "/assets/ui/hud");
    for (const Tier& tier : kTiers) {
        Canvas frame(256, 256);
        PaintRankFrame(frame, tier);
        ok = ok && zm_art::WritePng(root + "/assets/ui/ranks/" + tier.file, frame);
    }
    for (int size : {32, 256}) {
        Canvas icon(size, size);
        PaintEmblem(icon);
        ok = ok && zm_art::WritePng(root + "/assets/icon/zelmoran_icon_" + std::to_string(size) + ".png", icon);
    }
    Canvas logo(512, 512);
    PaintEmblem(logo);
    ok = ok && zm_art::WritePng(root + "/assets/icon/zelmoran_logo_transparent.png", logo);
    for (const TextFile& file : VectorImages()) ok = ok && zm_art::WriteText(root + "/" + file.path, file.text);
    if (!ok) {
        std::fprintf(stderr, "make_render_assets: cannot write under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
