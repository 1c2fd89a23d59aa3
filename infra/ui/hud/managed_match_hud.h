#pragma once
// The score strip of a service-run match at the top of the game screen (round
// and match clock, score or player count, time left) and the waiting card
// while the players gather, count down or wait for a returning duellist.
// Drawn from the HUD model's managed-match view alone; main thread only.
#include <string>
#include <vector>

#include "application/client/menus/menu_view_records.h"
#include "raylib_core/raylib.h"

namespace infra::ui {

// Nothing without a match state.
void DrawManagedMatchHud(const application::client::ManagedMatchView& view);

namespace detail {

// One text centred in its rectangle and shrunk to its width, in the bold face.
struct ManagedHudText {
    std::string text;
    Rectangle rect{};
    float size = 0.0f;
    Color color{};
};

// Everything the HUD draws, in drawing order within each part.
struct ManagedHudLayout {
    bool shown = false;
    Rectangle strip{};
    Rectangle dividers[2]{};
    std::vector<ManagedHudText> stripTexts;  // round, clock, middle, right label, right value
    bool card = false;
    Rectangle cardRect{};
    std::vector<ManagedHudText> cardTexts;  // title, line
    Rectangle barTrack{};
    Rectangle barFill{};
};

ManagedHudLayout ResolveManagedHudLayout(const application::client::ManagedMatchView& view, float width, float height);

}  // namespace detail

}  // namespace infra::ui
