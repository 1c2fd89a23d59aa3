#pragma once
// An option tile: an angled panel with an icon, a bold title and a line of text.
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// True on a click while enabled. reserve keeps room at the title's right end.
bool MenuSessionChoice(Rectangle rect, const char* title, const char* text, MenuIcon icon, float scale,
                       bool highlighted, bool enabled, bool emphasised, float reserve);

}  // namespace infra::ui
