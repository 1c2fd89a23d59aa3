// The built-in fitting-room offers: one list for the run, in table order,
// priced by their whole base id.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/ui/pages/equipment_items.h"
#include "infra/ui/pages/shop_catalog.h"

namespace zm_fitting_offers_test {

using application::client::ShopOfferView;
using infra::ui::shop::FittingOffers;

// The result points into the shared list, which is never rebuilt during the run, so it stays valid
// after the call. An unknown id gives null, and callers assert on that before they read the offer.
const ShopOfferView* Named(const std::string& id) {
    for (const ShopOfferView& offer : FittingOffers()) {
        if (offer.id == id) return &offer;
    }
    return nullptr;
}

TEST(FittingOffers, TheListIsBuiltOnceInTableOrder) {
    const std::vector<ShopOfferView>& first = FittingOffers();
    const ShopOfferView* firstOffer = first.data();
    for (int i = 0; i < 3; ++i) {
        // The first check compares the vector object and the second its storage. Pointers to
        // single offers hold only if both stay put.
        EXPECT_EQ(&FittingOffers(), &first);
        EXPECT_EQ(FittingOffers().data(), firstOffer);
    }
    // This has to stop the test on failure, because the loop below indexes up to 27. The 28 are 9
    // skins, 9 launchers, the forge, 3 auras, 5 ammo looks and the pack.
    ASSERT_EQ(first.size(), 28u);
    const std::vector<std::string> ids = {
        "mistral", "astre", "nacre", "silex", "aubier", "calame", "mire", "vepre", "tison",
        "launcher-mistral", "launcher-astre", "launcher-nacre", "launcher-silex", "launcher-aubier",
        "launcher-calame", "launcher-mire", "launcher-vepre", "launcher-tison", "forge", "solar-aura",
        "glacial-aura", "boreal-aura", "ammo-cyan", "ammo-amber", "ammo-violet", "ammo-comet", "ammo-prism",
        "forge-aura"};
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(first[i].id, "fitting-room/" + ids[i]);
        EXPECT_TRUE(first[i].description.empty());
        for (const auto& item : first[i].items) {
            // Searching backwards from position 0 can match only at the start, so npos means the
            // item id lacks the prefix. Offers carry it, their items do not.
            EXPECT_EQ(item.id.rfind("fitting-room/", 0), std::string::npos);
            EXPECT_TRUE(item.description.empty());
            EXPECT_TRUE(infra::ui::equipment::ItemById(item.id)) << item.id;  // every item names a piece
        }
    }
    // The id is plain ASCII while the shown name keeps its accent, so neither can be derived from
    // the other.
    EXPECT_EQ(first[7].name, "Vêpre");
    EXPECT_EQ(first[27].name, "Pack Forge");
}

TEST(FittingOffers, OffersOffThePriceListAreFreeAndOwned) {
    int freeOwned = 0;
    for (const ShopOfferView& offer : FittingOffers()) {
        // Owned and free must go together in both directions: 16 offers cost nothing and the other
        // 12 have a price above zero.
        if (offer.owned) {
            EXPECT_EQ(offer.price, 0) << offer.id;
            ++freeOwned;
        } else {
            EXPECT_GT(offer.price, 0) << offer.id;
        }
    }
    EXPECT_EQ(freeOwned, 16);
    // A launcher shares the end of its id with a skin but not its price: mistral costs 350 and
    // launcher-mistral 0. The pack has a price of its own, 575, below the 450 + 300 of its two
    // pieces.
    const std::pair<const char*, int> prices[] = {
        {"fitting-room/astre", 1750},      {"fitting-room/launcher-astre", 0}, {"fitting-room/forge", 450},
        {"fitting-room/solar-aura", 300},  {"fitting-room/forge-aura", 575},   {"fitting-room/mistral", 350},
        {"fitting-room/launcher-mistral", 0}};
    for (const auto& [id, price] : prices) {
        const ShopOfferView* offer = Named(id);
        ASSERT_NE(offer, nullptr) << id;
        EXPECT_EQ(offer->price, price) << id;
    }
}

TEST(FittingOffers, OnlyTheStarSkinAndTheForgePackHoldTwoItems) {
    for (const ShopOfferView& offer : FittingOffers()) {
        // These two ids are the exceptions; each other offer must hold exactly one item.
        const bool pair = offer.id == "fitting-room/astre" || offer.id == "fitting-room/forge-aura";
        EXPECT_EQ(offer.items.size(), pair ? 2u : 1u) << offer.id;
    }
    const ShopOfferView* astre = Named("fitting-room/astre");
    ASSERT_NE(astre, nullptr);
    // The second item is reached safely only if the count above held; the extra piece follows the
    // main one.
    EXPECT_EQ(astre->items[1].id, "wings");
    EXPECT_EQ(astre->items[1].kind, "back");
    EXPECT_EQ(astre->items[1].name, "Ailes stellaires");
    const ShopOfferView* pack = Named("fitting-room/forge-aura");
    ASSERT_NE(pack, nullptr);
    // The pack names its pieces by the same ids as the single offers, without the prefix.
    EXPECT_EQ(pack->items[0].id, "forge");
    EXPECT_EQ(pack->items[1].id, "solar-aura");
    EXPECT_EQ(pack->items[1].kind, "aura");
}

}  // namespace zm_fitting_offers_test
