#include "infra/ui/grenade_picture.h"

#include <algorithm>

#include "infra/render/assets/colorway_palette.h"
#include "infra/ui/hud_batch.h"

namespace infra::ui {

void DrawGrenadePicture(Rectangle rect, application::Colorway colorway) {
    const int family = colorway > 15 ? 0 : (int)colorway;
    // The grenade's projectile shader is not there yet: its disc in the accent.
    DrawHudCircle(Vector2{rect.x + 0.5f * rect.width, rect.y + 0.5f * rect.height},
                  0.18f * std::min(rect.width, rect.height), render_internal::GetColorwayPalette(family).accent);
}

}  // namespace infra::ui
