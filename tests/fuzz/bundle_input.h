#pragma once

// The content bundle fuzz target's input: the images, then the serialised map
// (the metadata blob before compression). The target compresses and hashes
// them itself so that mutations reach the map reader and the checks behind the
// hashes, which no mutation could match. Little-endian:
//   u8 image count, then per image: u8 name length, name, u16 width,
//   u16 height, u32 CRC-32, u32 byte count, bytes; the rest is the map.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "infra/content/bundle.h"
#include "infra/content/hash.h"

namespace fuzz_bundle {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxImages = 8;

struct Image {
  std::string name;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t crc32 = 0;
  Bytes bytes;
};

struct Input {
  std::vector<Image> images;
  Bytes map;
};

inline std::optional<Input> Decode(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  auto take = [&](std::size_t count) { return at + count <= size ? (at += count, data + at - count) : nullptr; };
  auto number = [&](std::size_t bytes, std::uint32_t& out) {
    const std::uint8_t* p = take(bytes);
    if (p == nullptr) return false;
    out = 0;
    for (std::size_t i = 0; i < bytes; ++i) out |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return true;
  };
  Input input;
  std::uint32_t count = 0;
  if (!number(1, count) || count > kMaxImages) return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i) {
    Image image;
    std::uint32_t nameLength = 0, width = 0, height = 0, length = 0;
    if (!number(1, nameLength)) return std::nullopt;
    const std::uint8_t* name = take(nameLength);
    if (name == nullptr || !number(2, width) || !number(2, height) || !number(4, image.crc32) ||
        !number(4, length)) {
      return std::nullopt;
    }
    const std::uint8_t* bytes = take(length);
    if (bytes == nullptr) return std::nullopt;
    image.name.assign(reinterpret_cast<const char*>(name), nameLength);
    image.width = static_cast<std::uint16_t>(width);
    image.height = static_cast<std::uint16_t>(height);
    image.bytes.assign(bytes, bytes + length);
    input.images.push_back(std::move(image));
  }
  input.map.assign(data + at, data + size);
  return input;
}

inline Bytes Encode(const Input& input) {
  Bytes out;
  auto number = [&](std::size_t bytes, std::uint32_t value) {
    for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  number(1, static_cast<std::uint32_t>(input.images.size()));
  for (const Image& image : input.images) {
    number(1, static_cast<std::uint32_t>(image.name.size()));
    out.insert(out.end(), image.name.begin(), image.name.end());
    number(2, image.width);
    number(2, image.height);
    number(4, image.crc32);
    number(4, static_cast<std::uint32_t>(image.bytes.size()));
    out.insert(out.end(), image.bytes.begin(), image.bytes.end());
  }
  out.insert(out.end(), input.map.begin(), input.map.end());
  return out;
}

// The manifest and blobs a server would offer for the input, with every size
// and hash right. False when the input cannot be offered at all (a map too
// large for its size field, or a name the identity cannot be computed from).
inline bool Offer(const Input& input, infra::content::Manifest& manifest, infra::content::BlobMap& blobs) {
  using namespace infra::content;
  if (input.map.empty() || input.map.size() > kMaxBlobSize) return false;
  uLongf compressedSize = compressBound(static_cast<uLong>(input.map.size()));
  Bytes compressed(compressedSize);
  if (compress2(compressed.data(), &compressedSize, input.map.data(), static_cast<uLong>(input.map.size()),
                Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  compressed.resize(compressedSize);
  manifest = Manifest{};
  blobs.clear();
  manifest.raw_size = static_cast<std::uint32_t>(input.map.size());
  manifest.metadata = {Hash(compressed), static_cast<std::uint32_t>(compressed.size())};
  blobs[manifest.metadata.sha256] = std::make_shared<const Bytes>(std::move(compressed));
  for (const Image& image : input.images) {
    Asset asset;
    asset.name = image.name;
    asset.blob = {Hash(image.bytes), static_cast<std::uint32_t>(image.bytes.size())};
    asset.width = image.width;
    asset.height = image.height;
    asset.crc32 = image.crc32;
    blobs[asset.blob.sha256] = std::make_shared<const Bytes>(image.bytes);
    manifest.assets.push_back(std::move(asset));
  }
  try {
    manifest.id = Identity(manifest);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace fuzz_bundle
