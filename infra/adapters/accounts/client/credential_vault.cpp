#include "infra/adapters/accounts/client/credential_vault.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "infra/crypto/crypto.h"
#include "infra/crypto/user_key.h"
#include "infra/crypto/user_seal.h"
#include "infra/files/atomic_file.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kKeyBytes = 32;
// Binds every sealed vault to its purpose: a blob sealed for anything else
// under the same key does not open as a vault.
constexpr char kAssociatedData[] = "Zelmoran account";
constexpr auto kLockPoll = std::chrono::milliseconds(10);

using Key = SealKey;

[[noreturn]] void Fail(const char* text) { throw std::runtime_error(text); }

// A file of the vault that is there and cannot be used: the error's text for
// the caller, and for the log the file and what is wrong with it.
struct FileFault : std::runtime_error {
  FileFault(const char* text, std::string file, std::string why)
      : std::runtime_error(text), path(std::move(file)), reason(std::move(why)) {}
  std::string path;
  std::string reason;
};

[[noreturn]] void FailFile(const char* text, const std::string& path, std::string reason) {
  throw FileFault(text, path, std::move(reason));
}

std::string Bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

private:
  int fd_;
};

// Keeps a buffer of secrets from outliving its use in memory.
template <typename Bytes>
struct Wiped {
  Bytes& bytes;
  ~Wiped() { Wipe(bytes.data(), bytes.size()); }
};

// The directory exists, is a real directory of this user, and only this user
// may enter it; the rule is put back at every save and lock.
void PrepareDirectory(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  struct stat seen {};
  if (::lstat(directory.c_str(), &seen) != 0 || !S_ISDIR(seen.st_mode)) Fail("Unsafe account directory");
  const Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) Fail(errno == ELOOP || errno == ENOTDIR ? "Unsafe account directory" : "Account directory unavailable");
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0 || opened.st_uid != ::geteuid()) Fail("Account vault owner mismatch");
  if ((opened.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) Fail("Account ACL failed");
}

// Reads exactly `size` bytes; false on a failed or short read.
bool ReadWhole(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  std::uint8_t extra = 0;
  return ::read(fd, &extra, 1) == 0;
}

// Opens a file of the vault that must be this user's plain file: the open
// never follows a link, and the checks run on the opened descriptor.
// Nothing when the file does not exist. `what` names the file's kind in the
// log's reasons ("a vault", "a key").
std::optional<int> OpenOwnedFile(const std::string& path, std::size_t maxBytes, const char* what, struct stat& info) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (error == ELOOP) FailFile("Unsafe account vault", path, "it is a symbolic link, which is never followed");
    std::string reason = infra::OpenFailureReason(path, error);
    if (reason.empty()) return std::nullopt;  // gone since the open
    FailFile("Account vault unreadable", path, std::move(reason));
  }
  if (::fstat(fd.get(), &info) != 0) FailFile("Account vault unreadable", path, "its details cannot be read");
  if (info.st_uid != ::geteuid()) FailFile("Account vault owner mismatch", path, "it belongs to another user");
  if (S_ISDIR(info.st_mode)) FailFile("Unsafe account vault", path, "a folder stands in its place");
  if (!S_ISREG(info.st_mode) || info.st_size < 0) FailFile("Unsafe account vault", path, "it is not a plain file");
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
    FailFile("Unsafe account vault", path,
             "it holds " + Bytes(static_cast<std::uint64_t>(info.st_size)) + ", more than " + what + " ever holds (" +
                 Bytes(maxBytes) + ")");
  }
  return fd.release();
}

std::optional<Key> ReadKey(const std::string& path) {
  struct stat info {};
  const std::optional<int> opened = OpenOwnedFile(path, kKeyBytes, "a key", info);
  if (!opened) return std::nullopt;
  const Descriptor fd(*opened);
  if (static_cast<std::size_t>(info.st_size) != kKeyBytes) {
    FailFile("Unsafe account vault", path,
             "it holds " + Bytes(static_cast<std::uint64_t>(info.st_size)) + ", not the " + Bytes(kKeyBytes) +
                 " of a key");
  }
  if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), 0600) != 0) {
    FailFile("Account ACL failed", path, "its permissions cannot be made owner-only");
  }
  Key key{};
  if (!ReadWhole(fd.get(), key.data(), key.size())) FailFile("Account vault unreadable", path, "reading it failed");
  return key;
}

// The per-user key: in the desktop's secret store, or in the key file.
// Callers hold the vault lock, so two clients never make two keys.
UserKeyFile KeyHome(const std::string& path) {
  UserKeyFile home;
  home.path = path;
  home.kind = "credentials-key";
  home.label = "Zelmoran account key";
  home.read = [path] { return ReadKey(path); };
  home.create = [path](const Key& fresh) -> std::optional<Key> {
    infra::AtomicWriteOptions options;
    options.mode = 0600;
    if (!infra::WriteFileAtomically(path, fresh.data(), fresh.size(), options)) return std::nullopt;
    return fresh;
  };
  return home;
}

}  // namespace

