#pragma once
// The development servers page's rectangles for its content area: a header
// line, the list of server rows (scrolled when they do not fit), a detail
// panel with the join button under them, the empty-state panel and the
// notice line. A pure function of the area, the scale, the number of servers,
// the scroll offset and whether a notice shows.
#include <vector>

#include "raylib_core/raylib.h"

namespace infra::ui {

inline constexpr int kDevelopmentServersPage = 14;
// The join request among the actions' development server requests.
inline constexpr int kJoinDevelopmentServerRequest = 2;

struct DevelopmentServersLayout {
    Rectangle header{};
    Rectangle list{};  // the list's viewport
    Rectangle detail{};
    Rectangle detailTitle{};
    Rectangle detailText{};
    Rectangle join{};
    Rectangle empty{};
    Rectangle notice{};
    std::vector<Rectangle> rows;  // scrolled by the offset
    float scale = 0.0f;
    float contentHeight = 0.0f;  // all rows
    bool scrolls = false;        // the rows do not fit the list
    bool compact = false;        // narrow: the join button spans the detail panel
};

DevelopmentServersLayout ResolveDevelopmentServersLayout(Rectangle area, float scale, int count, float scroll,
                                                         bool notice);

}  // namespace infra::ui
