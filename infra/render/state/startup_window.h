#pragma once

namespace infra {

namespace render_internal {

// Set from the client's start until its first menu frame, while the window
// may still be the hidden start-up one.
bool& AwaitingFirstClientMenu();
bool StartupWindowHidden();
// Draws what is batched into the hidden back buffer, then maps the window.
void ShowStartupWindow();

}  // namespace render_internal

// Shows the hidden start-up window before a present, without ending the start-up.
void RevealClientWindowForPresent();

}  // namespace infra
