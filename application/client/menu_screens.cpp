// Placeholders until the menu, settings, pause and connecting screens are
// built: those screens draw nothing and take no input.

#include "application/client/menu_screens.h"

namespace application::client::internal {

bool HandleMenuScreens(ClientContext&) { return false; }
void HandleConnectingScreen(ClientContext&) {}
bool IsPauseRequested(ClientContext&) { return false; }

}  // namespace application::client::internal
