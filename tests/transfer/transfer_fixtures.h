#pragma once

// Maps with images of chosen sizes, waiting helpers and a count of stored
// blobs, for the transfer tests.

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "application/map_document.h"
#include "infra/maps/map_files.h"
#include "tests/maps/image_fixtures.h"
#include "tests/server/test_maps.h"

namespace transfer_test {

using Bytes = std::vector<std::uint8_t>;

// A well-formed PNG of exactly `size` bytes (at least 100): the filler sits in
// a text chunk, and `seed` makes images of equal size differ.
inline Bytes PngOfSize(std::size_t size, std::uint8_t seed, std::uint32_t width = 16, std::uint32_t height = 8) {
  const auto build = [&](std::size_t filler) {
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    test_images::PutChunk(out, "IHDR", test_images::IhdrBody(width, height));
    Bytes text = {'k', 0};
    for (std::size_t i = 0; i < filler; ++i) text.push_back(static_cast<std::uint8_t>('a' + (i * 7 + seed) % 26));
    test_images::PutChunk(out, "tEXt", text);
    test_images::PutChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    test_images::PutChunk(out, "IEND", {});
    return out;
  };
  const std::size_t bare = build(0).size();
  return build(size - bare);
}

inline application::MapAsset ImageAsset(const std::string& id, Bytes bytes, std::uint32_t width = 16,
                                        std::uint32_t height = 8) {
  application::MapAsset asset;
  asset.id = id;
  asset.width = width;
  asset.height = height;
  asset.crc = static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
  asset.data = std::make_shared<const Bytes>(std::move(bytes));
  return asset;
}

// A small tile map carrying one image per entry of `image_sizes`.
inline application::MapDocument MapWithImages(const std::vector<std::size_t>& image_sizes, std::uint8_t seed = 0) {
  application::MapDocument document = zm_test::SmallTileMap(true);
  for (std::size_t i = 0; i < image_sizes.size(); ++i) {
    document.visual.assets.push_back(
        ImageAsset("image-" + std::to_string(i), PngOfSize(image_sizes[i], static_cast<std::uint8_t>(seed + i))));
  }
  return document;
}

inline Bytes Serialised(const application::MapDocument& document) {
  Bytes out;
  infra::SerializeMap(document, out);
  return out;
}

// Runs `step` until `done` holds, for at most `limit`; a generous bound that
// only stops a broken test from hanging.
inline bool RunUntil(const std::function<void()>& step, const std::function<bool()>& done,
                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// The number of stored blobs in a content store's folder.
inline std::size_t BlobFiles(const std::filesystem::path& folder) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".blob") ++count;
  }
  return count;
}

}  // namespace transfer_test
