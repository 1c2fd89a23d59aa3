/*
 * Decides which menu pages may open and where going back leads, and tracks the pointer and
 * navigation keys. NavigateToMenuPage maintains backTrail, a list of pages that normally ends with
 * the current one. MenuReturnPage reads the page before it and passes it through CanOpenMenuPage,
 * because access can change after a page was visited. Access in turn depends on the update lock,
 * the account state and the page masks.
 */
#include "application/client/menus/menu_pages.h"

#include <algorithm>

#include "application/client/session/client_flows.h"

namespace application::client::internal {

// The range test comes first because shifting by a negative or too large count is undefined. Page
// 3 tests bit value 8.
bool InPageMask(uint32_t mask, MenuPage page) {
    return page >= 0 && page < kMenuPageCount && (mask & (1u << static_cast<unsigned>(page))) != 0;
}

// A known version locks in every state except 2; without one, only states 4 and 5 lock. State 0
// therefore locks or not depending on updateVersion.
bool UpdateLockHolds(const MenuUiState& menu) {
    if (!menu.updateVersion.empty()) return menu.updateState != 2;
    return menu.updateState == 4 || menu.updateState == 5;
}

void NavigateToMenuPage(MenuUiState& menu, MenuPage target, bool back, bool keepTrail) {
    if (target == menu.currentPage) return;
    std::vector<MenuPage>& trail = menu.backTrail;
    if (back) {
        const size_t n = trail.size();
        if (n >= 2 && trail[n - 1] == menu.currentPage && trail[n - 2] == target) {
            // With trail {4, 7, 9} on page 9, going back to 7 leaves {4, 7}.
            trail.pop_back();
        } else if (menu.currentPage == kAccountPage && (trail.empty() || trail.back() == target)) {
            // The sign-in page is a detour: its trail is kept for the way back.
        } else {
            // The move does not follow the trail, so its entries no longer describe how the player
            // got here.
            trail.clear();
        }
    } else if (keepTrail) {
        // A trail that does not end on the current page is stale and restarts from that page.
        if (trail.empty() || trail.back() != menu.currentPage) trail.assign(1, menu.currentPage);
        const auto found = std::find(trail.begin(), trail.end(), target);
        if (found != trail.end()) {
            // Returning to a page already listed cuts the trail after it: {4, 7, 9} with target 7
            // becomes {4, 7}. No page is listed twice, so the trail cannot grow with each loop.
            trail.erase(found + 1, trail.end());
        } else {
            trail.push_back(target);
        }
    } else {
        trail.clear();
    }
    menu.currentPage = target;
}

bool CanOpenMenuPage(const ClientContext& ctx, MenuPage page) {
    const bool locked = UpdateLockHolds(ctx.menu);
    // Tested before the account, so the lock also applies when there is no account port.
    if (locked && InPageMask(kPlayAccessPages, page)) return false;
    if (!locked && page == kDevelopmentServersPage && !IsAdministrator(ctx.accountState)) return false;
    if (ctx.account == nullptr) return true;
    if (CanPlayPublic(ctx.accountState)) return true;
    if (page == kHomePage || page == 5 || page == kAccountPage) return true;
    if (page < 0 || page >= kMenuPageCount) return false;
    if (InPageMask(kAlwaysOpenPages, page)) return true;
    // Reached only without public play: local play then opens just the pages in its mask.
    return CanPlayLocal(ctx.accountState) && InPageMask(kLocalPlayPages, page);
}

MenuPage MenuReturnPage(const ClientContext& ctx) {
    const MenuUiState& menu = ctx.menu;
    const MenuPage current = menu.currentPage;
    if (current == 13 || current == kDevelopmentServersPage) return kPlayHubPage;
    if (current == kAccountPage) {
        return CanOpenMenuPage(ctx, menu.signInReturnPage) ? menu.signInReturnPage : kHomePage;
    }
    const std::vector<MenuPage>& trail = menu.backTrail;
    // Trusts the trail only when it ends on the current page; otherwise the fixed rules below
    // choose.
    if (trail.size() >= 2 && trail.back() == current) {
        const MenuPage previous = trail[trail.size() - 2];
        return CanOpenMenuPage(ctx, previous) ? previous : kHomePage;
    }
    if (current == kMapsPage) return menu.mapsReturnPage;
    if (current == kHomePage || current == 2 || current == kPlayHubPage) return kHomePage;
    // The play hub is not offered as a way back while the lock holds.
    if (UpdateLockHolds(menu)) return kHomePage;
    if (ctx.account == nullptr || CanPlayPublic(ctx.accountState) || CanPlayLocal(ctx.accountState)) {
        return kPlayHubPage;
    }
    return kHomePage;
}

void UpdateUiMouse(ClientContext& ctx) {
    const core::Vec2 previous = ctx.uiPointer;
    const core::Vec2 position = ctx.input != nullptr ? ctx.input->GetMousePosition() : core::Vec2{-1.0f, -1.0f};
    const bool focused = ctx.runtime == nullptr || ctx.runtime->IsWindowFocused();
    const float width = ctx.display != nullptr ? static_cast<float>(ctx.display->ScreenWidth()) : 0.0f;
    const float height = ctx.display != nullptr ? static_cast<float>(ctx.display->ScreenHeight()) : 0.0f;
    // Without a display, width and height are 0 and no position passes. Without a runtime the
    // window counts as focused.
    const bool valid = focused && ctx.input != nullptr && ctx.input->IsPointerInsideWindow() && position.x >= 0.0f &&
                       position.x < width && position.y >= 0.0f && position.y < height;
    if (!valid) {
        ctx.uiPointer = {-1.0f, -1.0f};
        ctx.uiPointerDelta = {};
        ctx.uiPointerValid = false;
        return;
    }
    // The first valid frame reports no movement. Measured from the (-1, -1) marker, a pointer
    // entering at (300, 200) would seem to jump by (301, 201).
    ctx.uiPointerDelta = ctx.uiPointerValid ? position - previous : core::Vec2{};
    ctx.uiPointer = position;
    ctx.uiPointerValid = true;
}

bool IsAcceptPressed(const ClientContext& ctx) {
    return ctx.input != nullptr && (ctx.input->IsKeyPressed(UiKey::Enter) || ctx.input->GetGamepadFrame().accept);
}

// Reads the held state, so it stays true for as long as the key or button is down, unlike the
// press test in IsAcceptPressed.
bool IsBackNavigationHeld(const ClientContext& ctx) {
    return ctx.input != nullptr && (ctx.input->IsKeyDown(UiKey::Escape) || ctx.input->GetGamepadFrame().back_held);
}

}  // namespace application::client::internal
