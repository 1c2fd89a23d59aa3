#pragma once

// The shop screens' shared pieces: the balance text, the credits block of the
// catalogue footer, and the shop page's one interaction record.

#include <array>
#include <cstdint>
#include <string>

#include "application/client/menus/menu_view.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop {

// One scrolling list's offset and its scrollbar drag.
struct Scroll {
    float offset = 0.0f;
    float drag_anchor = 0.0f;
    bool dragging = false;
};

inline constexpr int kCategoryCount = 5;

// What the shop page remembers between frames, for one signed-in account.
struct Interaction {
    std::string account_id;
    std::string checkout_offer_id;  // empty while no checkout is open
    std::string pending_offer_id;   // an offer another page asked to open
    std::array<std::string, kCategoryCount> selected_offer_ids{};
    std::array<Scroll, kCategoryCount> category_scrolls{};
    Scroll detail_scroll;
    std::array<Rectangle, kCategoryCount> tab_rects{};
    int32_t category = 0;
    int32_t checkout_price = -1;  // the price when the checkout opened
    bool detail_open = false;
    bool focus_return = false;
    bool page_focus_request = false;  // focus to the detail's close button next frame
    bool checkout_focus_request = false;
    bool return_on_back = false;
    bool opened_from_outside = false;
    bool detail_focus_request = false;  // focus to the detail's primary button next frame
    bool opened_from_featured = false;
};

// The one record of the run.
Interaction& ShopInteraction();

// "Illimité" for a signed-in administrator whose shop gives everything for
// free without a reward; else the amount's digit groups and the currency.
std::string FormatShopBalance(const application::client::MenuViewState& view, int balance);
// The same without the currency's word, for a place that shows the credit mark.
std::string FormatShopBalanceFigure(const application::client::MenuViewState& view, int balance);

// The balance, and beside it or below it the shop's status line or its
// reward progress.
void DrawCredits(const application::client::MenuViewState& view, Rectangle area, float scale);

namespace detail {

struct CreditsLayout {
    Rectangle label{};    // "SOLDE DISPONIBLE"
    Rectangle mark{};
    Rectangle balance{};
    Vector2 status{};     // top-left of the status line
    float statusWidth = 0.0f;
};
CreditsLayout ResolveCreditsLayout(Rectangle area, float scale);

// The play time a reward still needs: "20 min", "1 h 2 min", translated.
std::string RemainingPlayTime(int32_t confirmedSeconds, int32_t targetSeconds);

}  // namespace detail

}  // namespace infra::ui::shop
