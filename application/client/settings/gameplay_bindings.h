#pragma once

// The eleven rebindable gameplay bindings: labels, reading and writing one
// code, and which bindings may share a key.

#include "application/client/view/ui_input.h"

namespace application::client::internal {

// Translated; "Action inconnue" outside 0 to 10.
const char* GameplayBindingLabel(int binding);
// 0 outside 0 to 10.
int GameplayBindingKeyCode(const GameplayKeyBindings& bindings, int binding);
// Stores any code; false and nothing changed outside 0 to 10.
bool SetGameplayBindingKey(GameplayKeyBindings& bindings, int binding, int code);
void ClearGameplayBindingKey(GameplayKeyBindings& bindings, int binding);
// The lowest binding holding `code` that may not share it with `binding`
// (every binding when `binding` is outside 0 to 10), -1 for none; code 0
// never conflicts.
int FindGameplayBindingIndex(const GameplayKeyBindings& bindings, int code, int binding);
// Unbinds spectate previous, then spectate next, when its key is taken by a
// binding it may not share with.
void ReleaseConflictingSpectatorKeys(GameplayKeyBindings& bindings);

}  // namespace application::client::internal
