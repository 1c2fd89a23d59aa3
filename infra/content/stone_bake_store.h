#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "application/stone_records.h"

namespace infra::content {

inline constexpr std::uint64_t kStoneBakeBudget = 536'870'912;

// Finished stone pages on disk, one zlib-compressed "ZMB1" file per page named
// by the SHA-256 of everything in the request that shapes the page. The folder
// is the only state: any number of stores may share it, each file is replaced
// atomically and every read checks size, magic, key, digest and dimensions.
// Over budget after a Put, the least recently written or read files go first.
struct StoneBakeStore {
  std::filesystem::path folder;  // empty: every key is empty, nothing is stored
  std::uint64_t budget = kStoneBakeBudget;

  // 64 lower-case hexadecimal characters; empty when the folder is. Throws
  // what Hash throws.
  std::string Key(const application::StoneRequest& request) const;
  // ok only when a valid file was read; it carries the block count but no
  // block rectangles. A hit refreshes the file's write time.
  application::StoneBake Get(const std::string& key) const;
  // Writes a successful bake of usable, equally sized images, then prunes.
  void Put(const std::string& key, const application::StoneBake& bake) const;
  void Prune() const;
};

}  // namespace infra::content
