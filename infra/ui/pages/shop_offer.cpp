/*
 * Draws an opened offer and its checkout, and turns a confirmed purchase into an intent for the
 * caller. The Resolve functions derive what is allowed from the view, the offer and Interaction,
 * and the drawing follows their answers. The primary button of DrawDetail stores the offer's id
 * and price in Interaction; on the next frame DrawCheckout takes the place of the price row and
 * compares the stored price with the current one. Confirming writes the id and amount to
 * MenuActions and closes the checkout. OpenCollectionOffer lets another page record a pending
 * offer and request the shop page.
 */
#include "infra/ui/pages/shop_offer.h"

#include <algorithm>

#include "application/client/online/shop_flow.h"
#include "application/i18n.h"
#include "infra/draw/menu_text.h"
#include "infra/draw/sdf_box.h"
#include "infra/draw/ui_draw_recorder.h"
#include "infra/draw/ui_text.h"
#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_catalog_page.h"
#include "infra/ui/toolkit/hub_art.h"
#include "infra/ui/toolkit/menu_style.h"
#include "infra/ui/toolkit/modern_menu.h"
#include "infra/ui/toolkit/page_shell.h"
#include "infra/ui/toolkit/ui_frame.h"

namespace infra::ui::shop {

using application::client::FormatShopAmount;
using application::client::MenuViewState;
using application::client::ShopOfferView;
using application::client::ShopView;
using application::client::i18n::Translate;

namespace {

// The account state required both to start a checkout and to confirm it.
constexpr int kOfferSignedIn = 3;
// Margin on each side between the poster surface and the picture on it. It isn't multiplied by the
// interface scale.
constexpr float kArtInset = 18.0f;
constexpr Color kLineInk{186, 201, 206, 255};
constexpr Color kLabelInk{179, 190, 208, 255};

// Decided by address, not by id, so it needs a reference to the element in FittingOffers itself. A
// copy of a built-in offer would be taken for a service offer.
bool IsFittingOffer(const ShopOfferView& offer) {
    const auto& fitting = FittingOffers();
    return !fitting.empty() && &offer >= fitting.data() && &offer < fitting.data() + fitting.size();
}

bool Owns(const ShopView& shop, const std::string& id) {
    return std::find(shop.owned.begin(), shop.owned.end(), id) != shop.owned.end();
}

// A piece kept on this computer rather than on the account.
bool IsLocalPiece(const ShopOfferView& offer) {
    // Judged by the first item alone. An offer without items, or with an item the equipment table
    // doesn't know, is not local.
    if (offer.items.empty()) return false;
    const auto item = equipment::ItemById(offer.items[0].id);
    if (!item) return false;
    // This kind is local whatever its variant, whereas the kinds listed below are local only as
    // variant 0.
    if (item->kind == 7) return true;
    const uint32_t k = item->kind;
    return item->variant == 0 && (k == 8 || k == 9 || k == 10 || k == 11 || k == 14 || k == 15);
}

// Clearing the id is what makes the checkout disappear, since OfferState compares it with the
// offer's own. The price and focus request go with it so that nothing carries over to the next
// checkout.
void CloseCheckout(Interaction& interaction) {
    interaction.checkout_offer_id.clear();
    interaction.checkout_price = -1;
    interaction.checkout_focus_request = false;
}

}  // namespace

// Gives 0 until the shop is loaded, when ownership isn't known yet. An item id repeated in the
// offer counts once per occurrence.
int OwnedPieces(const ShopOfferView& offer, const ShopView& shop) {
    if (offer.items.empty() || !shop.loaded) return 0;
    int count = 0;
    for (const auto& item : offer.items) count += Owns(shop, item.id) ? 1 : 0;
    return count;
}

bool OfferHasArt(std::string_view artId, const ShopOfferView& offer) { return ArtForOffer(offer) == artId; }

namespace detail {

// The order of assignments matters: later fields are built from fitting, pack, usable and
// supported.
OfferState ResolveOfferState(const MenuViewState& view, const ShopOfferView& offer, const Interaction& interaction) {
    const ShopView& shop = view.shop;
    OfferState s;
    s.fitting = IsFittingOffer(offer);
    s.pack = offer.items.size() > 1;
    // Built-in offers are excluded here, and since purchasable requires usable they can't be
    // bought.
    s.usable = !s.fitting && shop.enabled && shop.loaded && view.account.accountState == kOfferSignedIn;
    s.supported = s.fitting || application::client::ShopOfferSupported(offer);
    s.partlyOwned = s.pack && s.usable && !offer.owned && OwnedPieces(offer, shop) >= 1;
    s.checkoutShown = interaction.checkout_offer_id == offer.id;
    // A balance equal to the price is enough. A busy shop blocks the purchase without making the
    // offer unusable, so the explanation doesn't ask the player to sign in again.
    s.purchasable = s.usable && s.supported && !shop.busy && !offer.owned && shop.balance >= offer.price;
    return s;
}

// Returns the first reason that applies, from the account down to the price, or an empty string
// when there is nothing to say. DrawDetail then leaves the line out.
std::string Explanation(const MenuViewState& view, const ShopOfferView& offer, const OfferState& state) {
    const ShopView& shop = view.shop;
    if (state.fitting && offer.owned) return IsLocalPiece(offer) ? Translate("Parties locales") : "";
    // Also reached by a built-in offer that isn't owned, as those are never usable.
    if (!state.usable) return Translate("Reconnecte-toi pour utiliser la boutique.");
    if (!state.supported) return Translate("Version compatible requise.");
    if (offer.owned || shop.balance >= offer.price) {
        if (!state.partlyOwned) return "";
        const int n = OwnedPieces(offer, shop);
        return std::to_string(n) + Translate(n == 1 ? " objet déjà déduit du total." : " objets déjà déduits du total.");
    }
    // The difference is positive here, because offers the balance covers have returned above: a
    // price of 500 with a balance of 320 reports 180 missing.
    return Translate("Il te manque ") + FormatShopAmount(offer.price - shop.balance, shop) + ".";
}

// Ownership comes first, then the partly owned pack, which must be tested before the plain pack
// because it is one too.
const char* PrimaryLabel(const ShopOfferView& offer, const OfferState& state) {
    if (offer.owned) return Translate("Dans ta collection");
    if (state.partlyOwned) return Translate("Compléter le pack");
    if (state.pack) return Translate("Acheter le pack");
    return Translate("Acheter");
}

// The panel is fixed at the bottom only if more than 100 units remain above it for the text. At
// scale 1 that means a height over 210, or over 246 with the checkout. DrawDetail reserves the
// same 110 and 146, so the numbers must change together.
bool DetailPanelPinned(float boundsHeight, float scale, bool checkoutShown) {
    return boundsHeight > (100.0f + (checkoutShown ? 146.0f : 110.0f)) * scale;
}

CheckoutState ResolveCheckoutState(const MenuViewState& view, const ShopOfferView& offer, const Interaction& interaction) {
    const ShopView& shop = view.shop;
    CheckoutState s;
    s.supported = application::client::ShopOfferSupported(offer);
    // Holds while the price stored when the checkout opened is still the offer's price and the
    // balance covers it. If the catalogue refreshes with another price, the player has to go back
    // and start again.
    s.priceConfirmed = !IsFittingOffer(offer) && shop.enabled && shop.loaded && interaction.checkout_offer_id == offer.id &&
                       interaction.checkout_price == offer.price && shop.balance >= interaction.checkout_price &&
                       s.supported;
    // Covers price and ownership but neither the account nor a busy shop. While a purchase is
    // being checked, confirmable turns false and blocked stays false, so the status isn't drawn as
    // an alert.
    s.blocked = !(s.priceConfirmed && !offer.owned);
    s.confirmable = s.priceConfirmed && !offer.owned && view.account.accountState == kOfferSignedIn && !shop.busy;
    return s;
}

// Shows one status, the first that applies. Account, ownership and version come before the
// amounts, so the last line is reached with the price unchanged and the balance sufficient.
CheckoutStatus ResolveCheckoutStatus(const MenuViewState& view, const ShopOfferView& offer,
                                     const Interaction& interaction, const CheckoutState& state) {
    const ShopView& shop = view.shop;
    const char* status = Translate("ÉTAT DE L’OFFRE");
    if (view.account.accountState != kOfferSignedIn) return {status, Translate("Compte déconnecté")};
    if (offer.owned) return {status, Translate("Déjà dans ta collection")};
    if (!state.supported) return {status, Translate("Version incompatible")};
    if (shop.busy) return {status, Translate("Vérification en cours…")};
    // Shows the offer's current price, next to the stored one under the total: stored 500 and now
    // 600 reads 600 here.
    if (offer.price != interaction.checkout_price) return {Translate("NOUVEAU PRIX"), FormatShopAmount(offer.price, shop)};
    if (shop.balance < interaction.checkout_price) {
        return {Translate("CRÉDITS MANQUANTS"), FormatShopAmount(interaction.checkout_price - shop.balance, shop)};
    }
    // What would be left: a balance of 800 and a price of 500 show 300.
    return {Translate("SOLDE APRÈS ACHAT"), FormatShopBalance(view, shop.balance - interaction.checkout_price)};
}

std::string CheckoutTitle(const MenuViewState& view, const ShopOfferView& offer) {
    std::string title = Translate(offer.name.c_str());
    if (offer.items.size() > 1) {
        // Counts what the purchase adds: a pack of 3 with 1 owned announces 2. The singular label
        // serves both 0 and 1.
        const int n = static_cast<int>(offer.items.size()) - OwnedPieces(offer, view.shop);
        title += "  ·  " + std::to_string(n) + Translate(n < 2 ? " objet à recevoir" : " objets à recevoir");
    }
    return title;
}

}  // namespace detail

// Draws the button and tells whether it was pressed in this frame. A disabled button is still
// registered and drawn, in a dull fill, but returns false whatever the input.
bool DetailPrimary(Rectangle rect, const char* label, float scale, bool enabled) {
    const int control = RegisterMenuControl(rect, enabled, false);
    const bool focused = MenuControlFocused(control);
    Color fill{117, 111, 96, 255};
    if (enabled) fill = IsWidgetHovered(rect) ? Color{255, 224, 166, 255} : Color{243, 196, 119, 255};
    Modifier box;
    box.fill = box.fillEnd = fill;
    const Color border = focused ? menu_style::Focus : Color{255, 218, 160, 255};
    const float width = focused ? 2.0f : 1.0f;
    box.borderTop = box.borderRight = box.borderBottom = box.borderLeft = border;
    box.borderWidths = {width, width, width, width};
    box.radii = {4, 4, 4, 4};
    DrawSdfBox(rect, box, false);
    // The text is limited by the button's height, so a rectangle 20 high gets at most 13.6. At the
    // height of 46 used here, scaled alike, the 22 applies.
    const float size = std::min(22 * scale, 0.68f * rect.height);
    // The width is capped 12 below the button's, leaving at least 6 on each side once centred. A
    // longer label is left to the fitted drawing.
    const float textWidth = std::min(MeasureMenuText(label, size, true, 0.0f).x, rect.width - 12);
    DrawMenuTextFitted(label, Rectangle{rect.x + 0.5f * (rect.width - textWidth), rect.y, textWidth, rect.height}, size,
                       Color{38, 31, 22, 255}, true);
    if (!enabled) return false;
    if (IsWidgetClicked(rect) || MenuControlAccepted(control)) {
        PlayUiClick();
        return true;
    }
    return false;
}

// Tries the pictures from best to plainest over the poster surface: a portrait, then a region of
// the collection sheet, then a lock icon. A source that is absent or can't be loaded falls through
// to the next.
void InspectArtwork(Rectangle rect, const ShopOfferView& offer) {
    const std::string art = ArtForOffer(offer);
    posters::Surface(rect, art, false);
    // At least 1 in both directions, so a rectangle smaller than the two insets doesn't turn
    // negative and spoil the fit below.
    const Rectangle inner{rect.x + kArtInset, rect.y + kArtInset, std::max(rect.width - 2 * kArtInset, 1.0f),
                          std::max(rect.height - 2 * kArtInset, 1.0f)};
    // The conditions run in order: the sheet must be ready before the portrait is drawn, and a
    // draw that reports failure continues with the next source.
    if (const posters::Layer* portrait = posters::Find("portrait/", art);
        portrait != nullptr && posters::EnsureSheet() && posters::DrawPortrait(*portrait, inner, inner)) {
        return;
    }
    if (const HubItemRegion* region = FindHubItemRegion(art); region != nullptr && EnsureHubCollectionSheet()) {
        const Rectangle r = region->source;
        // The smaller ratio fits the whole region without distortion. A source of 200 by 100 in a
        // square of 300 is scaled by 1.5 to 300 by 150 and centred with 75 above and below.
        const float k = std::min(inner.width / r.width, inner.height / r.height);
        const Rectangle dest{inner.x + 0.5f * (inner.width - r.width * k), inner.y + 0.5f * (inner.height - r.height * k),
                             r.width * k, r.height * k};
        DrawTexturePro(hubCollectionSheet, r, dest, Vector2{0, 0}, 0.0f, WHITE);
        return;
    }
    DrawMenuIcon(MenuIcon::Lock, Rectangle{rect.x + 0.5f * rect.width - 14, rect.y + 0.5f * rect.height - 14, 28, 28},
                 kLineInk);
}

// Rows sit at fixed scaled offsets from the panel's top, down to 135, within the 146 DrawDetail
// reserves. The panel's height isn't read, which is why the caller may pass 0.
void DrawCheckout(const MenuViewState& view, const ShopOfferView& offer, Rectangle panel, float scale,
                  application::client::MenuActions& actions, Interaction& interaction) {
    const float s = scale;
    const float x = panel.x, y = panel.y, W = panel.width;
    const float C = (W - 10 * s) / 2;
    const float x2 = x + C + 10 * s;
    // 1. The focus lands on the back link.
    if (interaction.checkout_focus_request) {
        MenuInteraction& menu = MenuInteractionState();
        // The current control count serves as the index of the next control registered, so no
        // other control may be registered between here and the back link.
        menu.focusIndex = menu.controlCount;
        // Dropped so that the key press that opened the checkout doesn't also activate the back
        // link.
        menu.accepted = false;
        menu.navigated = true;
        interaction.checkout_focus_request = false;
    }
    const detail::CheckoutState state = detail::ResolveCheckoutState(view, offer, interaction);
    DrawMenuTextFitted(detail::CheckoutTitle(view, offer).c_str(), Rectangle{x, y, W, 28 * s}, 23 * s, menu_style::White,
                       true);
    DrawMenuTextFitted(Translate("TOTAL DE L’ACHAT"), Rectangle{x, y + 32 * s, C, 18 * s}, 15 * s, kLabelInk, true);
    // The stored price, not the offer's current one: the player sees the amount that would be
    // sent. It turns to the alert colour once it can no longer be confirmed.
    DrawMenuTextFitted(FormatShopAmount(interaction.checkout_price, view.shop).c_str(), Rectangle{x, y + 50 * s, C, 29 * s},
                       23 * s, state.priceConfirmed ? menu_style::Accent : Alert, true);
    const detail::CheckoutStatus status = detail::ResolveCheckoutStatus(view, offer, interaction, state);
    DrawMenuTextFitted(status.label.c_str(), Rectangle{x2, y + 32 * s, C, 18 * s}, 15 * s, kLabelInk, true);
    // The account is tested separately because blocked doesn't take it into account.
    const bool alert = view.account.accountState != kOfferSignedIn || state.blocked;
    DrawMenuTextFitted(status.value.c_str(), Rectangle{x2, y + 50 * s, C, 29 * s}, 23 * s, alert ? Alert : menu_style::White,
                       true);

    const char* back = Translate(state.priceConfirmed ? "Annuler" : "Revoir l’offre");
    if (PageTextLink(Rectangle{x, y + 89 * s, C, 46 * s}, back, MenuIcon::ArrowLeft, s, false, true, false)) {
        CloseCheckout(interaction);
        // Read by DrawDetail on the next frame to put the focus back on the primary button.
        interaction.detail_focus_request = true;
    }
    // The id is compared again after the button because the back link above may have closed the
    // checkout in this same frame. The button is called first, so it is drawn and registered
    // either way.
    if (DetailPrimary(Rectangle{x2, y + 89 * s, C, 46 * s}, Translate("Confirmer l’achat"), s, state.confirmable) &&
        interaction.checkout_offer_id == offer.id) {
        // Copied before CloseCheckout, which empties the id and resets the price to -1.
        actions.shopOfferId = interaction.checkout_offer_id;
        actions.shopAmount = interaction.checkout_price;
        CloseCheckout(interaction);
    }
}

void DrawDetail(MenuViewState& view, const ShopOfferView& offer, Rectangle bounds, float scale, bool compact,
                application::client::MenuActions& actions, Interaction& interaction, Rectangle art) {
    const float s = scale;
    const ShopView& shop = view.shop;
    // 1 and 2. State and the bottom panel's place.
    const detail::OfferState state = detail::ResolveOfferState(view, offer, interaction);
    // The state is resolved once at the start, so a checkout opened by the button further down
    // appears on the next frame, with its height already reserved.
    const bool pinned = detail::DetailPanelPinned(bounds.height, s, state.checkoutShown);
    // What the pinned panel leaves for the text: of 600 at scale 1, 490 remain, or 454 with the
    // checkout.
    const float H = pinned ? bounds.height - (state.checkoutShown ? 146.0f : 110.0f) * s : bounds.height;
    // A rectangle with a width means the artwork has its own place beside the text. Otherwise it
    // is drawn in the scroll, under the name.
    if (art.width > 0.0f) InspectArtwork(art, offer);

    // 4. Scrolled text.
    const Rectangle scrolled{bounds.x, bounds.y, bounds.width, H};
    const Rectangle content = BeginShopScroll(scrolled, interaction.detail_scroll);
    const float y0 = content.y - interaction.detail_scroll.offset;
    const float x = content.x + 8 * s;
    const float w = std::max(content.width - 16 * s, 1.0f);
    const FinishStyle finish = OfferFinish(offer);
    DrawMenuTextFitted(finish.label.c_str(), Rectangle{x, y0 + 8 * s, w, 18 * s}, 15 * s, finish.accent, true);
    DrawMenuTextFitted(Translate(offer.name.c_str()), Rectangle{x, y0 + 30 * s, w, 49 * s}, 43 * s, hub_style::Label, true);
    float y = y0 + 85 * s;
    if (art.width <= 0.0f) {
        // At most 46 percent of the visible height, so the text below isn't pushed out, with a
        // floor of 80. At scale 1 a height of 490 gives 215, or 180 when compact; a height of 150
        // gives 80.
        const float h = std::min((compact ? 180.0f : 215.0f) * s, std::max(80 * s, 0.46f * H));
        InspectArtwork(Rectangle{x, y, w, h}, offer);
        y += h + 10 * s;
    }
    const char* description = Translate(offer.description.c_str());
    if (description != nullptr && description[0] != '\0') {
        const float height = MenuParagraphHeight(description, w, 20 * s);
        MenuParagraph(description, Rectangle{x, y, w, height}, 20 * s, kLineInk);
        y += height + 12 * s;
    }
    // The list is for packs; a single item is already covered by the offer's name and description.
    if (offer.items.size() > 1) {
        for (const auto& item : offer.items) {
            const bool owned = shop.loaded && Owns(shop, item.id);
            std::string line = Translate(item.name.c_str());
            if (owned) line += Translate("  ·  Possédé");
            DrawMenuTextFitted(line.c_str(), Rectangle{x, y, w, 24 * s}, 19 * s,
                               owned ? menu_style::Success : hub_style::Label, false);
            y += 27 * s;
        }
    }

    // 10 and 11. The bottom panel, below the scroll or at the end of it.
    float P = 0.0f;
    if (pinned) {
        // Closed before the panel is drawn, so its buttons stay in place and outside the scrolled
        // clip. In the other case the region stays open, and the panel scrolls with the text until
        // one of the later calls closes it.
        EndShopScroll(scrolled, interaction.detail_scroll, y - y0 + 8 * s);
        P = bounds.y + H + 4 * s;
    } else {
        P = y + 8 * s;
    }
    if (state.checkoutShown) {
        DrawCheckout(view, offer, Rectangle{x, P, w, 0}, s, actions, interaction);
        // The scroll must also be closed on this early return. Its height includes the panel's
        // 146, or the buttons couldn't be scrolled into view.
        if (!pinned) EndShopScroll(scrolled, interaction.detail_scroll, P - y0 + 146 * s);
        return;
    }
    if (offer.owned) {
        // An owned offer is listed at 0: its row says so instead of a price.
        const float mid = P + 14 * s;
        DrawUiLine(Vector2{x + 2 * s, mid}, Vector2{x + 8 * s, mid + 6 * s}, 2.2f * s, menu_style::Success);
        DrawUiLine(Vector2{x + 8 * s, mid + 6 * s}, Vector2{x + 19 * s, mid - 6 * s}, 2.2f * s, menu_style::Success);
        DrawMenuTextFitted(Translate("Déjà dans ta collection"), Rectangle{x + 27 * s, P, w - 27 * s, 28 * s}, 25 * s,
                           menu_style::Success, true);
    } else {
        DrawHubMark(kCreditMark, Rectangle{x, P + 3 * s, 20 * s, 20 * s}, WHITE);
        DrawMenuTextFitted(FormatShopAmount(offer.price, shop).c_str(), Rectangle{x + 27 * s, P, w - 27 * s, 28 * s},
                           25 * s, hub_style::Gold, true);
    }
    // 13. Back from the checkout the primary button takes the focus.
    if (interaction.detail_focus_request) {
        MenuInteraction& menu = MenuInteractionState();
        // The primary button is the next control registered, hence the current count. When it
        // can't be pressed, the focus goes to the first control instead.
        menu.focusIndex = state.purchasable ? menu.controlCount : 0;
        // Keeps the focus ring as it was, so a player using the pointer doesn't see one appear.
        // Opening the checkout, by contrast, sets this to true.
        menu.navigated = menu.focusShown;
        menu.accepted = false;
        interaction.detail_focus_request = false;
    }
    if (DetailPrimary(Rectangle{x, P + 34 * s, w, 46 * s}, detail::PrimaryLabel(offer, state), s, state.purchasable)) {
        // Id and price are stored together as the terms the player saw. Nothing is sent yet: the
        // purchase leaves from DrawCheckout, after the price has been compared again.
        interaction.checkout_offer_id = offer.id;
        interaction.checkout_price = offer.price;
        interaction.checkout_focus_request = true;
    }
    const std::string line = detail::Explanation(view, offer, state);
    if (!line.empty()) DrawMenuTextFitted(line.c_str(), Rectangle{x, P + 83 * s, w, 23 * s}, 18 * s, kLineInk, false);
    // The panel's 114 covers the price row, the button and the explanation, which ends at 106. The
    // space is kept even without an explanation.
    if (!pinned) EndShopScroll(scrolled, interaction.detail_scroll, P + 114 * s - y0);
}

}  // namespace infra::ui::shop

namespace infra::ui {

int OpenCollectionOffer(application::client::MenuViewState& view, const application::client::ShopOfferView& offer,
                        const std::string& /*artId*/, application::client::MenuActions& actions) {
    constexpr int kShopPage = 15;
    shop::Interaction& interaction = shop::ShopInteraction();
    // Another player's selections, scrolls and checkout are dropped before the new offer is
    // recorded. The account id is written afterwards, since the reset clears it.
    if (interaction.account_id != view.account.playerId) interaction = shop::Interaction{};
    interaction.account_id = view.account.playerId;
    interaction.pending_offer_id = offer.id;
    const int current = view.currentPage;
    // Called from the shop itself, this keeps the earlier return page; otherwise going back would
    // lead to the shop again.
    if (current != kShopPage) {
        view.returnPage = current;
        view.returnPageKnown = true;
    }
    // The change of page is a request in the intents. currentPage isn't touched here, and the page
    // the player was on is returned.
    actions.requestedPage = kShopPage;
    return current;
}

}  // namespace infra::ui
