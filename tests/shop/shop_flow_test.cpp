// The client's copy of the shop on a hand-moved clock: automatic reads,
// purchases followed to their outcome, failures that keep what is shown,
// a change of player, and the helpers' texts.

#include <gtest/gtest.h>

#include <string>

#include "tests/shop/shop_fixture.h"

namespace zm_shop_flow_test {

using namespace zm_shop_test;

// Names the offer by its display name, "Calame", which Shop sets apart from the id "calame".
constexpr char kConfirmed[] = "Achat confirmé · Calame est dans ta collection.";
constexpr char kDenied[] = "Achat non confirmé. Ton solde et ta collection ont été actualisés.";
constexpr char kChecking[] = "Vérification automatique du dernier achat…";

MenuActions Buy(const std::string& offer, int price) {
    MenuActions actions;
    actions.shopOfferId = offer;
    actions.shopAmount = price;
    return actions;
}

TEST(ShopFlow, TheFirstPollReadsTheShopAndItsAnswerFillsTheView) {
    ShopClient c;
    c.ctx.menu.currentPage = 0;  // any page: nothing was read since the reset
    c.Poll();
    ASSERT_EQ(c.shop.requests.size(), 1u);
    EXPECT_EQ(c.shop.requests[0].player, kPlayer);
    // Already true while the read is in flight, so it comes from the poll itself and not from the
    // answer.
    EXPECT_TRUE(c.view().enabled);
    EXPECT_TRUE(c.view().busy);
    c.shop.Answer(Shop());
    c.Poll();
    EXPECT_TRUE(c.view().loaded);
    EXPECT_FALSE(c.view().busy);
    EXPECT_EQ(c.view().balance, 1000);
    EXPECT_EQ(c.view().message, "");
    EXPECT_EQ(c.ctx.shopState.pendingRequestId, 0u);
    // Loaded and no shop page open: no further read, however long it waits.
    c.now() += 600;
    c.Poll();
    EXPECT_EQ(c.shop.requests.size(), 1u);
    // The shop page reads again 25 s after the last answer.
    c.ctx.menu.currentPage = 8;
    // 600 s have passed, well over the 25 s interval, so merely being on page 8 makes the read due
    // in this poll.
    c.Poll();
    EXPECT_EQ(c.shop.requests.size(), 2u);
}

TEST(ShopFlow, AConfirmedPurchaseShowsTheNewBalanceAndTheOfferInTheCollection) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));
    ASSERT_EQ(c.shop.requests.size(), 2u);
    EXPECT_EQ(c.shop.requests[1].offer, "calame");
    EXPECT_EQ(c.shop.requests[1].price, 300);
    // The message appears as soon as the purchase is sent and stays until its outcome is known.
    EXPECT_EQ(c.view().message, "Validation de l’achat · Calame");
    EXPECT_TRUE(c.view().busy);
    c.shop.Answer(ShopAfterPurchase());
    c.Poll();
    EXPECT_EQ(c.view().message, kConfirmed);
    EXPECT_EQ(c.view().balance, 700);
    EXPECT_TRUE(c.view().offers[0].owned);
    EXPECT_FALSE(c.view().busy);
    // The remembered offer id is what ties a later shop to this purchase; it is cleared once the
    // outcome is told.
    EXPECT_TRUE(c.ctx.shopState.pendingPurchaseOfferId.empty());
}

// The outcome is judged from the offers left after retired ones are removed. Here "calame" is in
// the owned list, yet its offer was dropped for containing "proto-x", so the purchase counts as
// not confirmed.
TEST(ShopFlow, APurchaseWhoseOfferIsGoneFromTheAnswerIsDenied) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));
    ShopView retired = ShopAfterPurchase();
    retired.offers[0].items.push_back(Item("proto-x"));  // retired: the offer is dropped
    retired.owned.push_back("proto-x");
    c.shop.Answer(retired);
    c.Poll();
    EXPECT_EQ(c.view().message, kDenied);
    ASSERT_EQ(c.view().offers.size(), 1u);
    EXPECT_EQ(c.view().offers[0].id, "forge");
    // The retired id is removed from the owned list while "calame" stays, in the order received.
    EXPECT_EQ(c.view().owned, (std::vector<std::string>{"forge", "calame"}));
}

