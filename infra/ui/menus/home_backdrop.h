#pragma once
// The home page's backdrop under its controls: the film layer, its shade and
// the wordmark. A still backdrop is drawn once into a colour target and copied
// to the screen on the frames after it, until its picture, shade, wordmark or
// size changes.
// Main thread only.
#include "infra/ui/menus/home_cinema_screen.h"
#include "raylib_core/raylib.h"

namespace infra::ui::home {

// The picture, then the shade of `strength`, over width × height, then the
// wordmark in `brand` unless it is empty.
void DrawHomeBackdrop(const CinemaPicture& picture, float width, float height, float strength, Rectangle brand);
// Releases the kept backdrop; the next still frame draws it again.
void UnloadHomeBackdrop();

namespace detail {
// True when the last DrawHomeBackdrop copied the kept backdrop instead of drawing it.
bool HomeBackdropCopied();
}  // namespace detail

}  // namespace infra::ui::home
