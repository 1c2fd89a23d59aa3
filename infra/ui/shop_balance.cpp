#include "infra/ui/shop_balance.h"

#include "application/i18n.h"

namespace infra::ui::shop {

std::string FormatShopBalance(const application::client::MenuViewState& view, int balance) {
    const std::string digits = std::to_string(balance < 0 ? 0 : balance);
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    if (!view.shop.currency.empty()) {
        text += ' ';
        text += application::client::i18n::Translate(view.shop.currency.c_str());
    }
    return text;
}

}  // namespace infra::ui::shop
