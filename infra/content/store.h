#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "infra/content/manifest.h"

namespace infra::content {

inline constexpr std::uint64_t kStoreBudget = 1'073'741'824;

// Blobs on disk, one file per blob named by its hash: "<hash>.blob" once checked,
// "<hash>.part" for the prefix of an interrupted download. File names come only
// from validated hashes. The files' last-write times are the only bookkeeping:
// Prune evicts the least recently written or read blobs first.
class Store {
 public:
  Store(std::filesystem::path folder, std::uint64_t budget);

  // True when the blob file now holds the bytes; refuses bytes that do not match
  // the reference. Never evicts.
  bool Put(const Blob& blob, const std::vector<std::uint8_t>& bytes);
  // The checked bytes, or empty; a bad or linked file found here is removed.
  std::shared_ptr<const std::vector<std::uint8_t>> Get(const Blob& blob);
  // The saved prefix (a copy), or empty.
  std::vector<std::uint8_t> Partial(const Blob& blob);
  void SavePartial(const Blob& blob, const std::vector<std::uint8_t>& prefix);
  void DiscardPartial(const Blob& blob);
  // Removes unkept blob and partial files, oldest first, until the folder is
  // within budget, and temporary files older than a day.
  void Prune(const std::set<std::string>& keep);

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> Read(const std::filesystem::path& path,
                                                         std::uint64_t max_size) const;
  std::filesystem::path PathOf(const std::string& hash, const char* extension) const;

  std::filesystem::path folder_;
  std::uint64_t budget_ = kStoreBudget;
  std::mutex lock_;
};

}  // namespace infra::content