TEST(ShopFlow, APriceChangeRefusalWithTheCurrentShopUpdatesTheViewAndEndsThePurchase) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));
    ShopView current = Shop();
    current.offers[0].price = 350;
    // A refusal that carries a shop settles the purchase at once: the new price of 350 is shown
    // and no checking read is needed. Without a shop the client would have to wait for the next
    // read.
    c.shop.Answer(current, "shop_price_changed");
    c.Poll();
    EXPECT_EQ(c.view().message, "Le prix a changé. Vérifie le nouveau total avant de confirmer.");
    EXPECT_EQ(c.view().offers[0].price, 350);
    EXPECT_FALSE(c.view().busy);
    EXPECT_TRUE(c.ctx.shopState.pendingPurchaseOfferId.empty());
}

// Counted from the purchase: at 34 s it still waits, at 35 s it times out, at 35.5 s nothing is
// sent, and at 36 s a read goes out. That read is made even on page 0, because the purchase must
// be settled wherever the player is.
TEST(ShopFlow, AnUnansweredPurchaseIsCheckedByAReadOneSecondAfterItsTimeOutOnAnyPage) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));
    c.ctx.menu.currentPage = 0;  // the player left the shop
    c.now() += 34;
    c.Poll();
    EXPECT_EQ(c.view().message, "Validation de l’achat · Calame");
    c.now() += 1;
    c.Poll();
    EXPECT_EQ(c.view().message, kChecking);
    EXPECT_TRUE(c.view().busy);
    // The request is given up while the shop stays busy: nothing is in flight, but the purchase
    // isn't settled, so no other can start meanwhile.
    EXPECT_EQ(c.ctx.shopState.pendingRequestId, 0u);
    EXPECT_EQ(c.shop.requests.size(), 2u);
    c.now() += 0.5;
    c.Poll();
    EXPECT_EQ(c.shop.requests.size(), 2u);
    c.now() += 0.5;
    c.Poll();
    ASSERT_EQ(c.shop.requests.size(), 3u);
    EXPECT_TRUE(c.shop.requests[2].offer.empty());
    // The late answer to the purchase is another request's: dropped.
    ShopEvent late;
    // The id is the purchase's, while the client now waits for the read that followed it.
    late.requestId = c.shop.requests[1].id;
    late.playerId = kPlayer;
    // This shop shows "calame" as not owned. If the late answer were accepted, the purchase would
    // end as denied instead of confirmed.
    late.shop = Shop();
    c.shop.answers.push_back(late);
    // Queued after the late answer, so one poll meets both and has to skip the first to reach this
    // one.
    c.shop.Answer(ShopAfterPurchase());
    c.Poll();
    EXPECT_EQ(c.view().message, kConfirmed);
}

TEST(ShopFlow, FailuresKeepTheShownShopAndWaitLongerWhenTheShopIsUnavailable) {
    struct Case {
        const char* code;
        // Seconds from the failure to the next read, which replace the usual 25 s interval.
        double wait;
        const char* text;
    };
    const Case cases[] = {
        {"shop_unavailable", 120.0, "La boutique est indisponible sur ce service."},
        {"rate_limited", 10.0, "Trop de demandes. Réessaie dans un instant."},
        {"invalid_response", 10.0, "Impossible d’actualiser la boutique. Réessaie dans un instant."},
        {"insufficient_credits", 10.0, "Ton solde est insuffisant pour cette offre."},
        {"shop_offer_not_found", 10.0, "Cette offre n’est plus disponible."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        ShopClient c;
        c.Load();
        // The interval after the first answer has just run out, so the next poll sends the read
        // that is going to fail.
        c.now() += 25;
        c.Poll();  // the shop page's next read
        ASSERT_EQ(c.shop.requests.size(), 2u);
        c.shop.Answer(std::nullopt, k.code);
        c.Poll();
        EXPECT_EQ(c.view().message, k.text);
        // The balance and loaded flag from the first read survive: an error without a shop changes
        // the message and the schedule, not the content.
        EXPECT_EQ(c.view().balance, 1000);
        EXPECT_TRUE(c.view().loaded);
        EXPECT_FALSE(c.view().busy);
        // One second before the limit, 119 s or 9 s after the failure, nothing may be sent; one
        // second later the read must go.
        c.now() += k.wait - 1;
        c.Poll();
        EXPECT_EQ(c.shop.requests.size(), 2u);
        c.now() += 1;
        c.Poll();
        EXPECT_EQ(c.shop.requests.size(), 3u);
    }
}

// An error without a shop doesn't tell whether the purchase landed, so it isn't reported as
// failed. The shop stays busy and the read 10 s later decides.
TEST(ShopFlow, AFailedPurchaseWaitsForTheNextReadToTell) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));
    c.shop.Answer(std::nullopt, "invalid_response");
    c.Poll();
    EXPECT_EQ(c.view().message, kChecking);
    EXPECT_TRUE(c.view().busy);
    c.ctx.menu.currentPage = 0;
    c.now() += 10;
    c.Poll();
    ASSERT_EQ(c.shop.requests.size(), 3u);
    // "calame" is still for sale and not owned in this answer, which settles the purchase as
    // denied with the balance at 1000.
    c.shop.Answer(Shop());  // the purchase never landed
    c.Poll();
    EXPECT_EQ(c.view().message, kDenied);
    EXPECT_EQ(c.view().balance, 1000);
}

