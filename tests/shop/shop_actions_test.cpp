// The shop intents of a frame: equipping what the shop shows as owned,
// refreshing, and the checks a purchase passes before it is sent.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/shop/shop_fixture.h"

namespace zm_shop_actions_test {

using namespace zm_shop_test;

constexpr char kSaved[] = "Équipement sauvegardé";

// Stands in for settings whose save fails: Save counts the attempt and reports false, so a test
// can tell "tried and refused" from "never tried".
class RefusingSettings final : public SettingsPort {
public:
    // Counts attempts rather than successes, since Save raises it before returning false.
    int saves = 0;
    bool Load(ClientSettings&) override { return false; }
    bool Save(const ClientSettings&) override {
        ++saves;
        return false;
    }
};

// The one id field serves for a single piece ("calame") and for an owned offer ("duo"); the
// handler resolves it.
MenuActions Equip(const std::string& id) {
    MenuActions actions;
    actions.shopItemId = id;
    return actions;
}

// `price` is the total the player confirmed, not the shop's own price. The handler compares the
// two, so a test can pass a different number on purpose.
MenuActions Buy(const std::string& offer, int price) {
    MenuActions actions;
    actions.shopOfferId = offer;
    actions.shopAmount = price;
    return actions;
}

// A loaded shop owning these items, with a session that took cosmetic version 5.
struct Equipping : ShopClient {
    // Offers are cleared so that an id such as "calame" can match an owned item alone, not an
    // offer of the same name. Load goes through a real read and answer, so one shop request is
    // already recorded when a test starts.
    explicit Equipping(std::vector<std::string> owned) {
        ShopView view = Shop();
        view.owned = std::move(owned);
        view.offers.clear();
        Load(view);
        ctx.session.joined = true;
        ctx.session.cosmeticCapability = 5;
    }
    // Builds a new list from the fake network at each call, so a list taken before an Act doesn't
    // grow afterwards.
    std::vector<application::MsgCosmeticRequest> Sent() const {
        return network->SentOf<application::MsgCosmeticRequest>();
    }
};

TEST(ShopActions, EquippingAnOwnedItemSavesTellsTheServerAndDoesNothingTheSecondTime) {
    Equipping c({"calame"});
    c.Act(Equip("calame"));
    EXPECT_EQ(c.ctx.menu.cosmetics.robotAppearance, 7);
    EXPECT_EQ(c.ports.settings.saves, 1);
    EXPECT_EQ(c.ctx.statusMessage, kSaved);
    EXPECT_EQ(c.view().message, kSaved);
    ASSERT_EQ(c.Sent().size(), 1u);
    EXPECT_EQ(c.Sent()[0].loadout.robotAppearance, 7);

    // Emptied by hand so that the last check can tell "no new message" from the first equip's text
    // still standing.
    c.ctx.statusMessage.clear();
    c.Act(Equip("calame"));
    EXPECT_EQ(c.ports.settings.saves, 1);
    EXPECT_EQ(c.Sent().size(), 1u);
    EXPECT_EQ(c.ctx.statusMessage, "");
}

// The three equips run on one client without a reset, so each has a real change to save: three
// different fields, hence three saves.
TEST(ShopActions, EachEquipableItemChangesItsOwnField) {
    Equipping c({"solar-aura", "forge", "tison"});
    c.Act(Equip("solar-aura"));
    EXPECT_EQ(c.ctx.menu.cosmetics.aura, 0xFFB457);
    c.Act(Equip("forge"));
    EXPECT_EQ(c.ctx.menu.cosmetics.launcherAppearance, 1);
    c.Act(Equip("tison"));
    EXPECT_EQ(c.ctx.menu.cosmetics.robotAppearance, 10);
    EXPECT_EQ(c.ports.settings.saves, 3);
}

// Four conditions must hold together: the offer is flagged owned, each item is in the owned list,
// there are at least two items, and this client can equip each one. If one fails, nothing is
// applied, not even the pieces that would have passed.
TEST(ShopActions, AnOwnedBundleOfTwoOrMoreItemsIsEquippedWholeInOneSave) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        std::vector<std::string> owned;
        // The flag on the offer itself, kept apart from the `owned` list so that the two can
        // disagree, as in "the bundle not owned".
        bool offerOwned;
        bool equipped;
    };
    const Case cases[] = {
        {"both items owned", {"mistral", "forge"}, {"mistral", "forge"}, true, true},
        {"one item missing from the collection", {"mistral", "forge"}, {"mistral"}, true, false},
        {"the bundle not owned", {"mistral", "forge"}, {"mistral", "forge"}, false, false},
        {"a single item", {"mistral"}, {"mistral"}, true, false},
        {"an item this client cannot wear", {"mistral", "wings"}, {"mistral", "wings"}, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Equipping c(k.owned);
        // Written straight into the view because Equipping left it without offers; no poll runs,
        // so the offer is seen exactly as built here.
        c.ctx.shopState.view.offers = {Offer("duo", k.items, 0, k.offerOwned)};
        c.Act(Equip("duo"));
        // "mistral" is robot 2 and "forge" is launcher 1; 0 is the untouched default. When the
        // bundle is refused both stay 0, and when it is accepted both change with a single save
        // and a single message to the server.
        EXPECT_EQ(c.ctx.menu.cosmetics.robotAppearance, k.equipped ? 2 : 0);
        EXPECT_EQ(c.ctx.menu.cosmetics.launcherAppearance, k.equipped ? 1 : 0);
        EXPECT_EQ(c.ports.settings.saves, k.equipped ? 1 : 0);
        EXPECT_EQ(c.Sent().size(), k.equipped ? 1u : 0u);
    }
}

