/*
 * Turns a shop balance into text and draws the credits block: caption, credit mark, amount and one
 * status line. DrawCredits runs the whole path: it takes its rectangles from ResolveCreditsLayout,
 * the amount from FormatShopBalance and the reward text from RemainingPlayTime, and draws them at
 * once. The only state that lasts between calls is the record behind ShopInteraction, which is
 * handed out but not read here.
 */
#include "infra/ui/pages/shop_balance.h"

#include <algorithm>

#include "application/client/online/shop_flow.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"

namespace infra::ui::shop {
namespace {

constexpr int kSignedIn = 3;
constexpr Color kLabelColour{179, 190, 208, 255};
constexpr Color kTrack{61, 69, 90, 235};

bool Unlimited(const application::client::MenuViewState& view) {
    const application::client::ShopView& shop = view.shop;
    if (!view.account.isAdministrator || view.account.accountState != kSignedIn) return false;
    // The empty test is needed because std::all_of is true for an empty list, so a shop with no
    // offers would count as free.
    if (!shop.enabled || !shop.loaded || shop.rewardTargetSeconds != 0 || shop.offers.empty()) return false;
    return std::all_of(shop.offers.begin(), shop.offers.end(),
                       [](const application::client::ShopOfferView& offer) { return offer.price == 0; });
}

}  // namespace

Interaction& ShopInteraction() {
    // Built on the first call and kept until the program ends; callers get a reference, so their
    // changes are there on the next frame.
    static Interaction interaction;
    return interaction;
}

std::string FormatShopBalance(const application::client::MenuViewState& view, int balance) {
    if (Unlimited(view)) return application::client::i18n::Translate("Illimité");
    return application::client::FormatShopAmount(balance, view.shop);
}

std::string FormatShopBalanceFigure(const application::client::MenuViewState& view, int balance) {
    if (Unlimited(view)) return application::client::i18n::Translate("Illimité");
    return application::client::FormatShopFigure(balance);
}

namespace detail {

CreditsLayout ResolveCreditsLayout(Rectangle area, float scale) {
    const float s = scale;
    // At scale 1, a width of 1000 gives a column of 330, the status at x + 347 and 653 for its
    // width; a width of 600 puts the status below, at y + 62, over the full width.
    const bool stacked = area.width < 650 * s;
    const float column = stacked ? area.width : std::min(338 * s, 0.33f * area.width);
    CreditsLayout layout;
    layout.label = Rectangle{area.x, area.y + 5 * s, column, 16 * s};
    layout.mark = Rectangle{area.x, area.y + 27 * s, 23 * s, 23 * s};
    layout.balance = Rectangle{area.x + 32 * s, area.y + 23 * s, column - 32 * s, 34 * s};
    layout.status = stacked ? Vector2{area.x, area.y + 62 * s} : Vector2{area.x + column + 17 * s, area.y + 10 * s};
    layout.statusWidth = area.x + area.width - layout.status.x;
    return layout;
}

std::string RemainingPlayTime(int32_t confirmedSeconds, int32_t targetSeconds) {
    using application::client::i18n::Translate;
    // A confirmed time of zero or less counts as no progress. 64 bits keep the + 59 below from
    // overflowing near the int32_t limit.
    const int64_t remaining = confirmedSeconds > 0 ? int64_t{targetSeconds} - confirmedSeconds : int64_t{targetSeconds};
    // Without this line, 120 seconds past the target would give -61 / 60 and read as -1 min.
    if (confirmedSeconds > 0 && remaining < 1) return std::string("0") + Translate(" min");
    // Rounds up: 3719 seconds left give 3778 / 60 = 62, shown as 1 h 2 min, and a single second
    // still shows 1 min.
    const int64_t minutes = (remaining + 59) / 60;
    if (minutes < 60) return std::to_string(minutes) + Translate(" min");
    std::string text = std::to_string(minutes / 60) + " h";
    if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + Translate(" min");
    return text;
}

}  // namespace detail

void DrawCredits(const application::client::MenuViewState& view, Rectangle area, float scale) {
    using application::client::i18n::Translate;
    const float s = scale;
    const application::client::ShopView& shop = view.shop;
    const detail::CreditsLayout layout = detail::ResolveCreditsLayout(area, scale);
    DrawMenuTextFitted(Translate("SOLDE DISPONIBLE"), layout.label, 15 * s, kLabelColour, true);
    DrawHubMark(kCreditMark, layout.mark, WHITE);
    DrawMenuTextFitted(FormatShopBalance(view, shop.balance).c_str(), layout.balance, 29 * s, menu_style::White, true);

    // The target must be positive because it divides the progress further down.
    const bool reward = shop.rewardTargetSeconds >= 1 && shop.rewardCredits >= 1;
    std::string status;
    bool rewardLine = false;
    if (!shop.message.empty()) {
        status = shop.message;  // already translated by the shop flow
    } else if (shop.busy) {
        status = Translate("Actualisation du catalogue…");
    } else if (reward) {
        status = "+" + application::client::FormatShopAmount(shop.rewardCredits, shop) + Translate(" dans ") +
                 detail::RemainingPlayTime(shop.rewardConfirmedSeconds, shop.rewardTargetSeconds) +
                 Translate(" de jeu confirmé");
        rewardLine = true;
    }
    if (status.empty()) return;
    // A reward line is 27 high instead of 38, so it ends above the track that starts 32 below its
    // top.
    const Rectangle line{layout.status.x, layout.status.y, layout.statusWidth, (rewardLine ? 27 : 38) * s};
    DrawMenuTextFitted(status.c_str(), line, 20 * s, kLabelColour, false);
    if (!rewardLine) return;
    const float fraction =
        std::clamp(static_cast<float>(shop.rewardConfirmedSeconds) / static_cast<float>(shop.rewardTargetSeconds), 0.0f,
                   1.0f);
    const Rectangle track{line.x, line.y + 32 * s, line.width, 4 * s};
    DrawRectangleRec(track, kTrack);
    DrawRectangleRec(Rectangle{track.x, track.y, track.width * fraction, track.height}, menu_style::Accent);
}

}  // namespace infra::ui::shop
