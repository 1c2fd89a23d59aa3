#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "application/client/online/shop_records.h"

// The player's shop document, which both shop calls answer with. The reader
// trusts nothing: bounded texts without control bytes, bounded integers and
// lists, shop ids, and offers whose ownership agrees with the owned list.
namespace infra::adapters::accounts {

// 1 to 48 bytes of "a" to "z", "0" to "9", "-" and "_".
bool ValidShopId(const std::string& id);

// The whole shop, or an exception at the first broken rule:
// std::runtime_error "Invalid shop text", "Invalid shop count", "Invalid shop
// list", "Invalid shop entitlement", "Invalid shop offer", "Invalid shop
// item" or "Invalid shop offer state", or the JSON library's own error for a
// missing member or a value of the wrong kind.
application::client::ShopView ReadShopSnapshot(const nlohmann::json& document);

}  // namespace infra::adapters::accounts