TEST(ShopActions, AnEquipThatCannotBeSavedHoldsForTheSession) {
    Equipping c({"calame"});
    RefusingSettings settings;
    // Replaces the fixture's settings after loading. The context holds a plain pointer, so
    // `settings` has to live until the last Act.
    c.ctx.settings = &settings;
    c.Act(Equip("calame"));
    // The new look is kept although Save returned false; a refused save changes the message and
    // doesn't roll the choice back.
    EXPECT_EQ(c.ctx.menu.cosmetics.robotAppearance, 7);
    EXPECT_EQ(settings.saves, 1);
    EXPECT_EQ(c.ctx.statusMessage, "Équipement actif pour cette session");
}

TEST(ShopActions, OnTheEquipmentPageAnEquipAndARefreshBothHappenInOneFrame) {
    Equipping c({"calame"});
    c.ctx.menu.currentPage = 8;
    MenuActions actions = Equip("calame");
    actions.shopRefresh = true;
    // Measured just before the action, so the check below counts this frame's requests and not the
    // read made while loading.
    const size_t before = c.shop.requests.size();
    c.Act(actions);
    EXPECT_EQ(c.ctx.menu.cosmetics.robotAppearance, 7);
    EXPECT_EQ(c.view().message, "");  // the shop's line is the shop page's
    ASSERT_EQ(c.shop.requests.size(), before + 1);
    // An empty offer id marks a read, so the extra request is the refresh and not a purchase.
    EXPECT_TRUE(c.shop.requests.back().offer.empty());
    EXPECT_TRUE(c.view().busy);
}

// On the shop page a refresh that can start wins over a purchase asked for in the same frame, and
// that purchase is dropped. Requests go from 1 (loading) to 2 (the read); the second Act adds the
// purchase as number 3.
TEST(ShopActions, ARefreshTakesTheFrameOnlyWhenNothingIsPending) {
    ShopClient c;
    c.Load();
    MenuActions actions = Buy("calame", 300);
    actions.shopRefresh = true;
    c.Act(actions);
    ASSERT_EQ(c.shop.requests.size(), 2u);
    EXPECT_TRUE(c.shop.requests[1].offer.empty());  // only the read

    // A request in flight (its answer not yet back) that left the shop idle:
    // no read, and the purchase still goes.
    c.ctx.shopState.view.busy = false;
    // The same actions are sent again. The read from the first Act was never answered, so its id
    // is still pending and the refresh can't start. With busy cleared by hand, the purchase is
    // free to go.
    c.Act(actions);
    ASSERT_EQ(c.shop.requests.size(), 3u);
    EXPECT_EQ(c.shop.requests[2].offer, "calame");
}

