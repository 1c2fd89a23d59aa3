// The shop document reader: every rule refuses the whole document.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <stdexcept>
#include <string>

#include "infra/adapters/accounts/client/shop_documents.h"

namespace zm_shop_document_test {

using infra::adapters::accounts::ReadShopSnapshot;
using infra::adapters::accounts::ValidShopId;
using nlohmann::json;

json Item(const std::string& id) {
  return {{"id", id}, {"kind", "robot"}, {"name", "Calame"}, {"description", "Une silhouette fine."}};
}

// Takes the owned flag and the price separately, so a case can also build an offer whose state
// does not fit the owned list.
json Offer(const std::string& id, json items, int price, bool owned) {
  return {{"id", id}, {"name", "Offre " + id}, {"description", "Une offre."}, {"price", price}, {"owned", owned},
          {"items", std::move(items)}};
}

// Two offers, a single item and a bundle sharing it, one owned item.
json Document() {
  // The offers keep the ownership rule: an offer is owned exactly when all its items are, and then
  // costs 0. The pack holds forge, which is owned, and calame, which is not, so it stays for sale
  // at 450.
  return {{"currency", "Éclats"},
          {"balance", 1200},
          {"owned", json::array({"forge"})},
          {"offers", json::array({Offer("calame", json::array({Item("calame")}), 300, false),
                                  Offer("calame-pack", json::array({Item("calame"), Item("forge")}), 450, false),
                                  Offer("forge", json::array({Item("forge")}), 0, true)})}};
}

// Gives a single text of the wanted length in bytes, used to probe the limits on currency, names
// and descriptions.
std::string Ids(int count) {
  return std::string(static_cast<std::size_t>(count), 'a');
}

// The ids are all different, because a repeated one would be refused for another reason than the
// length of the list.
json OwnedIds(int count) {
  json ids = json::array();
  for (int i = 0; i < count; ++i) ids.push_back("item-" + std::to_string(i));
  return ids;
}

// Refused means the reader's own rule threw a runtime error with a fixed text. LibraryError means
// the JSON library threw because a member was missing or had the wrong type. Both reject the
// document, but only the first has a message worth comparing.
enum class Outcome { Accepted, Refused, LibraryError };

// The change edits a valid document in place, and the message is compared only when the outcome is
// Refused.
struct Case {
  const char* name;
  std::function<void(json&)> change;
  Outcome outcome;
  const char* message;  // the refusal's text
};

TEST(ShopDocument, EachRuleAcceptsOrRefusesTheWholeDocument) {
  // A count of the wrong type, such as 10.0 or "10", meets the reader's own check and is Refused.
  // A text or flag of the wrong type, or a missing member, fails in the library instead. The cases
  // that replace the owned list also empty the offers, since the forge offer would otherwise claim
  // an item no longer owned and be refused for that.
  const Case cases[] = {
      {"the document as served", [](json&) {}, Outcome::Accepted, ""},
      {"balance at its maximum", [](json& d) { d["balance"] = 2147483647; }, Outcome::Accepted, ""},
      {"balance above its maximum", [](json& d) { d["balance"] = 2147483648LL; }, Outcome::Refused, "Invalid shop count"},
      {"negative balance", [](json& d) { d["balance"] = -1; }, Outcome::Refused, "Invalid shop count"},
      {"balance as a float", [](json& d) { d["balance"] = 10.0; }, Outcome::Refused, "Invalid shop count"},
      {"balance as a string", [](json& d) { d["balance"] = "10"; }, Outcome::Refused, "Invalid shop count"},
      {"no balance", [](json& d) { d.erase("balance"); }, Outcome::LibraryError, ""},
      {"currency of 48 bytes", [](json& d) { d["currency"] = Ids(48); }, Outcome::Accepted, ""},
      {"currency of 49 bytes", [](json& d) { d["currency"] = Ids(49); }, Outcome::Refused, "Invalid shop text"},
      {"currency with a tab", [](json& d) { d["currency"] = "Éc\tlats"; }, Outcome::Refused, "Invalid shop text"},
      {"currency with a line feed", [](json& d) { d["currency"] = "Éclats\n"; }, Outcome::Refused, "Invalid shop text"},
      {"currency with DEL", [](json& d) { d["currency"] = "a\x7f"; }, Outcome::Refused, "Invalid shop text"},
      {"empty currency", [](json& d) { d["currency"] = ""; }, Outcome::Refused, "Invalid shop text"},
      {"currency as a number", [](json& d) { d["currency"] = 3; }, Outcome::LibraryError, ""},
      {"reward progress null", [](json& d) { d["rewardProgress"] = nullptr; }, Outcome::Accepted, ""},
      {"reward credits above the maximum",
       [](json& d) { d["rewardProgress"] = {{"confirmedSeconds", 0}, {"targetSeconds", 3600}, {"credits", 1000001}}; },
       Outcome::Refused, "Invalid shop count"},
      {"reward progress missing a member",
       [](json& d) { d["rewardProgress"] = {{"confirmedSeconds", 0}, {"targetSeconds", 3600}}; }, Outcome::LibraryError,
       ""},
      {"reward progress as a number", [](json& d) { d["rewardProgress"] = 5; }, Outcome::LibraryError, ""},
      {"256 owned ids", [](json& d) { d["owned"] = OwnedIds(256); d["offers"] = json::array(); }, Outcome::Accepted, ""},
      {"257 owned ids", [](json& d) { d["owned"] = OwnedIds(257); d["offers"] = json::array(); }, Outcome::Refused,
       "Invalid shop list"},
      {"owned id given twice", [](json& d) { d["owned"] = {"forge", "forge"}; }, Outcome::Refused,
       "Invalid shop entitlement"},
      {"owned id with a capital", [](json& d) { d["owned"].push_back("Mistral"); }, Outcome::Refused,
       "Invalid shop entitlement"},
      {"owned id as a number", [](json& d) { d["owned"].push_back(7); }, Outcome::LibraryError, ""},
      {"48 offers",
       [](json& d) {
         // All these offers share one item that is not owned. That is allowed, as only offer ids
         // must be unique across the list, and it fits their unowned state.
         d["offers"] = json::array();
         for (int i = 0; i < 48; ++i) d["offers"].push_back(Offer("o" + std::to_string(i), json::array({Item("mire")}), 10, false));
       },
       Outcome::Accepted, ""},
      {"49 offers",
       [](json& d) {
         // Built like the list of 48, so the one extra offer is the only thing that can be
         // refused.
         d["offers"] = json::array();
         for (int i = 0; i < 49; ++i) d["offers"].push_back(Offer("o" + std::to_string(i), json::array({Item("mire")}), 10, false));
       },
       Outcome::Refused, "Invalid shop list"},
      {"two offers with one id", [](json& d) { d["offers"][1]["id"] = "calame"; }, Outcome::Refused,
       "Invalid shop offer"},
      {"offer id with a capital", [](json& d) { d["offers"][0]["id"] = "Calame"; }, Outcome::Refused,
       "Invalid shop offer"},
      {"offer with no items", [](json& d) { d["offers"][0]["items"] = json::array(); }, Outcome::Refused,
       "Invalid shop offer state"},
      {"offer with 13 items",
       [](json& d) {
         // Thirteen different valid items, none owned, so neither the duplicate rule nor the
         // ownership rule can be the cause of the refusal.
         json items = json::array();
         for (int i = 0; i < 13; ++i) items.push_back(Item("i" + std::to_string(i)));
         d["offers"][0]["items"] = items;
       },
       Outcome::Refused, "Invalid shop list"},
      {"owned offer with an item not owned", [](json& d) { d["offers"][1]["owned"] = true; d["offers"][1]["price"] = 0; },
       Outcome::Refused, "Invalid shop offer state"},
      {"offer not marked owned whose items all are", [](json& d) { d["offers"][2]["owned"] = false; }, Outcome::Refused,
       "Invalid shop offer state"},
      {"owned offer priced 50", [](json& d) { d["offers"][2]["price"] = 50; }, Outcome::Refused,
       "Invalid shop offer state"},
      {"offer without owned", [](json& d) { d["offers"][0].erase("owned"); }, Outcome::LibraryError, ""},
      {"offer owned as a number", [](json& d) { d["offers"][0]["owned"] = 1; }, Outcome::LibraryError, ""},
      {"item kind with a capital and a dot", [](json& d) { d["offers"][0]["items"][0]["kind"] = "Robot.Skin"; },
       Outcome::Accepted, ""},
      {"item id with a capital", [](json& d) { d["offers"][0]["items"][0]["id"] = "Calame"; }, Outcome::Refused,
       "Invalid shop item"},
      {"one item twice in an offer", [](json& d) { d["offers"][1]["items"][1]["id"] = "calame"; }, Outcome::Refused,
       "Invalid shop item"},
      {"offer name of 97 bytes", [](json& d) { d["offers"][0]["name"] = Ids(97); }, Outcome::Refused,
       "Invalid shop text"},
      {"description of 513 bytes", [](json& d) { d["offers"][0]["description"] = Ids(513); }, Outcome::Refused,
       "Invalid shop text"},
      {"offer price above a million", [](json& d) { d["offers"][0]["price"] = 1000001; }, Outcome::Refused,
       "Invalid shop count"},
      {"not an object", [](json& d) { d = json::array(); }, Outcome::LibraryError, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a new valid document, so its single change is the only reason for the
    // outcome.
    json document = Document();
    c.change(document);
    switch (c.outcome) {
      case Outcome::Accepted: EXPECT_NO_THROW(ReadShopSnapshot(document)); break;
      case Outcome::Refused:
        // The throw macros do not compare the text, so the exception is caught by hand. The JSON
        // library's exceptions do not derive from std::runtime_error, so the two handlers cannot
        // take each other's errors.
        try {
          ReadShopSnapshot(document);
          ADD_FAILURE() << "accepted";
        } catch (const json::exception& error) {
          ADD_FAILURE() << "library error " << error.what();
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), c.message);
        }
        break;
      // Matches the library's base exception, which covers both a missing member and a wrong type.
      case Outcome::LibraryError: EXPECT_THROW(ReadShopSnapshot(document), json::exception); break;
    }
  }
}

