/*
 * Converts a manifest to an offer packet and back, and derives the identity that ties both
 * directions together. Encoding and identity start from the same JSON description; the id, origin,
 * serial and confirmation flag are added only for the packet. Decoding checks types and limits
 * field by field, then rebuilds the description from the parsed values and compares its hash with
 * the id that came along.
 */
#include "infra/content/manifest.h"

#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

namespace infra::content {
namespace {

using nlohmann::json;

constexpr int kSchema = 1;

// The result is hashed, so any change to a key, a value type or the order inside an array changes
// every identity. Object keys are dumped in sorted order whatever the order of assignment, but
// assets keep the manifest's order: the same assets listed differently give another identity.
json Describe(const Manifest& manifest) {
  json assets = json::array();
  for (const Asset& asset : manifest.assets) {
    assets.push_back(json::array({asset.name, asset.blob.sha256, asset.blob.size, asset.width,
                                  asset.height, asset.crc32}));
  }
  json description = json::object();
  description["schema"] = kSchema;
  description["metadata"] =
      json::array({manifest.metadata.sha256, manifest.metadata.size, manifest.raw_size});
  description["assets"] = std::move(assets);
  return description;
}

// Only JSON integers that fit; a float, a negative number or anything larger is a
// wrong type, never wrapped or truncated into range.
bool ReadU32(const json& value, std::uint32_t& out) {
  if (!value.is_number_unsigned()) return false;
  const auto number = value.get<std::uint64_t>();
  if (number > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(number);
  return true;
}

bool ReadText(const json& value, std::string& out) {
  if (!value.is_string()) return false;
  out = value.get<std::string>();
  return true;
}

bool InBlobRange(std::uint32_t size) { return size >= 1 && size <= kMaxBlobSize; }

bool DecodeOfferJson(const json& offer, Manifest& decoded) {
  if (!offer.is_object()) return false;
  const auto schema = offer.find("schema");
  if (schema == offer.end() || !schema->is_number() || *schema != kSchema) return false;
  const auto assets = offer.find("assets");
  // The count is bounded before anything is reserved or read for the entries.
  if (assets == offer.end() || !assets->is_array() || assets->size() > kMaxAssets) return false;

  const auto id = offer.find("id");
  const auto origin = offer.find("origin");
  const auto serial = offer.find("serial");
  if (id == offer.end() || origin == offer.end() || serial == offer.end()) return false;
  if (!ReadText(*id, decoded.id) || !ReadText(*origin, decoded.origin) ||
      !ReadU32(*serial, decoded.serial)) {
    return false;
  }
  // EncodeOffer writes this key only when the flag is true, so a missing key means false; a key of
  // another type is still refused.
  decoded.confirmation = false;
  if (const auto confirmation = offer.find("confirmation"); confirmation != offer.end()) {
    if (!confirmation->is_boolean()) return false;
    decoded.confirmation = confirmation->get<bool>();
  }

  const auto metadata = offer.find("metadata");
  if (metadata == offer.end() || !metadata->is_array() || metadata->size() != 3) return false;
  if (!ReadText((*metadata)[0], decoded.metadata.sha256) ||
      !ReadU32((*metadata)[1], decoded.metadata.size) ||
      !ReadU32((*metadata)[2], decoded.raw_size)) {
    return false;
  }
  // An empty origin passes, since only its length is limited here.
  if (!ValidHash(decoded.id) || !ValidHash(decoded.metadata.sha256) ||
      !InBlobRange(decoded.metadata.size) || !InBlobRange(decoded.raw_size) ||
      decoded.origin.size() > kMaxOrigin) {
    return false;
  }

  std::set<std::string> names;
  std::uint64_t total = 0;
  decoded.assets.clear();
  decoded.assets.reserve(assets->size());
  for (const json& entry : *assets) {
    if (!entry.is_array() || entry.size() != 6) return false;
    Asset asset;
    if (!ReadText(entry[0], asset.name) || !ReadText(entry[1], asset.blob.sha256) ||
        !ReadU32(entry[2], asset.blob.size) || !ReadU32(entry[3], asset.width) ||
        !ReadU32(entry[4], asset.height) || !ReadU32(entry[5], asset.crc32)) {
      return false;
    }
    // The sum is 64-bit and grows before the size is checked: even 66 sizes of 4,294,967,295
    // cannot wrap it. Six assets of 2,097,152 bytes reach the limit of 12,582,912 exactly, and one
    // more asset of any size is refused.
    total += asset.blob.size;
    if (asset.name.empty() || asset.name.size() > kMaxAssetName ||
        !names.insert(asset.name).second || !ValidHash(asset.blob.sha256) ||
        asset.blob.size < 1 || asset.blob.size > kMaxAssetSize || asset.width < 1 ||
        asset.width > kMaxImageSide || asset.height < 1 || asset.height > kMaxImageSide ||
        total > kMaxAssetTotal) {
      return false;
    }
    decoded.assets.push_back(std::move(asset));
  }
  // The hash is taken over the parsed values, not the received text, so spacing, key order and
  // unknown keys do not matter, while a changed size, name or asset order does.
  return Identity(decoded) == decoded.id;
}

}  // namespace

std::string Identity(const Manifest& manifest) {
  const std::string text = Describe(manifest).dump();
  return Hash(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The id is copied as it stands, so it must already hold the result of Identity for this manifest,
// otherwise DecodeOffer refuses the packet.
std::vector<std::uint8_t> EncodeOffer(const Manifest& manifest) {
  json offer = Describe(manifest);
  offer["id"] = manifest.id;
  offer["origin"] = manifest.origin;
  offer["serial"] = manifest.serial;
  if (manifest.confirmation) offer["confirmation"] = true;
  const std::string text = offer.dump();
  // The 1 is the kind byte, which leaves at most 49,151 bytes for the JSON text.
  if (1 + text.size() > kMaxOfferPacket) return {};
  std::vector<std::uint8_t> packet;
  packet.reserve(1 + text.size());
  packet.push_back(kOfferKind);
  packet.insert(packet.end(), text.begin(), text.end());
  return packet;
}

bool DecodeOffer(const std::uint8_t* data, std::size_t length, Manifest& manifest) {
  if (data == nullptr || length < 2 || length > kMaxOfferPacket || data[0] != kOfferKind) {
    return false;
  }
  try {
    const json offer = json::parse(data + 1, data + length, nullptr, /*allow_exceptions=*/false,
                                   /*ignore_comments=*/false);
    if (offer.is_discarded()) return false;
    // DecodeOfferJson fills its output while it is still checking, so it works on a local that
    // replaces the caller's manifest only after full success.
    Manifest decoded;
    if (!DecodeOfferJson(offer, decoded)) return false;
    manifest = std::move(decoded);
    return true;
  } catch (const std::exception&) {
    // A hostile offer is a refusal, whatever the library or the hash reports.
    return false;
  }
}

}  // namespace infra::content