VaultLock::VaultLock(const std::string& directory, std::chrono::milliseconds wait) {
  PrepareDirectory(directory);
  CredentialVault vault;
  vault.directory = directory;
  Descriptor fd(::open(vault.LockPath().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) Fail("Account lock unavailable");
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || info.st_uid != ::geteuid()) Fail("Account vault owner mismatch");
  if (!S_ISREG(info.st_mode)) Fail("Account lock unavailable");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) Fail("Account lock timeout");
    if (std::chrono::steady_clock::now() >= deadline) Fail("Account lock timeout");
    std::this_thread::sleep_for(kLockPoll);
  }
  fd_ = fd.release();
}

VaultLock::~VaultLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

std::string CredentialVault::LockPath() const {
  std::error_code error;
  std::filesystem::path identity = std::filesystem::absolute(directory, error).lexically_normal();
  if (error) Fail("Account lock identity failed");
  // Hashed as its own bytes, not lower-cased: Linux names are case-sensitive bytes, not UTF-16 text.
  std::string spelled = identity.string();
  while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
  return directory + "/ZelmoranAccountVault-" + Hex(Sha256(std::vector<std::uint8_t>(spelled.begin(), spelled.end()))) +
         ".lock";
}

void CredentialVault::Save(const std::string& text) const {
  if (text.size() > kMaxVaultBytes) Fail("Account vault excessive");
  PrepareDirectory(directory);
  std::optional<Key> kept = FindOrMakeUserKey(KeyHome(KeyPath()));
  if (!kept) Fail("Account vault write failed");
  Key key = *kept;
  Wipe(kept->data(), kept->size());
  Wiped<Key> wipeKey{key};
  const std::vector<std::uint8_t> blob = SealBytes(key, text, kAssociatedData);
  // The sealed form must still be readable: a file over the read limit would
  // replace a good vault by one that never opens.
  if (blob.size() > kMaxVaultBytes) Fail("Account vault excessive");
  infra::AtomicWriteOptions options;
  options.mode = 0600;
  // The project's one atomic write names and removes its own temporary file;
  // only its last step, the rename, is the replace.
  std::string failure;
  if (!infra::WriteFileAtomically(Path(), blob, options, &failure)) {
    Fail(failure.rfind("rename failed", 0) == 0 ? "Account vault replace failed" : "Account vault write failed");
  }
}

std::optional<std::string> CredentialVault::Read() const {
  // Every failure past this point is a stored sign-in that is there and
  // cannot be used: the log names the file that failed and why.
  try {
    struct stat info {};
    const std::optional<int> opened = OpenOwnedFile(Path(), kMaxVaultBytes, "a vault", info);
    if (!opened) return std::nullopt;
    std::vector<std::uint8_t> blob(static_cast<std::size_t>(info.st_size));
    {
      const Descriptor fd(*opened);
      if (!ReadWhole(fd.get(), blob.data(), blob.size())) FailFile("Account vault unreadable", Path(), "reading it failed");
    }
    std::optional<Key> key;
    try {
      key = FindUserKey(KeyHome(KeyPath()));
    } catch (const FileFault&) {
      throw;
    } catch (const std::runtime_error& error) {
      FailFile(error.what(), KeyPath(), std::string("its key cannot be read: ") + error.what());
    }
    // Without its key the vault can never be opened again: it is as lost as a
    // damaged one.
    if (!key) FailFile("Account vault corrupt", Path(), "its key is gone");
    Wiped<Key> wipeKey{*key};
    std::optional<std::string> text = OpenSealed(*key, blob, kAssociatedData);
    if (!text) {
      // The seal cannot tell a damaged vault from a damaged key: both are named.
      std::error_code error;
      const std::string keptIn = std::filesystem::exists(KeyPath(), error) ? KeyPath() : "the desktop's secret store";
      FailFile("Account vault corrupt", Path(),
               "it does not open with the key in " + keptIn +
                   ": this vault or that key is damaged, or the vault was sealed for another user");
    }
    // No excess check on the text: it is shorter than its sealed blob, which is within the limit.
    return text;
  } catch (const FileFault& fault) {
    infra::ReportUnreadableFile(fault.path, fault.reason);
    throw UnreadableVault(fault.what());
  } catch (const std::runtime_error& error) {
    infra::ReportUnreadableFile(Path(), error.what());
    throw UnreadableVault(error.what());
  }
}

void CredentialVault::Erase() const {
  if (::unlink(Path().c_str()) != 0 && errno != ENOENT) Fail("Account vault erase failed");
}

std::unique_ptr<VaultLock> CredentialVault::Lock() const { return std::make_unique<VaultLock>(directory, lockWait); }

}  // namespace infra::adapters::accounts
