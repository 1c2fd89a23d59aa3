// Writes the hub collection's sheets under the folder given as the first
// argument (the repository root by default), into "assets/ui/hub_collection/":
// the shop's poster sheet "shop-posters.png", the collection atlas
// "collection.png" and the robots' heads "heads.png". Every region gets its
// own flat design: the feature and surface posters are opaque, framed by an
// 8-pixel band that the nine-patch keeps unstretched; the portraits, pieces
// and heads are a figure on transparency inside their margin, so they sit on
// any background.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/shop_posters.h"
#include "tools/art/raster.h"

namespace {

using zm_art::Canvas;
using zm_art::Rgba;

constexpr int kSheetWidth = 2048;
constexpr int kSheetHeight = 3932;
constexpr int kFrame = 8;
constexpr int kAtlasSize = 1488;  // six cells of 248 pixels
constexpr int kHeadsWidth = 500;
constexpr int kHeadsHeight = 200;

// Hue, saturation and value in 0..1.
Rgba Hsv(float h, float s, float v) {
    h = h - std::floor(h);
    const float c = v * s;
    const float x = c * (1.0f - std::fabs(std::fmod(h * 6.0f, 2.0f) - 1.0f));
    const float m = v - c;
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h * 6.0f) % 6) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    return {(r + m) * 255.0f, (g + m) * 255.0f, (b + m) * 255.0f, 255.0f};
}

struct Palette {
    Rgba base, light, dark;
};

// Neighbouring indices land far apart on the colour wheel.
Palette PaletteOf(int index) {
    const float hue = static_cast<float>(index) * 0.618034f;
    return {Hsv(hue, 0.55f, 0.42f), Hsv(hue + 0.08f, 0.30f, 0.88f), Hsv(hue - 0.05f, 0.65f, 0.22f)};
}

// One of five flat patterns; `period` varies it further.
bool PatternInk(int kind, int period, int u, int v) {
    switch (kind) {
    case 0: return ((u + v) / period) % 2 == 0;                        // diagonal bands
    case 1: return ((u / period) + (v / period)) % 2 == 0;              // checks
    case 2: return (static_cast<int>(std::sqrt(float(u * u + v * v))) / period) % 2 == 0;  // rings from a corner
    case 3: return ((std::abs((u % (2 * period)) - period) + v) / period) % 2 == 0;        // chevrons
    default: {
        const int du = u % period - period / 2, dv = v % period - period / 2;
        return du * du + dv * dv < period * period / 9;  // dots
    }
    }
}

void PaintPoster(Canvas& sheet, Rectangle r, int index) {
    const Palette p = PaletteOf(index);
    const int x0 = static_cast<int>(r.x), y0 = static_cast<int>(r.y);
    const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);
    const int kind = index % 5, period = 10 + (index * 7) % 23;
    for (int v = 0; v < h; ++v) {
        for (int u = 0; u < w; ++u) {
            const bool frame = u < kFrame || v < kFrame || u >= w - kFrame || v >= h - kFrame;
            Rgba c = p.base;
            if (frame) {
                c = (u == 0 || v == 0 || u == w - 1 || v == h - 1) ? p.dark : p.light;
            } else if (PatternInk(kind, period, u - kFrame, v - kFrame)) {
                c = zm_art::Mix(p.base, p.dark, 0.6f);
            }
            sheet.Set(x0 + u, y0 + v, c);
        }
    }
}

// A figure of one of four outlines inside the margin, on transparency.
void PaintFigure(Canvas& sheet, Rectangle r, float margin, int index) {
    const Palette p = PaletteOf(index + 17);
    const float x0 = r.x + margin, y0 = r.y + margin;
    const float w = r.width - 2 * margin, h = r.height - 2 * margin;
    const float cx = x0 + w * 0.5f, cy = y0 + h * 0.5f;
    const int shape = index % 4, period = 8 + (index * 5) % 13;
    const auto distance = [&](float x, float y) {
        switch (shape) {
        case 0: {
            const float dx = (x - cx) / (0.5f * w), dy = (y - cy) / (0.5f * h);
            return (std::sqrt(dx * dx + dy * dy) - 1.0f) * 0.25f * std::min(w, h);
        }
        case 1: return zm_art::Polygon(x, y, {cx, y0, x0 + w, cy, cx, y0 + h, x0, cy});
        case 2: return zm_art::Polygon(x, y, {x0 + 0.25f * w, y0, x0 + 0.75f * w, y0, x0 + w, cy, x0 + 0.75f * w,
                                              y0 + h, x0 + 0.25f * w, y0 + h, x0, cy});
        default: return zm_art::RoundBox(x, y, cx, cy, 0.5f * w, 0.5f * h, 0.2f * std::min(w, h));
        }
    };
    // Regions never overlap, so every pixel is written once, straight alpha.
    for (int py = static_cast<int>(r.y); py < static_cast<int>(r.y + r.height); ++py) {
        for (int px = static_cast<int>(r.x); px < static_cast<int>(r.x + r.width); ++px) {
            const float x = static_cast<float>(px) + 0.5f, y = static_cast<float>(py) + 0.5f;
            const float cover = std::clamp(0.5f - distance(x, y), 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            const bool ink = PatternInk(index % 5, period, px - static_cast<int>(x0), py - static_cast<int>(y0));
            Rgba c = ink ? p.light : zm_art::Mix(p.light, p.dark, 0.45f);
            c.a = 255.0f * cover;
            sheet.Set(px, py, c);
        }
    }
}

bool Write(const std::string& folder, const char* name, const Canvas& canvas) {
    if (zm_art::WritePng(folder + "/" + name, canvas)) return true;
    std::fprintf(stderr, "make_hub_collection: cannot write %s/%s\n", folder.c_str(), name);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : ".";
    const std::string folder = root + "/assets/ui/hub_collection";
    if (!zm_art::MakeFolders(folder)) {
        std::fprintf(stderr, "make_hub_collection: cannot make %s\n", folder.c_str());
        return 1;
    }
    Canvas sheet(kSheetWidth, kSheetHeight);
    int index = 0;
    for (const infra::ui::shop::posters::Layer& layer : infra::ui::shop::posters::layers) {
        if (layer.name.starts_with("portrait/")) {
            PaintFigure(sheet, layer.source, layer.inset, index);
        } else {
            PaintPoster(sheet, layer.source, index);
        }
        ++index;
    }
    Canvas atlas(kAtlasSize, kAtlasSize);
    index = 0;
    for (const infra::ui::HubItemRegion& region : infra::ui::HubItemRegions) PaintFigure(atlas, region.source, 2, 61 + index++);
    Canvas heads(kHeadsWidth, kHeadsHeight);
    for (int i = 0; i < static_cast<int>(infra::ui::HubHeadKeys.size()); ++i) {
        // Heads are round, told apart by their colours and patterns.
        PaintFigure(heads, infra::ui::HubHeadCell(i), 6, 4 * (i + 101));
    }
    return Write(folder, "shop-posters.png", sheet) && Write(folder, "collection.png", atlas) &&
                   Write(folder, "heads.png", heads)
               ? 0
               : 1;
}