// Unknown members are skipped rather than refused, so the service can add some without breaking
// this reader.
TEST(ShopDocument, AReadDocumentFillsTheViewInDocumentOrder) {
  json document = Document();
  document["rewardProgress"] = {{"confirmedSeconds", 2400}, {"targetSeconds", 3600}, {"credits", 50}};
  // The two sources disagree on purpose: 10 at the top level against 2400 in the progress object.
  // The view must show 2400.
  document["confirmedSeconds"] = 10;  // the progress object's value wins
  document["extra"] = "ignored";
  const application::client::ShopView view = ReadShopSnapshot(document);
  // These four fields have no counterpart in the document; a successful read leaves the view
  // enabled, loaded, not busy and without a message.
  EXPECT_TRUE(view.enabled);
  EXPECT_TRUE(view.loaded);
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.message.empty());
  EXPECT_EQ(view.currency, "Éclats");
  EXPECT_EQ(view.balance, 1200);
  EXPECT_EQ(view.rewardConfirmedSeconds, 2400);
  EXPECT_EQ(view.rewardTargetSeconds, 3600);
  EXPECT_EQ(view.rewardCredits, 50);
  ASSERT_EQ(view.offers.size(), 3u);
  // Offers and their items keep the order they have in the document, so index 1 is the pack and
  // its second item is forge.
  EXPECT_EQ(view.offers[1].id, "calame-pack");
  EXPECT_EQ(view.offers[1].price, 450);
  ASSERT_EQ(view.offers[1].items.size(), 2u);
  EXPECT_EQ(view.offers[1].items[1].id, "forge");
  EXPECT_EQ(view.offers[1].items[1].kind, "robot");
  EXPECT_TRUE(view.offers[2].owned);
  EXPECT_EQ(view.owned, std::vector<std::string>{"forge"});
}

