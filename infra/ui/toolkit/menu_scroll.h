#pragma once
// Vertical scroll areas of the menus: Begin clips hit-testing and drawing to
// the area and returns the room left of its scrollbar gutter; the caller draws
// its content shifted up by the offset it owns; End keeps the focus in view,
// applies the wheel, page keys and scrollbar, clamps the offset and draws the
// scrollbar. Areas nest. Main thread only.
#include "raylib_core/raylib.h"

namespace infra::ui {

Rectangle BeginMenuScroll(Rectangle view, float offset);
// view as given to the matching begin; contentHeight is the whole content's height.
void EndMenuScroll(Rectangle view, float& offset, float contentHeight);

}  // namespace infra::ui
