#pragma once

// The menu's pages: which may be opened, where back leads, how the current
// page and its back trail change, and the UI pointer.

#include "application/client/session/client_context.h"

namespace application::client::internal {

// Pages that need play access, as a mask of page numbers.
inline constexpr uint32_t kPlayAccessPages = 0x5296;
// Pages open to a signed-out player who may play locally.
inline constexpr uint32_t kLocalPlayPages = 0x1296;
// Pages open whenever the account checks run.
inline constexpr uint32_t kAlwaysOpenPages = 0x8108;

bool InPageMask(uint32_t mask, MenuPage page);
// An update being downloaded or installed keeps the player out of play.
bool UpdateLockHolds(const MenuUiState& menu);
void NavigateToMenuPage(MenuUiState& menu, MenuPage target, bool back, bool keepTrail);
bool CanOpenMenuPage(const ClientContext& ctx, MenuPage page);
MenuPage MenuReturnPage(const ClientContext& ctx);
void UpdateUiMouse(ClientContext& ctx);
bool IsAcceptPressed(const ClientContext& ctx);
bool IsBackNavigationHeld(const ClientContext& ctx);

}  // namespace application::client::internal
