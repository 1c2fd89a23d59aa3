/*
 * Turns the renderer's published debug snapshot and the HUD's network figures into a scrollable
 * diagnostics panel. The snapshot is first flattened into plain figures, the layout is then
 * computed from the screen size and scroll position alone, and headline, sections and footer are
 * drawn from both. Shapes are drawn at once, while text is queued in a shared DebugPanelText and
 * appears only at its next flush. The flushes therefore have to sit on the right side of the
 * scissor calls, and everything painted stays between the begin and end of the debug panel.
 */
#include "infra/ui/hud/hud_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/render/state/debug_panel.h"
#include "infra/render/state/render_state.h"
#include "infra/ui/hud/hud_debug_style.h"
#include "infra/ui/toolkit/scroll_fade.h"

namespace infra::ui {

namespace {

using application::client::HudState;
using detail::DebugOverlayLayout;
using detail::DebugPanelText;
using namespace detail::debug_style;

// The age at the left edge of the graphs; the captions that speak of 6 s and the 120 bar slots in
// DrawSubmission go with this value.
constexpr float kGraphSeconds = 6.0f;
constexpr float kGraphHeight = 55.0f;
constexpr uint32_t kClientTickHz = 50;
// From this many unacknowledged inputs on, the tile turns amber; at 50 ticks a second, 9 inputs
// are 180 ms of play.
constexpr uint32_t kAmberPendingInputs = 9;

// The order is shared with the sections array in LayoutDebugOverlay and the switch in DrawSection:
// moving one entry means moving it in all three.
const char* const kSectionTitles[7] = {"Fluidité",       "Rendu",  "Monde & visibilité", "Passes CPU",
                                       "Ressources GPU", "Réseau", "Simulation"};

// x of a sample of that age on a graph from left over width.
float AgeX(float left, float width, float age) {
    // Time runs to the right, with the newest sample at the right edge. An age of 1.5 s lands at
    // 75 % of the width, and ages outside 0 to 6 s are held at the edges so no line leaves the
    // graph.
    if (age < 0.0f) return left + width;
    if (age > kGraphSeconds) return left;
    return left + width * (1.0f - age / kGraphSeconds);
}

// A caption over its value, both fitted to the cell.
void Tile(DebugPanelRect r, const char* caption, const std::string& value, DebugPanelText& text, Color color) {
    const float width = r.width > 0.0f ? r.width : 0.0f;
    text.Label(caption, r.x, r.y, width, kMuted);
    text.Label(value, r.x, r.y + 15.0f, width, color, 16.0f);
}

// Draws two curves over one scale: cyan for the whole frame and green for the CPU work in it.
void DrawFluidity(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const float iw = s.width - 24.0f;
    const float gx = s.x + 12.0f;
    const float gy = s.y + 37.0f;
    const float scale = detail::DebugGraphScale(f);
    // Zero sits on the bottom line and the full scale at gy. With the smallest scale of 33.333 ms,
    // the 16.667 ms reference falls at half height, 27.5 pixels down.
    const auto valueY = [&](float ms) { return gy + (1.0f - ms / scale) * kGraphHeight; };
    const float reference = valueY(16.667f);
    DrawLineEx(Vector2{gx, reference}, Vector2{gx + iw, reference}, 1.0f, kTrack);
    text.Label("16,7 ms", s.x + 15.0f, reference - 13.0f, 70.0f, kMuted);
    // Each step joins a sample to the one before it, so starting at 1 also covers an empty or
    // single-sample history, which draws no curve.
    for (size_t i = 1; i < f.samples.size(); ++i) {
        const auto& a = f.samples[i - 1];
        const auto& b = f.samples[i];
        const float ax = AgeX(gx, iw, a.ageSeconds);
        const float bx = AgeX(gx, iw, b.ageSeconds);
        DrawLineEx(Vector2{ax, valueY(a.frameMs)}, Vector2{bx, valueY(b.frameMs)}, 1.0f, kCyan);
        DrawLineEx(Vector2{ax, valueY(a.workMs)}, Vector2{bx, valueY(b.workMs)}, 1.0f, kGreen);
    }
    text.Label(f.valid ? detail::DebugFormat("p95 %.2f   p99 %.2f ms", f.frameP95Ms, f.frameP99Ms)
                       : std::string("En attente de la première frame"),
               gx, s.y + 102.0f, iw, kText);
    // Without platform timings this row explains the curves instead of showing figures.
    text.Label(f.presentKnown ? detail::DebugFormat("Swap %.2f · attente limite %.2f · events %.2f ms", f.swapMs,
                                                    f.limitWaitMs, f.eventsMs)
                              : detail::DebugFormat("Pics 50 ms · frame / prépa. CPU · %.1f s", f.historySeconds),
               gx, s.y + 119.0f, iw, kMuted);
}

void DrawSubmission(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const float iw = s.width - 24.0f;
    const float left = s.x + 12.0f;
    if (f.countersKnown) {
        // Starting at 1 keeps the division below defined when every counted sample has zero draw
        // calls.
        uint64_t largest = 1;
        for (const auto& sample : f.samples) {
            if (sample.drawCallsValid) largest = std::max(largest, sample.drawCalls);
        }
        // One of 120 slots, less a pixel of gap: a 355-pixel graph gives bars just under 2 pixels
        // wide. The floor of 1 keeps them visible in narrow panels.
        const float barWidth = std::max(iw / 120.0f - 1.0f, 1.0f);
        for (const auto& sample : f.samples) {
            if (!sample.drawCallsValid) continue;
            // The busiest sample gets the full 38 pixels and the others a share of it, so bar
            // heights compare samples with each other and not with a fixed limit.
            const float height = static_cast<float>(sample.drawCalls) * 38.0f / static_cast<float>(largest);
            DrawRectangleRec(Rectangle{AgeX(left, iw, sample.ageSeconds), s.y + 76.0f - height, barWidth, height},
                             kCyan);
        }
        text.Label(detail::DebugFormat("Soumis : %llu tri. · %llu sommets", (unsigned long long)f.triangles,
                                       (unsigned long long)f.vertices),
                   left, s.y + 86.0f, iw, kText);
        text.Label(detail::DebugFormat("Textures : %llu binds / %llu uploads", (unsigned long long)f.textureBinds,
                                       (unsigned long long)f.textureUploads),
                   left, s.y + 103.0f, iw, kMuted);
    } else {
        text.Label("Draw calls : n/d", left, s.y + 38.0f, iw, kText, 16.0f);
        text.Label("Raylib sans compteurs de soumission", left, s.y + 86.0f, iw, kMuted);
    }
    text.Label(f.panelCountersKnown
                   ? detail::DebugFormat("Pendant panneau : %llu appels · %llu tri.",
                                         (unsigned long long)f.panelDrawCalls, (unsigned long long)f.panelTriangles)
                   : std::string("Frame entière · panneau inclus"),
               left, s.y + 120.0f, iw, kMuted);
}

void DrawMemory(DebugPanelRect s, const DebugOverlayFigures& f, DebugPanelText& text) {
    const bool known = f.valid;
    const float left = s.x + 12.0f;
    uint64_t sum = 0;
    // The total covers all rows, including those past the ninth, which get no line of their own.
    for (const auto& row : f.memory) sum += row.bytes;
    text.Label(known ? detail::DebugFormat("%.1f Mio suivis · VRAM totale n/d", static_cast<double>(sum) / 1048576.0)
                     : std::string("Mémoire suivie : n/d"),
               left, s.y + 32.0f, s.width - 24.0f, kText);
    // Bars show a row's share of the tracked total, not of the GPU's memory. With nothing tracked
    // the divisor becomes 1 and every bar is empty.
    const float share = sum == 0 ? 1.0f : static_cast<float>(sum);
    // Nine rows at 11.5 pixels end above the footer text of a 180-pixel section; a tenth would
    // start at 153.5 and run into the line at 160.
    for (size_t i = 0; i < f.memory.size() && i < 9; ++i) {
        const float y = s.y + 50.0f + 11.5f * static_cast<float>(i);
        text.Label(f.memory[i].name, left, y, std::max(0.38f * s.width, 0.0f), kMuted);
        const Rectangle track{s.x + 0.42f * s.width, y + 5.0f, std::max(0.31f * s.width, 0.0f), 3.0f};
        DrawRectangleRec(track, kTrack);
        const float fill = track.width * std::min(static_cast<float>(f.memory[i].bytes) / share, 1.0f);
        if (fill > 0.0f) DrawRectangleRec(Rectangle{track.x, track.y, fill, track.height}, kCyan);
        // The value column is a quarter of the section less the 12-pixel padding. Its right edge
        // stays on the padding line however narrow the section gets, because the start is computed
        // back from that edge.
        const float span = std::max(0.25f * s.width - 12.0f, 0.0f);
        text.Right(detail::DebugFormat("%.1f Mio", static_cast<double>(f.memory[i].bytes) / 1048576.0),
                   s.x + s.width - 12.0f - span, y, span);
    }
    text.Label(known ? detail::DebugFormat("Frame : %llu uploads cache · %llu bakes", (unsigned long long)f.cacheUploads,
                                           (unsigned long long)f.bakes)
                     : std::string("Uploads / bakes : n/d"),
               left, s.y + s.height - 20.0f, s.width - 24.0f, kMuted);
}

// Three cells a row, 4 pixels apart.
DebugPanelRect Cell(DebugPanelRect s, int column, float y) {
    // The 32 pixels are 12 of padding on both sides and two gaps of 4. A section 380 wide gives
    // cells of 116, starting at 12, 132 and 252.
    const float width = (s.width - 32.0f) / 3.0f;
    return DebugPanelRect{s.x + 12.0f + static_cast<float>(column) * (width + 4.0f), y, width, 40.0f};
}

void DrawNetwork(DebugPanelRect s, const HudState& hud, DebugPanelText& text) {
    const auto& n = hud.network;
    // Jitter and interval mean nothing before the first snapshot, so both tiles show n/d rather
    // than a misleading zero.
    const bool snapshots = n.snapshotSamples > 0;
    const std::string none = "n/d";
    Tile(Cell(s, 0, s.y + 34.0f), "RTT", hud.roundTripMs ? detail::DebugFormat("%u ms", *hud.roundTripMs) : none,
         text, kCyan);
    Tile(Cell(s, 1, s.y + 34.0f), "Jitter snapshot",
         snapshots ? detail::DebugFormat("%.1f ms", n.snapshotJitterMs) : none, text, kText);
    Tile(Cell(s, 2, s.y + 34.0f), "ACK p95", n.ackP95Known ? detail::DebugFormat("%.1f ms", n.ackP95Ms) : none, text,
         kText);
    Tile(Cell(s, 0, s.y + 77.0f), "Reçu", detail::DebugFormat("%.1f Kio/s", n.receivedKiBps), text, kGreen);
    Tile(Cell(s, 1, s.y + 77.0f), "Envoyé", detail::DebugFormat("%.1f Kio/s", n.sentKiBps), text, kText);
    Tile(Cell(s, 2, s.y + 77.0f), "Intervalle snap",
         snapshots ? detail::DebugFormat("%.1f ms", n.snapshotIntervalMs) : none, text, kText);
    // The stale count is signed; without the floor at 0, a count of -1 would be printed as
    // 4294967295.
    text.Label(detail::DebugFormat("%.0f / %.0f paq/s · %u obsolètes · %u invalides", n.receivedPacketsPerSecond,
                                   n.sentPacketsPerSecond, static_cast<unsigned>(std::max(n.staleSnapshots, 0)),
                                   n.invalidPackets),
               s.x + 12.0f, s.y + 126.0f, s.width - 24.0f, kMuted);
}

void DrawSimulation(DebugPanelRect s, const HudState& hud, DebugPanelText& text) {
    const auto& n = hud.network;
    Tile(Cell(s, 0, s.y + 34.0f), "Tick client", detail::DebugFormat("%.0f Hz", static_cast<double>(kClientTickHz)),
         text, kCyan);
    // Three states are told apart: a measured rate, telemetry that has arrived without a rate yet
    // (attente), and no telemetry at all (n/d).
    Tile(Cell(s, 1, s.y + 34.0f), "Tick serveur",
         n.serverTickHzKnown ? detail::DebugFormat("%.1f Hz", n.serverTickHz)
                             : std::string(n.serverTelemetryKnown ? "attente" : "n/d"),
         text, kText);
    Tile(Cell(s, 2, s.y + 34.0f), "Inputs en attente", detail::DebugFormat("%u", n.pendingInputs), text,
         n.pendingInputs >= kAmberPendingInputs ? kAmber : kText);
    const float left = s.x + 12.0f;
    const float iw = s.width - 24.0f;
    // The inner string is a temporary whose c_str() is passed on. It lives until the whole
    // statement ends, so the outer call can read it; storing that pointer for a later statement
    // would leave it dangling.
    text.Label(detail::DebugFormat("Interpolation %.0f ms · corr. %.2f u · p95 %s", n.interpolationMs, n.correction,
                                   n.correctionP95Known ? detail::DebugFormat("%.2f u", n.correctionP95).c_str()
                                                        : "n/d"),
               left, s.y + 80.0f, iw, kText);
    text.Label(n.serverTelemetryKnown
                   ? detail::DebugFormat("Vivants %u / %u · tick %u · file max %u", unsigned{n.serverAlive},
                                         unsigned{n.serverPlayers}, n.serverTick, unsigned{n.serverQueueMax})
                   : std::string("Télémétrie serveur : n/d"),
               left, s.y + 97.0f, iw, kMuted);
    // A pending world sync hides a pending first acknowledgement, so only the first of the two is
    // reported when both apply.
    const char* sync = n.worldSyncPending  ? "Synchronisation du monde en attente"
                       : n.firstAckPending ? "Premier acquittement en attente"
                                           : "Synchronisation active · CPU serveur : n/d";
    text.Label(sync, left, s.y + 126.0f, iw, kMuted);
}

// The index has to be 0 to 6, since it also picks the title. Coordinates already include the
// scroll offset, so a section may start above the visible area and is trimmed by the caller's
// scissor.
void DrawSection(int index, DebugPanelRect s, const DebugOverlayFigures& f, const HudState& hud,
                 DebugPanelText& text) {
    DrawRectangleLinesEx(Rectangle{s.x, s.y, s.width, s.height}, 1.0f, kTrack);
    const Color marker = index == 4 ? kGreen : kCyan;
    DrawRectangleRec(Rectangle{s.x + 10.0f, s.y + 11.0f, 3.0f, 12.0f}, marker);
    text.Label(detail::DebugFormat("%02d", index + 1), s.x + 20.0f, s.y + 10.0f, 20.0f, marker);
    text.Label(kSectionTitles[index], s.x + 44.0f, s.y + 9.0f, std::max(s.width - 54.0f, 0.0f), kText, 12.0f);
    switch (index) {
        case 0: DrawFluidity(s, f, text); break;
        case 1: DrawSubmission(s, f, text); break;
        case 2: detail::DrawDebugWorld(s, f, text); break;
        case 3: detail::DrawDebugPasses(s, f, text); break;
        case 4: DrawMemory(s, f, text); break;
        case 5: DrawNetwork(s, hud, text); break;
        default: DrawSimulation(s, hud, text); break;
    }
}

void DrawHeadline(const DebugOverlayLayout& l, const DebugOverlayFigures& f, DebugPanelText& text) {
    const float originY = l.margin + 44.0f;
    const float cell = l.contentWidth / static_cast<float>(l.tileColumns);
    int index = 0;
    // Tiles take their place from a running index, so leaving out the GPU tile moves the later
    // ones up without a hole. The wide layout relies on this: it has 6 columns with GPU timing and
    // 5 without, which keeps the tiles on one row.
    const auto tile = [&](const char* caption, const std::string& value, const char* detailText, Color color) {
        detail::OverviewTile(text, l.contentLeft, originY, cell, l.tileColumns, index++, caption, value, detailText,
                             color);
    };
    const std::string none = "n/d";
    // The test on frameMs avoids a division by zero; 16.667 ms shows as 60.
    tile("FPS", f.valid && f.frameMs > 0.0f ? detail::DebugFormat("%.0f", 1000.0 / f.frameMs) : none,
         "frame complète", kCyan);
    tile("FRAME", f.valid ? detail::DebugFormat("%.2f", f.frameMs) : none, "ms · inclut attente", kText);
    tile("CPU PRÉPA.", f.valid ? detail::DebugFormat("%.2f", f.cpuMs) : none, "ms · avant flush final", kGreen);
    if (f.gpuTimingSupported) {
        if (f.gpuResult) {
            // Kept in a named string because the tile takes a plain pointer that has to stay valid
            // through the call.
            const std::string lag = detail::DebugFormat("ms · mesure -%u fr.", f.gpuLagFrames);
            tile("GPU", detail::DebugFormat("%.2f", f.gpuMs), lag.c_str(), kGreen);
        } else {
            tile("GPU", "attente", "résultat différé", kGreen);
        }
    }
    tile("DRAW CALLS", f.countersKnown ? detail::DebugFormat("%llu", (unsigned long long)f.drawCalls) : none,
         "soumissions réelles", kCyan);
    const auto& players = f.objects[0];
    const auto& projectiles = f.objects[1];
    tile("ENTITÉS CAMÉRA",
         f.valid ? detail::DebugFormat("%u / %u", players.inView + projectiles.inView,
                                                       players.total + projectiles.total)
                                 : none,
         "joueurs + projectiles", kText);
}

}  // namespace

namespace detail {

// The arguments are not converted to fit the format, which is why callers cast 64-bit counters to
// unsigned long long for %llu. Results longer than 191 bytes are cut to fit the buffer.
std::string DebugFormat(const char* format, ...) {
    char buffer[192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void DebugPanelText::Label(const std::string& text, float x, float y, float maxWidth, Color color) {
    Label(text, x, y, maxWidth, color, 11.0f);
}

// The text is fitted before it is queued, and text that fits to nothing is dropped. A negative
// width from a narrow panel counts as 0.
void DebugPanelText::Label(const std::string& text, float x, float y, float maxWidth, Color color, float size) {
    std::string fitted = FitHudText(text, size, std::max(maxWidth, 0.0f));
    if (!fitted.empty()) runs.push_back(UiTextRun{std::move(fitted), Vector2{x, y}, size, color});
}

void DebugPanelText::Right(const std::string& text, float x, float y, float width) { Right(text, x, y, width, kText); }

void DebugPanelText::Right(const std::string& text, float x, float y, float width, Color color) {
    std::string fitted = FitHudText(text, 11.0f, std::max(width, 0.0f));
    if (fitted.empty()) return;
    // Measured after fitting, since a shortened text is narrower. A 40-pixel result in a 100-pixel
    // span starts 60 pixels in; the floor at 0 keeps it from starting left of the span.
    const float shown = MeasureUiText(fitted.c_str(), 11.0f).x;
    runs.push_back(UiTextRun{std::move(fitted), Vector2{x + std::max(width - shown, 0.0f), y}, 11.0f, color});
}

// Hands all waiting runs over in one call and empties the queue, so the same object serves the
// headline, the sections and the footer in turn without drawing a run twice.
void DebugPanelText::Flush() {
    if (!runs.empty()) DrawUiTextRuns(runs.data(), runs.size(), 0.6f);
    runs.clear();
}

// Rows are 56 pixels apart. With 3 columns, index 4 falls in column 1 of row 1, which is why the
// narrow layout reserves 112 pixels for its two rows. The column count must not be 0, as it is
// used as a divisor.
void OverviewTile(DebugPanelText& text, float originX, float originY, float tileWidth, int columns, int index,
                  const char* caption, const std::string& value, const char* detailText, Color valueColor) {
    const int column = index % columns;
    const int row = index / columns;
    const float x = originX + static_cast<float>(column) * tileWidth + 8.0f;
    const float top = originY + static_cast<float>(row) * 56.0f;
    const float fit = tileWidth - 16.0f > 0.0f ? tileWidth - 16.0f : 0.0f;
    text.Label(caption, x, top + 5.0f, fit, kMuted, 11.0f);
    text.Label(value, x, top + 21.0f, fit, valueColor, 21.0f);
    text.Label(detailText, x, top + 45.0f, fit, kMuted, 11.0f);
}

// Works without drawing or reading the window, so the same inputs give the same layout. On a 1280
// by 720 screen the margin is 16, the panel 790 by 688, the visible part 532 of 662 pixels, and
// the overflow 130.
DebugOverlayLayout LayoutDebugOverlay(float screenWidth, float screenHeight, bool gpuTimingSupported,
                                      float scrollPosition) {
    DebugOverlayLayout l;
    // Screens of 320 pixels and up get the full 16; narrower ones give up margin first, so 300
    // leaves 6 and 288 or less leaves none.
    l.margin = std::clamp((screenWidth - 288.0f) * 0.5f, 0.0f, 16.0f);
    l.panelWidth = std::min(screenWidth - 2.0f * l.margin, 790.0f);
    l.contentWidth = l.panelWidth - 24.0f;
    l.contentLeft = l.margin + 12.0f;
    l.wide = l.panelWidth >= 620.0f;
    l.tileColumns = l.wide ? (gpuTimingSupported ? 6 : 5) : 3;
    // These totals have to equal the end of the last section below: 516 + 146 = 662 when wide and
    // 1012 + 146 = 1158 when narrow. A section that changes height needs them changed too, or the
    // scroll range stops short or runs on.
    l.contentHeight = l.wide ? 662.0f : 1158.0f;
    const float tiles = l.wide ? 68.0f : 112.0f;
    // The parts that never scroll: title bar, tiles, an 8-pixel gap and the footer, 156 pixels
    // when wide and 200 when narrow.
    const float fixed = 44.0f + tiles + 8.0f + 36.0f;
    l.panelHeight = std::min(screenHeight - 2.0f * l.margin, l.contentHeight + fixed);
    l.visibleHeight = l.panelHeight - fixed;
    l.drawn = l.visibleHeight > 0.0f && (l.wide || l.panelWidth >= 200.0f);
    l.contentTop = l.margin + 44.0f + tiles + 8.0f;
    l.overflow = std::max(l.contentHeight - l.visibleHeight, 0.0f);
    // A non-finite position counts as the top, because clamping a NaN would pass it on into every
    // section's y.
    const float position = std::isfinite(scrollPosition) ? std::clamp(scrollPosition, 0.0f, 1.0f) : 0.0f;
    l.scroll = l.overflow * position;
    const float U = l.contentLeft;
    const float S = l.contentWidth;
    // All sections hang from this one value, so scrolling moves them together: at position 0.5
    // with 130 pixels of overflow they start 65 pixels higher.
    const float y0 = l.contentTop - l.scroll;
    if (l.wide) {
        const float c = (S - 8.0f) / 2.0f;
        l.sections = {DebugPanelRect{U, y0, c, 136.0f},          DebugPanelRect{U + c + 8.0f, y0, c, 136.0f},
                      DebugPanelRect{U, y0 + 144.0f, S, 176.0f}, DebugPanelRect{U, y0 + 328.0f, c, 168.0f},
                      DebugPanelRect{U + c + 8.0f, y0 + 328.0f, c, 180.0f},
                      DebugPanelRect{U, y0 + 516.0f, c, 146.0f}, DebugPanelRect{U + c + 8.0f, y0 + 516.0f, c, 146.0f}};
    } else {
        // Each top is the previous top plus its height and an 8-pixel gap, for example 288 + 198 +
        // 8 = 494, so a changed height shifts every top after it.
        const float tops[7] = {0.0f, 144.0f, 288.0f, 494.0f, 670.0f, 858.0f, 1012.0f};
        const float heights[7] = {136.0f, 136.0f, 198.0f, 168.0f, 180.0f, 146.0f, 146.0f};
        for (size_t i = 0; i < 7; ++i) l.sections[i] = DebugPanelRect{U, y0 + tops[i], S, heights[i]};
    }
    return l;
}

float DebugGraphScale(const DebugOverlayFigures& figures) {
    float largest = 0.0f;
    for (const auto& sample : figures.samples) largest = std::max({largest, sample.frameMs, sample.workMs});
    // The 15 % of headroom keeps the highest peak off the graph's top edge: a 40 ms peak gives 46.
    // The floor of 33.333 stops a smooth run from being magnified into apparent spikes; peaks
    // above about 29 ms raise the scale.
    return std::max(33.333f, 1.15f * largest);
}

}  // namespace detail

DebugOverlayFigures DebugFiguresFrom(const application::client::RenderDebugSnapshot& snapshot) {
    DebugOverlayFigures f;
    // Bounded by the array's size, so a larger bucket count cannot carry the copy past its end;
    // the memory rows below are limited the same way.
    const size_t count = std::min<uint64_t>(snapshot.bucketCount, snapshot.buckets.size());
    f.samples.assign(snapshot.buckets.begin(), snapshot.buckets.begin() + static_cast<std::ptrdiff_t>(count));
    // Frame index 0 means no frame has been published yet, and the tiles then show n/d instead of
    // zeros.
    f.valid = snapshot.frameIndex > 0;
    f.frameMs = snapshot.frameMs;
    f.cpuMs = snapshot.cpuMs;
    f.frameP95Ms = snapshot.frameP95Ms;
    f.frameP99Ms = snapshot.frameP99Ms;
    f.historySeconds = snapshot.spanSeconds;
    const auto& counters = snapshot.frameCounters;
    f.countersKnown = counters.valid;
    f.drawCalls = counters.drawCalls;
    f.triangles = counters.triangles;
    f.vertices = counters.vertices;
    f.textureBinds = counters.textureBinds;
    f.textureUploads = counters.textureUploads;
    f.panelCountersKnown = snapshot.panelCounters.valid;
    f.panelDrawCalls = snapshot.panelCounters.drawCalls;
    f.panelTriangles = snapshot.panelCounters.triangles;
    f.gpuTimingSupported = snapshot.gpu.supported;
    f.gpuResult = snapshot.gpu.available;
    f.gpuMs = static_cast<float>(snapshot.gpu.milliseconds);
    // Floored at 0 before the cast, since a negative lag would turn into a huge unsigned number.
    f.gpuLagFrames = static_cast<uint32_t>(std::max(snapshot.gpu.framesBehind, 0));
    f.presentKnown = snapshot.platform.valid;
    f.swapMs = static_cast<float>(snapshot.platform.present);
    f.limitWaitMs = static_cast<float>(snapshot.platform.limiterWait);
    f.eventsMs = static_cast<float>(snapshot.platform.eventPoll);
    for (size_t i = 0; i < f.objects.size(); ++i) {
        const auto& stats = snapshot.objects[i];
        f.objects[i] = DebugObjectCounts{stats.total, stats.inView, stats.drawn, stats.drawnKnown};
    }
    f.chunksKnown = true;
    f.chunksTotal = snapshot.terrainChunks;
    f.chunksSubmitted = snapshot.terrainChunksDrawn;
    f.mapBoundsKnown = snapshot.mapBoundsValid;
    f.mapBounds = Rectangle{snapshot.mapX, snapshot.mapY, snapshot.mapWidth, snapshot.mapHeight};
    f.view = Rectangle{snapshot.viewX, snapshot.viewY, snapshot.viewWidth, snapshot.viewHeight};
    const size_t rows = std::min<size_t>(snapshot.memoryRowCount, snapshot.memory.size());
    for (size_t i = 0; i < rows; ++i) {
        // A null label becomes an empty one, because the figures' text cannot be built from a null
        // pointer.
        f.memory.push_back(DebugMemoryRow{snapshot.memory[i].label ? snapshot.memory[i].label : "",
                                          snapshot.memory[i].bytes});
    }
    f.passesKnown = snapshot.passesValid;
    f.passMs = snapshot.passMs;
    f.cacheUploads = snapshot.uploadsThisFrame;
    f.bakes = snapshot.bakesThisFrame;
    const auto& presentation = snapshot.presentation;
    f.presentationKnown = presentation.valid;
    f.fpsLimit = presentation.fpsLimit;
    f.appliedFps = presentation.appliedTargetFps;
    f.refreshHz = presentation.monitorRefreshRate;
    f.focused = presentation.focused;
    f.inGame = presentation.inGame;
    f.vsyncApplied = presentation.vsyncApplied;
    f.swapIntervalKnown = presentation.swapIntervalKnown;
    f.swapInterval = presentation.swapInterval;
    return f;
}

void DrawHudDebug(const HudState& hud) {
    // Tested here as well as in the overload below, so a hidden panel does not pay for converting
    // the snapshot.
    if (!hud.diagnosticsVisible) return;
    // The renderer's entry points stand above the screens: its snapshot is read from the render state below both.
    DrawHudDebug(hud, DebugFiguresFrom(render_internal::GetRenderState().debug.published));
}

void DrawHudDebug(const HudState& hud, const DebugOverlayFigures& f) {
    if (!hud.diagnosticsVisible) return;
    const float W = static_cast<float>(GetScreenWidth());
    const float H = static_cast<float>(GetScreenHeight());
    // The early return for a screen too small has to stay ahead of BeginDebugPanel, or the bracket
    // would be left open.
    const DebugOverlayLayout l = detail::LayoutDebugOverlay(W, H, f.gpuTimingSupported, hud.diagnosticsScroll);
    if (!l.drawn) return;
    // Nothing the HUD drew before may still wait in the batch inside the panel's counted bracket.
    EndHudBatch();
    BeginDebugPanel();
    DebugPanelText text;
    const float m = l.margin;
    const float S = l.contentWidth;
    const float U = l.contentLeft;
    Modifier panel;
    panel.fill = panel.fillEnd = Color{8, 16, 25, 179};
    panel.borderTop = panel.borderRight = panel.borderBottom = panel.borderLeft = kTrack;
    panel.borderWidths = {1.0f, 1.0f, 1.0f, 1.0f};
    panel.radii = {8.0f, 8.0f, 8.0f, 8.0f};
    DrawSdfBox(Rectangle{m, m, l.panelWidth, l.panelHeight}, panel, false);
    text.Label("Diagnostic", U, m + 10.0f, 0.6f * S, kText, 19.0f);
    text.Right(detail::DebugFormat("%d × %d · F3", GetScreenWidth(), GetScreenHeight()), U + 0.5f * S, m + 15.0f,
               0.5f * S);
    DrawHeadline(l, f, text);
    // The headline has to be drawn before the scissor starts. Left in the queue, it would go out
    // with the sections' text and be clipped away, as it lies above the content area.
    text.Flush();

    const float T = l.contentTop;
    const float V = l.visibleHeight;
    const float F = std::min(V * 0.25f, 16.0f);
    // Each fade is as long as the content hidden on its side, up to F: 5 pixels of scroll give a
    // 5-pixel fade at the top, and at either end of the range that side has none.
    const ScrollFadeEdges fades{std::min(l.scroll, F), std::min(l.overflow - l.scroll, F)};
    const Rectangle content{U, T, S, V};
    const auto& backend = ScrollFadeBackend();
    // Capture runs before any section is painted, and only when an edge fades and the backend
    // offers it; -1 stands for no capture and skips the finish call.
    const int slot = S > 0.0f && (fades.start > 0.0f || fades.end > 0.0f) && backend.capture
                         ? backend.capture(content, ScrollAxis::Vertical, fades)
                         : -1;
    BeginScissorMode(static_cast<int>(U), static_cast<int>(T), static_cast<int>(S), static_cast<int>(V));
    for (size_t i = 0; i < l.sections.size(); ++i) {
        const DebugPanelRect& s = l.sections[i];
        // Sections wholly above or below the visible area are skipped. One that shows partly is
        // drawn in full and the scissor cuts it.
        if (T < s.y + s.height && s.y < T + V) DrawSection(static_cast<int>(i), s, f, hud, text);
    }
    // Section text has to go out while the scissor is still active, or it would spill over the
    // headline and footer.
    text.Flush();
    // Nothing drawn inside the scissor may wait in the HUD batch past its end.
    EndHudBatch();
    EndScissorMode();
    // Called with the same slot and fades as the capture, once the sections are complete and the
    // scissor no longer limits drawing.
    if (slot >= 0 && backend.finish) backend.finish(slot, fades);

    if (l.overflow > 0.0f) {
        // The thumb takes the visible share of the track: 532 of 662 pixels gives about 428,
        // leaving 104 to travel. The floor of 18 keeps it visible when the content is far longer
        // than the view.
        const float thumb = std::max(V * V / (l.overflow + V), 18.0f);
        const float position = l.overflow > 0.0f ? l.scroll / l.overflow : 0.0f;
        DrawRectangleRec(Rectangle{m + l.panelWidth - 7.0f, T + (V - thumb) * position, 3.0f, thumb}, kCyan);
    }
    const float footer = m + l.panelHeight - 20.0f;
    text.Label(l.overflow > 0.0f ? "Molette / Pg préc. / Pg suiv. pour défiler"
                                 : "Dernière frame terminée · historique 6 s",
               U, footer, 0.68f * S, kMuted);
    text.Right("n/d = non disponible", U + 0.67f * S, footer, 0.33f * S);
    // The footer was queued after the scissor ended, so it needs its own flush, and that has to
    // come before the panel is closed.
    text.Flush();
    EndDebugPanel();
}

}  // namespace infra::ui