// Progress is optional, and zero stands for not given. A document that has only the top-level
// confirmed seconds fills that one field and leaves the target and the credits at 0.
TEST(ShopDocument, RewardFieldsAreZeroUnlessTheDocumentGivesThem) {
  const application::client::ShopView none = ReadShopSnapshot(Document());
  EXPECT_EQ(none.rewardConfirmedSeconds, 0);
  EXPECT_EQ(none.rewardTargetSeconds, 0);
  EXPECT_EQ(none.rewardCredits, 0);

  json document = Document();
  document["confirmedSeconds"] = 300;
  const application::client::ShopView topLevel = ReadShopSnapshot(document);
  EXPECT_EQ(topLevel.rewardConfirmedSeconds, 300);
  EXPECT_EQ(topLevel.rewardTargetSeconds, 0);
  EXPECT_EQ(topLevel.rewardCredits, 0);
}

TEST(ShopDocument, ShopIdsAreLowerCaseLettersDigitsDashesAndUnderscores) {
  // Uses every allowed character at the greatest length: 26 letters, 10 digits, 2 signs and 10
  // more letters make 48.
  const std::string longest = "abcdefghijklmnopqrstuvwxyz0123456789-_abcdefghij";
  ASSERT_EQ(longest.size(), 48u);
  for (const std::string& id : {std::string("mistral"), std::string("solar-aura"), longest}) {
    EXPECT_TRUE(ValidShopId(id)) << id;
  }
  // The second id is one byte too long at 49. The last holds an accented letter, whose two UTF-8
  // bytes are both outside the allowed set.
  for (const std::string& id : {std::string(), longest + "k", std::string("Mistral"), std::string("a.b"),
                                std::string("a/b"), std::string("a b"), std::string("n\xc3\xa9")}) {
    EXPECT_FALSE(ValidShopId(id)) << id;
  }
}

}  // namespace zm_shop_document_test
