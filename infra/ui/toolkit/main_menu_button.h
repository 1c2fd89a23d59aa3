#pragma once
// The hub's launch button: an angled panel with an icon and a label, copper
// when primary, smaller inside when compact. It registers no focus target:
// the caller does and hands the focus in. Main thread only.
#include "infra/ui/toolkit/hub_art.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// True when enabled and clicked, after the click sound.
bool MainMenuButton(Rectangle bounds, const char* label, MenuIcon icon, float scale, bool primary, bool enabled,
                    bool focused, bool compact, bool selected);

namespace detail {
// The two cut corners (top left, bottom right) of a launch button.
float LaunchButtonCut(Rectangle bounds, float scale);
}  // namespace detail

}  // namespace infra::ui
