#pragma once
// HUD layers whose drawing is still to come: the ranked waiting lobby, the
// managed-match strip and the tutorial layer.
// They are called where the HUD places them and draw nothing yet.
#include <array>

#include "application/client/hud_state.h"
#include "application/colorway.h"
#include "application/cosmetic_messages.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// A ranked match's waiting phases (0, 1 and 3).
bool RankedLobbyVisible(const application::client::ManagedMatchView& view);
// True when the lobby holds the screen; nothing of the lobby is drawn yet.
bool DrawRankedWaitingLobby(const application::client::ManagedMatchView& view, bool acceptInput, int gamepadSteps,
                            const std::array<application::CosmeticLoadout, 16>& loadouts);
void DrawManagedMatchHud(const application::client::ManagedMatchView& view);
void DrawTutorialHud(const application::client::TutorialView& view);

}  // namespace infra::ui
