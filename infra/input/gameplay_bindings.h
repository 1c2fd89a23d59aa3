#pragma once

// The eleven rebindable gameplay bindings and the gameplay input sampled from
// them, over raylib's keyboard and mouse. Process-wide, main thread only.

#include <string>

#include "application/client/view/ui_input.h"

namespace infra {

application::client::GameplayKeyBindings DefaultGameplayKeyBindings();
application::client::GameplayKeyBindings& GetGameplayKeyBindings();
void SetGameplayKeyBindings(const application::client::GameplayKeyBindings& bindings);

// The binding went down this frame; false for a slot outside 0..10.
bool IsGameplayBindingPressed(application::client::GameplayBinding binding);
// All zero unless the mouse is captured and the window focused.
application::client::GameplayInput PollGameplayInput();
// For the fitting room: only while the mouse is free and the window focused.
application::client::GameplayInput PollFittingRoomInput();
void SetFittingRoomGamepad(const application::client::GamepadFrame& frame);
application::client::GamepadFrame& FittingRoomGamepad();

// The first key pressed this frame, else 1000 plus the lowest mouse button
// pressed, else 0.
int PollPressedBindingKey();
// The player-facing name of a binding code (translated).
std::string DescribeInputBinding(int code);

}  // namespace infra
