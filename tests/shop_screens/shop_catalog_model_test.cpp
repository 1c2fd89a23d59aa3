// The shop catalogue: the service's valid offers, the built-in offers whose
// contents nothing listed has, and each offer's kind, finish, art, card
// label, tabs and posters.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "infra/ui/pages/shop_catalog.h"

namespace zm_shop_catalog_model_test {

using application::client::ShopItemView;
using application::client::ShopOfferView;
using application::client::ShopView;
using namespace infra::ui::shop;

// Builds a service-style offer whose id doubles as its name, and whose items use their id as their
// name too. The price defaults to 100, so a test about free or refused offers has to pass its own.
ShopOfferView Offer(const std::string& id, std::vector<std::pair<std::string, std::string>> items, int price = 100) {
    ShopOfferView offer;
    offer.id = id;
    offer.name = id;
    offer.price = price;
    for (auto& [itemId, kind] : items) offer.items.push_back(ShopItemView{itemId, kind, itemId, ""});
    return offer;
}

// Copies the ids out, so the list stays usable after the vector of pointers is gone.
std::vector<std::string> Ids(const std::vector<const ShopOfferView*>& catalogue) {
    std::vector<std::string> ids;
    for (const ShopOfferView* offer : catalogue) ids.push_back(offer->id);
    return ids;
}

bool Contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(ShopCatalogModel, AShopNotLoadedShowsEveryBuiltInOfferOnce) {
    ShopView view;
    view.offers = {Offer("service-nacre", {{"nacre", "robot_skin"}})};  // not loaded: not shown
    const std::vector<const ShopOfferView*> catalogue = Catalog(view);
    ASSERT_EQ(catalogue.size(), FittingOffers().size());
    // Compares addresses, not contents: the catalogue must point into the FittingOffers() list
    // itself, in the same order. Copies would read the same but would no longer be recognised as
    // built-in offers.
    for (size_t i = 0; i < catalogue.size(); ++i) EXPECT_EQ(catalogue[i], &FittingOffers()[i]);
}

TEST(ShopCatalogModel, ALoadedShopListsItsValidOffersThenOwnedBuiltInsItDoesNotAlreadyHave) {
    ShopView view;
    view.loaded = true;
    // Three of these six are dropped: one for its negative price, one for its empty id, one for
    // having no items. A price of 0 is valid.
    view.offers = {Offer("negative", {{"mire", "robot_skin"}}, -1),
                   Offer("", {{"mire", "robot_skin"}}),
                   Offer("empty", {}),
                   Offer("free", {{"mire", "robot_skin"}}, 0),
                   Offer("cyan", {{"ammo-cyan", "munition"}}),
                   Offer("cyan-again", {{"ammo-cyan", "munition"}})};
    const std::vector<std::string> ids = Ids(Catalog(view));
    // Stops the test here if the list is too short, because the next lines index its first three
    // entries.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids[0], "free");
    EXPECT_EQ(ids[1], "cyan");
    EXPECT_EQ(ids[2], "cyan-again");  // service offers are not compared with each other
    EXPECT_FALSE(Contains(ids, "negative"));
    EXPECT_FALSE(Contains(ids, "empty"));
    EXPECT_FALSE(Contains(ids, "fitting-room/ammo-cyan"));  // the service sells those contents
    EXPECT_TRUE(Contains(ids, "fitting-room/ammo-amber"));
    EXPECT_FALSE(Contains(ids, "fitting-room/mire"));  // priced, so not owned: the service decides
    // The total is 18. It has to be updated whenever an owned built-in offer is added or removed.
    EXPECT_EQ(ids.size(), 3u + 15u);                   // the sixteen owned built-ins less the cyan one
}

TEST(ShopCatalogModel, SameContentsComparesItemIdsAsASet) {
    // The argument order matters when an id repeats. Both items of xx are found in xy, so that
    // comparison holds; turned round, y has no match in xx, so it fails.
    const ShopOfferView xx = Offer("a", {{"x", "k"}, {"x", "k"}});
    const ShopOfferView xy = Offer("b", {{"x", "k"}, {"y", "k"}});
    const ShopOfferView yx = Offer("c", {{"y", "other"}, {"x", "other"}});
    EXPECT_TRUE(HasSameContents(xx, xy));
    EXPECT_FALSE(HasSameContents(xy, xx));
    // Neither the order of the items nor their kinds count: yx lists the same ids reversed and
    // under another kind.
    EXPECT_TRUE(HasSameContents(xy, yx));
    EXPECT_TRUE(HasSameContents(Offer("d", {}), Offer("e", {})));
    EXPECT_FALSE(HasSameContents(xy, Offer("f", {{"x", "k"}})));
}

TEST(ShopCatalogModel, EachOfferIsClassedByItsItems) {
    // One offer with everything derived from it. The tabs are indexes into Categories, in rising
    // order; an empty list means that no tab shows the offer.
    struct Case {
        const char* name;
        ShopOfferView offer;
        const char* kind;
        const char* finish;
        const char* art;
        const char* label;
        std::vector<int> tabs;
    };
    // A single item gives the offer its own kind, while two or more make it a pack. A robot skin
    // keeps a pack in tab 0 as well as tab 4, but the weapon skin and aura of the forge pack put
    // it in tab 4 only. A pack without art of its own has an empty art id and the plain PACK
    // label.
    const Case cases[] = {
        {"a skin", Offer("o", {{"nacre", "robot_skin"}}), "robot_skin", "SKIN", "nacre", "Personnage", {0}},
        {"a launcher", Offer("o", {{"launcher-nacre", "weapon_skin"}}), "weapon_skin", "ARME", "launcher-nacre",
         "Lance-grenades", {1}},
        {"an aura", Offer("o", {{"solar-aura", "aura"}}), "aura", "AURA", "solar-aura", "Aura", {2}},
        {"ammunition", Offer("o", {{"ammo-cyan", "munition"}}), "munition", "Munition", "ammo-cyan", "Munition", {3}},
        {"a back piece alone", Offer("o", {{"wings", "back"}}), "back", "OBJET", "wings", "OBJET", {}},
        {"the star pack", Offer("o", {{"astre", "robot_skin"}, {"wings", "back"}}), "pack", "PACK", "astre",
         "Pack · Personnage et ailes", {0, 4}},
        {"the forge pack", Offer("o", {{"forge", "weapon_skin"}, {"solar-aura", "aura"}}), "pack", "PACK",
         "forge-aura", "Pack · Arme et aura", {4}},
        {"a pack without art", Offer("o", {{"nacre", "robot_skin"}, {"wings", "back"}}), "pack", "PACK", "", "PACK",
         {0, 4}},
        {"three items", Offer("o", {{"a", "aura"}, {"b", "aura"}, {"c", "aura"}}), "pack", "PACK", "", "PACK", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OfferKind(c.offer), c.kind);
        EXPECT_EQ(OfferFinish(c.offer).label, c.finish);
        EXPECT_EQ(ArtForOffer(c.offer), c.art);
        // CardLabel gives a C string, so the text has to be compared with STREQ; EXPECT_EQ would
        // compare pointers.
        EXPECT_STREQ(CardLabel(c.offer), c.label);
        std::vector<int> tabs;
        // Asks every tab, so an offer that turns up in a tab too many fails just as a missing one
        // does.
        for (int i = 0; i < static_cast<int>(Categories.size()); ++i) {
            if (OfferInCategory(i, c.offer)) tabs.push_back(i);
        }
        EXPECT_EQ(tabs, c.tabs);
    }
    // An offer without items takes the pack finish, not the fallback for unknown kinds.
    const FinishStyle pack = OfferFinish(Offer("o", {}));
    EXPECT_EQ(pack.label, "PACK");
    EXPECT_EQ(pack.accent.r, 255);
    EXPECT_EQ(pack.accent.g, 173);
    // A kind that is not recognised, here one with different spelling from robot_skin, falls back
    // to the OBJET finish.
    const FinishStyle other = ItemFinish("Robot.Skin");
    EXPECT_EQ(other.label, "OBJET");
    EXPECT_EQ(other.shade.b, 62);
}

TEST(ShopCatalogModel, PostersAreFoundByPrefixAndArtIdInTheirFixedOrder) {
    ASSERT_EQ(posters::layers.size(), 59u);
    const posters::Layer* last = posters::Find("surface/", "ammo-prism");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last, &posters::layers[30]);
    // Surface images lie seven to a row, 260 apart across and 154 down. Place 27 is column 6 of
    // row 3 by whole division, so x is 4 + 1560 = 1564 and y is 361 + 462 = 823.
    EXPECT_FLOAT_EQ(last->source.x, 4 + 260 * (27 % 7));
    EXPECT_FLOAT_EQ(last->source.y, 361 + 154 * (27 / 7));
    EXPECT_FLOAT_EQ(last->inset, 0);
    EXPECT_EQ(posters::Find("surface/", "wings"), nullptr);
    // The prefix and the art id are matched as one joined name, so it makes no difference where
    // the slash is passed.
    EXPECT_EQ(posters::Find("surface", "/nacre"), posters::Find("surface/", "nacre"));
    EXPECT_EQ(posters::Find("feature/", "astre"), &posters::layers[0]);
    const posters::Layer* prism = posters::Find("portrait/", "ammo-prism");
    ASSERT_NE(prism, nullptr);
    EXPECT_EQ(prism, &posters::layers[58]);
    EXPECT_FLOAT_EQ(prism->inset, 20);
    EXPECT_FLOAT_EQ(prism->source.height, 202);
}

}  // namespace zm_shop_catalog_model_test
