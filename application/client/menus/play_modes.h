#pragma once

// The play modes the menu offers and the local configuration each gives.

#include "application/client/menus/menu_view.h"

namespace application::client {

inline constexpr PlayMode kTrainingPlay = 0;
inline constexpr PlayMode kDuelPlay = 1;
inline constexpr PlayMode kCapturePlay = 2;
inline constexpr PlayMode kTutorialPlay = 3;

// Never the tutorial: that mode exists only as the menu's choice.
PlayMode PlayModeFor(const LocalSessionConfig& config);
void ConfigurePlayMode(LocalSessionConfig& config, PlayMode mode);
bool PlayModeAllowsPlayers(PlayMode mode, int count);

}  // namespace application::client
