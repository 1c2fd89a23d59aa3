#pragma once

// The shop's catalogue in one scrolling column: the hero and two featured
// cards, the title with the tab's count, the five category tabs, the grid of
// the tab's offers ordered by poster, and the credits footer or a sign-in
// link. It records the player's choices in the shop's interaction state and
// the frame's intents; it never changes the shop.

#include <array>
#include <vector>

#include "application/client/menus/menu_view.h"
#include "infra/ui/pages/shop_balance.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop {

// interactive is false while the offer detail covers the page: the catalogue
// is then a clipped backdrop without focus, hover, clicks or footer.
void DrawCatalog(const application::client::MenuViewState& view,
                 const std::vector<const application::client::ShopOfferView*>& catalogue, Rectangle area, float scale,
                 Interaction& interaction, application::client::MenuActions& actions, bool interactive);

// A menu scroll region that keeps this list's own scrollbar drag.
Rectangle BeginShopScroll(Rectangle area, const Scroll& scroll);
void EndShopScroll(Rectangle area, Scroll& scroll, float contentHeight);

namespace detail {

using OfferList = std::vector<const application::client::ShopOfferView*>;

// "astre", "nacre", "tison" first, then the rest in catalogue order; null
// when there are too few offers.
std::array<const application::client::ShopOfferView*, 3> FeaturedSlots(const OfferList& catalogue);
// The tab's offers ordered by their surface poster, those without one last.
OfferList GridTiles(const OfferList& catalogue, int category);

struct GridMetrics {
    int columns = 0;
    float gap = 0.0f;
    float posterHeight = 0.0f;
    float cardHeight = 0.0f;
};
GridMetrics ResolveGridMetrics(float screenWidth);

struct FeaturedLayout {
    Rectangle hero{};
    Rectangle first{};
    Rectangle second{};
};
FeaturedLayout ResolveFeaturedLayout(float left, float top, float width, float screenWidth);

struct TabMetrics {
    float margin = 0.0f;
    float gap = 0.0f;
    float labelSize = 0.0f;
    float height = 0.0f;
    float mark = 0.0f;
    float markGap = 0.0f;
};
TabMetrics ResolveTabMetrics(float screenWidth);

}  // namespace detail

}  // namespace infra::ui::shop
