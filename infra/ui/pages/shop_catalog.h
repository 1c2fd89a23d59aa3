#pragma once

// The shop's catalogue: the service's offers completed by the built-in
// fitting-room offers, and how each offer is classed on its card and in the
// category tabs.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "application/client/online/shop_records.h"
#include "infra/ui/pages/shop_posters.h"
#include "raylib_core/raylib.h"

namespace infra::ui::shop {

// The built-in offers, built once: the vector never changes, so an offer's
// address tells it belongs to the list for the life of the process.
const std::vector<application::client::ShopOfferView>& FittingOffers();

struct FinishStyle {
    std::string label;  // translated
    Color accent{};
    Color shade{};
};

struct Category {
    const char* label;  // translated when drawn
    std::string_view kind;
    int hubMark;
};
inline constexpr std::array<Category, 5> Categories = {{
    {"Personnages", "robot_skin", 7},
    {"Armes", "weapon_skin", 8},
    {"Auras", "aura", 11},
    {"Munitions", "munition", 9},
    {"Packs", "pack", 1},
}};

// Valid service offers when the view is loaded, then the built-in offers (only
// the owned ones once loaded) whose contents nothing listed already has.
std::vector<const application::client::ShopOfferView*> Catalog(const application::client::ShopView& view);
// Same item count and every item id of `a` found in `b`; not symmetric when
// ids repeat.
bool HasSameContents(const application::client::ShopOfferView& a, const application::client::ShopOfferView& b);
// The single item's kind, or "pack".
std::string_view OfferKind(const application::client::ShopOfferView& offer);
FinishStyle ItemFinish(std::string_view kind);
FinishStyle OfferFinish(const application::client::ShopOfferView& offer);
// The id of the offer's picture; empty when it has none.
std::string ArtForOffer(const application::client::ShopOfferView& offer);
// The translated label of the offer's card.
const char* CardLabel(const application::client::ShopOfferView& offer);
bool OfferInCategory(int category, const application::client::ShopOfferView& offer);

}  // namespace infra::ui::shop
