// The shop page's tabs as a signed-in player sees them: the real service's
// catalogue read with the client's own document reader, then sorted into the
// page's categories beside the pieces every player owns from the start.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "application/client/i18n/catalog.h"
#include "application/client/i18n/translate.h"
#include "application/client/online/shop_flow.h"
#include "application/client/online/shop_records.h"
#include "infra/adapters/accounts/client/shop_documents.h"
#include "infra/ui/pages/shop_catalog.h"
#include "tests/server/temp_dir.h"
#include "tests/services_client/local_services.h"

namespace zm_services_game_test {
namespace {

using nlohmann::json;
namespace ac = application::client;
namespace shop = infra::ui::shop;

constexpr char kPassword[] = "correct horse battery";

struct Player {
    std::string origin;
    std::string token;

    json Call(const char* method, const std::string& path, const json& body = nullptr) const {
        httplib::Client client(origin);
        const httplib::Headers headers{{"Authorization", "Bearer " + token}};
        const httplib::Result result = std::string(method) == "GET"
                                           ? client.Get(path.c_str(), headers)
                                           : client.Post(path.c_str(), headers, body.dump(), "application/json");
        if (!result) return nullptr;
        json answer = json::parse(result->body, nullptr, false);
        answer["status"] = result->status;
        return answer;
    }
    ac::ShopView Shop() const {
        json document = Call("GET", "/v1/game/shop");
        EXPECT_EQ(document["status"], 200) << document.dump();
        document.erase("status");
        ac::ShopView view = infra::adapters::accounts::ReadShopSnapshot(document);
        view.loaded = true;
        return view;
    }
};

class ShopTabs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(services_.Admin({"--add-player", "Mira"}, std::string(kPassword) + "\n"), 0) << services_.Errors();
        ASSERT_TRUE(services_.Start()) << services_.Errors();
        httplib::Client client(services_.origin);
        const httplib::Result login = client.Post("/v1/game/password/login",
                                                  json{{"login", "Mira"}, {"password", kPassword}}.dump(),
                                                  "application/json");
        ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
        player_ = Player{services_.origin, json::parse(login->body)["accessToken"]};
    }

    zm_test::TempDir temp_;
    zm_services_test::LocalServices services_{temp_.path() / "services"};
    Player player_;
};

// Each tab holds what the page promises: every robot for sale under
// "Personnages", the launchers (the player's own and the one for sale) under
// "Armes", and so on; and an offer the service sells shows the same price as
// the fitting room's copy of it.
TEST_F(ShopTabs, EveryTabListsTheServicesOffersBesideThePiecesOwnedFromTheStart) {
    const ac::ShopView view = player_.Shop();
    ASSERT_FALSE(view.offers.empty());
    const std::vector<const ac::ShopOfferView*> catalogue = shop::Catalog(view);

    const std::map<std::string, int> expected = {
        {"robot_skin", 9}, {"weapon_skin", 10}, {"aura", 3}, {"munition", 5}, {"pack", 1}};
    for (int category = 0; category < static_cast<int>(shop::Categories.size()); ++category) {
        const std::string kind(shop::Categories[static_cast<size_t>(category)].kind);
        const long listed = std::count_if(catalogue.begin(), catalogue.end(),
                                          [&](const ac::ShopOfferView* offer) { return shop::OfferInCategory(category, *offer); });
        EXPECT_EQ(listed, expected.at(kind)) << shop::Categories[static_cast<size_t>(category)].label;
    }

    for (const ac::ShopOfferView& sold : view.offers) {
        EXPECT_FALSE(sold.owned) << sold.id;
        EXPECT_TRUE(ac::ShopOfferSupported(sold)) << sold.id << " holds a piece this client cannot equip";
        const auto copy = std::find_if(shop::FittingOffers().begin(), shop::FittingOffers().end(),
                                       [&](const ac::ShopOfferView& fitting) { return fitting.id == "fitting-room/" + sold.id; });
        ASSERT_NE(copy, shop::FittingOffers().end()) << sold.id << " is not a piece the fitting room knows";
        EXPECT_EQ(copy->price, sold.price) << sold.id;
        EXPECT_FALSE(sold.description.empty()) << sold.id;
    }
    EXPECT_EQ(view.currency, "Éclats");
}

// In English the currency and every description the service sends read in
// English: the client translates them as catalogue keys.
TEST_F(ShopTabs, TheServicesCurrencyAndDescriptionsHaveTranslations) {
    const ac::ShopView view = player_.Shop();
    ac::i18n::InstallCatalog();
    ac::i18n::detail::resolver = &ac::i18n::detail::Resolve;
    for (const char* language : {"en", "es", "de", "pt-br"}) {
        ac::i18n::SetLanguage(language);
        EXPECT_STRNE(ac::i18n::Translate(view.currency.c_str()), view.currency.c_str()) << language;
        for (const ac::ShopOfferView& offer : view.offers) {
            EXPECT_STRNE(ac::i18n::Translate(offer.description.c_str()), offer.description.c_str())
                << language << ": " << offer.id;
        }
    }
    ac::i18n::SetLanguage("en");
    EXPECT_STREQ(ac::i18n::Translate("Éclats"), "Shards");
    ac::i18n::detail::resolver = nullptr;
}

}  // namespace
}  // namespace zm_services_game_test
