#include "infra/crypto/user_key.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "infra/crypto/crypto.h"
#include "infra/crypto/desktop_secrets.h"

namespace infra::adapters::accounts {
namespace {

SecretName NameOf(const UserKeyFile& file) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::absolute(file.path.parent_path(), error).lexically_normal();
  if (error) folder = file.path.parent_path();
  std::string spelled = folder.string();
  while (spelled.size() > 1 && spelled.back() == '/') spelled.pop_back();
  return SecretName{file.kind, spelled};
}

// The store holds the key as 64 lower-case hexadecimal digits.
std::string KeyText(const SealKey& key) { return Hex(key); }

std::optional<SealKey> KeyFromText(std::string text) {
  SealKey key{};
  bool valid = text.size() == key.size() * 2;
  for (std::size_t i = 0; valid && i < key.size(); ++i) {
    int byte = 0;
    for (const char c : {text[2 * i], text[2 * i + 1]}) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) valid = false;
      byte = byte * 16 + digit;
    }
    key[i] = static_cast<std::uint8_t>(byte);
  }
  Wipe(text.data(), text.size());
  if (!valid) return std::nullopt;
  return key;
}

// True once the store holds exactly this key.
bool KeepInStore(const UserKeyFile& file, const SealKey& key) {
  std::string text = KeyText(key);
  const SecretName name = NameOf(file);
  bool kept = KeepSecret(name, file.label, text);
  Wipe(text.data(), text.size());
  if (!kept) return false;
  std::optional<SealKey> back = std::nullopt;
  if (std::optional<std::string> stored = LookUpSecret(name)) back = KeyFromText(std::move(*stored));
  kept = back && *back == key;
  if (back) Wipe(back->data(), back->size());
  return kept;
}

// A store that refused a key may have asked the player to unlock it: the
// move is tried once a run for each file.
bool FirstMoveOf(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::set<std::string> tried;
  std::lock_guard<std::mutex> lock(mutex);
  return tried.insert(path.string()).second;
}

}  // namespace

std::optional<SealKey> FindUserKey(const UserKeyFile& file) {
  if (std::optional<SealKey> key = file.read()) {
    // The file goes only once the store gives the same key back.
    if (SessionBusPresent() && FirstMoveOf(file.path) && KeepInStore(file, *key)) ::unlink(file.path.c_str());
    return key;
  }
  if (std::optional<std::string> stored = LookUpSecret(NameOf(file))) return KeyFromText(std::move(*stored));
  return std::nullopt;
}

std::optional<SealKey> FindOrMakeUserKey(const UserKeyFile& file) {
  if (std::optional<SealKey> key = FindUserKey(file)) return key;
  SealKey fresh = RandomBytes();
  std::optional<SealKey> kept;
  if (SessionBusPresent() && FirstMoveOf(file.path) && KeepInStore(file, fresh)) {
    kept = fresh;
  } else {
    kept = file.create(fresh);
  }
  Wipe(fresh.data(), fresh.size());
  return kept;
}

}  // namespace infra::adapters::accounts
