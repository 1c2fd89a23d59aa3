/*
 * Crops a picture's source to the shape of its target and draws it as a textured six-corner
 * polygon, leaving the target's size unchanged.
 */
#include "infra/ui/toolkit/menu_illustration.h"

#include <algorithm>

#include "infra/draw/sdf_box.h"

namespace infra::ui {

namespace detail {

// Trims the longer direction equally on both sides. A 400 by 200 source for a square target keeps
// the middle 200 by 200, starting 100 further right. Both heights must be non-zero.
Rectangle CoverSource(Rectangle source, Rectangle dest) {
    const float r = dest.width / dest.height;
    if (source.width / source.height > r) {
        return Rectangle{source.x + (source.width - r * source.height) / 2.0f, source.y, r * source.height,
                         source.height};
    }
    return Rectangle{source.x, source.y + (source.height - source.width / r) / 2.0f, source.width, source.width / r};
}

std::array<Vector2, 6> IllustrationOutline(Rectangle d, float cut) {
    // Limits the cut to half the shorter side: on a 100 by 40 target a cut of 30 becomes 20.
    const float c = std::clamp(cut, 0.0f, std::min(d.width, d.height) / 2.0f);
    return {Vector2{d.x + c, d.y},
            Vector2{d.x + d.width, d.y},
            Vector2{d.x + d.width, d.y + d.height - c},
            Vector2{d.x + d.width - c, d.y + d.height},
            Vector2{d.x, d.y + d.height},
            Vector2{d.x, d.y + c}};
}

}  // namespace detail

void DrawMenuIllustration(Texture texture, Rectangle source, Rectangle dest, float cut, Color tint) {
    // Rejecting empty targets here also protects CoverSource from dividing by zero.
    if (texture.id == 0 || !(dest.width > 0.0f) || !(dest.height > 0.0f)) return;
    const std::array<Vector2, 6> outline = detail::IllustrationOutline(dest, cut);
    DrawUiTexturedPolygon(outline.data(), (int)outline.size(), texture, detail::CoverSource(source, dest), tint);
}

}  // namespace infra::ui
