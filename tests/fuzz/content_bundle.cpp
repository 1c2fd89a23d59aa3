// A map bundle as a server offers it, on arbitrary maps and images with every
// size and hash right. A bundle refused says why; a bundle accepted gives a
// document whose images are the blobs the manifest names, that the server
// side could bundle and offer again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/bundle_input.h"

using namespace infra::content;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<fuzz_bundle::Input> input = fuzz_bundle::Decode(data, size);
  Manifest manifest;
  BlobMap blobs;
  if (!input || !fuzz_bundle::Offer(*input, manifest, blobs)) return 0;
  application::MapDocument document;
  std::string error;
  if (!Assemble(manifest, blobs, document, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const Asset& asset : manifest.assets) {
    bool found = false;
    for (const application::MapAsset& image : document.visual.assets) {
      if (image.id == asset.name && image.data && *image.data == *blobs.at(asset.blob.sha256)) found = true;
    }
    if (!found) std::abort();
  }
  Bundle again;
  if (!BuildBundle(document, again, error)) std::abort();
  return 0;
}
