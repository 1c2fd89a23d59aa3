// The overlay's world section (population table and camera field) and its
// pass section (CPU time per frame pass and the presentation state).
#include <algorithm>

#include "infra/draw/ui_text.h"
#include "infra/ui/hud/hud_debug.h"
#include "infra/ui/hud/hud_debug_style.h"

namespace infra::ui::detail {

namespace {

using namespace debug_style;

// From this section width up, DrawDebugWorld sets the camera field beside the table. At exactly
// 620 the table takes 426 and ends 438 from the section's left, and the field starts at 464.
constexpr float kWideSection = 620.0f;
// Read by the same index as DebugOverlayFigures::objects, so the order here must follow that
// array.
const char* const kObjectNames[5] = {"Joueurs", "Projectiles", "Décors", "Dessins", "Formes carte"};
// Same order as DebugOverlayFigures::passMs. DrawDebugPasses also picks its cyan bar by index 1,
// the map row.
const char* const kPassNames[6] = {"Début de scène", "Carte / préparation", "Portails / brume",
                                   "Effets",         "Joueurs",             "HUD"};

// Both sentinels are handled before the number is printed: -1 gives "auto", 0 gives "libre", 144
// gives "144".
std::string FpsValue(int32_t value) {
    if (value < 0) return "auto";
    if (value == 0) return "libre";
    return DebugFormat("%d", value);
}

// Draws a miniature of the map with the camera's view inside it, in a 144 by 78 box near the
// section's right edge. The caption is queued even when the bounds are unknown or empty, in which
// case the box above it stays blank.
void DrawCameraField(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const float bx = s.x + s.width - 156.0f;
    const float by = s.y + 37.0f;
    const Rectangle map = f.mapBounds;
    if (f.mapBoundsKnown && map.width > 0.0f && map.height > 0.0f) {
        // The smaller ratio keeps the map's proportions and at least 4 pixels of margin in the
        // box. A 2000 by 1000 map gives min(0.07, 0.068) = 0.068, so a 136 by 68 outline set 4 in
        // from the left and 5 from the top.
        const float scale = std::min(70.0f / map.height, 136.0f / map.width);
        const Rectangle outline{bx + (144.0f - map.width * scale) / 2.0f, by + (78.0f - map.height * scale) / 2.0f,
                                map.width * scale, map.height * scale};
        DrawRectangleLinesEx(outline, 1.0f, kMuted);
        // World to miniature, held inside the outline, so a camera looking past the map's edge has
        // its frame cut at that edge.
        const auto mapX = [&](float x) {
            return std::clamp(outline.x + (x - map.x) * scale, outline.x, outline.x + outline.width);
        };
        const auto mapY = [&](float y) {
            return std::clamp(outline.y + (y - map.y) * scale, outline.y, outline.y + outline.height);
        };
        const float left = mapX(f.view.x);
        const float right = mapX(f.view.x + f.view.width);
        const float top = mapY(f.view.y);
        const float bottom = mapY(f.view.y + f.view.height);
        // A view wholly outside the map is clamped onto one edge and loses its width or height,
        // and then no frame is drawn.
        if (right - left > 0.0f && bottom - top > 0.0f) {
            DrawRectangleLinesEx(Rectangle{left, top, right - left, bottom - top}, 1.0f, kCyan);
        }
    }
    text.Label("Champ de caméra", bx, s.y + 120.0f, 144.0f, kCyan);
}

}  // namespace

// The columns take 40, 18, 20 and 22 percent of the width, the same shares DrawDebugWorld gives
// its headers, so the two must change together. Texts are only queued in `text`, while the bar
// goes straight to the screen.
void PopulationRow(DebugPanelText& text, float panelTop, float left, float width, const char* label,
                   const DebugObjectCounts& counts, int row, bool valid) {
    const float y = panelTop + 53.0f + static_cast<float>(row) * 18.0f;
    text.Label(label, left, y, std::max(0.0f, 0.4f * width), kText);
    const std::string none = "n/d";
    text.Right(valid ? DebugFormat("%u", counts.total) : none, left + 0.4f * width, y, std::max(0.0f, 0.18f * width),
               kText);
    text.Right(valid ? DebugFormat("%u", counts.inView) : none, left + 0.58f * width, y, std::max(0.0f, 0.2f * width),
               kCyan);
    // The drawn count has a flag of its own and can read "n/d" beside known total and in-view
    // counts.
    text.Right(valid && counts.drawnKnown ? DebugFormat("%u", counts.drawn) : none, left + 0.78f * width, y,
               std::max(0.0f, 0.22f * width), kGreen);
    // At 36 percent of the row the bar stays under the 40 percent label column.
    const float bar = 0.36f * width > 0.0f ? 0.36f * width : 0.0f;
    DrawRectangleRec(Rectangle{left, y + 14.0f, bar, 2.0f}, kTrack);
    // An empty kind gets 0 rather than a division by zero. With 3 of 12 in view and a 144 wide
    // bar, the fill is 36.
    const float ratio =
        counts.total == 0 ? 0.0f : static_cast<float>(counts.inView) / static_cast<float>(counts.total);
    const float fill = bar * std::min(1.0f, ratio);
    if (fill > 0.0f) DrawRectangleRec(Rectangle{left, y + 14.0f, fill, 2.0f}, kCyan);
}

// Lays out the table from the section's top and its footnote from the bottom. The fifth row's bar
// ends 141 below the top, just clear of the terrain line at 146.
void DrawDebugWorld(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const bool wide = s.width >= kWideSection;
    // Narrow sections keep a 12 pixel margin on each side; wide ones give up 194 so that the
    // camera field fits on the right.
    const float tw = wide ? s.width - 194.0f : s.width - 24.0f;
    const float X = s.x + 12.0f;
    const bool valid = f.valid;
    text.Label("POPULATION", X, s.y + 34.0f, 0.4f * tw, kMuted);
    text.Right("MONDE", X + 0.4f * tw, s.y + 34.0f, 0.18f * tw, kText);
    text.Right("CAMÉRA", X + 0.58f * tw, s.y + 34.0f, 0.2f * tw, kText);
    text.Right("SOUMIS", X + 0.78f * tw, s.y + 34.0f, 0.22f * tw, kText);
    for (int d = 0; d < 5; ++d) PopulationRow(text, s.y, X, tw, kObjectNames[d], f.objects[static_cast<size_t>(d)], d, valid);
    text.Label(valid && f.chunksKnown ? DebugFormat("Chunks terrain soumis : %u / %u", f.chunksSubmitted, f.chunksTotal)
                     : std::string("Chunks terrain : n/d"),
               X, s.y + 146.0f, tw, kText);
    text.Label("Caméra = champ exact · soumis = marge de culling incluse", X, s.y + s.height - 17.0f, s.width - 24.0f,
               kMuted);
    if (wide) DrawCameraField(s, f, text);
}

// Six rows 17 apart, each with a name, a bar and a time, then two lines on presentation. Those two
// lines depend on presentationKnown alone and can show while the passes read "n/d".
void DrawDebugPasses(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const float X = s.x + 12.0f;
    // Only the world frame measures the passes: a frame that did not shows n/d rather than zeros.
    const bool valid = f.valid && f.passesKnown;
    for (size_t i = 0; i < 6; ++i) {
        const float r = s.y + 34.0f + 17.0f * static_cast<float>(i);
        text.Label(kPassNames[i], X, r, 0.47f * s.width, kText);
        const Rectangle track{s.x + 0.51f * s.width, r + 5.0f, std::max(0.26f * s.width - 10.0f, 0.0f), 3.0f};
        DrawRectangleRec(track, kTrack);
        // The bars show each pass as a share of the frame's CPU time. Without a positive cpuMs
        // there is nothing to divide by and the tracks stay empty. A 2 ms pass in an 8 ms frame
        // fills a quarter of its track.
        if (f.cpuMs > 0.0f) {
            const float share = std::clamp(f.passMs[i] / f.cpuMs, 0.0f, 1.0f);
            if (share > 0.0f) {
                DrawRectangleRec(Rectangle{track.x, track.y, track.width * share, track.height}, i == 1 ? kCyan : kGreen);
            }
        }
        text.Right(valid ? DebugFormat("%.2f ms", f.passMs[i]) : std::string("n/d"), s.x + 0.76f * s.width, r,
                   std::max(0.24f * s.width - 12.0f, 0.0f), kText);
    }
    // The strings returned by FpsValue are temporaries that live until the end of the full
    // expression, so their c_str() pointers hold while DebugFormat runs. Storing such a pointer in
    // a variable first would leave it dangling.
    text.Label(f.presentationKnown ? DebugFormat("FPS %s → %s · écran %d Hz", FpsValue(f.fpsLimit).c_str(),
                                                 FpsValue(f.appliedFps).c_str(), f.refreshHz)
                                   : std::string("Présentation : n/d"),
               X, s.y + 140.0f, s.width - 24.0f, kMuted);
    text.Label(f.presentationKnown
                   ? DebugFormat("VSync cmd %s · pilote %s · %s %s", f.vsyncApplied ? "oui" : "non",
                                 f.swapIntervalKnown ? DebugFormat("%d", f.swapInterval).c_str() : "n/d",
                                 f.inGame ? "jeu" : "menu", f.focused ? "actif" : "arrière-plan")
                   : std::string("VSync pilote : n/d"),
               X, s.y + 153.0f, s.width - 24.0f, kMuted);
}

}  // namespace infra::ui::detail
