#pragma once
// The settings form: six tabs, the scrolling rows of the shown tab, the help
// card and the read-out beside them in wide windows, and the bottom strip
// with the reset link and the save status; the two confirmation dialogs
// replace it while a window size trial or a tab reset waits for an answer.
// It reads the frame's view, edits the fields the client copies back after
// the frame (sliders, typed fields, replay count, frame-limit index) and
// records every other wish in the settings actions. Main thread only, inside
// the caller's UI frame and focus scope.
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/ui/toolkit/page_layout.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// in_game keeps the layout's scale and adds "Retour"; elsewhere the scale is
// held within [0.70, 0.76].
void DrawNativeSettings(application::client::MenuViewState& view, application::client::SettingsActions& actions,
                        const PageLayout& layout, bool in_game);

namespace detail {

float SettingsFormScale(float layoutScale, bool inGame);

struct SettingsTabStrip {
    Rectangle tabs[6]{};
    float height = 0.0f;  // of the card under the tabs
    int columns = 1;
};
SettingsTabStrip SettingsTabGeometry(const PageLayout& layout, float scale);

// The replay counts offered for a stored count, and the one selected.
struct ReplayChoice {
    std::vector<int> counts;
    int selected = 0;
};
ReplayChoice SettingsReplayOptions(int stored);

// Index into the five render scales (50, 67, 75, 85, 100).
int SettingsRenderScaleIndex(int percent);

// The five window sizes, plus "W x H" of the current size when it is none of
// them; selected is the entry of the current size.
struct ResolutionChoice {
    std::vector<std::string> labels;
    int selected = 0;
};
ResolutionChoice SettingsResolutionOptions(int width, int height);

std::vector<std::string> SettingsFpsLabels(const std::vector<int>& limits);

// The graphics API row: the APIs listed, in order, and the status sentence.
struct GraphicsApiRowState {
    std::vector<int> apis;
    int selected = 0;
    std::string sentence;
    bool running = false;      // the chosen API is the running one
    bool unavailable = false;  // the chosen API was probed and cannot start
    bool applies = false;      // "APPLIQUER" is offered
};
GraphicsApiRowState SettingsGraphicsApiRow(const application::client::MenuViewState& view);

// The read-out card's lines for a tab: label and value; a mix line carries
// its level in 0..1, the others -1.
struct ReadoutLine {
    std::string label;
    std::string value;
    float level = -1.0f;
};
struct Readout {
    std::string title;
    std::vector<ReadoutLine> lines;
};
Readout SettingsReadout(const application::client::MenuViewState& view, int tab);

// The clock of the title fade; null restores the drawing library's.
void SetSettingsFormClock(double (*clock)());

}  // namespace detail
}  // namespace infra::ui
