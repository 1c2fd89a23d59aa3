// Feeds hostile bytes to every content packet decoder. Whatever decodes must
// encode back to the very same packet (or, for an offer not written by our
// encoder, to a packet that decodes to the same offer again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "infra/content/manifest.h"
#include "infra/content/packets.h"

using namespace infra::content;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool SameManifest(const Manifest& a, const Manifest& b) {
  if (a.id != b.id || a.origin != b.origin || a.serial != b.serial || a.raw_size != b.raw_size ||
      a.confirmation != b.confirmation || a.metadata.sha256 != b.metadata.sha256 ||
      a.metadata.size != b.metadata.size || a.assets.size() != b.assets.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.assets.size(); ++i) {
    const Asset& x = a.assets[i];
    const Asset& y = b.assets[i];
    if (x.name != y.name || x.blob.sha256 != y.blob.sha256 || x.blob.size != y.blob.size ||
        x.width != y.width || x.height != y.height || x.crc32 != y.crc32) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> packet(data, data + size);

  Manifest manifest;
  if (DecodeOffer(data, size, manifest)) {
    const std::vector<std::uint8_t> encoded = EncodeOffer(manifest);
    Check(!encoded.empty());
    Manifest again;
    Check(DecodeOffer(encoded.data(), encoded.size(), again));
    Check(SameManifest(manifest, again));
    Check(EncodeOffer(again) == encoded);
  }

  Request request;
  if (DecodeRequest(data, size, request)) Check(EncodeRequest(request) == packet);
  Chunk chunk;
  if (DecodeChunk(data, size, chunk)) Check(EncodeChunk(chunk) == packet);
  std::uint32_t serial = 0;
  std::string hash;
  if (DecodeVerified(data, size, serial, hash)) Check(EncodeVerified(serial, hash) == packet);
  if (DecodeAccepted(data, size, serial, hash)) Check(EncodeAccepted(serial, hash) == packet);
  return 0;
}
