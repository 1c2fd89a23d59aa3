#pragma once
// The HUD's centred status panel: why the local player is not simply playing
// (round over, captured, spectating, respawning), else the short banner.
// Also the slot names the HUD's panels share and the way they show texts that
// came over the network.
#include <string>
#include <string_view>

#include "application/client/view/hud_state.h"
#include "infra/draw/hud_text.h"
#include "raylib_core/raylib.h"

namespace core {
struct GameState;
}

namespace infra::ui {

void DrawHudStatus(const core::GameState& state, const application::client::HudState& hud, int localPlayer);

// The scoreboard is closed, nobody is watched, the round goes on and the local
// player is alive, free and has the grenade magazine.
bool HudGrenadeMagazineShown(const core::GameState& state, const application::client::HudState& hud,
                             int localPlayer);

namespace detail {

// Phases 0, 1 and 3 of a managed match: its own HUD holds the screen.
bool ManagedPhaseOwnsHud(const application::client::HudState& hud);

// The account name the HUD knows for the slot, else the player's own name,
// else the translated "Joueur"; shown through HudDisplayText.
std::string HudSlotName(const core::GameState& state, const application::client::HudState& hud, int slot);

enum class HudStatusKind { None, RoundOver, Captured, Spectator, Respawn, Banner };

struct HudStatusPlan {
    HudStatusKind kind = HudStatusKind::None;
    std::string title;
    std::string line;    // the banner's fitted text for a banner
    std::string detail;  // empty: no third line
    Rectangle panel{};
    bool large = false;
};

// What DrawHudStatus shows on a screen of that size.
HudStatusPlan PlanHudStatus(const core::GameState& state, const application::client::HudState& hud, int localPlayer,
                            float screenWidth, float screenHeight);

}  // namespace detail

}  // namespace infra::ui
