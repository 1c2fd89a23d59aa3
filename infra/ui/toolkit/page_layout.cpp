/*
 * Computes page rectangles from the window size with no stored state, so equal sizes give equal
 * layouts. ResolvePageLayout picks a scaled canvas or a single column and, under the global
 * header, moves the title row into the header band and shifts the body to fit.
 * ResolveHubPageLayout starts from that result, keeps its scale, back button, profile and brand,
 * and places title, sidebar and content by its own breakpoints. PageContentWithoutSidebar works on
 * the result of either.
 */
#include "infra/ui/toolkit/page_layout.h"

#include <algorithm>

namespace infra::ui {

namespace {

constexpr float kCanvasWidth = 1672.0f;
constexpr float kCanvasHeight = 941.0f;
// 62 / 367 as single precision: the hub sidebar's share of the band.
constexpr float kHubSidebarShare = 0.16893733f;

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Both conditions must hold: 1280 by 900 (ratio 1.42) is wide, 1280 by 960 (1.33) is not.
bool Wide(float w, float h) { return w >= 1000.0f && w / h >= 1.4f; }

// The band under the global header that holds the title row and the back button.
struct HeaderBand {
    float width = 0.0f;
    float top = 0.0f;
    float height = 0.0f;
    float titleOffset = 0.0f;
};

HeaderBand ResolveHeaderBand(float w, float h) {
    const bool low = h < 460.0f;
    if (w <= 600.0f) return HeaderBand{w - 24.0f, 95.0f, 38.0f, 82.0f};
    if (w <= 830.0f) return HeaderBand{w - 32.0f, low ? 101.0f : 119.0f, 38.0f, low ? 82.0f : 100.0f};
    const float y = low ? 60.68f : 74.0f;
    // At 1400 by 800 the sides take 106.4 in all, so the band is 1293.6 wide, starts at 74 + 29.4
    // = 103.4 and is 51.8 high.
    return HeaderBand{std::min(w - std::min(0.076f * w, 112.0f), 1480.0f), y + Clamp(0.021f * w, 21.0f, 33.0f),
                      Clamp(0.037f * w, 38.0f, 60.0f), y};
}

}  // namespace

PageLayout ResolvePageLayout(float w, float h, bool header) {
    PageLayout p;
    float left = 0.0f;
    float bottom = 0.0f;
    if (Wide(w, h)) {
        // One scale for both axes keeps the proportions, and s and r centre the canvas in the room
        // left over. At 2000 by 941 the scale is 1, s is 164 and r is 0, so the content starts at
        // x 468.
        const float a = std::min(h / kCanvasHeight, w / kCanvasWidth);
        const float s = (w - kCanvasWidth * a) / 2.0f;
        const float r = (h - kCanvasHeight * a) / 2.0f;
        p.scale = a;
        p.stacked = false;
        p.content = Rectangle{304 * a + s, 137 * a + r, 1337 * a, 772 * a};
        p.title = Rectangle{475 * a + s, 47 * a + r, 800 * a, 60 * a};
        p.back = Rectangle{310 * a + s, 45 * a + r, 130 * a, 42 * a};
        // Tied to the window's right edge, not the canvas, so it leaves out s.
        p.profile = Rectangle{w - 370 * a, 24 * a + r, 340 * a, 66 * a};
        p.brand = Rectangle{28 * a + s, 35 * a + r, 240 * a, 86 * a};
        p.sidebar = Rectangle{24 * a + s, 212 * a + r, 255 * a, 570 * a};
        // The left edge of the sidebar and the bottom of the body, kept for the header variant
        // below.
        left = 24 * a + s;
        bottom = 137 * a + r + 772 * a;
    } else {
        // Follows the width between 750 and 1125 and is fixed outside: 1000 gives 0.8.
        const float a = Clamp(w / 1250.0f, 0.6f, 0.9f);
        p.scale = a;
        p.stacked = true;
        p.content = Rectangle{20 * a, 228 * a, w - 40 * a, h - 248 * a};
        p.title = Rectangle{165 * a, 95 * a, w - 200 * a, 48 * a};
        p.back = Rectangle{20 * a, 94 * a, 122 * a, 42 * a};
        p.profile = Rectangle{w - 370 * a, 24 * a, 340 * a, 66 * a};
        p.brand = Rectangle{20 * a, 8 * a, 240 * a, 81 * a};
        p.sidebar = Rectangle{20 * a, 157 * a, w - 40 * a, 48 * a};
        left = 20 * a;
        bottom = h - 20 * a;
    }
    if (!header) return p;

    const float a = p.scale;
    const HeaderBand band = ResolveHeaderBand(w, h);
    const float margin = (w - band.width) / 2.0f;
    const float backWidth = Clamp(0.11f * w, 44.0f, 160.0f);
    // Ends flush with the right edge of the band; the title then stops 20 scaled units before it.
    p.back = Rectangle{margin + band.width - backWidth, band.top, backWidth, band.height};
    p.title = Rectangle{left, 8 * a + band.titleOffset, std::max(margin + band.width - backWidth - 20 * a - left, 1.0f),
                        42 * a};
    p.sidebar.y = 64 * a + band.titleOffset;
    if (p.stacked) {
        // Clears the sidebar's 48 units and leaves a gap of 14.
        p.content.y = p.sidebar.y + 62 * a;
    } else {
        p.content.y = p.sidebar.y;
        p.sidebar.height = std::max(bottom - p.sidebar.y, 1.0f);
    }
    // Tops have moved, so heights are taken again from the old bottom edge. At 2000 by 941 the
    // body starts at 64 + 74 = 138 and ends at 909, so it is 771 high.
    p.content.height = std::max(bottom - p.content.y, 1.0f);
    return p;
}

PageLayout ResolveHubPageLayout(float w, float h) {
    const PageLayout base = ResolvePageLayout(w, h, true);
    PageLayout p;
    p.scale = base.scale;
    p.back = base.back;
    p.profile = base.profile;
    p.brand = base.brand;
    const float a = p.scale;

    float margin = 0.0f, width = 0.0f, top = 0.0f, height = 0.0f, bodyTop = 0.0f, gap = 0.0f;
    // Margins, tops and heights of the two narrow cases repeat those of ResolveHeaderBand. They
    // have to change together, or the back button taken from the base layout leaves the title row.
    if (w <= 600.0f) {
        margin = 12.0f, width = w - 24.0f, top = 95.0f, height = 38.0f, bodyTop = 144.0f, gap = 12.0f;
        p.stacked = true;
    } else if (w <= 830.0f) {
        margin = 16.0f, width = w - 32.0f, top = h < 460.0f ? 101.0f : 119.0f, height = 38.0f;
        bodyTop = top + height + 17.0f, gap = std::max(0.019f * w, 12.0f);
        p.stacked = true;
    } else {
        const HeaderBand band = ResolveHeaderBand(w, h);
        width = band.width, margin = (w - width) / 2.0f, top = band.top, height = band.height;
        bodyTop = top + height + 17.0f, gap = std::min(0.019f * w, 30.0f);
        // From 830 to 900 the page uses the wide band but still stacks.
        p.stacked = w <= 900.0f;
    }
    p.title = Rectangle{margin, top, width, height};
    if (p.stacked) {
        p.sidebar = Rectangle{margin, bodyTop, width, 44 * a};
        const float c = bodyTop + 44 * a + gap;
        p.content = Rectangle{margin, c, width, std::max(h - 12.0f - c, 1.0f)};
    } else {
        // At 1400 wide the band is 1293.6 and the gap 26.6, so the sidebar gets about 209.5 and
        // the content the remaining 1057.4. The minimum of 135 takes over in narrow bands.
        const float side = std::max((width - 2.0f * gap) * kHubSidebarShare, 135.0f);
        const float body = std::max(h - 12.0f - bodyTop, 1.0f);
        p.sidebar = Rectangle{margin, bodyTop, side, body};
        p.content = Rectangle{margin + side + gap, bodyTop, width - side - gap, body};
    }
    return p;
}

Rectangle PageContentWithoutSidebar(const PageLayout& layout) {
    Rectangle r;
    r.x = layout.sidebar.x;
    // When stacked, the sidebar lies above the content, so the area starts at the sidebar's top;
    // otherwise the content's top serves. The right and bottom edges stay those of the content.
    r.y = layout.stacked ? layout.sidebar.y : layout.content.y;
    r.width = layout.content.x + layout.content.width - r.x;
    r.height = layout.content.y + layout.content.height - r.y;
    return r;
}

}  // namespace infra::ui