TEST(ShopFlow, AnotherPlayerEmptiesTheViewReadsAtOnceAndDropsTheFormerPlayersAnswers) {
    ShopClient c;
    c.Load();
    c.ctx.menu.currentPage = 0;
    c.now() += 1;
    c.Poll();
    // Still one request: the shop is loaded and page 0 doesn't ask for more, so the read that
    // follows can only come from the change of player.
    ASSERT_EQ(c.shop.requests.size(), 1u);
    const uint64_t former = c.shop.requests[0].id;
    c.SignIn(kOtherPlayer);
    c.Poll();
    EXPECT_FALSE(c.view().loaded);
    EXPECT_TRUE(c.view().offers.empty());
    ASSERT_EQ(c.shop.requests.size(), 2u);
    EXPECT_EQ(c.shop.requests[1].player, kOtherPlayer);
    // The new id must be at least two above the former one; `former + 1` would fail. Ids must not
    // restart, or an old answer could match a new request.
    EXPECT_GT(c.shop.requests[1].id, former + 1);  // the counter kept growing through the reset
    ShopEvent stale;
    // The id is the one being waited for and only the player is wrong, so this checks the player
    // comparison on its own.
    stale.requestId = c.shop.requests[1].id;
    stale.playerId = kPlayer;
    stale.shop = Shop();
    c.shop.answers.push_back(stale);
    c.Poll();
    EXPECT_FALSE(c.view().loaded);

    c.ctx.accountState.phase = AccountPhase::SignedOut;
    c.Poll();
    EXPECT_EQ(c.ctx.shopState.owner, "");
    EXPECT_EQ(c.shop.requests.size(), 2u);  // nobody to read for
}

TEST(ShopFlow, AtMostSixteenRepliesAreTakenInOneFrame) {
    ShopClient c;
    c.Poll();
    // Answer copies the id of the pending read, then the returned reference replaces it with 999.
    // Dropped replies still count towards the limit.
    for (int i = 0; i < 16; ++i) c.shop.Answer(std::nullopt).requestId = 999;  // others' answers
    // The seventeenth reply is the right one. The first poll stops after sixteen and leaves it
    // queued for the next.
    c.shop.Answer(Shop());
    c.Poll();
    EXPECT_FALSE(c.view().loaded);
    c.Poll();
    EXPECT_TRUE(c.view().loaded);
}

// The offers are retired by their own id, by their second item and by their sole item. "proto-xl"
// stays because ids are compared whole.
TEST(ShopFlow, RetiredOffersAndOwnedIdsNeverReachTheView) {
    ShopClient c;
    ShopView view = Shop();
    view.offers.push_back(Offer("proto-x", {"mire"}, 10));
    view.offers.push_back(Offer("bundle", {"mire", "proto-x-pack"}, 10));
    view.offers.push_back(Offer("solo", {"proto-x"}, 10));
    view.offers.push_back(Offer("proto-xl", {"mire"}, 10));
    // Retired ids stand on both sides of "forge", so removal has to cover the whole list.
    view.owned = {"proto-x-pack", "forge", "proto-x"};
    c.Load(view);
    std::vector<std::string> offers;
    for (const ShopOfferView& offer : c.view().offers) offers.push_back(offer.id);
    EXPECT_EQ(offers, (std::vector<std::string>{"calame", "forge", "proto-xl"}));
    EXPECT_EQ(c.view().owned, std::vector<std::string>{"forge"});
}

