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
    std::string text;  // digit groups ("1 750"), or the owned state's text
    bool owned = false;
};

// The badge of an offer: its price, or once owned (the service then lists it
// at 0) the state text, so an owned piece never reads as free.
Badge OfferBadge(const application::client::ShopOfferView& offer);

// The badge's width for a text measured bold at `measure`: `base` holds the
// credit mark of a price; an owned badge has the check mark's 16 instead.
float BadgeWidth(const Badge& badge, float base, float measure);

// The digits in groups of three from the right: 1234567 gives "1 234 567".
std::string GroupDigits(int value);

// One line at 1.276 × size bold or 1.172 × size regular, shrunk to the
// rectangle's width, left-aligned and centred vertically.
void Label(const char* text, Rectangle rect, float size, Color color, bool bold, float spacing);

// The credit mark and the price; an owned badge shows its state text after a
// check mark when it is wide enough for one, without the credit mark.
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
