// The player's shop intents of the frame: equip what the shop shows as
// owned, refresh the shop, and buy an offer at the price the player saw.

#include <algorithm>
#include <string>

#include "application/client/menus/menu_view.h"
#include "application/client/online/shop_flow.h"
#include "application/client/session/client_flows.h"
#include "application/client/session/service_ports.h"
#include "application/client/settings/client_settings_mapper.h"
#include "application/clock_port.h"
#include "application/i18n.h"
#include "application/robot_skins.h"

namespace application::client::internal {
namespace {

constexpr uint8_t kForgeLauncher = 1;
constexpr size_t kMinBundleItems = 2;

bool Owned(const ShopView& view, const std::string& id) {
    return std::find(view.owned.begin(), view.owned.end(), id) != view.owned.end();
}

// What wearing one shop item changes; an item outside the table changes nothing.
void ApplyItem(CosmeticLoadout& loadout, const std::string& id) {
    if (id == "forge") {
        loadout.launcherAppearance = kForgeLauncher;
        return;
    }
    if (id == "solar-aura") {
        loadout.aura = kSolarAuraColour;
        return;
    }
    for (const RobotSkin& skin : RobotSkins) {
        if (skin.id == id) loadout.robotAppearance = skin.code;
    }
}

// The loadout with the item or the owned bundle of that id put on; none when
// the id names nothing the player may wear.
std::optional<CosmeticLoadout> Equipped(const ClientContext& ctx, const std::string& id) {
    const ShopView& shop = ctx.shopState.view;
    CosmeticLoadout candidate = ctx.menu.cosmetics;
    if (!shop.loaded) return std::nullopt;
    if (Owned(shop, id)) {
        ApplyItem(candidate, id);
        return candidate;
    }
    const auto bundle = std::find_if(shop.offers.begin(), shop.offers.end(), [&](const ShopOfferView& offer) {
        return offer.id == id && offer.owned && offer.items.size() >= kMinBundleItems;
    });
    if (bundle == shop.offers.end() || !ShopOfferSupported(*bundle)) return std::nullopt;
    for (const ShopItemView& item : bundle->items) {
        if (!Owned(shop, item.id)) return std::nullopt;
    }
    for (const ShopItemView& item : bundle->items) ApplyItem(candidate, item.id);
    return candidate;
}

// True when the loadout changed.
bool Equip(ClientContext& ctx, const std::string& id) {
    const std::optional<CosmeticLoadout> candidate = Equipped(ctx, id);
    if (!candidate || *candidate == ctx.menu.cosmetics) return false;
    ctx.menu.cosmetics = *candidate;
    const std::string notice =
        i18n::Translate(SaveClientSettings(ctx) ? "Équipement sauvegardé" : "Équipement actif pour cette session");
    ctx.statusMessage = notice;
    if (ctx.menu.currentPage == kShopPage) ctx.shopState.view.message = notice;
    SendClientCosmetics(ctx);
    return true;
}

void Purchase(ClientContext& ctx, const MenuActions& actions, double now) {
    ShopState& state = ctx.shopState;
    ShopView& shop = state.view;
    if (shop.busy || !shop.loaded || actions.shopOfferId.empty()) return;
    const auto offer = std::find_if(shop.offers.begin(), shop.offers.end(),
                                    [&](const ShopOfferView& o) { return o.id == actions.shopOfferId; });
    // The checks run in this order: an owned offer whose price changed says
    // it is owned, and an unsupported one is never bought.
    if (offer == shop.offers.end()) {
        shop.message = ShopError("shop_offer_not_found");
        return;
    }
    if (offer->owned) {
        shop.message = std::string(i18n::Translate(offer->name.c_str())) + i18n::Translate(" est déjà dans ta collection.");
        return;
    }
    if (!ShopOfferSupported(*offer)) {
        shop.message = i18n::Translate("Une version compatible est nécessaire pour cet achat.");
        return;
    }
    if (offer->price != actions.shopAmount) {
        shop.message = ShopError("shop_price_changed");
        return;
    }
    if (offer->price > shop.balance) {
        shop.message = ShopError("insufficient_credits");
        return;
    }
    state.pendingPurchaseOfferId = offer->id;
    shop.busy = true;
    state.requestSentAt = now;
    state.requestCounter += 1;
    state.pendingRequestId = state.requestCounter;
    shop.message = std::string(i18n::Translate("Validation de l’achat · ")) + i18n::Translate(offer->name.c_str());
    ctx.shop->PurchaseShopOffer(state.pendingRequestId, state.owner, offer->id, offer->price);
}

}  // namespace

void HandleShopActions(ClientContext& ctx, const MenuActions& actions) {
    if (ctx.shop == nullptr || ctx.clock == nullptr || !CanPlayPublic(ctx.accountState)) return;
    if (ctx.shopState.owner != ctx.accountState.profile->id) return;
    const MenuPage page = ctx.menu.currentPage;
    if (page != kShopPage && page != kEquipmentPage) return;
    const double now = ctx.clock->NowSeconds();

    if (!actions.shopItemId.empty()) Equip(ctx, actions.shopItemId);
    // A refresh takes the frame: a purchase asked for with it is dropped.
    if (actions.shopRefresh && ctx.shopState.pendingRequestId == 0) {
        RequestShopRead(ctx, now);
        return;
    }
    if (page == kShopPage) Purchase(ctx, actions, now);
}

}  // namespace application::client::internal
