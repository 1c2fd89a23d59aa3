#pragma once

// The view model of the menu-like screens, built from the client state
// record, and the copy of its settings edit buffers back into it.

#include "application/client/session/client_context.h"

namespace application::client::internal {

MenuViewState BuildMenuViewState(const ClientContext& ctx, bool pointerDown);
// Fills the pointer and the frame's menu input; a back press reports nothing else.
void ProjectMenuInput(MenuViewState& view, const ClientContext& ctx, bool pointerDown);
void StoreMenuViewSettings(ClientContext& ctx, const MenuViewState& view);

}  // namespace application::client::internal
