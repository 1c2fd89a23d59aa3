#pragma once
// HUD layers whose drawing is still to come: the tutorial layer. It is called
// where the HUD places it and draws nothing yet. The HUD driver reaches the
// ranked waiting lobby and the managed-match strip through this header too.
#include <array>

#include "application/client/hud_state.h"
#include "application/colorway.h"
#include "application/cosmetic_messages.h"
#include "infra/ui/managed_match_hud.h"
#include "infra/ui/ranked_waiting_lobby.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

void DrawTutorialHud(const application::client::TutorialView& view);

}  // namespace infra::ui
