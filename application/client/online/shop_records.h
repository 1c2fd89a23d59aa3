#pragma once

// The player's shop as the account service reports it: credits, play-time
// reward progress, the owned collection and the offers on sale.

#include <cstdint>
#include <string>
#include <vector>

namespace application::client {

struct ShopItemView {
    std::string id;  // the id the owned list, the equip actions and the worn cosmetics use
    std::string kind;
    std::string name;
    std::string description;
};

struct ShopOfferView {
    std::string id;  // named by purchase intents
    std::string name;
    std::string description;
    int32_t price = 0;   // credits
    bool owned = false;  // every item of the offer is owned
    std::vector<ShopItemView> items;
};

struct ShopView {
    bool enabled = false;  // the client offers a shop
    bool loaded = false;   // a shop document was read for the player
    bool busy = false;     // a shop request of the client is in flight
    std::string message;   // the status line shown with the shop
    std::string currency;
    int32_t balance = 0;
    int32_t rewardConfirmedSeconds = 0;  // confirmed play time toward the next reward
    int32_t rewardTargetSeconds = 0;
    int32_t rewardCredits = 0;
    std::vector<ShopOfferView> offers;
    std::vector<std::string> owned;  // owned item ids, in the service's order
};

}  // namespace application::client
