#pragma once

// Mouse capture for play, the system cursor over the menus and the pointer as
// the window sees it. Process-wide, main thread only.

#include "core/vec2.h"

namespace infra {

// Capturing hides and locks the cursor (relative motion) and holds mouse
// bindings back until every button has been seen up once.
void SetMouseCaptured(bool captured);
bool IsMouseCaptured();
// The next gameplay poll reports no motion.
void ResetRelativeMouse();
// Hides the system cursor while the focused window holds the pointer, shows it
// otherwise; does nothing while the mouse is captured.
void RefreshMouseCursor();
// The menus draw their own cursor exactly then.
bool UsesSoftwareMenuCursor();
// Window client pixels.
core::Vec2 ReadPointerPosition();
// False when the window has no focus, the pointer left the window (or another
// window covers it) or lies outside the client area.
bool IsPointerInsideWindow();

}  // namespace infra
