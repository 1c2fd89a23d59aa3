#include "infra/content/bundle.h"

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <utility>

#include "application/i18n.h"
#include "infra/content/hash.h"
#include "infra/maps/map_files.h"
#include "infra/maps/visual_validation.h"

namespace infra::content {
namespace {

constexpr int kCompressionLevel = 1;  // the fastest: maps are built on the fly for each offer

// Assemble's texts reach the player; the hook is only installed in the client.
std::string Translated(const char* text) {
  const auto resolver = application::client::i18n::detail::resolver;
  return resolver != nullptr ? resolver(text) : text;
}

bool BlobMatches(const BlobMap& blobs, const Blob& blob, BlobBytes* found) {
  const auto it = blobs.find(blob.sha256);
  if (it == blobs.end() || !it->second || it->second->size() != blob.size ||
      Hash(*it->second) != blob.sha256) {
    return false;
  }
  if (found) *found = it->second;
  return true;
}

}  // namespace

bool BuildBundle(const application::MapDocument& document, Bundle& bundle, std::string& error) {
  if (!ValidateMapVisual(document, &error)) return false;
  bundle = Bundle{};

  application::MapDocument copy = document;
  for (application::MapAsset& asset : copy.visual.assets) {
    if (!asset.data || asset.data->empty()) continue;
    const std::string hash = Hash(*asset.data);
    bundle.manifest.assets.push_back(
        {asset.id, {hash, static_cast<std::uint32_t>(asset.data->size())}, asset.width, asset.height,
         asset.crc});
    bundle.blobs.emplace(hash, asset.data);
    // A stripped image reads back as a missing one; the receiver restores it.
    asset.data.reset();
    asset.width = 0;
    asset.height = 0;
    asset.crc = 0;
  }

  std::vector<std::uint8_t> serialised;
  if (!SerializeMap(copy, serialised) || serialised.empty() || serialised.size() > kMaxBlobSize) {
    error = "Invalid map metadata.";
    return false;
  }
  uLongf compressed_size = compressBound(static_cast<uLong>(serialised.size()));
  auto compressed = std::make_shared<std::vector<std::uint8_t>>(compressed_size);
  if (compress2(compressed->data(), &compressed_size, serialised.data(),
                static_cast<uLong>(serialised.size()), kCompressionLevel) != Z_OK) {
    error = "Map compression failed.";
    return false;
  }
  if (compressed_size > kMaxBlobSize) {
    error = "Map metadata exceeds the transfer limit.";
    return false;
  }
  compressed->resize(compressed_size);
  bundle.manifest.metadata = {Hash(*compressed), static_cast<std::uint32_t>(compressed_size)};
  bundle.manifest.raw_size = static_cast<std::uint32_t>(serialised.size());
  bundle.blobs.emplace(bundle.manifest.metadata.sha256, std::move(compressed));
  try {
    bundle.manifest.id = Identity(bundle.manifest);
  } catch (const nlohmann::json::exception&) {
    // An image name that is not UTF-8 cannot be described; refuse the map
    // rather than let the error end the caller's worker thread.
    error = "Invalid map metadata.";
    return false;
  }
  return true;
}

bool Assemble(const Manifest& manifest, const BlobMap& blobs, application::MapDocument& document,
              std::string& error) {
  if (Identity(manifest) != manifest.id || manifest.raw_size < 1 || manifest.raw_size > kMaxBlobSize) {
    error = Translated("Map identity mismatch.");
    return false;
  }
  BlobBytes metadata;
  if (!BlobMatches(blobs, manifest.metadata, &metadata)) {
    error = Translated("Map metadata is missing.");
    return false;
  }
  std::vector<std::uint8_t> serialised(manifest.raw_size);
  uLongf inflated = manifest.raw_size;
  if (uncompress(serialised.data(), &inflated, metadata->data(), static_cast<uLong>(metadata->size())) !=
          Z_OK ||
      inflated != manifest.raw_size ||
      !DeserializeMap(document, serialised.data(), serialised.size())) {
    error = Translated("Map metadata is invalid.");
    return false;
  }
  // Each image of the map takes one asset of the manifest: a manifest naming
  // an image twice would leave the document holding a blob other than the
  // one the first entry describes.
  std::vector<bool> filled(document.visual.assets.size(), false);
  for (const Asset& asset : manifest.assets) {
    application::MapAsset* image = nullptr;
    for (std::size_t i = 0; i < document.visual.assets.size(); ++i) {
      if (document.visual.assets[i].id == asset.name && !filled[i]) {
        image = &document.visual.assets[i];
        filled[i] = true;
        break;
      }
    }
    BlobBytes bytes;
    if (image == nullptr || !BlobMatches(blobs, asset.blob, &bytes)) {
      error = Translated("A map image is missing.");
      return false;
    }
    image->data = std::move(bytes);
    image->width = asset.width;
    image->height = asset.height;
    image->crc = asset.crc32;
  }
  return ValidateMapVisual(document, &error);
}

}  // namespace infra::content