TEST(ShopFlow, AmountsGroupTheirDigitsByThreeAndNameTheCurrency) {
    ShopView plain;
    ShopView named;
    named.currency = "Éclats";
    // Digits are grouped from the right: 1234567 becomes 1, 234 and 567, while 999 gets no
    // separator. Negative amounts are shown as 0, and with no currency nothing follows the number.
    const std::pair<int, const char*> cases[] = {
        {-5, "0"}, {0, "0"}, {7, "7"}, {999, "999"}, {1000, "1 000"}, {1234, "1 234"},
        {1234567, "1 234 567"}, {1000000000, "1 000 000 000"},
    };
    for (const auto& [amount, text] : cases) EXPECT_EQ(FormatShopAmount(amount, plain), text) << amount;
    EXPECT_EQ(FormatShopAmount(1000, named), "1 000 Éclats");
}

TEST(ShopFlow, AnOfferIsSupportedWhenThisClientCanEquipEachOfItsItems) {
    EXPECT_TRUE(ShopOfferSupported(Offer("a", {"mire", "astre", "forge", "solar-aura", "vepre"}, 0)));
    // With no items there is none that fails, so an empty offer counts as supported.
    EXPECT_TRUE(ShopOfferSupported(Offer("empty", {}, 10)));
    EXPECT_FALSE(ShopOfferSupported(Offer("b", {"mire", "wings"}, 10)));
    // The item is fine here; the negative price alone makes the offer unsupported.
    EXPECT_FALSE(ShopOfferSupported(Offer("c", {"mire"}, -1)));
}

TEST(ShopFlow, ThePlayHubReadsOnlyAShopNotYetLoaded) {
    ShopClient c;
    c.Poll();
    // A failed first read leaves the shop not loaded, which is the condition for page 7 to ask
    // again after the 10 s wait.
    c.shop.Answer(std::nullopt, "rate_limited");
    c.Poll();
    c.ctx.menu.currentPage = 7;
    c.now() += 10;
    c.Poll();
    ASSERT_EQ(c.shop.requests.size(), 2u);  // not loaded yet
    c.shop.Answer(Shop());
    c.Poll();
    c.now() += 100;
    c.Poll();
    EXPECT_EQ(c.shop.requests.size(), 2u);
    // 100 s have passed since the last answer, so page 15 would read now; the screen is what holds
    // it back.
    c.ctx.screen = 4;  // in a match the shop pages read nothing either
    c.ctx.menu.currentPage = 15;
    c.Poll();
    EXPECT_EQ(c.shop.requests.size(), 2u);
}

TEST(ShopFlow, AScheduledReadComesOnceAtItsTimeOnAPageThatReadsNothing) {
    ShopClient c;
    c.Load();
    c.Act(Buy("calame", 300));  // in flight when the read falls due
    ASSERT_EQ(c.shop.requests.size(), 2u);
    c.ctx.menu.currentPage = 13;  // a match's result
    // Due 5 s from now, far sooner than the purchase's 35 s time-out, so the purchase is still in
    // flight when the read falls due.
    application::client::internal::ScheduleShopRead(c.ctx, c.now() + 5);
    c.now() += 4;
    c.Poll();
    EXPECT_EQ(c.shop.Reads(), 1u);
    c.now() += 1;
    c.Poll();
    EXPECT_EQ(c.shop.Reads(), 1u) << "a read waits for the request in flight";
    c.shop.Answer(ShopAfterPurchase());
    c.Poll();
    // A single poll both took the purchase's answer and sent the delayed read: replies are handled
    // before the poll decides whether to read.
    ASSERT_EQ(c.shop.Reads(), 2u);
    ShopView credited = ShopAfterPurchase();
    // 8 more than the 700 left by the purchase, so the balance shows that the second read was
    // taken.
    credited.balance = 708;
    c.shop.Answer(credited);
    c.Poll();
    EXPECT_EQ(c.view().balance, 708);
    c.now() += 600;
    c.Poll();
    // The schedule is used up by one read; 600 s later page 13 has caused no other.
    EXPECT_EQ(c.shop.Reads(), 2u);
}

}  // namespace zm_shop_flow_test
