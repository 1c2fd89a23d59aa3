#pragma once

// One offer of the shop catalogue drawn as a card: the large hero card and
// the two featured cards above the tabs, and the grid cards below them; with
// the shop's one-line text, its price badge and the shop's colours.

#include <cstdint>
#include <string>
#include <string_view>

#include "application/client/menus/menu_view.h"
#include "infra/ui/pages/shop_balance.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop {

inline constexpr Color Ivory{255, 248, 236, 255};
inline constexpr Color Quiet{180, 193, 197, 255};
inline constexpr Color OwnedInk{180, 215, 204, 255};
inline constexpr Color PriceInk{248, 223, 172, 255};

enum class Card : int32_t { Hero = 0, Featured = 1, Grid = 2 };

struct Badge {
    std::string price;  // digit groups: "1 750"
    bool owned = false;
};

// The digits in groups of three from the right: 1234567 gives "1 234 567".
std::string GroupDigits(int value);

// One line at 1.276 × size bold or 1.172 × size regular, shrunk to the
// rectangle's width, left-aligned and centred vertically.
void Label(const char* text, Rectangle rect, float size, Color color, bool bold, float spacing);

// The credit mark and the price; an owned badge wide enough adds a check mark.
void DrawBadge(const Badge& badge, Rectangle rect, float size);

// Draws the card and answers true on the frame it is activated. Only a live
// card (interactive, no checkout open) takes focus, hover and clicks.
bool DrawCard(const application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
              Rectangle card, Card style, float posterHeight, const std::string& selectedId, Interaction& interaction,
              bool interactive);

namespace detail {
// The check mark needs 29 pixels beside 0.9 × size.
bool BadgeShowsCheck(const Badge& badge, Rectangle rect, float size);
// Where a grid card fits its piece's picture.
Rectangle GridArtBox(Rectangle card, float posterHeight, std::string_view art);
}  // namespace detail

}  // namespace infra::ui::shop
