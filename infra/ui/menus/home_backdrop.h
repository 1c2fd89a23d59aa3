#pragma once
// The home page's backdrop under its controls: the film layer and its shade.
// A still backdrop is drawn once into a colour target and copied to the
// screen on the frames after it, until its picture, shade or size changes.
// Main thread only.
#include "infra/ui/menus/home_cinema_screen.h"
#include "raylib_core/raylib.h"

namespace infra::ui::home {

// The picture, then the shade of `strength`, over width × height.
void DrawHomeBackdrop(const CinemaPicture& picture, float width, float height, float strength);
// Releases the kept backdrop; the next still frame draws it again.
void UnloadHomeBackdrop();

namespace detail {
// True when the last DrawHomeBackdrop copied the kept backdrop instead of drawing it.
bool HomeBackdropCopied();
}  // namespace detail

}  // namespace infra::ui::home
