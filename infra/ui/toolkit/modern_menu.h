#pragma once
// The menus' keyboard and gamepad focus: its movement, the registration of
// the controls, the questions widgets ask of the
// focus, the end of a UI frame, the menu scissor in whole pixels and the
// reduced-motion preference. Main thread only.
#include "application/client/menus/menu_view.h"
#include "infra/render/state/menu_interaction.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

MenuInteraction& MenuInteractionState();

// The UI frame of a menu screen from its view's pointer and primary button.
void BeginMenuFrame(const application::client::MenuViewState& view);

// The focus step of one menu frame, around its widgets: Begin moves the focus
// over the previous frame's targets by the view's navigation input (menus 0
// to 15 keep their own focus), End puts a focus past the last control back
// on the first.
void BeginModernMenu(const application::client::MenuViewState& view, int menuIndex);
void EndModernMenu();

// The control's focus index in this frame, or -1 when disabled (then no
// index is taken). A press inside the clipped rectangle focuses the control
// with the focus hidden.
int RegisterMenuControl(Rectangle rect, bool enabled, bool ownsHorizontal);
// Both answer only while the focus is shown.
bool MenuControlFocused(int index);
bool MenuControlAccepted(int index);

// Ends the press once the button is up, runs the present passes and draws
// the menu cursor last.
void EndFrame();

// A scissor over every pixel the rectangle touches.
void ApplyMenuScissor(Rectangle rect);

void SetMenuMotionPreference(bool reduced);
bool MenuMotionReduced();

namespace detail {
struct ScissorBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
// Near edges floored, far edges rounded up; negative sizes give 0.
ScissorBox MenuScissorBox(Rectangle rect);
}  // namespace detail

}  // namespace infra::ui
