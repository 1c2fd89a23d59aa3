#pragma once
// Menu page 9, the map library: three tabs (built-in, personal, favourites),
// a search over the display names, six cards a page with a pager and a
// favourite heart each, and the chosen map's preview with its playable size.
// The tab, page and search live in the toolkit's menu interaction state for
// the whole run. Main thread only.
#include <string>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr int kMapsPage = 9;
inline constexpr int kMapCardsPerPage = 6;
inline constexpr int kMapSearchBytes = 96;

// DrawMapsScreen is declared with the other pages in menu_pages.h.

namespace detail {
// The catalogue indices a tab lists for a search, in catalogue order. Only
// the display name is searched, lowered byte by byte for ASCII letters alone,
// so accented letters match in their own case only. Tab 0 built-in maps, 1
// personal maps, 2 favourites, any other value every map.
std::vector<int> MapsMatches(const application::client::MenuViewState& view, int tab, const std::string& search);
// max(1, ⌈results / 6⌉).
int MapsPageCount(int results);

}  // namespace detail

}  // namespace infra::ui