// Each row gets past the checks before the one it names. "forge" also fixes an order: it is
// confirmed at 50 while its price is 0, so the price message would appear if ownership weren't
// checked first.
TEST(ShopActions, APurchaseIsSentOnlyAfterItsChecksInOrder) {
    struct Case {
        const char* name;
        std::string offer;
        // The price sent with the click; 250 against the shop's 300 gives the changed-price
        // message even though the balance would cover either.
        int confirmed;
        // 299 against a price of 300 is refused and 300 is accepted, so the comparison includes
        // equality.
        int balance;
        const char* message;  // empty: sent
    };
    const Case cases[] = {
        {"an offer not in the shop", "astre", 300, 1000, "Cette offre n’est plus disponible."},
        {"an owned offer", "forge", 50, 1000, "Offre forge est déjà dans ta collection."},
        {"an offer this client cannot wear", "wings", 100, 1000, "Une version compatible est nécessaire pour cet achat."},
        {"a price that changed", "calame", 250, 1000, "Le prix a changé. Vérifie le nouveau total avant de confirmer."},
        {"one credit short", "calame", 300, 299, "Ton solde est insuffisant pour cette offre."},
        {"exactly the balance", "calame", 300, 300, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ShopClient c;
        ShopView view = Shop();
        view.balance = k.balance;
        // Added here because the stock shop has no offer with an item this client can't equip. Its
        // price matches the confirmed 100 and the balance covers it, which leaves the item as the
        // sole reason to refuse.
        view.offers.push_back(Offer("wings", {"wings"}, 100));
        c.Load(view);
        c.Act(Buy(k.offer, k.confirmed));
        if (std::string(k.message).empty()) {
            // Request 0 is the read made by Load, so the purchase is at index 1.
            ASSERT_EQ(c.shop.requests.size(), 2u);
            EXPECT_EQ(c.shop.requests[1].offer, "calame");
            EXPECT_EQ(c.shop.requests[1].price, 300);
            EXPECT_EQ(c.shop.requests[1].player, kPlayer);
            EXPECT_EQ(c.ctx.shopState.pendingPurchaseOfferId, "calame");
        } else {
            EXPECT_EQ(c.view().message, k.message);
            EXPECT_EQ(c.shop.requests.size(), 1u);
            // Zero means no request is in flight. A refused purchase must leave no pending id and
            // no busy flag, or the shop would seem to wait for an answer that can't come.
            EXPECT_EQ(c.ctx.shopState.pendingRequestId, 0u);
            EXPECT_FALSE(c.view().busy);
        }
    }
}

TEST(ShopActions, NothingIsDoneForAnotherPlayerAnotherPageOrABusyShop) {
    // Each case starts from a loaded shop where this purchase would go through, then changes one
    // condition. The count staying at 1, the loading read, shows that this condition alone stops
    // it.
    const auto ignored = [](const char* name, const std::function<void(ShopClient&)>& arrange) {
        SCOPED_TRACE(name);
        ShopClient c;
        c.Load();
        arrange(c);
        MenuActions actions = Buy("calame", 300);
        c.Act(actions);
        EXPECT_EQ(c.shop.requests.size(), 1u);
    };
    ignored("home page", [](ShopClient& c) { c.ctx.menu.currentPage = 0; });
    ignored("equipment page buys nothing", [](ShopClient& c) { c.ctx.menu.currentPage = 8; });
    ignored("signed out", [](ShopClient& c) { c.ctx.accountState.phase = AccountPhase::SignedOut; });
    // No poll follows the sign-in, so the view still belongs to the first player while the account
    // is already the second one's. The purchase must not be sent in that gap.
    ignored("the shop of another player", [](ShopClient& c) { c.SignIn(kOtherPlayer); });
    ignored("busy", [](ShopClient& c) { c.ctx.shopState.view.busy = true; });
}

// "proto-x" and "proto-x-pack" match as whole ids, while "proto-xl" and "proto-x-packs" merely
// begin with one and stay on sale. The second line puts the retired id in second place, so looking
// at the first item wouldn't be enough.
TEST(ShopActions, RetirementMatchesTheRetiredIdsWholeAsOfferOrItem) {
    using application::client::internal::IsRetiredShopOffer;
    EXPECT_TRUE(IsRetiredShopOffer(Offer("proto-x", {"mire"}, 0)));
    EXPECT_TRUE(IsRetiredShopOffer(Offer("pack", {"mire", "proto-x-pack"}, 0)));
    EXPECT_FALSE(IsRetiredShopOffer(Offer("proto-xl", {"mire"}, 0)));
    EXPECT_FALSE(IsRetiredShopOffer(Offer("pack", {"proto-x-packs"}, 0)));
}

}  // namespace zm_shop_actions_test
