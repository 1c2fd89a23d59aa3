/*
 * Keeps the player's shop state in step with the account service through asynchronous requests and
 * polled replies. PollClientShop first resets the state when the signed-in player changes, then
 * applies the reply that matches the pending request, then gives up on a request that is too old,
 * and last starts a read if one is due. Reads and purchases share one pending id and one counter,
 * so an answer to anything but the current request is dropped. A purchase left without a shop in
 * its answer is settled by a later read, which looks for the offer among the owned ones.
 */
#include "application/client/online/shop_flow.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "application/client/session/client_flows.h"
#include "application/client/session/service_ports.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/robot_skins.h"

namespace application::client {
namespace {

constexpr std::array<std::string_view, 2> kRetiredIds = {"proto-x", "proto-x-pack"};

bool Retired(std::string_view id) { return std::find(kRetiredIds.begin(), kRetiredIds.end(), id) != kRetiredIds.end(); }

// What this version can wear: the nine robot skins, the forge and the solar aura.
bool Equipable(std::string_view id) {
    // These ids and the robot skins are what ApplyItem in the shop actions can put on; an id
    // accepted here but not handled there could be bought and would change nothing when equipped.
    if (id == "forge" || id == "solar-aura") return true;
    return std::any_of(RobotSkins.begin(), RobotSkins.end(), [&](const RobotSkin& skin) { return skin.id == id; });
}

}  // namespace

bool ShopOfferSupported(const ShopOfferView& offer) {
    if (offer.price < 0) return false;
    return std::all_of(offer.items.begin(), offer.items.end(), [](const ShopItemView& item) { return Equipable(item.id); });
}

std::string FormatShopFigure(int amount) {
    const std::string digits = std::to_string(std::max(amount, 0));
    std::string text;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes in wherever a multiple of three digits remains: 1234567 gets one at i = 1
        // (6 left) and i = 4 (3 left), giving "1 234 567". The test on i keeps 123 from starting
        // with a space.
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ' ';
        text += digits[i];
    }
    return text;
}

std::string FormatShopAmount(int amount, const ShopView& view) {
    std::string text = FormatShopFigure(amount);
    if (!view.currency.empty()) {
        text += ' ';
        text += i18n::Translate(view.currency.c_str());
    }
    return text;
}

}  // namespace application::client

