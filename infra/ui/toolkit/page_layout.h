#pragma once
// The rectangles of a menu page computed from the window size alone: a design
// canvas of 1672 × 941 scaled into wide windows, a single column otherwise,
// optionally under the global header, and the hub pages' variant.
#include "raylib_core/raylib.h"

namespace infra::ui {

struct PageLayout {
    float scale = 0.0f;
    bool stacked = false;  // the sidebar sits above the body
    Rectangle content{};
    Rectangle title{};
    Rectangle back{};
    Rectangle profile{};
    Rectangle brand{};
    Rectangle sidebar{};
};

PageLayout ResolvePageLayout(float width, float height, bool header);
PageLayout ResolveHubPageLayout(float width, float height);
// The body widened over the sidebar's place.
Rectangle PageContentWithoutSidebar(const PageLayout& layout);

}  // namespace infra::ui
