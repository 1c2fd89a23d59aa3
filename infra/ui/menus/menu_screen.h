#pragma once
// The menu screen's single entry: it picks the page that draws the frame and
// runs around it what no page does for itself: the present-pass stack, the
// back destination (so that the page a back move led to keeps its state),
// the reset of the blurred backdrop, and the home departure, which captures
// the last home frame and fades it out over the play pages. Main thread only.
#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// One menu frame; the integer is not used.
void DrawMenuScreen(application::client::MenuViewState& view, int, application::client::MenuActions& actions);

// The home departure's present pass: captures on the home page, fades on the
// play pages, releases otherwise.
void DrawHomeDeparture(const application::client::MenuViewState& view, const application::client::MenuActions& actions);
// Releases the captured frame and forgets the arrival.
void ClearHomeDeparture();

namespace detail {

// The functions the dispatcher hands pages to.
struct MenuPageTable {
    float (*home)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*localSetup)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*matchmaking)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*settings)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*release)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*profile)(application::client::MenuViewState&, application::client::MenuActions&, bool) = nullptr;
    void (*playHub)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*customization)(application::client::MenuViewState&, application::client::MenuActions&, bool) = nullptr;
    void (*maps)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*matchResult)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*developmentServers)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
    void (*shop)(application::client::MenuViewState&, application::client::MenuActions&) = nullptr;
};
// The pages of the game; a test installs its own table (null restores them).
const MenuPageTable& GameMenuPages();
void SetMenuPages(const MenuPageTable* pages);

// The back destination recorded after the last frame, and whether the frame
// now drawn is the first one on the page it named.
struct BackDestination {
    application::client::MenuPage page = 0;
    bool set = false;
};
BackDestination PendingBackDestination();
bool LastBackArrival();
void ResetBackDestination();

// The departure's opacity `elapsed` seconds after the fade began; negative
// once the fade is over.
float DepartureAlpha(double elapsed);
// The clock of the fade; null restores GetTime.
void SetDepartureClock(double (*clock)());
// The captured home frame's texture; id 0 when none.
Texture2D DepartureTexture();
// The framebuffer holding it; 0 when none.
unsigned int DepartureFramebuffer();

}  // namespace detail

}  // namespace infra::ui
