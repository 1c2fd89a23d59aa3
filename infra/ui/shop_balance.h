#pragma once
// The text of a credit balance as the menus show it.
#include <string>

#include "application/client/menu_view.h"

namespace infra::ui::shop {

// The balance in decimal (a negative one as 0) with a space between groups of
// three digits, then a space and the shop's translated currency name when it
// has one.
std::string FormatShopBalance(const application::client::MenuViewState& view, int balance);

}  // namespace infra::ui::shop
