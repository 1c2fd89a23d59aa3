// The shop calls of the real account adapter against the HTTPS stand-in of
// the account service: reads, purchases at the price seen, the failure codes
// and the bounded answer queue.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tests/accounts/account_service_fixture.h"

namespace zm_shop_calls_test {

using namespace zm_account_test;
using application::client::ShopEvent;
using nlohmann::json;

// A well-formed id that is not the signed-in player's, so it passes the format check and fails
// only on identity.
constexpr char kOtherPlayer[] = "0b8e7d6c-5a4b-4c3d-9e2f-1a0b9c8d7e6f";

json ShopItem(const std::string& id, const std::string& name) {
  return {{"id", id}, {"kind", "robot"}, {"name", name}, {"description", "Une apparence du robot."}};
}

json Offers() {
  return json::array({{{"id", "calame"},
                       {"name", "Calame"},
                       {"description", "Une silhouette fine."},
                       {"price", 300},
                       {"items", json::array({ShopItem("calame", "Calame")})}},
                      {{"id", "forge"},
                       {"name", "Forge"},
                       {"description", "Un lanceur forgé."},
                       {"price", 200},
                       {"items", json::array({ShopItem("forge", "Forge")})}}});
}

// Every test starts from the same shop: a balance of 1000, two offers and one owned item that is
// in neither of them, so both offers begin as not owned. The sign-in is stored in the constructor,
// before a test body calls Open().
class ShopCalls : public AccountServiceTest {
protected:
  ShopCalls() {
    service_.SetShop(1000, Offers(), {"mire"});
    StoreSignIn();
  }

  // Waits for the next answer and takes it off the queue. On a timeout it records a failure and
  // returns an empty event, so the caller's checks fail instead of reading a missing value.
  ShopEvent Answer() {
    std::optional<ShopEvent> event;
    EXPECT_TRUE(Eventually([&] { return (event = adapter_->PollShop()).has_value(); }));
    return event.value_or(ShopEvent{});
  }

  // The shop calls that reached the service.
  std::vector<StandInCall> ShopCallsMade() const {
    std::vector<StandInCall> calls;
    for (const StandInCall& call : service_.Calls()) {
      // A prefix match takes in both the read path and the purchase path below it, and leaves out
      // the other calls the adapter makes.
      if (call.path.rfind("/v1/game/shop", 0) == 0) calls.push_back(call);
    }
    return calls;
  }
};

TEST_F(ShopCalls, AReadGivesTheBalanceCollectionAndOffersOfTheSignedInPlayer) {
  // The credits sit in a nested progress object of the document but come out as a plain field of
  // the shop.
  service_.SetRewardProgress({{"confirmedSeconds", 2400}, {"targetSeconds", 3600}, {"credits", 50}});
  auto& adapter = Open();
  adapter.ReadShop(4, kStandInPlayerId);
  const ShopEvent event = Answer();
  EXPECT_EQ(event.requestId, 4u);
  EXPECT_EQ(event.playerId, kStandInPlayerId);
  EXPECT_EQ(event.error, "");
  ASSERT_TRUE(event.shop);
  EXPECT_EQ(event.shop->currency, "Éclats");
  EXPECT_EQ(event.shop->balance, 1000);
  EXPECT_EQ(event.shop->rewardCredits, 50);
  EXPECT_EQ(event.shop->owned, std::vector<std::string>{"mire"});
  ASSERT_EQ(event.shop->offers.size(), 2u);
  EXPECT_EQ(event.shop->offers[0].id, "calame");
  EXPECT_FALSE(event.shop->offers[0].owned);
  const std::vector<StandInCall> calls = ShopCallsMade();
  // One request from the game must cost one call to the service, with no repeat.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "GET");
  EXPECT_EQ(calls[0].path, "/v1/game/shop");
  EXPECT_EQ(calls[0].authorization.rfind("Bearer ", 0), 0u);
}

// The answer to a purchase already carries the updated shop, so no second read is needed. Paying
// 300 out of 1000 leaves 700, and the bought offer turns owned with a price of 0.
TEST_F(ShopCalls, APurchaseSendsTheOfferAndThePriceSeenAndAnswersWithTheNewShop) {
  auto& adapter = Open();
  adapter.PurchaseShopOffer(9, kStandInPlayerId, "calame", 300);
  const ShopEvent event = Answer();
  EXPECT_EQ(event.requestId, 9u);
  EXPECT_EQ(event.error, "");
  ASSERT_TRUE(event.shop);
  EXPECT_EQ(event.shop->balance, 700);
  EXPECT_TRUE(event.shop->offers[0].owned);
  EXPECT_EQ(event.shop->offers[0].price, 0);
  EXPECT_EQ(service_.shopBalance(), 700);
  const std::vector<StandInCall> calls = ShopCallsMade();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "POST");
  EXPECT_EQ(calls[0].path, "/v1/game/shop/purchase");
  // The body is compared as text, so member order and spacing count too.
  EXPECT_EQ(calls[0].body, R"({"offerId":"calame","price":300})");
}

