// The shop's purchases against the credits, the preferences shared by two
// devices through their revisions, and the administrators' server list, each
// read back with the game client's own document readers.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "infra/adapters/accounts/client/development_servers.h"
#include "infra/adapters/accounts/client/shop_documents.h"
#include "infra/adapters/accounts/join_proof.h"
#include "infra/adapters/accounts/preference_documents.h"
#include "infra/adapters/accounts/service_secret.h"
#include "tests/build_paths.h"
#include "tests/services/services_fixture.h"

namespace zm_services_test {
namespace {

// Checks the shop, the shared preferences and the administrators' server list over HTTP, with
// balances written straight into the service's database. Run opens that database beside the
// running service, SetBalance uses it to replace a wallet, and Put sends the one method that the
// fixture's Send does not offer. A test usually registers its accounts, starts the service, logs
// in and only then sets a balance. It checks the answers' status and code, and reads the documents
// back through the client's readers.
class PlayerFeaturesTest : public ServicesTest {
 protected:
  void Run(const std::string& sql) const {
    // Finding the prefix at position 0 means "starts with"; substr(7) then drops the seven
    // characters of "sqlite:" and leaves the file's path.
    std::unique_ptr<services::Database> database = database_.rfind("sqlite:", 0) == 0
                                                       ? services::OpenSqlite(database_.substr(7))
                                                       : services::OpenPostgres(database_);
    // The connection is a temporary that ends with this statement, before the database it came
    // from, so it holds nothing while the service handles the next request.
    database->Connect()->Run(sql);
  }
  // Credits as matches would have earned them.
  void SetBalance(const std::string& accountId, int balance) const {
    // Deleting first makes this work whether or not the account has a wallet, and makes the
    // balance an absolute value instead of an addition.
    Run("DELETE FROM wallets WHERE account_id = '" + accountId + "'");
    Run("INSERT INTO wallets (account_id, balance) VALUES ('" + accountId + "', " + std::to_string(balance) + ")");
  }
  Reply Put(const std::string& path, const json& body, const std::string& bearer) const {
    httplib::Client client(origin_);
    const httplib::Result result =
        client.Put(path.c_str(), httplib::Headers{{"Authorization", "Bearer " + bearer}}, body.dump(), "application/json");
    Reply reply;
    // Without an answer the status stays 0, which matches no expected status, so the caller's
    // check fails.
    if (!result) return reply;
    reply.status = result->status;
    reply.text = result->body;
    reply.body = json::parse(result->body, nullptr, false);
    return reply;
  }
};

TEST_P(PlayerFeaturesTest, PurchasesTakeTheCreditsOnceAndTheItemReachesTheServer) {
  const std::string alice = AddPlayer("Alice");
  const std::string secret = AddServer(kServerId, kServerAddress);
  Start();
  const std::string token = Login("Alice")["accessToken"];
  const Reply empty = Get("/v1/game/shop", token);
  ASSERT_EQ(empty.status, 200) << empty.text;
  // Nothing has written a balance for Alice yet; the shop must still answer, with 0.
  EXPECT_EQ(infra::adapters::accounts::ReadShopSnapshot(empty.body).balance, 0);

  SetBalance(alice, 350);
  // The request states the price the buyer saw. Here it equals the whole balance, so the purchase
  // must succeed and leave exactly 0.
  const json mistral{{"offerId", "mistral"}, {"price", 350}};
  const Reply bought = Post("/v1/game/shop/purchase", mistral, token);
  ASSERT_EQ(bought.status, 200) << bought.text;
  const auto view = infra::adapters::accounts::ReadShopSnapshot(bought.body);
  EXPECT_EQ(view.balance, 0);
  EXPECT_EQ(view.owned, std::vector<std::string>{"mistral"});

  // The same request again pays nothing and says why, with the shop as it is.
  SetBalance(alice, 500);
  // 500 credits would pay the 350 a second time, so only the ownership can refuse this request.
  const Reply repeated = Post("/v1/game/shop/purchase", mistral, token);
  EXPECT_EQ(repeated.status, 409);
  EXPECT_EQ(repeated.Code(), "shop_offer_owned");
  // The refusal carries the whole shop under "current", in the form that a successful purchase
  // returns.
  EXPECT_EQ(infra::adapters::accounts::ReadShopSnapshot(repeated.body["current"]).balance, 500);

  struct Refusal {
    std::string what;
    json body;
    int status;
    std::string code;
  };
  SetBalance(alice, 1749);
  // The balance of 1749 is one short of the 1750 asked, which tests the exact boundary. It would
  // cover the 100 of the second row, so that refusal comes from the outdated price. The last three
  // rows are malformed and get 400 whatever the balance.
  const std::vector<Refusal> refusals = {
      {"one credit too few", {{"offerId", "astre"}, {"price", 1750}}, 409, "insufficient_credits"},
      {"a price no longer asked", {{"offerId", "astre"}, {"price", 100}}, 409, "shop_price_changed"},
      {"an offer never sold", {{"offerId", "proto-x"}, {"price", 0}}, 404, "shop_offer_not_found"},
      {"a negative price", {{"offerId", "astre"}, {"price", -1}}, 400, "invalid_request"},
      {"a price as text", {{"offerId", "astre"}, {"price", "120"}}, 400, "invalid_request"},
      {"an offer id in capitals", {{"offerId", "ASTRE"}, {"price", 1750}}, 400, "invalid_request"},
  };
  for (const Refusal& refusal : refusals) {
    const Reply reply = Post("/v1/game/shop/purchase", refusal.body, token);
    EXPECT_EQ(reply.status, refusal.status) << refusal.what << ": " << reply.text;
    EXPECT_EQ(reply.Code(), refusal.code) << refusal.what;
  }
  // Six refusals later the balance is still 1749, and the one item owned is the mistral bought
  // earlier.
  const auto after = infra::adapters::accounts::ReadShopSnapshot(Get("/v1/game/shop", token).body);
  EXPECT_EQ(after.balance, 1749);
  EXPECT_EQ(after.owned.size(), 1u);

  // The server admitting the player is told what it owns.
  const json ticket = Post("/v1/game/join-tickets", {{"serverId", kServerId}}, token).body;
  const infra::adapters::accounts::Digest256 challenge = infra::adapters::accounts::RandomBytes();
  const json redeem{{"ticketId", ticket["ticketId"]},
                    {"challengeHex", infra::adapters::accounts::Hex(challenge)},
                    {"proofHex", infra::adapters::accounts::Hex(infra::adapters::accounts::CreateJoinProof(
                                     ticket["ticketId"], kServerId,
                                     infra::adapters::accounts::DecodeSecret(ticket["ticketSecret"]), challenge))}};
  // The bearer is the game server's secret, not Alice's token: the server redeems the ticket and
  // receives her items in the answer.
  const Reply admitted = Send(origin_, "POST", "/v1/server/tickets/redeem", redeem.dump(), secret);
  ASSERT_EQ(admitted.status, 200) << admitted.text;
  EXPECT_EQ(admitted.body["cosmeticItems"], json::array({"mistral"}));
}

// A purchase sent again before its answer came, from a second device or a
// repeated click: the requests race inside the service, and the credits
// would cover both, yet the item is paid for once.
TEST_P(PlayerFeaturesTest, TheSamePurchaseSentSeveralTimesAtOnceIsPaidOnce) {
  const std::string alice = AddPlayer("Alice");
  Start();
  const std::string token = Login("Alice")["accessToken"];
  // 1000 covers two payments of 450, so a second sale would not be stopped by a lack of credits.
  SetBalance(alice, 1000);
  constexpr int kRequests = 6;
  // Sized before the threads start, so each one writes its own element without a lock and the
  // vector never reallocates under them.
  std::vector<Reply> replies(kRequests);
  std::vector<std::thread> senders;
  for (int i = 0; i < kRequests; ++i) {
    // The index is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined before any reply is read.
    senders.emplace_back([&, i] {
      replies[i] = Send(origin_, "POST", "/v1/game/shop/purchase", json{{"offerId", "forge"}, {"price", 450}}.dump(),
                        token);
    });
  }
  for (std::thread& sender : senders) sender.join();
  int bought = 0;
  for (const Reply& reply : replies) {
    if (reply.status == 200) {
      ++bought;
    } else {
      // The losers of the race must get the ordinary refusal; a server error or a lost connection,
      // with status 0, fails here.
      EXPECT_EQ(reply.status, 409) << reply.text;
      EXPECT_EQ(reply.Code(), "shop_offer_owned") << reply.text;
    }
  }
  EXPECT_EQ(bought, 1);
  const auto shop = infra::adapters::accounts::ReadShopSnapshot(Get("/v1/game/shop", token).body);
  // 1000 - 450 = 550; paying twice would have left 100.
  EXPECT_EQ(shop.balance, 550);
  EXPECT_EQ(shop.owned, std::vector<std::string>{"forge"});
}

// Three matches, lost at every mode's own rate, pay for the cheapest piece;
// a pack grants each of its pieces, and a piece it granted is not sold again.
TEST_P(PlayerFeaturesTest, ThreeMatchesPayForAFirstPieceAndAPackGrantsEachOfItsPieces) {
  const std::string alice = AddPlayer("Alice");
  Start();
  const std::string token = Login("Alice")["accessToken"];
  std::ifstream modesFile(std::filesystem::path(ZM_SOURCE_DIR) / "services/config/modes.json");
  // Parsing throws when the file is missing or is not valid JSON, so the mode check below cannot
  // pass for want of data.
  const json modes = json::parse(modesFile);
  const auto shop = infra::adapters::accounts::ReadShopSnapshot(Get("/v1/game/shop", token).body);
  // The search for the cheapest offer starts from offers[0], which needs a non-empty list.
  ASSERT_FALSE(shop.offers.empty());
  int cheapest = shop.offers[0].price;
  for (const auto& offer : shop.offers) cheapest = std::min(cheapest, offer.price);
  // Each mode is held to this on its own. With a cheapest price of 350, for example, a loss would
  // have to pay at least 117: 3 * 117 = 351, while 3 * 116 = 348 falls short.
  for (const json& mode : modes["modes"]) EXPECT_GE(3 * mode["credits"]["loss"].get<int>(), cheapest) << mode["id"];

  SetBalance(alice, 575);
  const Reply bought = Post("/v1/game/shop/purchase", {{"offerId", "forge-aura"}, {"price", 575}}, token);
  ASSERT_EQ(bought.status, 200) << bought.text;
  const auto after = infra::adapters::accounts::ReadShopSnapshot(bought.body);
  EXPECT_EQ(after.balance, 0);
  // Sorted as a copy, so the comparison does not depend on the order in which the pieces were
  // granted or listed.
  std::vector<std::string> owned = after.owned;
  std::sort(owned.begin(), owned.end());
  EXPECT_EQ(owned, (std::vector<std::string>{"forge", "solar-aura"}));
  for (const auto& offer : after.offers) {
    // The pack's own id is not among the owned items above, yet its offer must show as owned along
    // with those of its two pieces.
    EXPECT_EQ(offer.owned, offer.id == "forge" || offer.id == "solar-aura" || offer.id == "forge-aura") << offer.id;
  }
  SetBalance(alice, 1000);
  // The 1000 credits would pay for the piece, so the refusal shows that a piece granted by a pack
  // counts as owned just like one bought alone.
  const Reply again = Post("/v1/game/shop/purchase", {{"offerId", "forge"}, {"price", 450}}, token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.Code(), "shop_offer_owned");
}

TEST_P(PlayerFeaturesTest, PreferencesWrittenOnOneDeviceAreReadOnAnotherAndAStaleWriteConflicts) {
  AddPlayer("Alice");
  Start();
  const std::string first = Login("Alice")["accessToken"];
  // A second login to the same account stands for the other device; both tokens stay in use to the
  // end of the test.
  const std::string second = Login("Alice")["accessToken"];
  const Reply none = Get("/v1/game/preferences", first);
  ASSERT_EQ(none.status, 200);
  // An account that never saved anything gets a readable document at revision 0, not an error, and
  // 0 is the base its first write must name.
  EXPECT_EQ(infra::adapters::accounts::ReadPreferencesDocument(none.text).revision, 0);

  const json settings{{"music_volume", 0.4}, {"show_fps", true}, {"language", "fr"}};
  const Reply written = Put("/v1/game/preferences", {{"baseRevision", 0}, {"schemaVersion", 1}, {"settings", settings}},
                            first);
  ASSERT_EQ(written.status, 200) << written.text;
  EXPECT_EQ(written.body["revision"], 1);

  const Reply read = Get("/v1/game/preferences", second);
  const auto document = infra::adapters::accounts::ReadPreferencesDocument(read.text);
  EXPECT_EQ(document.revision, 1);
  EXPECT_EQ(read.body["settings"], settings);

  // The other device still thinks it writes over nothing.
  const Reply stale = Put("/v1/game/preferences",
                          {{"baseRevision", 0}, {"schemaVersion", 1}, {"settings", {{"show_fps", false}}}}, second);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.Code(), "preferences_conflict");
  // The conflict answer includes the stored revision, 1, which is the base the next attempt needs
  // to be accepted.
  EXPECT_EQ(infra::adapters::accounts::ReadPreferencesConflict(stale.text).revision, 1);
  // The same settings as in the refused write, now based on revision 1, are accepted and move the
  // document on to 2.
  const Reply merged = Put("/v1/game/preferences",
                           {{"baseRevision", 1}, {"schemaVersion", 1}, {"settings", {{"show_fps", false}}}}, second);
  ASSERT_EQ(merged.status, 200);
  EXPECT_EQ(merged.body["revision"], 2);

