// Placeholders until the menu, settings, pause and connecting screens are
// built: those screens draw nothing and take no input.

#include "application/client/menu_screens.h"

namespace application::client::internal {

bool HandleMenuScreens(ClientContext&) { return false; }
void HandleConnectingScreen(ClientContext&) {}
bool IsPauseRequested(ClientContext&) { return false; }

SettingsActions DrawSettingsScreenUi(ClientContext& ctx, bool) {
    MenuViewState view;
    SettingsActions actions;
    if (ctx.render != nullptr) ctx.render->RenderSettings(view, actions);
    return actions;
}

}  // namespace application::client::internal
