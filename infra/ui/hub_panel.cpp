/*
 * Draws a panel in two layers, a gradient box with an outline and then grain inset within it, with
 * every measure scaled by one factor.
 */
#include "infra/ui/hub_panel.h"

#include <algorithm>

#include "infra/ui/hub_art.h"
#include "infra/ui/menu_style.h"
#include "infra/ui/sdf_box.h"

namespace infra::ui {

void DrawHubContentPanel(Rectangle rect, Color from, Color to, float s) {
    Modifier panel;
    panel.fill = from;
    panel.fillEnd = to;
    panel.gradientAngle = 130.0f;
    panel.borderTop = panel.borderRight = panel.borderBottom = panel.borderLeft = hub_style::Outline;
    // The outline never gets thinner than one pixel: at scale 0.5 the radius shrinks to 3.5 but
    // the border stays 1.
    const float border = std::max(s, 1.0f);
    panel.borderWidths = {border, border, border, border};
    const float radius = 7.0f * s;
    panel.radii = {radius, radius, radius, radius};
    DrawSdfBox(rect, panel, false);
    const float inset = 4.0f * s;
    DrawHubGrain(Rectangle{rect.x + inset, rect.y + inset, rect.width - 2.0f * inset, rect.height - 2.0f * inset},
                 6.0f * s);
}

}  // namespace infra::ui
