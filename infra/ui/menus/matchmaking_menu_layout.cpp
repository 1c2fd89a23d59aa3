/*
 * Turns a window size, a scroll offset and a few state flags into the rectangles of the
 * matchmaking screen, without drawing or keeping state. ResolveMatchmakingMenuLayout picks one of
 * three arrangements: the showcase for large windows outside the flow, the flow with its panel and
 * roster, or the compact hub. Each works downwards from titleOffset and gives the tiles whatever
 * height the options and links leave. The options rectangle can then go to
 * ResolveMatchmakingChoices, whose stacking limit and block heights match the ones used here, so
 * both must change together.
 */
#include "infra/ui/menus/matchmaking_menu_layout.h"

#include <algorithm>

#include "infra/ui/menus/ranked_waiting_lobby.h"

namespace infra::ui {

namespace {

// The link is right-aligned in a span: its x is spanStart + spanWidth - width.
struct BackLink {
    float spanStart = 0.0f;
    float spanWidth = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 38.0f;
};

// The "Retour" link of the compact hub and the flow, right-aligned in the
// header band under the global header.
Rectangle HeaderBackLink(float w, float e) {
    const float a = 0.11f * w, b = 0.037f * w, v = 0.021f * w;
    BackLink l;
    if (w <= 600.0f) {
        l = BackLink{12.0f, w - 24.0f, e + 13.0f, std::max(a, 44.0f), 38.0f};
    } else if (w <= 830.0f) {
        l = BackLink{16.0f, w - 32.0f, e + 19.0f, a, 38.0f};
    } else if (0.076f * w <= 112.0f) {
        // This branch ends near w = 1473, where the 3.8 % side margin reaches 56 px. Below w =
        // 1000 the offset v would drop under 21 px and is held there; the width stops growing at
        // 160 px.
        const bool narrow = v < 21.0f || b < 38.0f;
        l = BackLink{0.038f * w, 0.924f * w, v < 21.0f ? e + 21.0f : e + v, narrow ? a : (a > 160.0f ? 160.0f : a),
                     narrow ? 38.0f : b};
    } else if (w - 112.0f < 1480.0f) {
        l = BackLink{56.0f, w - 112.0f, v > 33.0f ? e + 33.0f : e + v, 160.0f, b};
    } else {
        l = BackLink{(w - 1480.0f) / 2.0f, 1480.0f, e + 33.0f, 160.0f, std::min(b, 60.0f)};
    }
    return Rectangle{l.spanStart + l.spanWidth - l.width, l.y, l.width, l.height};
}

MatchmakingMenuLayout Showcase(float w, float h, float scroll, float e, int n) {
    MatchmakingMenuLayout l;
    // Grows only with the height: 900 px gives 1, 1215 px and more give 1.35.
    const float z = std::clamp(h / 900.0f, 1.0f, 1.35f);
    l.scale = z;
    l.showcase = true;
    const float a = 0.11f * w, b = 0.037f * w, v = 0.021f * w;
    const float half = (w - 1480.0f) / 2.0f;
    // The side margin is 3.8 % of the width up to 56 px, stays at 56, then becomes half of what
    // exceeds 1480 px, so the content never gets wider than 1480.
    const float m = 0.038f * w < 56.0f ? 0.038f * w : (half > 56.0f ? half : 56.0f);
    const float c = w - 2.0f * m;
    float titleY = 0.0f, hh = 0.0f, k = v;
    if (half > 56.0f) {
        titleY = e + 33.0f, hh = std::min(b, 60.0f);
    } else if (v < 21.0f) {
        titleY = e + 21.0f, hh = 38.0f, k = 21.0f;
    } else if (v > 33.0f) {
        titleY = e + 33.0f, hh = b;
    } else {
        titleY = e + v, hh = std::max(b, 38.0f);
    }

    // The tile column and the feature card share the width 1.08 to 1 after the 14 z gap: c = 1480
    // at z = 1 gives about 761 and 705.
    const float L = (c - 14.0f * z) * 1.08f / 2.08f;
    const float R = c - L - 14.0f * z;
    const float rightX = m + L + 14.0f * z;
    const float top = titleY + hh + 17.0f * z;
    const float B = 860.0f * z > c ? 98.0f * z : 54.0f * z;
    // The 26 z are two gaps of 13 z, one above the links and one under them.
    const float F = h - top - B - 26.0f * z;
    float P = F, I = 155.0f * z;
    if (F >= 387.0f * z) {
        P = 387.0f * z;
    } else if (155.0f * z > F - 210.0f * z) {
        // The image gives up height first, which leaves the options 210 - 62 = 148 z: the 98 z of
        // choices and status plus the 50 z button of the stacked arrangement. Once the image is
        // down to 56 z, the options shrink too.
        I = std::max(F - 210.0f * z, 56.0f * z);
    }

    float spanStart = 0.0f, spanWidth = 0.0f, linkY = 0.0f, linkWidth = 160.0f;
    if (0.076f * w > 112.0f) {
        spanStart = w - 112.0f < 1480.0f ? 56.0f : half;
        spanWidth = w - 112.0f < 1480.0f ? w - 112.0f : 1480.0f;
        linkY = k <= 33.0f ? e + v : e + 33.0f;
    } else {
        spanStart = 0.038f * w, spanWidth = 0.924f * w;
        linkY = e + std::clamp(k, 21.0f, 33.0f);
        linkWidth = a > 160.0f ? 160.0f : a;
    }
    l.back = Rectangle{spanStart + spanWidth - linkWidth, linkY, linkWidth, hh};
    l.title = Rectangle{m, titleY, std::max(l.back.x - m - 8.0f * z, 1.0f), hh};

    l.featureCard = Rectangle{rightX, top, R, P};
    l.featureImage = Rectangle{rightX + z, top + z, R - 2.0f * z, I};
    l.options = Rectangle{rightX + 18.0f * z, top + I + 52.0f * z, R - 36.0f * z, P - I - 62.0f * z};
    l.links = Rectangle{m, top + P + 13.0f * z, c, B};
    l.viewport = Rectangle{m, top, L + 14.0f, P};  // the scrollbar lane is not scaled

    // Two rows and their gap fill P exactly. Below P = 260 z the tiles keep 125 z and the column
    // scrolls.
    const float T = std::max((P - 10.0f * z) / 2.0f, 125.0f * z);
    const float pitch = T + 10.0f * z;
    // Rounds up the rows for n families plus the training and tutorial tiles: n = 2 gives 2 rows
    // and no scrolling, n = 3 gives 3.
    l.contentHeight = std::max((float)((n + 3) / 2) * pitch - 10.0f * z, P);
    const float offset = std::clamp(scroll, 0.0f, l.contentHeight - P);
    const float Q = (L - 10.0f * z) / 2.0f;
    auto slot = [&](int j) {
        return Rectangle{m + (float)(j % 2) * (Q + 10.0f * z), top + (float)(j / 2) * pitch - offset, Q, T};
    };
    for (int i = 0; i < n; ++i) l.tiles.push_back(slot(i));
    l.trainingTile = slot(n);
    l.tutorialTile = slot(n + 1);
    return l;
}

}  // namespace

MatchmakingMenuLayout ResolveMatchmakingMenuLayout(float w, float h, float scroll, bool flow, int rosterCount,
                                                   float e, bool queueNotice, int familyCount) {
    const int n = std::max(familyCount, 0);
    if (!flow && w >= 900.0f && h >= 550.0f) return Showcase(w, h, scroll, e, n);

    MatchmakingMenuLayout l;
    const float s = std::clamp(std::min(w / 1060.0f, h / 720.0f), 0.64f, 2.5f);
    l.scale = s;
    const float inset = flow ? (w - 1248.0f * s) / 2.0f : (w - (n > 2 ? 1152.0f : 1040.0f) * s) / 2.0f;
    const float g = (flow ? 22.0f : 18.0f) * s;
    // The centred content width holds only while it leaves margins above 48 s; otherwise the
    // margins are fixed and the content takes the rest.
    const bool wideInset = inset > 48.0f * s;
    const float M = wideInset ? inset : 48.0f * s;
    const float C = wideInset ? w - 2.0f * inset : w - 96.0f * s;
    if (!wideInset && w < 600.0f) {
        l.columns = 1;
    } else if (!flow) {
        l.columns = n > 2 && C >= 1030.0f * s ? 3 : 2;
    } else {
        l.columns = 2;
    }

    const float U = e + 20.0f * s;
    l.eyebrow = Rectangle{M, U, C - 120.0f * s, 20.0f * s};
    l.title = Rectangle{M, U + 19.0f * s, C - 120.0f * s, 55.0f * s};
    l.back = HeaderBackLink(w, e);
    const float top = U + (l.columns == 1 ? 76.0f : 89.0f) * s;
    const float A = std::max(h - top - 16.0f * s, 1.0f);
    l.viewport = Rectangle{M, top, C + 14.0f, A};

    if (flow) {
        l.scrollsWhole = true;
        float H0 = (queueNotice ? 662.0f : 610.0f) * s;
        if (C >= 900.0f * s) H0 = (rosterCount > 0 ? (queueNotice ? 397.0f : 345.0f) : (queueNotice ? 462.0f : 410.0f)) * s;
        // The flow uses scroll as passed, while the hub and the showcase clamp it, so the caller
        // keeps it within contentHeight here.
        l.flowPanel = Rectangle{M, top - scroll, C, H0};
        l.contentHeight = 8.0f * s + H0;
        // A count of 0 still reserves a roster panel; only a negative count leaves it out.
        if (rosterCount >= 0) {
            const float Hr = RankedRosterPanelHeight(C, rosterCount, s);
            l.roster = Rectangle{M, top - scroll + H0 + g, C, Hr};
            l.contentHeight += Hr + g;
        }
        return l;
    }

    // The 840 s limit is the one at which ResolveMatchmakingChoices stacks the button under the
    // text, hence the taller block.
    const float O = (C < 840.0f * s ? 164.0f : 100.0f) * s;
    const float K = (C < 860.0f * s ? 98.0f : 54.0f) * s;
    const float fixed = O + 24.0f * s + 19.0f * s + K;
    const float D = A - fixed;
    // When not even one 152 s tile row fits between header and options, the options and links
    // scroll along with the tiles.
    l.scrollsWhole = 152.0f * s > D;
    const int cols = l.columns;
    const float W = (C - (float)(cols - 1) * g) / (float)cols;
    const int rows = n == 0 ? 0 : (n - 1) / cols + 1;
    float T = cols > 1 ? (cols == 3 ? 212.0f : 228.0f) * s : std::min(258.0f * s, std::max(152.0f * s, 0.48f * W));
    // One or two rows shrink to fit the room, down to 152 s for two; further rows scroll.
    if (!l.scrollsWhole) T = rows < 2 ? std::min(T, D) : std::min(T, std::max(152.0f * s, (D - g) / 2.0f));
    // With no family, rows is 0 and the sum would be negative, so 76 s are kept free.
    const float G = std::max(76.0f * s, (float)(rows - 1) * g + (float)rows * T);
    float V = A;
    if (l.scrollsWhole) {
        l.contentHeight = std::max(fixed + G, A);
    } else {
        // A short tile grid shortens the viewport, so the options follow right under it while the
        // links stay at the bottom edge.
        V = std::min(G, D);
        l.viewport.height = V;
        // Within rounding of the room left the tiles do not scroll.
        l.contentHeight = G >= D && G - D <= 0.25f ? D : G;
    }
    const float offset = std::clamp(scroll, 0.0f, std::max(l.contentHeight - l.viewport.height, 0.0f));
    for (int i = 0; i < n; ++i) {
        l.tiles.push_back(
            Rectangle{M + (float)(i % cols) * (W + g), top - offset + (float)(i / cols) * (T + g), W, T});
    }
    const float y = l.scrollsWhole ? top - offset + G + 24.0f * s : top + V + 24.0f * s;
    const float y2 = l.scrollsWhole ? y + O + 19.0f * s : top + A - K;
    l.options = Rectangle{M, y, C, O};
    l.links = Rectangle{M, y2, C, K};
    return l;
}

MatchmakingChoiceLayout ResolveMatchmakingChoices(Rectangle o, float s, float labelWidth) {
    MatchmakingChoiceLayout c;
    c.stacked = 840.0f * s > o.width;
    // Side by side, the button takes 36 % of the block, at most 336 s, and a 36 s gap separates it
    // from the text.
    const float a = c.stacked ? o.width : std::min(0.36f * o.width, 336.0f * s);
    const float t = c.stacked ? o.width : o.width - a - 36.0f * s;
    // 148 s holds the French labels; a longer translation ("Sem ranqueamento")
    // was shrunk to a third below them in a small window, though the text
    // beside it leaves room: the choice takes the room its label needs (the
    // radio ring and margins are 38 s), never more than half the text width.
    const float q = std::min((t - 12.0f * s) / 2.0f, std::max(148.0f * s, labelWidth + 38.0f * s));
    c.casual = Rectangle{o.x, o.y, q, 42.0f * s};
    c.ranked = Rectangle{o.x + q + 12.0f * s, o.y, q, 42.0f * s};
    c.status = Rectangle{o.x, o.y + 50.0f * s, t, 48.0f * s};
    // Stacked, the button hangs from the bottom edge: in a 164 s block it starts at 114 s, 16 s
    // under the status text, and a block under 148 s would make them overlap.
    c.action = c.stacked ? Rectangle{o.x, o.y + o.height - 50.0f * s, o.width, 50.0f * s}
                         : Rectangle{o.x + o.width - a, o.y + 5.0f * s, a, 60.0f * s};
    return c;
}

}  // namespace infra::ui
