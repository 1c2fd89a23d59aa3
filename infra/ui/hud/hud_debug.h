#pragma once
// The diagnostics overlay toggled during a match: headline tiles and seven
// sections of frame, submission, population, pass, GPU memory, network and
// simulation figures in the top-left corner, scrolling inside its panel on
// short windows. Its labels are French and are never translated.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "application/client/view/hud_state.h"
#include "application/client/view/render_debug_history.h"
#include "infra/draw/ui_text.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// One kind of render object in the measured frame.
struct DebugObjectCounts {
    uint32_t total = 0;
    uint32_t inView = 0;
    uint32_t drawn = 0;
    bool drawnKnown = false;
};

struct DebugMemoryRow {
    std::string name;
    uint64_t bytes = 0;
};

// Every figure the overlay shows, each with the flag of its source.
struct DebugOverlayFigures {
    bool valid = false;  // a finished frame was measured
    float frameMs = 0.0f;
    float cpuMs = 0.0f;
    float frameP95Ms = 0.0f;
    float frameP99Ms = 0.0f;
    float historySeconds = 0.0f;
    std::vector<application::client::RenderDebugBucket> samples;  // oldest first, at most 120
    bool countersKnown = false;
    uint64_t drawCalls = 0;
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    uint64_t textureBinds = 0;
    uint64_t textureUploads = 0;
    bool panelCountersKnown = false;
    uint64_t panelDrawCalls = 0;
    uint64_t panelTriangles = 0;
    bool gpuTimingSupported = false;
    bool gpuResult = false;
    float gpuMs = 0.0f;
    uint32_t gpuLagFrames = 0;
    bool presentKnown = false;
    float swapMs = 0.0f;
    float limitWaitMs = 0.0f;
    float eventsMs = 0.0f;
    std::array<DebugObjectCounts, 5> objects{};  // players, projectiles, decor, drawings, map shapes
    bool chunksKnown = false;  // terrain chunks read "n/d" while their source is missing
    uint32_t chunksTotal = 0;
    uint32_t chunksSubmitted = 0;
    bool mapBoundsKnown = false;
    Rectangle mapBounds{};
    Rectangle view{};
    std::vector<DebugMemoryRow> memory;  // at most 9
    uint64_t cacheUploads = 0;
    uint64_t bakes = 0;
    bool passesKnown = false;
    std::array<float, 6> passMs{};  // scene begin, map and preparation, portals and haze, effects, players, HUD
    bool presentationKnown = false;
    int32_t fpsLimit = -1;  // -1 automatic, 0 unlimited
    int32_t appliedFps = -1;
    int32_t refreshHz = 0;
    bool focused = true;
    bool inGame = true;
    bool vsyncApplied = false;
    bool swapIntervalKnown = false;
    int32_t swapInterval = 0;
};

// The figures of the renderer's snapshot.
DebugOverlayFigures DebugFiguresFrom(const application::client::RenderDebugSnapshot& snapshot);

// Draws nothing while the HUD model's diagnostics flag is clear. The first
// form shows the renderer's last published snapshot.
void DrawHudDebug(const application::client::HudState& hud);
void DrawHudDebug(const application::client::HudState& hud, const DebugOverlayFigures& figures);

struct DebugPanelRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

namespace detail {

// printf into 192 bytes; longer results are cut.
std::string DebugFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct DebugOverlayLayout {
    bool drawn = false;
    float margin = 0.0f;
    float panelWidth = 0.0f;
    float panelHeight = 0.0f;
    float contentWidth = 0.0f;  // S
    float contentLeft = 0.0f;   // U
    bool wide = false;
    int tileColumns = 0;
    float contentHeight = 0.0f;
    float contentTop = 0.0f;  // T
    float visibleHeight = 0.0f;
    float overflow = 0.0f;
    float scroll = 0.0f;  // the offset in pixels
    std::array<DebugPanelRect, 7> sections{};
};

DebugOverlayLayout LayoutDebugOverlay(float screenWidth, float screenHeight, bool gpuTimingSupported,
                                      float scrollPosition);
// The frame-time graph's full height in ms.
float DebugGraphScale(const DebugOverlayFigures& figures);

// Where the overlay's texts go before they are drawn in a few batches.
struct DebugPanelText {
    std::vector<UiTextRun> runs;
    void Label(const std::string& text, float x, float y, float maxWidth, Color color);
    void Label(const std::string& text, float x, float y, float maxWidth, Color color, float size);
    void Right(const std::string& text, float x, float y, float width);
    void Right(const std::string& text, float x, float y, float width, Color color);
    void Flush();
};

// A headline tile: caption, value and detail stacked in cell `index` of a
// grid of `columns` cells of tileWidth by 56 from (originX, originY).
void OverviewTile(DebugPanelText& text, float originX, float originY, float tileWidth, int columns, int index,
                  const char* caption, const std::string& value, const char* detailText, Color valueColor);
// A row of the population table, its bar drawn at once under the texts.
void PopulationRow(DebugPanelText& text, float panelTop, float left, float width, const char* label,
                   const DebugObjectCounts& counts, int row, bool valid);

void DrawDebugWorld(DebugPanelRect section, const DebugOverlayFigures& figures, DebugPanelText& text);
void DrawDebugPasses(DebugPanelRect section, const DebugOverlayFigures& figures, DebugPanelText& text);

}  // namespace detail

}  // namespace infra::ui
