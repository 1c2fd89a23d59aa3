/*
 * Builds the list of offers the shop shows and sorts them by kind, art, label and category.
 * Catalog joins the offers from the shop view with a built-in set that is made once from the robot
 * skins, a table of single items and a price list. Offers are matched by their item ids, not by
 * offer id or name, so those ids link prices, pictures and duplicates. The results are pointers
 * and views into existing offers, which must outlive them.
 */
#include "infra/ui/pages/shop_catalog.h"

#include <algorithm>
#include <utility>

#include "application/i18n.h"
#include "application/robot_skins.h"
#include "infra/ui/pages/equipment_items.h"

namespace infra::ui::shop {
namespace {

using application::client::ShopItemView;
using application::client::ShopOfferView;

constexpr std::string_view kFittingPrefix = "fitting-room/";
constexpr std::string_view kPack = "pack";

struct Price {
    std::string_view baseId;
    int32_t credits;
};
// Keyed by the base id without the prefix; a built-in offer whose id is not found here counts as
// owned, so removing or misspelling a row changes more than a price.
constexpr std::array<Price, 12> kPrices = {{
    {"mistral", 350}, {"nacre", 450}, {"calame", 650}, {"mire", 750}, {"silex", 900}, {"tison", 1050},
    {"vepre", 1250}, {"aubier", 1450}, {"astre", 1750}, {"forge", 450}, {"solar-aura", 300}, {"forge-aura", 575},
}};

ShopItemView FittingItem(std::string id, const char* kind, std::string name) {
    return ShopItemView{std::move(id), kind, std::move(name), ""};
}

// An offer that is not on the price list is presented as already owned.
void AddFittingOffer(std::vector<ShopOfferView>& offers, const std::string& baseId, std::string name,
                     std::vector<ShopItemView> items) {
    // For example, mistral becomes fitting-room/mistral at 350 and not owned, while an id without
    // a row gets price 0 and owned set.
    const auto price = std::find_if(kPrices.begin(), kPrices.end(), [&](const Price& p) { return p.baseId == baseId; });
    ShopOfferView offer;
    offer.id = std::string(kFittingPrefix) + baseId;
    offer.name = std::move(name);
    offer.price = price != kPrices.end() ? price->credits : 0;
    offer.owned = price == kPrices.end();
    offer.items = std::move(items);
    offers.push_back(std::move(offer));
}

std::vector<ShopOfferView> BuildFittingOffers() {
    std::vector<ShopOfferView> offers;
    for (const application::RobotSkin& skin : application::RobotSkins) {
        const std::string id(skin.id);
        const std::string name(skin.displayName);
        std::vector<ShopItemView> items = {FittingItem(id, "robot_skin", name)};
        // The second item makes this offer a pack for OfferKind, and ArtForOffer still recognises
        // it by the astre id.
        if (id == "astre") items.push_back(FittingItem("wings", "back", "Ailes stellaires"));
        AddFittingOffer(offers, id, name, std::move(items));
    }
    for (const application::RobotSkin& skin : application::RobotSkins) {
        // The id comes from ArtId, and both the price search and the picture search use it, so a
        // change there reaches the shop too.
        const std::string id = equipment::ArtId(equipment::Item{7, skin.code});
        const std::string name(skin.displayName);
        AddFittingOffer(offers, id, name, {FittingItem(id, "weapon_skin", name)});
    }
    struct Single {
        uint32_t kind;
        const char* itemKind;
        const char* name;
    };
    const Single singles[] = {{3, "weapon_skin", "Forge"},  {5, "aura", "Aura solaire"}, {10, "aura", "Aura glaciale"},
                              {11, "aura", "Aura boréale"}, {2, "munition", "Cyan"},     {12, "munition", "Ambre"},
                              {13, "munition", "Violet"},   {14, "munition", "Comète"},  {15, "munition", "Prisme"}};
    for (const Single& single : singles) {
        const std::string id = equipment::ArtId(equipment::Item{single.kind, 0});
        AddFittingOffer(offers, id, single.name, {FittingItem(id, single.itemKind, single.name)});
    }
    // The item ids must stay as they are: ArtForOffer recognises this pack by forge and solar-aura
    // together.
    AddFittingOffer(offers, "forge-aura", "Pack Forge",
                    {FittingItem("forge", "weapon_skin", "Forge"), FittingItem("solar-aura", "aura", "Aura solaire")});
    return offers;
}

bool HasItem(const ShopOfferView& offer, std::string_view id) {
    return std::any_of(offer.items.begin(), offer.items.end(), [&](const ShopItemView& item) { return item.id == id; });
}

FinishStyle Finish(const char* label, Color accent, Color shade) {
    return FinishStyle{application::client::i18n::Translate(label), accent, shade};
}

}  // namespace

const std::vector<ShopOfferView>& FittingOffers() {
    // Built on first use and never changed, so the pointers Catalog takes into it stay valid until
    // the program ends. Names are stored untranslated; the card code translates them when it
    // draws.
    static const std::vector<ShopOfferView> offers = BuildFittingOffers();
    return offers;
}

// The pointers for listed offers lead into view.offers, so use the result only while that list
// exists unchanged.
std::vector<const ShopOfferView*> Catalog(const application::client::ShopView& view) {
    std::vector<const ShopOfferView*> catalogue;
    if (view.loaded) {
        for (const ShopOfferView& offer : view.offers) {
            // Drops entries with no id, no items or a negative price; a price of 0 is accepted.
            if (!offer.id.empty() && !offer.items.empty() && offer.price >= 0) catalogue.push_back(&offer);
        }
    }
    for (const ShopOfferView& builtIn : FittingOffers()) {
        // Once the shop has loaded, built-in offers with a price are left out and only the owned
        // ones are added. Before that, the whole built-in set is the catalogue.
        if (view.loaded && !builtIn.owned) continue;
        // Compared by contents, as built-in ids carry their own prefix. Listed offers went in
        // first, so theirs is the entry that stays.
        const bool listed = std::any_of(catalogue.begin(), catalogue.end(),
                                        [&](const ShopOfferView* entry) { return HasSameContents(builtIn, *entry); });
        if (!listed) catalogue.push_back(&builtIn);
    }
    return catalogue;
}

bool HasSameContents(const ShopOfferView& a, const ShopOfferView& b) {
    // With equal sizes a search in one direction is enough, provided no offer names an item twice.
    // Order and item kinds play no part.
    if (a.items.size() != b.items.size()) return false;
    return std::all_of(a.items.begin(), a.items.end(), [&](const ShopItemView& item) { return HasItem(b, item.id); });
}

std::string_view OfferKind(const ShopOfferView& offer) {
    // The view points into the offer's own string, so it must not outlive the offer. An offer with
    // no items also counts as a pack.
    return offer.items.size() == 1 ? std::string_view(offer.items[0].kind) : kPack;
}

FinishStyle ItemFinish(std::string_view kind) {
    if (kind == "robot_skin") return Finish("SKIN", {162, 208, 223, 255}, {46, 73, 87, 255});
    if (kind == "weapon_skin") return Finish("ARME", {248, 162, 116, 255}, {89, 54, 48, 255});
    if (kind == "munition") return Finish("Munition", {175, 218, 250, 255}, {41, 65, 84, 255});
    if (kind == "aura") return Finish("AURA", {245, 202, 109, 255}, {84, 67, 45, 255});
    return Finish("OBJET", {179, 190, 208, 255}, {36, 43, 62, 255});
}

FinishStyle OfferFinish(const ShopOfferView& offer) {
    if (offer.items.size() == 1) return ItemFinish(offer.items[0].kind);
    return Finish("PACK", {255, 173, 77, 255}, {78, 60, 67, 255});
}

std::string ArtForOffer(const ShopOfferView& offer) {
    if (offer.items.size() == 1) return offer.items[0].id;
    // Past this point only the two known pairs have art, with their items in either order; other
    // packs give an empty string.
    if (offer.items.size() != 2) return {};
    if (HasItem(offer, "astre")) return "astre";
    if (HasItem(offer, "forge") && HasItem(offer, "solar-aura")) return "forge-aura";
    return {};
}

const char* CardLabel(const ShopOfferView& offer) {
    using application::client::i18n::Translate;
    const std::string_view kind = OfferKind(offer);
    if (offer.items.size() == 1 && kind == "robot_skin") return Translate("Personnage");
    if (offer.items.size() == 1 && kind == "weapon_skin") return Translate("Lance-grenades");
    if (kind == "aura") return Translate("Aura");
    if (kind == "munition") return Translate("Munition");
    if (kind == kPack) {
        const std::string art = ArtForOffer(offer);
        if (art == "astre") return Translate("Pack · Personnage et ailes");
        if (art == "forge-aura") return Translate("Pack · Arme et aura");
    }
    // Reached by packs without art of their own and by single items of another kind; the item
    // count tells them apart.
    if (offer.items.size() != 1) return Translate("PACK");
    // The finish table's labels, for a kind with no card label of its own.
    return Translate("OBJET");
}

bool OfferInCategory(int category, const ShopOfferView& offer) {
    // Checked before the cast, which would turn -1 into a huge index.
    if (category < 0 || category >= static_cast<int>(Categories.size())) return false;
    const std::string_view kind = Categories[static_cast<size_t>(category)].kind;
    if (kind == kPack) return offer.items.size() > 1;
    // A character also shows here when it is part of a pack, so astre with its wings is in both
    // this category and the packs. The other kinds need a single item, so the forge pack does not
    // appear under weapons or auras.
    if (kind == "robot_skin") {
        return std::any_of(offer.items.begin(), offer.items.end(),
                           [](const ShopItemView& item) { return item.kind == "robot_skin"; });
    }
    return offer.items.size() == 1 && offer.items[0].kind == kind;
}

}  // namespace infra::ui::shop