TEST_F(ShopCalls, ThePriceBoundsAndIdsAreCheckedBeforeAnythingIsQueued) {
  auto& adapter = Open();
  // The shop has no such offer, so the not-found answer must come from the service. That shows the
  // highest allowed price was really sent.
  adapter.PurchaseShopOffer(1, kStandInPlayerId, "solar-aura", 1000000);  // within bounds: sent
  const ShopEvent sent = Answer();
  EXPECT_EQ(sent.error, "shop_offer_not_found");
  ASSERT_EQ(ShopCallsMade().size(), 1u);
  EXPECT_EQ(ShopCallsMade()[0].body, R"({"offerId":"solar-aura","price":1000000})");

  struct Refused {
    const char* player;
    const char* offer;
    int price;
  };
  // Each row breaks one rule: a price under 0, a price over 1000000, a capital in the offer id, an
  // empty offer id, and a malformed player id.
  const Refused refused[] = {{kStandInPlayerId, "calame", -1},
                             {kStandInPlayerId, "calame", 1000001},
                             {kStandInPlayerId, "Calame", 300},
                             {kStandInPlayerId, "", 300},
                             {"not-a-player", "calame", 300}};
  std::uint64_t id = 10;
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string(r.player) + " " + r.offer + " " + std::to_string(r.price));
    adapter.PurchaseShopOffer(id, r.player, r.offer, r.price);
    // Answered on the calling thread: the event is there without waiting.
    const std::optional<ShopEvent> event = adapter.PollShop();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->requestId, id);
    // The refused player id is echoed as given, even when malformed, so the caller can match the
    // answer to its request.
    EXPECT_EQ(event->playerId, r.player);
    EXPECT_EQ(event->error, "invalid_request");
    EXPECT_FALSE(event->shop);
    ++id;
  }
  adapter.ReadShop(20, "not-a-player");
  const std::optional<ShopEvent> read = adapter.PollShop();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->error, "invalid_request");
  Settle();
  // The count must still be the one purchase made at the top; none of the refused requests reached
  // the service.
  EXPECT_EQ(ShopCallsMade().size(), 1u);
}

