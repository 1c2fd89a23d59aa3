// Writes the hub's mark sheet "assets/ui/main_menu/hub-marks.png" under the
// folder given as the first argument (the repository root by default): an
// 8 × 8 grid of 64-pixel cells, each a white pictogram on transparency that
// the menus tint. A mark is one of eight outlines (row) with one of eight
// inner signs (column), so no two marks look alike.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr int kCell = 64;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr float kStroke = 3.0f;  // half width of the outlines

// A regular polygon's corners around (cx, cy), the first one straight up.
std::vector<float> Regular(float cx, float cy, float radius, int corners, float turn = 0.0f) {
    std::vector<float> xy;
    for (int i = 0; i < corners; ++i) {
        const float a = -kPi * 0.5f + turn + 2.0f * kPi * static_cast<float>(i) / static_cast<float>(corners);
        xy.push_back(cx + std::cos(a) * radius);
        xy.push_back(cy + std::sin(a) * radius);
    }
    return xy;
}

std::vector<float> Star(float cx, float cy, float outer, float inner, int points) {
    std::vector<float> xy;
    for (int i = 0; i < points * 2; ++i) {
        const float a = -kPi * 0.5f + kPi * static_cast<float>(i) / static_cast<float>(points);
        const float r = i % 2 == 0 ? outer : inner;
        xy.push_back(cx + std::cos(a) * r);
        xy.push_back(cy + std::sin(a) * r);
    }
    return xy;
}

// The outline of row `shape` as a stroke around the cell's centre.
float Outline(int shape, float x, float y, float cx, float cy) {
    switch (shape) {
    case 0: return std::fabs(zm_art::Circle(x, y, cx, cy, 24.0f)) - kStroke;
    case 1: return std::fabs(zm_art::RoundBox(x, y, cx, cy, 23.0f, 23.0f, 3.0f)) - kStroke;
    case 2: return std::fabs(zm_art::Polygon(x, y, Regular(cx, cy, 27.0f, 4))) - kStroke;
    case 3: return std::fabs(zm_art::Polygon(x, y, Regular(cx, cy + 3.0f, 27.0f, 3))) - kStroke;
    case 4: return std::fabs(zm_art::Polygon(x, y, Regular(cx, cy, 26.0f, 6))) - kStroke;
    case 5: return std::fabs(zm_art::Polygon(x, y, Star(cx, cy, 28.0f, 14.0f, 5))) - kStroke * 0.8f;
    case 6: return std::fabs(zm_art::Polygon(x, y, {cx - 24, cy - 20, cx + 24, cy - 20, cx + 20, cy + 6, cx, cy + 26,
                                                     cx - 20, cy + 6})) -
                   kStroke;  // a shield
    default: {
        // Two rings, one inside the other.
        const float outer = std::fabs(zm_art::Circle(x, y, cx, cy, 25.0f)) - kStroke * 0.7f;
        const float inner = std::fabs(zm_art::Circle(x, y, cx, cy, 18.0f)) - kStroke * 0.7f;
        return std::min(outer, inner);
    }
    }
}

// The inner sign of column `sign`; column 0 leaves the outline empty.
float Sign(int sign, float x, float y, float cx, float cy) {
    switch (sign) {
    case 0: return 1e9f;
    case 1: return zm_art::Circle(x, y, cx, cy, 6.0f);
    case 2: return zm_art::Capsule(x, y, cx - 9, cy, cx + 9, cy, 3.0f);
    case 3: return zm_art::Capsule(x, y, cx, cy - 9, cx, cy + 9, 3.0f);
    case 4: return std::min(zm_art::Capsule(x, y, cx - 9, cy, cx + 9, cy, 3.0f),
                            zm_art::Capsule(x, y, cx, cy - 9, cx, cy + 9, 3.0f));
    case 5: return std::min(zm_art::Capsule(x, y, cx - 7, cy - 7, cx + 7, cy + 7, 3.0f),
                            zm_art::Capsule(x, y, cx - 7, cy + 7, cx + 7, cy - 7, 3.0f));
    case 6: {
        float d = 1e9f;
        for (float dx : {-6.0f, 6.0f}) {
            for (float dy : {-6.0f, 6.0f}) d = std::min(d, zm_art::Circle(x, y, cx + dx, cy + dy, 3.2f));
        }
        return d;
    }
    default: return std::min(zm_art::Capsule(x, y, cx - 8, cy + 4, cx, cy - 5, 3.0f),
                             zm_art::Capsule(x, y, cx, cy - 5, cx + 8, cy + 4, 3.0f));  // a chevron
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    Canvas sheet(kCell * 8, kCell * 8);
    for (int mark = 0; mark < 64; ++mark) {
        const int column = mark % 8, row = mark / 8;
        const float cx = static_cast<float>(column * kCell) + kCell * 0.5f;
        const float cy = static_cast<float>(row * kCell) + kCell * 0.5f;
        const float left = static_cast<float>(column * kCell), top = static_cast<float>(row * kCell);
        sheet.Fill(
            [&](float x, float y) {
                // Kept inside its own cell so filtering never bleeds a neighbour in.
                if (x < left + 2 || x > left + kCell - 2 || y < top + 2 || y > top + kCell - 2) return 1e9f;
                return std::min(Outline(row, x, y, cx, cy), Sign(column, x, y, cx, cy));
            },
            [](float, float) { return kWhite; });
    }
    const std::string folder = root + "/assets/ui/main_menu";
    if (!zm_art::MakeFolders(folder) || !zm_art::WritePng(folder + "/hub-marks.png", sheet)) {
        std::fprintf(stderr, "make_hub_marks: cannot write %s/hub-marks.png\n", folder.c_str());
        return 1;
    }
    return 0;
}
