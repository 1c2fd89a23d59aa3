#pragma once

// One shop offer opened over the catalogue: its finish, name, artwork,
// description and pieces, the price with the primary button and the line
// saying why it cannot be bought yet; the checkout that replaces the price
// row once the player asked to buy; and the way other pages open an offer.
// The screens only write intents: the shop flow does the buying.

#include <string>
#include <string_view>

#include "application/client/menus/menu_view.h"
#include "infra/ui/pages/shop_balance.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop {

inline constexpr Color Alert{255, 135, 144, 255};

// art is the wide panel's picture column; a width of 0 or less draws the
// picture inline.
void DrawDetail(application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
                Rectangle bounds, float scale, bool compact, application::client::MenuActions& actions,
                Interaction& interaction, Rectangle art);
void DrawCheckout(const application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
                  Rectangle panel, float scale, application::client::MenuActions& actions, Interaction& interaction);

// The primary button of the detail and the checkout; true on the frame it fires.
bool DetailPrimary(Rectangle rect, const char* label, float scale, bool enabled);
// The offer's poster with its portrait, its piece, or the lock.
void InspectArtwork(Rectangle rect, const application::client::ShopOfferView& offer);
// How many of the offer's items the loaded shop lists as owned.
int OwnedPieces(const application::client::ShopOfferView& offer, const application::client::ShopView& shop);
// The news page's pack: the offer whose picture is artId ("" for none).
bool OfferHasArt(std::string_view artId, const application::client::ShopOfferView& offer);

namespace detail {

struct OfferState {
    bool fitting = false;  // one of the built-in offers, by address
    bool pack = false;
    bool usable = false;
    bool supported = false;
    bool partlyOwned = false;
    bool checkoutShown = false;
    bool purchasable = false;
};
OfferState ResolveOfferState(const application::client::MenuViewState& view,
                             const application::client::ShopOfferView& offer, const Interaction& interaction);
// The detail's line under its button; empty for none.
std::string Explanation(const application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
                        const OfferState& state);
const char* PrimaryLabel(const application::client::ShopOfferView& offer, const OfferState& state);
// Above 100 s + 110 s (146 s with the checkout) the price row stays below
// the scrolled text.
bool DetailPanelPinned(float boundsHeight, float scale, bool checkoutShown);

struct CheckoutState {
    bool supported = false;
    bool priceConfirmed = false;
    bool blocked = false;
    bool confirmable = false;
};
CheckoutState ResolveCheckoutState(const application::client::MenuViewState& view,
                                   const application::client::ShopOfferView& offer, const Interaction& interaction);
struct CheckoutStatus {
    std::string label;
    std::string value;
};
// The right column: the balance after buying or why the purchase waits.
CheckoutStatus ResolveCheckoutStatus(const application::client::MenuViewState& view,
                                     const application::client::ShopOfferView& offer, const Interaction& interaction,
                                     const CheckoutState& state);
std::string CheckoutTitle(const application::client::MenuViewState& view, const application::client::ShopOfferView& offer);

}  // namespace detail

}  // namespace infra::ui::shop

namespace infra::ui {

// Asks the shop page to open the offer on its next frame and goes there,
// remembering the page to come back to. artId names the piece the caller
// showed; the shop opens the whole offer. Returns the page that was current.
int OpenCollectionOffer(application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
                        const std::string& artId, application::client::MenuActions& actions);

}  // namespace infra::ui
