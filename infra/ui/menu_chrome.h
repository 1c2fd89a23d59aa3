#pragma once
// Menu chrome shared by several screens: the brand word mark. Main thread only.
#include "raylib_core/raylib.h"

namespace infra::ui {

// The word mark of the main-menu art scaled into the rectangle, left-aligned
// and centred vertically; without it the brand's name fitted in bold at
// 0.7 × the height. Nothing for a rectangle without positive size.
void DrawMenuBrand(Rectangle rect, Color tint);
void DrawMenuBrand(Rectangle rect);

}  // namespace infra::ui
