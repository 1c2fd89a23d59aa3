/*
 * Turns an already parsed shop document into a ShopView, or throws at the first broken rule. Small
 * readers check the type and bounds of one member each, and ReadShopSnapshot then compares members
 * with each other. The owned list has to be read before the offers, because the ownership each
 * offer states is checked against it. The view is returned only at the end, so a throw leaves no
 * part of it with the caller.
 */
#include "infra/adapters/accounts/client/shop_documents.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <set>
#include <stdexcept>

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kIdBytes = 48;
constexpr std::size_t kNameBytes = 96;
constexpr std::size_t kDescriptionBytes = 512;
constexpr int kMaxSeconds = 2147483647;
constexpr int kMaxBalance = 2147483647;
constexpr int kMaxCredits = 1000000;
constexpr std::size_t kMaxOwned = 256;
constexpr std::size_t kMaxOffers = 48;
constexpr std::size_t kMaxItems = 12;

std::string ReadText(const nlohmann::json& object, const char* key, std::size_t maxBytes) {
  std::string text = object.at(key).get<std::string>();
  if (text.empty() || text.size() > maxBytes) throw std::runtime_error("Invalid shop text");
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // UTF-8 bytes (0x80 and above) pass: names may be accented.
    if (byte < 0x20 || byte == 0x7F) throw std::runtime_error("Invalid shop text");
  }
  return text;
}

// Compares at full width before narrowing: 4294967297 cast to int first could become 1 and pass.
// Negative numbers reach the signed branch and fail there, and 2.0 is refused because the library
// does not count it as an integer.
int ReadCount(const nlohmann::json& object, const char* key, int max) {
  const nlohmann::json& value = object.at(key);
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(max)) throw std::runtime_error("Invalid shop count");
    return static_cast<int>(value.get<std::uint64_t>());
  }
  if (!value.is_number_integer()) throw std::runtime_error("Invalid shop count");
  const std::int64_t number = value.get<std::int64_t>();
  if (number < 0 || number > max) throw std::runtime_error("Invalid shop count");
  return static_cast<int>(number);
}

const nlohmann::json& ReadList(const nlohmann::json& object, const char* key, std::size_t maxElements) {
  const nlohmann::json& list = object.at(key);
  if (!list.is_array() || list.size() > maxElements) throw std::runtime_error("Invalid shop list");
  return list;
}

}  // namespace

bool ValidShopId(const std::string& id) {
  if (id.empty() || id.size() > kIdBytes) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

application::client::ShopView ReadShopSnapshot(const nlohmann::json& document) {
  application::client::ShopView view;
  view.enabled = true;
  view.loaded = true;
  view.currency = ReadText(document, "currency", kIdBytes);
  view.balance = ReadCount(document, "balance", kMaxBalance);
  // This number is the fallback: a rewardProgress that is present and not null overwrites it
  // below. With 120 here and 300 there, the view holds 300.
  if (document.is_object() && document.contains("confirmedSeconds")) {
    view.rewardConfirmedSeconds = ReadCount(document, "confirmedSeconds", kMaxSeconds);
  }
  if (document.contains("rewardProgress") && !document.at("rewardProgress").is_null()) {
    // A value of another kind fails in the library's own member lookup.
    const nlohmann::json& progress = document.at("rewardProgress");
    view.rewardConfirmedSeconds = ReadCount(progress, "confirmedSeconds", kMaxSeconds);
    view.rewardTargetSeconds = ReadCount(progress, "targetSeconds", kMaxSeconds);
    view.rewardCredits = ReadCount(progress, "credits", kMaxCredits);
  }

  std::set<std::string> owned;
  for (const nlohmann::json& entry : ReadList(document, "owned", kMaxOwned)) {
    std::string id = entry.get<std::string>();
    // The set takes its copy of the id before push_back moves the text away. It finds duplicates
    // now and answers the offers' lookups later.
    if (!ValidShopId(id) || !owned.insert(id).second) throw std::runtime_error("Invalid shop entitlement");
    view.owned.push_back(std::move(id));
  }

  std::set<std::string> offerIds;
  for (const nlohmann::json& entry : ReadList(document, "offers", kMaxOffers)) {
    application::client::ShopOfferView offer;
    offer.id = ReadText(entry, "id", kIdBytes);
    if (!ValidShopId(offer.id) || !offerIds.insert(offer.id).second) throw std::runtime_error("Invalid shop offer");
    offer.name = ReadText(entry, "name", kNameBytes);
    offer.description = ReadText(entry, "description", kDescriptionBytes);
    offer.price = ReadCount(entry, "price", kMaxCredits);
    offer.owned = entry.at("owned").get<bool>();
    // New for each offer, so an item may be in two offers but not twice in one.
    std::set<std::string> itemIds;
    bool everyItemOwned = true;
    for (const nlohmann::json& itemEntry : ReadList(entry, "items", kMaxItems)) {
      application::client::ShopItemView item;
      item.id = ReadText(itemEntry, "id", kIdBytes);
      item.kind = ReadText(itemEntry, "kind", kIdBytes);
      item.name = ReadText(itemEntry, "name", kNameBytes);
      item.description = ReadText(itemEntry, "description", kDescriptionBytes);
      if (!ValidShopId(item.id) || !itemIds.insert(item.id).second) throw std::runtime_error("Invalid shop item");
      everyItemOwned = everyItemOwned && owned.count(item.id) != 0;
      offer.items.push_back(std::move(item));
    }
    // An empty item list needs its own test, because everyItemOwned would still be true. With
    // items a and b and only a owned, the offer must say it is not owned; with both owned it must
    // say owned and have price 0. An offer not owned may also have price 0.
    const bool consistent = !offer.items.empty() && offer.owned == everyItemOwned && (!offer.owned || offer.price == 0);
    if (!consistent) throw std::runtime_error("Invalid shop offer state");
    view.offers.push_back(std::move(offer));
  }
  return view;
}

}  // namespace infra::adapters::accounts
