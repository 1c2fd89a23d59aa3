#pragma once
// A menu picture cropped to cover its rectangle, drawn with the top-left and
// bottom-right corners cut.
#include <array>

#include "raylib_core/raylib.h"

namespace infra::ui {

void DrawMenuIllustration(Texture texture, Rectangle source, Rectangle dest, float cut, Color tint);

namespace detail {
// The centred part of source with dest's aspect ratio.
Rectangle CoverSource(Rectangle source, Rectangle dest);
// The six corners, clockwise from the end of the top-left cut.
std::array<Vector2, 6> IllustrationOutline(Rectangle dest, float cut);
}  // namespace detail

}  // namespace infra::ui
