/*
 * Formats a balance by passing it, with the view's shop data, to the client's shop code.
 */
#include "infra/ui/shop_balance.h"

#include "application/client/shop_flow.h"

namespace infra::ui::shop {

std::string FormatShopBalance(const application::client::MenuViewState& view, int balance) {
    return application::client::FormatShopAmount(balance, view.shop);
}

}  // namespace infra::ui::shop
