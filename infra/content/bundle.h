#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "application/map_document.h"
#include "infra/content/manifest.h"

// A map document cut into content-addressed blobs: each image is a blob of its
// own, and the rest of the document, serialised with the image bytes taken out
// and compressed, is the metadata blob.
namespace infra::content {

using BlobBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
// Keyed by the blob's hash.
using BlobMap = std::map<std::string, BlobBytes>;

struct Bundle {
  // origin empty, serial 0 and confirmation false as built.
  Manifest manifest;
  // The metadata blob and one entry per distinct image content; image entries
  // share the document's byte vectors.
  BlobMap blobs;
};

// False with the visual validator's message or an English error text; the
// bundle is then partial and is discarded by callers.
bool BuildBundle(const application::MapDocument& document, Bundle& bundle, std::string& error);

// Rebuilds the document from a manifest and its blobs, checking every size and
// hash; the images share the blob buffers. False with an error text; the
// document may then be partly rebuilt and is discarded by callers.
bool Assemble(const Manifest& manifest, const BlobMap& blobs, application::MapDocument& document,
              std::string& error);

}  // namespace infra::content
