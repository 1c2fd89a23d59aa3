#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "infra/content/hash.h"

// The description of a map bundle (one compressed metadata blob and one blob
// per image) and the offer packet that carries it from the server to a client.
namespace infra::content {

inline constexpr std::uint32_t kMaxBlobSize = 16'777'216;
inline constexpr std::size_t kMaxAssets = 66;
inline constexpr std::uint32_t kMaxAssetSize = 2'097'152;
inline constexpr std::uint64_t kMaxAssetTotal = 12'582'912;
inline constexpr std::uint32_t kMaxImageSide = 2048;
inline constexpr std::size_t kMaxAssetName = 256;
inline constexpr std::size_t kMaxOrigin = 1024;
inline constexpr std::size_t kMaxOfferPacket = 49'152;
inline constexpr std::uint8_t kOfferKind = 24;

struct Blob {
  std::string sha256;
  std::uint32_t size = 0;
};

struct Asset {
  std::string name;
  Blob blob;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t crc32 = 0;
};

struct Manifest {
  std::string id;
  // Per-offer fields: they never enter the identity.
  std::string origin;
  std::uint32_t serial = 0;
  std::uint32_t raw_size = 0;
  bool confirmation = false;
  Blob metadata;
  std::vector<Asset> assets;
};

// SHA-256 of the canonical JSON description (raw size, metadata and assets only),
// so the same map gets the same identity whoever builds it. Throws the JSON
// library's error for a name that is not valid UTF-8.
std::string Identity(const Manifest& manifest);

// The whole offer packet, or empty when it would exceed 49,152 bytes.
std::vector<std::uint8_t> EncodeOffer(const Manifest& manifest);
// Strict: any defect or broken limit gives false and leaves `manifest` unchanged.
// Never throws on bad input.
bool DecodeOffer(const std::uint8_t* data, std::size_t length, Manifest& manifest);

}  // namespace infra::content
