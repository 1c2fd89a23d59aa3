#pragma once
// The frame of every full-screen menu page: BeginPageShell starts the raylib
// and UI frames, lays the page out, paints its background, cuts itself short
// for an open confirmation dialog, starts the page's focus and draws the
// back control and the title; EndPageShell draws the entrance veil, ends the
// focus and UI frame and the raylib frame. The shell writes only the back
// request into the actions. Main thread only.
#include "application/client/menus/menu_view.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/page_layout.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// backPage is where the back control leads without a return page; hub picks
// the hub style over the classic one. The int and first bool are unused.
PageLayout BeginPageShell(application::client::MenuViewState& view, const char* title, int,
                          application::client::MenuActions& actions, bool, application::client::MenuPage backPage,
                          bool hub);
// The tutorial is unused for now and may be null.
void EndPageShell(const application::client::TutorialView* tutorial);

// A compact launch button that takes a focus target; true when clicked or
// accepted, after the click sound.
bool PageNavItem(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool selected, bool enabled);

// A text link with an optional icon and its underline; true when enabled and
// clicked or accepted. Without width or height it neither draws nor registers.
bool PageTextLink(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool selected, bool enabled,
                  bool alignRight);

// A panel saying a page has nothing to show: icon, title and a paragraph.
void PageEmptyState(Rectangle bounds, const char* title, const char* text, MenuIcon icon, float scale);

namespace detail {
enum class PageGroup { Plain, Sidebar, Setup };
// The group of a page in the hub style.
PageGroup HubPageGroup(application::client::MenuPage page);
// The back control's answer: the return page when there is one and the page
// is not its own back page, else the back page.
void RequestBack(const application::client::MenuViewState& view, application::client::MenuPage backPage,
                 application::client::MenuActions& actions);
// The veil over a fresh page, elapsed seconds after the page changed.
float EntranceVeilAmount(double elapsed);
// The clock of the entrance animation; null restores raylib's.
void SetPageShellClock(double (*clock)());
}  // namespace detail

}  // namespace infra::ui
