#pragma once
// HUD layers whose drawing is still to come: the managed-match strip and the
// tutorial layer. They are called where the HUD places them and draw nothing
// yet. The ranked waiting lobby the HUD draws first comes with them.
#include <array>

#include "application/client/hud_state.h"
#include "application/colorway.h"
#include "application/cosmetic_messages.h"
#include "infra/ui/ranked_waiting_lobby.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

void DrawManagedMatchHud(const application::client::ManagedMatchView& view);
void DrawTutorialHud(const application::client::TutorialView& view);

}  // namespace infra::ui
