#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace infra::adapters::accounts {

inline constexpr std::size_t kMaxVaultBytes = 65536;

// The cross-process lock of one vault directory: an exclusive flock on a lock
// file in it, named from the SHA-256 of the directory's absolute path. Held
// from construction to destruction; a holder that ends releases it with its
// process, so a crashed client never blocks the next one.
class VaultLock {
public:
  // Throws "Account lock timeout" when the lock is still held elsewhere after
  // `wait`, and the directory preparation's errors.
  VaultLock(const std::string& directory, std::chrono::milliseconds wait);
  ~VaultLock();
  VaultLock(const VaultLock&) = delete;
  VaultLock& operator=(const VaultLock&) = delete;

private:
  int fd_ = -1;
};

// A stored sign-in that is there and cannot be used (damaged, cut, its key
// gone, not this user's): the player has to sign in again. Its text is the
// vault's own error.
struct UnreadableVault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The stored sign-in: one file "credentials.vault" in an owner-only directory,
// holding the credentials text sealed with AES-256-GCM under a per-user key
// kept in the desktop's secret store when the session offers one, else in
// "credentials.key" beside it (owner-only, created once; see user_key.h).
// The file is never clear text. Save, Read and Erase do not lock: their callers hold a
// VaultLock around each read-modify-write. Every failure throws
// std::runtime_error with a short English text.
struct CredentialVault {
  std::string directory;
  std::chrono::milliseconds lockWait = std::chrono::seconds(10);

  std::string Path() const { return directory + "/credentials.vault"; }
  std::string KeyPath() const { return directory + "/credentials.key"; }
  // The lock file's name depends on the directory's spelling only through
  // its absolute, normalised form.
  std::string LockPath() const;

  void Save(const std::string& text) const;
  // Nothing when there is no vault; throws UnreadableVault (and names the
  // file in the log) when one is there and cannot be read.
  std::optional<std::string> Read() const;
  void Erase() const;
  std::unique_ptr<VaultLock> Lock() const;
};

}  // namespace infra::adapters::accounts
