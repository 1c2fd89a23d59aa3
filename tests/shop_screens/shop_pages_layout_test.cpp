// The shop pages without a window: the grid and featured layouts, the cards'
// price text and art box, the detail's explanation line and the checkout's
// state and status column, and the poster sheet from its generator.

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "infra/render/assets/hub_collection.h"
#include "infra/ui/pages/shop_card.h"
#include "infra/ui/pages/shop_catalog.h"
#include "infra/ui/pages/shop_catalog_page.h"
#include "infra/ui/pages/shop_offer.h"
#include "raylib_core/raylib.h"
#include "tests/build_paths.h"
#include "tests/server/temp_dir.h"

namespace zm_shop_pages_layout_test {

namespace fs = std::filesystem;
using application::client::MenuViewState;
using application::client::ShopItemView;
using application::client::ShopOfferView;
using namespace infra::ui::shop;

// Offer and item names get different prefixes from their ids, so an expected text shows whether a
// page used the name or the id.
ShopOfferView Offer(const std::string& id, std::vector<std::pair<std::string, std::string>> items, int price = 100) {
    ShopOfferView offer;
    offer.id = id;
    offer.name = "Offre " + id;
    offer.price = price;
    for (auto& [itemId, kind] : items) offer.items.push_back(ShopItemView{itemId, kind, "Pièce " + itemId, ""});
    return offer;
}

// Takes any range of offer pointers, so it serves both the grid's tiles and the featured slots. A
// null pointer, meaning an unfilled slot, becomes "-".
template <typename Offers>
std::vector<std::string> Ids(const Offers& offers) {
    std::vector<std::string> ids;
    for (const ShopOfferView* offer : offers) ids.push_back(offer == nullptr ? "-" : offer->id);
    return ids;
}

// Signed in with a loaded shop of 1 000 credits.
MenuViewState SignedIn(int balance = 1000) {
    MenuViewState view;
    // State 3 counts as signed in; the tests use 1 for signed out. Together with the enabled and
    // loaded shop this is a view that can buy, and each test then takes away what it needs to.
    view.account.accountState = 3;
    view.account.playerId = "p1";
    view.shop.enabled = true;
    view.shop.loaded = true;
    view.shop.currency = "Éclats";
    view.shop.balance = balance;
    return view;
}

TEST(ShopCatalogPage, GridColumnsFollowTheScreenWidthBands) {
    struct Case {
        float width;
        int columns;
        float gap;
        float poster;
    };
    // The widths lie on both sides of the band edges: 600 still has two columns and 601 has three,
    // 1199 has four and 1200 has five. In the wide bands the gap and the poster grow with the
    // screen up to a limit: at 2000 they would be 23 and 212, but are held at 19 and 170.
    const Case cases[] = {{600, 2, 8, 150},   {601, 3, 10, 123},           {830, 3, 10, 123},
                          {1199, 4, 1199 * 0.0115f, 1199 * 0.106f}, {1200, 5, 1200 * 0.0115f, 1200 * 0.106f},
                          {2000, 5, 19, 170}, {320, 2, 8, 105}};
    for (const Case& c : cases) {
        const detail::GridMetrics g = detail::ResolveGridMetrics(c.width);
        EXPECT_EQ(g.columns, c.columns) << c.width;
        EXPECT_FLOAT_EQ(g.gap, c.gap) << c.width;
        EXPECT_FLOAT_EQ(g.posterHeight, c.poster) << c.width;
    }
    // A card is its poster plus the space for its text: 150 + 55.2 = 205.2 on the narrow grid. On
    // a 1280 screen the text space grows too, giving 135.68 + 45.2 + 20.48 = 201.36.
    EXPECT_FLOAT_EQ(detail::ResolveGridMetrics(600).cardHeight, 150 + 55.2f);
    EXPECT_FLOAT_EQ(detail::ResolveGridMetrics(1280).cardHeight, 1280 * 0.106f + 45.2f + 1280 * 0.016f);
    // The tabs switch to their wide metrics with the grid.
    EXPECT_FLOAT_EQ(detail::ResolveTabMetrics(600).height, 31);
    EXPECT_FLOAT_EQ(detail::ResolveTabMetrics(601).height, 36);
}

TEST(ShopCatalogPage, FeaturedCardsSitBesideTheHeroExceptOnANarrowScreen) {
    // The arguments are left, top, available width and screen width. The hero's height follows the
    // screen, not the available width: 0.245 × 1280 = 313.6, within its limits of 288 and 392.
    const detail::FeaturedLayout wide = detail::ResolveFeaturedLayout(40, 100, 1200, 1280);
    const float hero = std::clamp(0.245f * 1280, 288.0f, 392.0f);
    EXPECT_FLOAT_EQ(wide.hero.height, hero);
    // The 12 pixel gap comes off before the width is shared 1.58 to 1, so the hero gets about
    // 727.5 of the remaining 1188.
    EXPECT_FLOAT_EQ(wide.hero.width, (1200 - 12) * 1.58f / 2.58f);
    EXPECT_FLOAT_EQ(wide.first.x, 40 + wide.hero.width + 12);
    // The two side cards and the gap between them add up to the hero's height: 150.8 + 12 + 150.8
    // = 313.6.
    EXPECT_FLOAT_EQ(wide.first.height, (hero - 12) / 2);
    EXPECT_FLOAT_EQ(wide.second.y, 100 + wide.first.height + 12);
    // The right column has to end exactly at the right edge of the area, 1240.
    EXPECT_FLOAT_EQ(wide.first.x + wide.first.width, 40 + 1200);

    // On a narrow screen the hero takes the full width and the two cards share the row below it,
    // with a gap of 7. The second card starts at 10 + 246.5 + 7 = 263.5.
    const detail::FeaturedLayout narrow = detail::ResolveFeaturedLayout(10, 0, 500, 520);
    EXPECT_FLOAT_EQ(narrow.hero.width, 500);
    EXPECT_FLOAT_EQ(narrow.first.y, narrow.hero.height + 7);
    EXPECT_FLOAT_EQ(narrow.second.x, 10 + (500 - 7) / 2.0f + 7);
    EXPECT_FLOAT_EQ(narrow.first.height, 111);
}

TEST(ShopCatalogPage, FeaturedSlotsTakeTheirArtsFirstThenCatalogueOrder) {
    const ShopOfferView nacre = Offer("n", {{"nacre", "robot_skin"}});
    const ShopOfferView vepre = Offer("v", {{"vepre", "robot_skin"}});
    const ShopOfferView astre = Offer("a", {{"astre", "robot_skin"}});
    // The astre offer comes last in the catalogue but still takes the first slot. The remaining
    // slots are filled without repeating an offer.
    EXPECT_EQ(Ids(detail::FeaturedSlots({&nacre, &vepre, &astre})), (std::vector<std::string>{"a", "n", "v"}));
    // A single offer moves up into the first slot even though its art is not the one preferred
    // there, and the slots left over are null. Code that draws the slots has to expect that.
    EXPECT_EQ(Ids(detail::FeaturedSlots({&vepre})), (std::vector<std::string>{"v", "-", "-"}));
    EXPECT_EQ(Ids(detail::FeaturedSlots({})), (std::vector<std::string>{"-", "-", "-"}));
}

TEST(ShopCatalogPage, TheWeaponsGridIsOrderedByPosterWithThePosterlessLast) {
    const ShopOfferView tison = Offer("launcher-tison", {{"launcher-tison", "weapon_skin"}});
    const ShopOfferView astre = Offer("launcher-astre", {{"launcher-astre", "weapon_skin"}});
    const ShopOfferView forge = Offer("forge", {{"forge", "weapon_skin"}});
    const ShopOfferView bare = Offer("bare", {{"launcher-unknown", "weapon_skin"}});
    const ShopOfferView skin = Offer("nacre", {{"nacre", "robot_skin"}});
    // Tab 1 drops the robot skin and then sorts by poster, whatever the input order. The
    // launcher-unknown art has no poster, so its offer moves from first to last.
    EXPECT_EQ(Ids(detail::GridTiles({&bare, &tison, &skin, &astre, &forge}, 1)),
              (std::vector<std::string>{"forge", "launcher-astre", "launcher-tison", "bare"}));
}

TEST(ShopCard, PricesReadInGroupsOfThreeDigits) {
    // The minus sign stays outside the grouping, so -1500 reads "-1 500". Negative values are kept
    // here, unlike in the balance text, which shows them as 0.
    const std::pair<int, const char*> cases[] = {
        {1234567, "1 234 567"}, {999, "999"}, {0, "0"}, {1000, "1 000"}, {1750, "1 750"}, {-1500, "-1 500"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(GroupDigits(value), text) << value;
}

TEST(ShopCard, TheGridArtBoxIsWiderForLaunchersAndTheCheckNeedsRoom) {
    // A one pixel border leaves an inner width of 200 starting at x 11, which is what the expected
    // values below are worked out from.
    const Rectangle card{10, 20, 202, 200};
    const Rectangle launcher = detail::GridArtBox(card, 150, "launcher-mire");
    EXPECT_FLOAT_EQ(launcher.width, 200 * 0.82f);
    // The box is centred: 164 of the 200 pixels are used, so 18 remain on each side and x is 29.
    EXPECT_FLOAT_EQ(launcher.x, 11 + (200 - 200 * 0.82f) / 2);
    EXPECT_FLOAT_EQ(launcher.height, 141);
    // The box is 9 pixels shorter than the poster and centred in it: 20 + 1 + 4.5 = 25.5.
    EXPECT_FLOAT_EQ(launcher.y, 25.5f);
    EXPECT_FLOAT_EQ(detail::GridArtBox(card, 150, "nacre").width, 186);

    const Badge owned{"300", true};
    // The limit here is 29 + 0.9 × 17 = 44.3 pixels and is itself enough; half a pixel less hides
    // the check. An offer that is not owned gets no check even with plenty of room.
    EXPECT_TRUE(detail::BadgeShowsCheck(owned, Rectangle{0, 0, 29 + 0.9f * 17, 20}, 17));
    EXPECT_FALSE(detail::BadgeShowsCheck(owned, Rectangle{0, 0, 29 + 0.9f * 17 - 0.5f, 20}, 17));
    EXPECT_FALSE(detail::BadgeShowsCheck(Badge{"300", false}, Rectangle{0, 0, 200, 20}, 17));
}

TEST(ShopDetail, ThePricePanelIsPinnedOnlyAboveItsReserve) {
    // The height must exceed the reserve, so exactly 210 is not enough. The flag in the last
    // argument raises the reserve, which then lies between 246 and 247.
    EXPECT_FALSE(detail::DetailPanelPinned(210, 1.0f, false));
    EXPECT_TRUE(detail::DetailPanelPinned(210.5f, 1.0f, false));
    EXPECT_FALSE(detail::DetailPanelPinned(246, 1.0f, true));
    EXPECT_TRUE(detail::DetailPanelPinned(247, 1.0f, true));
    // The reserve shrinks with the scale, and 180 still falls just short of it.
    EXPECT_FALSE(detail::DetailPanelPinned(180, 0.86f, false));  // 210 × 0.86 = 180.6
}

TEST(ShopDetail, TheLineUnderTheButtonSaysWhyOrWhatIsDeducted) {
    const ShopOfferView calame = Offer("calame", {{"calame", "robot_skin"}}, 450);
    // The item id is one this program does not know, which blocks the purchase although 10 credits
    // would be affordable.
    const ShopOfferView unknown = Offer("odd", {{"not-a-piece", "robot_skin"}}, 10);
    ShopOfferView pack = Offer("pack3", {{"calame", "robot_skin"}, {"mire", "robot_skin"}, {"nacre", "robot_skin"}}, 500);
    ShopOfferView two = pack;
    struct Case {
        const char* name;
        // Each case owns its view, but only points to its offer, so the offers above have to
        // outlive the table.
        MenuViewState view;
        const ShopOfferView* offer;
        std::string line;
        std::string label;
        bool purchasable;
    };
    // With a price of 450, a balance of 300 is 150 short, while 450 is just enough: the comparison
    // includes equality.
    MenuViewState poor = SignedIn(300);
    MenuViewState exact = SignedIn(450);
    MenuViewState owningTwo = SignedIn();
    // Ownership comes from the shop's list of item ids, not from a flag on the offer. Two of the
    // three ids match, which gives the plural line and changes the button to completing the pack.
    owningTwo.shop.owned = {"calame", "mire"};
    MenuViewState owningOne = SignedIn();
    owningOne.shop.owned = {"nacre"};
    MenuViewState signedOut = SignedIn();
    signedOut.account.accountState = 1;
    MenuViewState notLoaded = SignedIn();
    notLoaded.shop.loaded = false;
    MenuViewState busy = SignedIn();
    busy.shop.busy = true;
    // Being signed out and having no loaded shop give the same line. A busy shop gives none, yet
    // it still blocks the purchase, so an empty line does not mean that the offer can be bought.
    const Case cases[] = {
        {"missing credits", poor, &calame, "Il te manque 150 Éclats.", "Acheter", false},
        {"exact balance", exact, &calame, "", "Acheter", true},
        {"two of three owned", owningTwo, &pack, "2 objets déjà déduits du total.", "Compléter le pack", true},
        {"one of three owned", owningOne, &two, "1 objet déjà déduit du total.", "Compléter le pack", true},
        {"nothing owned", SignedIn(), &pack, "", "Acheter le pack", true},
        {"unknown item", SignedIn(), &unknown, "Version compatible requise.", "Acheter", false},
        {"signed out", signedOut, &pack, "Reconnecte-toi pour utiliser la boutique.", "Acheter le pack", false},
        {"not loaded", notLoaded, &calame, "Reconnecte-toi pour utiliser la boutique.", "Acheter", false},
        {"busy", busy, &calame, "", "Acheter", false},
    };
    // An empty interaction record: no offer is selected and no checkout is open, so the results
    // depend on the view and the offer alone.
    const Interaction none;
    for (const Case& c : cases) {
        const detail::OfferState state = detail::ResolveOfferState(c.view, *c.offer, none);
        EXPECT_EQ(detail::Explanation(c.view, *c.offer, state), c.line) << c.name;
        EXPECT_STREQ(detail::PrimaryLabel(*c.offer, state), c.label.c_str()) << c.name;
        EXPECT_EQ(state.purchasable, c.purchasable) << c.name;
    }
}

TEST(ShopDetail, BuiltInOffersAreKnownByAddressAndNeverBought) {
    const MenuViewState view = SignedIn();
    const Interaction none;
    // Has to be a reference. The copy below holds the same id, items and price but lives at
    // another address, so it is not taken for a built-in offer. Code that passes these offers on
    // must not copy them.
    const ShopOfferView& builtIn = FittingOffers().front();
    const ShopOfferView copy = builtIn;
    EXPECT_TRUE(detail::ResolveOfferState(view, builtIn, none).fitting);
    EXPECT_FALSE(detail::ResolveOfferState(view, builtIn, none).purchasable);
    EXPECT_FALSE(detail::ResolveOfferState(view, copy, none).fitting);
    // An owned built-in piece kept on this computer says so; the others say nothing.
    int local = 0, silent = 0;
    for (const ShopOfferView& offer : FittingOffers()) {
        // Built-in offers that are not owned are left out, since the rule tested here is about
        // owned pieces.
        if (!offer.owned) continue;
        const std::string& id = offer.items.front().id;
        // This list repeats the rule by hand, so a new built-in piece kept on this computer must
        // be added here unless it is a launcher.
        const bool kept = id.starts_with("launcher-") || id == "wings" || id == "glacial-aura" ||
                          id == "boreal-aura" || id == "ammo-comet" || id == "ammo-prism";
        EXPECT_EQ(detail::Explanation(view, offer, detail::ResolveOfferState(view, offer, none)),
                  kept ? "Parties locales" : "")
            << offer.id;
        (kept ? local : silent)++;
    }
    EXPECT_GT(local, 0);
    EXPECT_GT(silent, 0);
    EXPECT_EQ(OwnedPieces(Offer("x", {{"mire", "robot_skin"}, {"mire", "robot_skin"}}), [] {
                  application::client::ShopView shop;
                  shop.loaded = true;
                  shop.owned = {"mire"};
                  return shop;
              }()),
              2);  // a repeated id counts as often as it occurs
}

TEST(ShopDetail, OpeningAnOfferFromAnotherPageRemembersTheWayBack) {
    MenuViewState view = SignedIn();
    view.currentPage = 8;
    // The record is shared by the whole process, so it is reset before and after the test to keep
    // values from passing between tests.
    ShopInteraction() = Interaction{};
    // The view belongs to p1, so this record counts as another account's.
    ShopInteraction().account_id = "someone-else";
    ShopInteraction().category = 3;
    application::client::MenuActions actions;
    const ShopOfferView offer = Offer("nacre", {{"nacre", "robot_skin"}});
    // The call returns 8, the page it was called from; the move to page 15 is only requested
    // through the actions.
    EXPECT_EQ(infra::ui::OpenCollectionOffer(view, offer, "nacre", actions), 8);
    EXPECT_EQ(ShopInteraction().category, 0);  // another account's record was reset
    EXPECT_EQ(ShopInteraction().account_id, "p1");
    // The pending offer is still there after the reset, so the reset has to happen before the
    // offer is stored.
    EXPECT_EQ(ShopInteraction().pending_offer_id, "nacre");
    EXPECT_EQ(actions.requestedPage, 15);
    EXPECT_TRUE(view.returnPageKnown);
    EXPECT_EQ(view.returnPage, 8);

    // Page 15 is the shop itself. Opening an offer from there must keep the earlier return page,
    // or going back would lead to the shop again.
    MenuViewState onShop = SignedIn();
    onShop.currentPage = 15;
    onShop.returnPage = 4;
    infra::ui::OpenCollectionOffer(onShop, offer, "", actions);
    EXPECT_EQ(onShop.returnPage, 4);
    EXPECT_FALSE(onShop.returnPageKnown);
    ShopInteraction() = Interaction{};
}

TEST(ShopCheckout, TheStatusColumnGivesTheBalanceAfterOrTheReasonToWait) {
    const ShopOfferView offer = Offer("calame", {{"calame", "robot_skin"}}, 400);
    // The offer keeps its id but costs less than the price stored when the checkout was opened.
    ShopOfferView cheaper = offer;
    cheaper.price = 350;
    ShopOfferView owned = offer;
    owned.owned = true;
    const ShopOfferView odd = Offer("calame", {{"not-a-piece", "robot_skin"}}, 400);
    Interaction open;
    open.checkout_offer_id = "calame";
    // The price the player was shown. Checkout compares it with the offer's current price, and the
    // player has to confirm again if they differ, even when the new one is lower.
    open.checkout_price = 400;
    MenuViewState busy = SignedIn();
    busy.shop.busy = true;
    MenuViewState signedOut = SignedIn();
    signedOut.account.accountState = 1;
    struct Case {
        const char* name;
        MenuViewState view;
        const ShopOfferView* offer;
        std::string label, value;
        // The two answers differ: a price can count as confirmed while something else, such as a
        // busy shop, still stops the purchase.
        bool confirmed, confirmable;
    };
    // With 1000 credits, 600 remain after paying 400; with 300, 100 are missing. The price also
    // counts as unconfirmed when credits are missing or an item is unknown, although it still
    // equals the stored one. For a busy shop, a signed-out account or an owned offer it stays
    // confirmed and only the purchase is blocked.
    const Case cases[] = {
        {"enough credits", SignedIn(), &offer, "SOLDE APRÈS ACHAT", "600 Éclats", true, true},
        {"missing credits", SignedIn(300), &offer, "CRÉDITS MANQUANTS", "100 Éclats", false, false},
        {"new price", SignedIn(), &cheaper, "NOUVEAU PRIX", "350 Éclats", false, false},
        {"busy", busy, &offer, "ÉTAT DE L’OFFRE", "Vérification en cours…", true, false},
        {"signed out", signedOut, &offer, "ÉTAT DE L’OFFRE", "Compte déconnecté", true, false},
        {"owned", SignedIn(), &owned, "ÉTAT DE L’OFFRE", "Déjà dans ta collection", true, false},
        {"incompatible", SignedIn(), &odd, "ÉTAT DE L’OFFRE", "Version incompatible", false, false},
    };
    for (const Case& c : cases) {
        // The state comes first because the status column is worked out from it.
        const detail::CheckoutState state = detail::ResolveCheckoutState(c.view, *c.offer, open);
        const detail::CheckoutStatus status = detail::ResolveCheckoutStatus(c.view, *c.offer, open, state);
        EXPECT_EQ(status.label, c.label) << c.name;
        EXPECT_EQ(status.value, c.value) << c.name;
        EXPECT_EQ(state.priceConfirmed, c.confirmed) << c.name;
        EXPECT_EQ(state.confirmable, c.confirmable) << c.name;
    }
    // A built-in offer reaching the checkout is always blocked.
    Interaction fitting;
    // The id and the price both match the offer, so a changed price cannot be what blocks it.
    fitting.checkout_offer_id = FittingOffers().front().id;
    fitting.checkout_price = FittingOffers().front().price;
    EXPECT_TRUE(detail::ResolveCheckoutState(SignedIn(), FittingOffers().front(), fitting).blocked);
}

TEST(ShopCheckout, TheTitleCountsThePiecesStillToReceive) {
    ShopOfferView pack = Offer("pack4", {{"calame", "robot_skin"},
                                         {"mire", "robot_skin"},
                                         {"nacre", "robot_skin"},
                                         {"silex", "robot_skin"}});
    // The count is the pack's four pieces less the owned ones. One piece takes the singular, and
    // so does none, as French grammar requires.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"calame"}, "Offre pack4  ·  3 objets à recevoir"},
        {{"calame", "mire", "nacre"}, "Offre pack4  ·  1 objet à recevoir"},
        {{"calame", "mire", "nacre", "silex"}, "Offre pack4  ·  0 objet à recevoir"},
    };
    for (const auto& [owned, title] : cases) {
        MenuViewState view = SignedIn();
        view.shop.owned = owned;
        EXPECT_EQ(detail::CheckoutTitle(view, pack), title);
    }
    // An offer with a single piece shows its name alone, without a count.
    EXPECT_EQ(detail::CheckoutTitle(SignedIn(), Offer("one", {{"calame", "robot_skin"}})), "Offre one");
}

TEST(ShopCheckout, AnAdministratorsFreeShopLeavesAnUnlimitedBalance) {
    // The balance is 0, so the unlimited text cannot come from the number. It needs the
    // administrator flag and a shop whose offers are all free.
    MenuViewState view = SignedIn(0);
    view.account.isAdministrator = true;
    view.shop.offers = {Offer("free", {{"calame", "robot_skin"}}, 0)};
    Interaction open;
    open.checkout_offer_id = "free";
    // Zero has to be set explicitly: a new record holds -1, which would not match the price of a
    // free offer.
    open.checkout_price = 0;
    const detail::CheckoutState state = detail::ResolveCheckoutState(view, view.shop.offers[0], open);
    EXPECT_EQ(detail::ResolveCheckoutStatus(view, view.shop.offers[0], open, state).value, "Illimité");
}

TEST(ShopCard, TheSheetGeneratorWritesTheCommittedSheetsWithEveryRegionInside) {
    zm_test::TempDir folder;
    // Runs the generator from the build folder and has it write into a temporary folder, so the
    // sheets in the source tree are not touched.
    const std::string command = std::string(ZM_BINARY_DIR) + "/tools/make_hub_collection " + folder.path().string();
    // Any exit code other than 0 ends the test, since there would be no output to compare.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const fs::path made = folder.path() / "assets/ui/hub_collection/shop-posters.png";
    const fs::path committed = fs::path(ZM_SOURCE_DIR) / "assets/ui/hub_collection/shop-posters.png";
    ASSERT_TRUE(fs::exists(made));
    for (const char* name : {"shop-posters.png", "collection.png", "heads.png"}) {
        const fs::path again = folder.path() / "assets/ui/hub_collection" / name;
        const fs::path kept = fs::path(ZM_SOURCE_DIR) / "assets/ui/hub_collection" / name;
        // cmp -s prints nothing and returns 0 only when both files are identical byte for byte. A
        // change to the generator therefore needs the committed sheets to be written again, even
        // if the pictures look the same.
        EXPECT_EQ(std::system(("cmp -s " + again.string() + " " + kept.string()).c_str()), 0) << name;
    }

    // LoadImage reads into main memory, so this needs no window. A failed load leaves the data
    // pointer null, which the next line catches.
    Image sheet = LoadImage(committed.string().c_str());
    ASSERT_NE(sheet.data, nullptr);
    // The layers' source rectangles are pixel positions in this sheet, so its size must not change
    // without them.
    EXPECT_EQ(sheet.width, 2048);
    EXPECT_EQ(sheet.height, 3932);
    for (const posters::Layer& layer : posters::layers) {
        const Rectangle r = layer.source;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= sheet.width && r.y + r.height <= sheet.height) << layer.name;
        // Portrait layers are only checked for lying inside the sheet, not for an opaque frame.
        if (layer.name.starts_with("portrait/")) continue;
        // The nine-patch's frame is opaque all round.
        EXPECT_EQ(GetImageColor(sheet, (int)r.x + 3, (int)(r.y + r.height / 2)).a, 255) << layer.name;
        EXPECT_EQ(GetImageColor(sheet, (int)(r.x + r.width) - 4, (int)(r.y + r.height) - 4).a, 255) << layer.name;
    }
    UnloadImage(sheet);

    Image atlas = LoadImage((fs::path(ZM_SOURCE_DIR) / "assets/ui/hub_collection/collection.png").string().c_str());
    ASSERT_NE(atlas.data, nullptr);
    for (const infra::ui::HubItemRegion& region : infra::ui::HubItemRegions) {
        const Rectangle r = region.source;
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= atlas.width && r.y + r.height <= atlas.height) << region.id;
        // Each piece's figure fills its region: solid in its middle half, and
        // reaching within a few pixels of both ends across or down it (a glow or a
        // trail counts).
        int solid = 0, left = (int)(r.x + r.width), right = (int)r.x, top = (int)(r.y + r.height), bottom = (int)r.y;
        for (int y = (int)r.y; y < (int)(r.y + r.height); ++y) {
            for (int x = (int)r.x; x < (int)(r.x + r.width); ++x) {
                const unsigned char a = GetImageColor(atlas, x, y).a;
                // Faint pixels above 16 count towards the figure's reach, while only nearly opaque
                // ones above 200 count as solid further down.
                if (a > 16) {
                    // The added 1 puts the right and bottom bounds just past the pixel, so a
                    // figure that touches the edge leaves a gap of 0.
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
                if (a <= 200) continue;
                // The middle half in both directions is a quarter of the region's area.
                const bool inMiddle = x >= r.x + r.width / 4 && x < r.x + 3 * r.width / 4 && y >= r.y + r.height / 4 &&
                                      y < r.y + 3 * r.height / 4;
                solid += inMiddle ? 1 : 0;
            }
        }
        // More than a twelfth of that middle area has to be solid. For a region of 120 by 120 the
        // middle holds 3600 pixels, so over 300 are needed.
        EXPECT_GT(solid, (int)(r.width * r.height / 4) / 12) << region.id;
        const bool across = left - r.x < 8 && r.x + r.width - right < 8;
        const bool down = top - r.y < 8 && r.y + r.height - bottom < 8;
        // One direction is enough, since a long, low figure can fill the width of its region
        // without coming near the top or the bottom.
        EXPECT_TRUE(across || down) << region.id;
    }
    UnloadImage(atlas);
}

}  // namespace zm_shop_pages_layout_test
