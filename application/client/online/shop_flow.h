#pragma once

// The client's copy of the player's shop: automatic reads, the answers of
// reads and purchases, and the texts of their outcomes.

#include <string>

#include "application/client/online/shop_records.h"
#include "application/client/session/client_context.h"

namespace application::client {

// True when this client can equip every item of the offer and its price is
// not negative; an offer without items is supported.
bool ShopOfferSupported(const ShopOfferView& offer);

// The amount clamped at 0 with its digits grouped by three ("1 234").
std::string FormatShopFigure(int amount);
// The same, then the view's translated currency name when it has one.
std::string FormatShopAmount(int amount, const ShopView& view);

}  // namespace application::client

namespace application::client::internal {

// The translated text of a shop failure code.
std::string ShopError(const std::string& code);

// Offers the client no longer sells: the retired ids, as the offer or as one
// of its items.
bool IsRetiredShopOffer(const ShopOfferView& offer);

// Marks the shop busy and asks for the owner's shop with the next request id.
void RequestShopRead(ClientContext& ctx, double now);

// Asks for one read at `at` whatever page is open: the credits of a match
// reach the balance, shown in the header on every page, a little after its
// result.
void ScheduleShopRead(ClientContext& ctx, double at);

}  // namespace application::client::internal
