#pragma once

// The HUD model drawn with the game: feed lines, banner, expressions, the
// emote wheel, cosmetics and the diagnostics overlay's figures.

#include <array>
#include <cstdint>
#include <string>

#include "application/cosmetic_messages.h"
#include "core/input.h"

namespace application::client {

enum class HudEventKind : uint8_t {
    Elimination = 0,
    PlayerJoined = 1,
    PlayerLeft = 2,
};

struct HudState {
    std::string bannerText;
    float bannerTime = 0.0f;  // seconds left; reaching 0 clears the text
    std::array<CosmeticLoadout, core::kMaxPlayers> loadouts{};
    uint16_t capability = 0;  // the expression level the server accepted
    bool wheelOpen = false;
    bool portalModeActive = false;
    float diagnosticsScroll = 0.0f;  // 0..1
    bool showFps = true;
    bool showDebugUi = false;
};

}  // namespace application::client