// The status decides first whether the code in the body is used. A 404 on a read gives
// shop_unavailable even if its body says rate_limited, while a 429 passes that code on. A purchase
// answered with 201 counts as a failure, since only the expected success status is taken.
TEST_F(ShopCalls, FailedAnswersKeepTheServiceCodesThatMeanSomethingToThePlayer) {
  struct Case {
    const char* name;
    bool purchase;
    StandInReply reply;
    const char* error;
    bool shop;
  };
  // The balance of 900 differs from the fixture's 1000, so the later check can tell that the shop
  // came from this reply.
  const std::string current = json{{"code", "shop_price_changed"},
                                   {"current",
                                    {{"currency", "Éclats"},
                                     {"balance", 900},
                                     {"owned", json::array()},
                                     {"offers", json::array()}}}}
                                  .dump();
  // On a 409 the current shop may be absent, as with insufficient_credits. If it is present it
  // must be a valid shop document; otherwise the whole answer becomes invalid_response and its
  // code is dropped.
  const Case cases[] = {
      {"read 404 whose body says rate_limited", false, {404, R"({"code":"rate_limited"})", 0}, "shop_unavailable", false},
      {"read 429 rate_limited", false, {429, R"({"code":"rate_limited"})", 0}, "rate_limited", false},
      {"read 500 without a body", false, {500, "", 0}, "shop_unavailable", false},
      {"read 200 breaking a rule", false, {200, R"({"currency":"","balance":0,"owned":[],"offers":[]})", 0},
       "invalid_response", false},
      {"read 200 not JSON", false, {200, "<html>", 0}, "invalid_response", false},
      {"purchase 404 offer gone", true, {404, R"({"code":"shop_offer_not_found"})", 0}, "shop_offer_not_found", false},
      {"purchase 409 price changed with the shop", true, {409, current, 0}, "shop_price_changed", true},
      {"purchase 409 insufficient credits alone", true, {409, R"({"code":"insufficient_credits"})", 0},
       "insufficient_credits", false},
      {"purchase 403 forbidden", true, {403, R"({"code":"forbidden"})", 0}, "shop_unavailable", false},
      {"purchase 409 with an empty body", true, {409, "", 0}, "invalid_response", false},
      {"purchase 409 whose current breaks a rule", true,
       {409, R"({"code":"shop_price_changed","current":{"balance":1}})", 0}, "invalid_response", false},
      {"purchase 201", true, {201, "{}", 0}, "shop_unavailable", false},
  };
  auto& adapter = Open();
  std::uint64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reply is scripted by method and path before the request goes out, because the worker may
    // make the call as soon as it is queued.
    service_.Script(c.purchase ? "POST /v1/game/shop/purchase" : "GET /v1/game/shop", {c.reply});
    if (c.purchase) {
      adapter.PurchaseShopOffer(id, kStandInPlayerId, "calame", 300);
    } else {
      adapter.ReadShop(id, kStandInPlayerId);
    }
    const ShopEvent event = Answer();
    EXPECT_EQ(event.requestId, id);
    EXPECT_EQ(event.error, c.error);
    EXPECT_EQ(event.shop.has_value(), c.shop);
    if (c.shop && event.shop) {
      EXPECT_EQ(event.shop->balance, 900);
    }
    ++id;
  }
}

// The player saw 300 but the service now asks 350. The purchase is refused, the answer brings the
// new price so it can be shown, and the balance stays at 1000 on both sides.
TEST_F(ShopCalls, APriceChangedAtTheServiceRefusesThePurchaseWithTheCurrentShop) {
  auto& adapter = Open();
  service_.SetShopPrice("calame", 350);
  adapter.PurchaseShopOffer(3, kStandInPlayerId, "calame", 300);
  const ShopEvent event = Answer();
  EXPECT_EQ(event.error, "shop_price_changed");
  ASSERT_TRUE(event.shop);
  EXPECT_EQ(event.shop->offers[0].price, 350);
  EXPECT_EQ(event.shop->balance, 1000);
  EXPECT_EQ(service_.shopBalance(), 1000);
}

// The id is well formed, so the request gets past the immediate check and is refused later,
// against the signed-in player. Hence the test waits for the answer and expects invalid_response
// rather than invalid_request.
TEST_F(ShopCalls, ARequestForAnotherPlayerThanTheSignedInOneIsNeverSent) {
  auto& adapter = Open();
  adapter.ReadShop(5, kOtherPlayer);
  const ShopEvent event = Answer();
  EXPECT_EQ(event.playerId, kOtherPlayer);
  EXPECT_EQ(event.error, "invalid_response");
  EXPECT_FALSE(event.shop);
  EXPECT_TRUE(ShopCallsMade().empty());
}

TEST_F(ShopCalls, SeventeenUnreadAnswersKeepTheNewestSixteen) {
  auto& adapter = Open();
  // Malformed ids are answered on the calling thread, so the queue fills without any call to the
  // service and without timing effects.
  for (std::uint64_t id = 1; id <= 17; ++id) adapter.ReadShop(id, "not-a-player");
  std::vector<std::uint64_t> ids;
  while (const std::optional<ShopEvent> event = adapter.PollShop()) ids.push_back(event->requestId);
  // The queue holds 16 answers and drops the oldest when one more arrives: of ids 1 to 17, id 1 is
  // lost and 2 to 17 remain in order. A caller that polls too rarely loses old answers, not new
  // ones.
  ASSERT_EQ(ids.size(), 16u);
  EXPECT_EQ(ids.front(), 2u);
  EXPECT_EQ(ids.back(), 17u);
}

}  // namespace zm_shop_calls_test