namespace application::client::internal {
namespace {

constexpr int kMaxRepliesPerFrame = 16;
constexpr double kRequestTimeoutSeconds = 35.0;
constexpr double kReadAfterSuccessSeconds = 25.0;
constexpr double kReadAfterFailureSeconds = 10.0;
constexpr double kReadAfterUnavailableSeconds = 120.0;
constexpr double kReadAfterTimeoutSeconds = 1.0;
constexpr const char* kCheckingPurchase = "Vérification automatique du dernier achat…";

void RemoveRetiredShopItems(ShopView& view) {
    std::erase_if(view.offers, IsRetiredShopOffer);
    std::erase_if(view.owned, [](const std::string& id) { return Retired(id); });
}

// Empty when public play is not possible; PollClientShop then holds a state without an owner and
// sends no reads.
std::string CurrentPlayer(const ClientContext& ctx) {
    return CanPlayPublic(ctx.accountState) ? ctx.accountState.profile->id : std::string();
}

// The text of a purchase's outcome once a fresh shop shows whether it landed.
std::string PurchaseOutcome(const ShopView& view, const std::string& offerId) {
    for (const ShopOfferView& offer : view.offers) {
        // An offer that has left the list counts as not confirmed, just like one still listed but
        // not owned.
        if (offer.id != offerId || !offer.owned) continue;
        return std::string(i18n::Translate("Achat confirmé · ")) + i18n::Translate(offer.name.c_str()) +
               i18n::Translate(" est dans ta collection.");
    }
    return i18n::Translate("Achat non confirmé. Ton solde et ta collection ont été actualisés.");
}

void ApplyReply(ClientContext& ctx, ShopEvent reply, double now) {
    ShopState& shop = ctx.shopState;
    const CosmeticLoadout before = EffectiveClientCosmetics(ctx);
    // Taken before the branches because the first one clears the offer id.
    const bool purchasePending = !shop.pendingPurchaseOfferId.empty();
    if (reply.shop) {
        shop.view = std::move(*reply.shop);
        // Runs before the outcome text is chosen, so neither the view nor PurchaseOutcome sees a
        // retired offer.
        RemoveRetiredShopItems(shop.view);
        shop.pendingRequestId = 0;
        shop.view.busy = false;
        shop.nextRequestAt = now + kReadAfterSuccessSeconds;
        if (!reply.error.empty()) {
            shop.view.message = ShopError(reply.error);
        } else if (purchasePending) {
            shop.view.message = PurchaseOutcome(shop.view, shop.pendingPurchaseOfferId);
        } else {
            shop.view.message.clear();
        }
        shop.pendingPurchaseOfferId.clear();
    } else {
        // The shown shop stays; a purchase waits for the next read to tell.
        shop.pendingRequestId = 0;
        // Staying busy blocks a second purchase and makes AutomaticReadWanted true on every page,
        // so reads repeat until one brings a shop that settles the purchase. With a failure at 100
        // s the next read is due at 110 s, or at 220 s for "shop_unavailable".
        shop.view.busy = purchasePending;
        shop.nextRequestAt =
            now + (reply.error == "shop_unavailable" ? kReadAfterUnavailableSeconds : kReadAfterFailureSeconds);
        if (purchasePending) {
            shop.view.message = i18n::Translate(kCheckingPurchase);
        } else {
            shop.view.message = reply.error.empty() ? std::string() : ShopError(reply.error);
        }
    }
    if (EffectiveClientCosmetics(ctx) != before) SendClientCosmetics(ctx);
}

bool AutomaticReadWanted(const ClientContext& ctx) {
    const ShopState& shop = ctx.shopState;
    const MenuPage page = ctx.menu.currentPage;
    const bool inMenu = ctx.screen == kMenuScreen;
    // The shop and equipment pages refresh whenever the next time is reached; the two play pages
    // below stop asking once a shop is loaded.
    if (inMenu && (page == kShopPage || page == kEquipmentPage)) return true;
    if (inMenu && (page == kPlayHubPage || page == kMatchmakingPage) && !shop.view.loaded) return true;
    return shop.nextRequestAt == 0.0 || shop.view.busy;
}

}  // namespace

std::string ShopError(const std::string& code) {
    if (code == "insufficient_credits") return i18n::Translate("Ton solde est insuffisant pour cette offre.");
    if (code == "shop_offer_not_found") return i18n::Translate("Cette offre n’est plus disponible.");
    if (code == "shop_price_changed") {
        return i18n::Translate("Le prix a changé. Vérifie le nouveau total avant de confirmer.");
    }
    if (code == "shop_unavailable") return i18n::Translate("La boutique est indisponible sur ce service.");
    if (code == "rate_limited") return i18n::Translate("Trop de demandes. Réessaie dans un instant.");
    // Also the text for codes not listed above, such as the "request_timeout" set by
    // PollClientShop.
    return i18n::Translate("Impossible d’actualiser la boutique. Réessaie dans un instant.");
}

bool IsRetiredShopOffer(const ShopOfferView& offer) {
    if (Retired(offer.id)) return true;
    // One retired item is enough to drop a whole bundle.
    return std::any_of(offer.items.begin(), offer.items.end(), [](const ShopItemView& item) { return Retired(item.id); });
}

void RequestShopRead(ClientContext& ctx, double now) {
    ShopState& shop = ctx.shopState;
    shop.view.busy = true;
    shop.requestSentAt = now;
    // Raised before use, so an id is never 0, the value that means no request is pending. The
    // caller must have checked that the shop port is set.
    shop.requestCounter += 1;
    shop.pendingRequestId = shop.requestCounter;
    ctx.shop->ReadShop(shop.pendingRequestId, shop.owner);
}

void PollClientShop(ClientContext& ctx) {
    if (ctx.shop == nullptr || ctx.clock == nullptr) return;
    const double now = ctx.clock->NowSeconds();
    ShopState& shop = ctx.shopState;
    const std::string player = CurrentPlayer(ctx);
    if (player != shop.owner) {
        // Another player's shop is never shown, and its answers still in
        // flight carry ids this counter will not give again.
        const CosmeticLoadout before = EffectiveClientCosmetics(ctx);
        // The reset would restart the counter, so it is carried over: after 7 it becomes 8 and the
        // new owner's first request is 9.
        const uint64_t counter = shop.requestCounter + 1;
        shop = ShopState{};
        shop.owner = player;
        shop.requestCounter = counter;
        if (EffectiveClientCosmetics(ctx) != before) SendClientCosmetics(ctx);
    }
    shop.view.enabled = true;

    for (int i = 0; i < kMaxRepliesPerFrame; ++i) {
        std::optional<ShopEvent> reply = ctx.shop->PollShop();
        if (!reply) break;
        // Once a reply is applied the pending id is 0, so the remaining replies of this loop are
        // discarded, as is a late answer to a request that timed out.
        if (shop.pendingRequestId == 0 || reply->requestId != shop.pendingRequestId || reply->playerId != shop.owner) {
            continue;
        }
        ApplyReply(ctx, std::move(*reply), now);
    }

    // A request sent at 100 s is given up at 135 s and the next read may go at 136 s. A timed-out
    // purchase is not sent again, since it may have gone through; the read tells.
    if (shop.pendingRequestId != 0 && now - shop.requestSentAt >= kRequestTimeoutSeconds) {
        const bool purchasePending = !shop.pendingPurchaseOfferId.empty();
        shop.pendingRequestId = 0;
        shop.view.busy = purchasePending;
        shop.view.message = purchasePending ? std::string(i18n::Translate(kCheckingPurchase)) : ShopError("request_timeout");
        shop.nextRequestAt = now + kReadAfterTimeoutSeconds;
    }

    // A scheduled read ignores both the open page and the next automatic time, but still waits for
    // a pending request to finish.
    const bool scheduled = shop.resultReadAt > 0.0 && now >= shop.resultReadAt;
    if (shop.pendingRequestId == 0 && !shop.owner.empty() &&
        (scheduled || (now >= shop.nextRequestAt && AutomaticReadWanted(ctx)))) {
        shop.resultReadAt = 0.0;
        RequestShopRead(ctx, now);
    }
}

// Holds a single time, so a later call replaces an earlier one; 0 means nothing is scheduled.
void ScheduleShopRead(ClientContext& ctx, double at) { ctx.shopState.resultReadAt = at; }

}  // namespace application::client::internal
