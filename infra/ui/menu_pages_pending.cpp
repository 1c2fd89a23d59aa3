// The pages whose screens are not written yet: each draws an empty frame in
// the menu ink, with its own focus step and the frame's present passes, so
// that the dispatcher's services (the home departure's fade above all) run
// on them as on any page.
#include "infra/ui/menu_pages.h"
#include "infra/ui/menu_style.h"
#include "infra/ui/modern_menu.h"
#include "infra/ui/ui_frame.h"

namespace infra::ui {

namespace {

void EmptyFrame(application::client::MenuViewState& view) {
    BeginDrawing();
    ClearBackground(menu_style::Ink);
    BeginFrame(Vector2{view.pointer.x, view.pointer.y}, view.input.pointerDown, view.input.primaryPressed,
               view.input.primaryReleased);
    BeginModernMenu(view, view.currentPage);
    EndModernMenu();
    EndFrame();
    EndDrawing();
}

}  // namespace

void DrawCustomizationScreen(application::client::MenuViewState& view, application::client::MenuActions&, bool) { EmptyFrame(view); }

}  // namespace infra::ui
