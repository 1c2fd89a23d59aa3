#pragma once
// The HUD driver reaches the tutorial's HUD layer, the ranked waiting lobby
// and the managed-match strip through this header.
#include <array>

#include "application/client/view/hud_state.h"
#include "application/colorway.h"
#include "application/cosmetic_messages.h"
#include "infra/ui/hud/managed_match_hud.h"
#include "infra/ui/menus/ranked_waiting_lobby.h"
#include "infra/ui/setup/tutorial_screen.h"
#include "raylib_core/raylib.h"
