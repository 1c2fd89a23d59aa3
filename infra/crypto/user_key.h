#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "infra/crypto/user_seal.h"

// Where this user's sealing key is kept: in the desktop's secret store when
// the session offers one, otherwise in an owner-only key file beside what it
// seals. A key file already on disk (one kept before a store answered) is
// still the key, and moves into the store as soon as one takes it.
namespace infra::adapters::accounts {

struct UserKeyFile {
  std::filesystem::path path;  // the key file; its folder also names the key in the store
  std::string kind;            // the key's name in the store, e.g. "credentials-key"
  std::string label;           // what the desktop's key manager shows
  // The key in the file, nothing when there is no file. The caller's own
  // checks decide what it throws for a file that is not a key.
  std::function<std::optional<SealKey>()> read;
  // Writes a fresh key as the file; returns the key the file holds then
  // (another process's when it came first), nothing on failure.
  std::function<std::optional<SealKey>(const SealKey&)> create;
};

// The kept key, or nothing when there is none.
std::optional<SealKey> FindUserKey(const UserKeyFile& file);

// The kept key, or a fresh one kept in the store (else in the file).
// Nothing when neither place takes it.
std::optional<SealKey> FindOrMakeUserKey(const UserKeyFile& file);

}  // namespace infra::adapters::accounts