  // Except for the negative one, each row names the current revision, 2, so a stale base cannot be
  // what refuses it. The long text is plain ASCII, so its 65 bytes are also 65 code points.
  const std::vector<std::pair<std::string, json>> bad = {
      {"a key in capitals", {{"baseRevision", 2}, {"schemaVersion", 1}, {"settings", {{"Volume", 1}}}}},
      {"a nested value", {{"baseRevision", 2}, {"schemaVersion", 1}, {"settings", {{"volume", {{"a", 1}}}}}}},
      {"a text of 65 code points", {{"baseRevision", 2}, {"schemaVersion", 1}, {"settings", {{"name", std::string(65, 'a')}}}}},
      {"another schema", {{"baseRevision", 2}, {"schemaVersion", 2}, {"settings", json::object()}}},
      {"a negative revision", {{"baseRevision", -1}, {"schemaVersion", 1}, {"settings", json::object()}}},
  };
  for (const auto& [what, body] : bad) {
    const Reply reply = Put("/v1/game/preferences", body, first);
    EXPECT_EQ(reply.status, 400) << what << ": " << reply.text;
  }
  // Still 2: none of the refused writes advanced the document.
  EXPECT_EQ(Get("/v1/game/preferences", first).body["revision"], 2);
}

TEST_P(PlayerFeaturesTest, AdministratorsAreListedTheDevelopmentServersAndPlayersAreNot) {
  AddPlayer("Alice");
  AddPlayer("Root", true);
  AddServer(kServerId, kServerAddress);
  // The instance has an address too, so its absence from the list below cannot be put down to a
  // missing one.
  ASSERT_EQ(Verb({"--add-instance", kInstanceId, "--address", "127.0.0.1:9001"}).code, 0);
  Start();
  const Reply refused = Get("/v1/game/development-servers", Login("Alice")["accessToken"]);
  // 403 and not 401: Alice's token is valid, but her account was added without the administrator
  // flag that Root has.
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.Code(), "admin_required");
  const Reply listed = Get("/v1/game/development-servers", Login("Root")["accessToken"]);
  ASSERT_EQ(listed.status, 200) << listed.text;
  const auto servers = infra::adapters::accounts::ReadDevelopmentServers(listed.text);
  // Fatal, because servers[0] is read next. A count of one also shows that the instance was left
  // out.
  ASSERT_EQ(servers.size(), 1u) << "the managed instance is reached through matchmaking only";
  EXPECT_EQ(servers[0].id, kServerId);
  EXPECT_EQ(servers[0].address, kServerAddress);
}

// Each test runs once per engine, and EngineName puts the engine into the test's name, so a
// failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, PlayerFeaturesTest, ::testing::Values("sqlite", "postgresql"), EngineName);

}  // namespace
}  // namespace zm_services_test
