/*
 * Keeps the user's linked map servers in one small text file, with the tokens sealed. SaveTargets
 * passes a token through Protect and HexText to make a line, and LoadTargets takes a line back
 * through DecodeHex and Protect, then applies ValidUrl and ValidToken to the result. Nothing is
 * cached in memory: the list and the key are looked up again on each call, so the files and the
 * key store are the only shared state. Failures come back as empty values, which the validity
 * checks then turn into a dropped line.
 */
#include "infra/adapters/map_tools/publication_servers.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "infra/crypto/crypto.h"
#include "infra/crypto/user_key.h"
#include "infra/crypto/user_seal.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/client_config_directory.h"

namespace infra::adapters::publication {
namespace {

constexpr char kHeader[] = "ZELMORAN-MAP-SERVERS-1";
constexpr char kPurpose[] = "Zelmoran map publication";
// Eight full lines fit well below this: 256 for the URL, a tab, 4096 digits and a newline make
// 4354 bytes, or 34832 for eight.
constexpr std::uint64_t kMaxFileBytes = 65536;
constexpr std::size_t kMaxHexDigits = 4096;

using accounts::SealKey;

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::filesystem::path KeyPath() { return ProfilePath().parent_path() / "map-servers.key"; }

std::optional<SealKey> ReadKey(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  // The exact size matters: a shorter file would leave the rest of the key at zero.
  if (ReadFileBounded(path, sizeof(SealKey), bytes) != FileReadStatus::Ok || bytes.size() != sizeof(SealKey)) {
    return std::nullopt;
  }
  SealKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  // The key was copied out of this buffer, whose memory is about to be freed.
  accounts::Wipe(bytes.data(), bytes.size());
  return key;
}

// The user's key: in the desktop's secret store, or in a key file beside the
// list. A fresh key file only takes the name when none is there, so two
// processes sealing at once agree on one key.
accounts::UserKeyFile KeyHome() {
  const std::filesystem::path path = KeyPath();
  accounts::UserKeyFile home;
  home.path = path;
  home.kind = "map-servers-key";
  home.label = "Zelmoran map publication key";
  home.read = [path] { return ReadKey(path); };
  home.create = [path](const SealKey& fresh) -> std::optional<SealKey> {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // The key is written whole under another name first, so no reader finds a partial key under
    // the real one.
    const std::filesystem::path candidate = AtomicTemporaryPath(path).concat(".key");
    AtomicWriteOptions options;
    options.mode = 0600;
    if (!WriteFileAtomically(candidate, fresh.data(), fresh.size(), options)) return std::nullopt;
    // link() fails with EEXIST when the name is taken, where a rename would replace the key that
    // another process may already have sealed with.
    const bool linked = ::link(candidate.c_str(), path.c_str()) == 0;
    // Saved at once, because the unlink below can change errno.
    const int linkError = errno;
    ::unlink(candidate.c_str());
    if (!linked && linkError != EEXIST) return std::nullopt;
    // Read back rather than returning `fresh`: after EEXIST the valid key is the one the other
    // process stored.
    return ReadKey(path);
  };
  return home;
}

std::string HexText(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

int LowerHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty for text that is too long, of odd length, or not lower-case hexadecimal.
std::string DecodeHex(std::string_view text) {
  // The even length also keeps text[i + 1] inside the view in the loop below.
  if (text.size() > kMaxHexDigits || text.size() % 2 != 0) return {};
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = LowerHexDigit(text[i]);
    const int low = LowerHexDigit(text[i + 1]);
    if (high < 0 || low < 0) return {};
    // "7f" gives 7 * 16 + 15 = 127.
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

bool ValidUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // The scheme takes 8 characters, so 9 is the shortest URL with something after it.
  if (url.size() < 9 || url.size() > 256 || url.substr(0, kScheme.size()) != kScheme) return false;
  for (const char c : url.substr(kScheme.size())) {
    // Tab and newline are not in the set, so an accepted URL cannot break the line format of the
    // saved list.
    if (!IsAlnum(c) && std::string_view("-./:[]_").find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool ValidToken(std::string_view token) {
  if (token.size() < 32 || token.size() > 128) return false;
  for (const char c : token) {
    if (!IsAlnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

// The same per-user folder as every other file of the client: a relative
// folder would put the sealed tokens and their key in the working folder.
std::filesystem::path ProfilePath() { return ClientConfigDirectory() / "map-servers.conf"; }

std::string Protect(const std::string& bytes, bool protect) {
  try {
    // Only sealing may make a key. Opening with a newly made one could not succeed, so there a
    // missing key is simply a failure.
    std::optional<SealKey> key = protect ? accounts::FindOrMakeUserKey(KeyHome()) : accounts::FindUserKey(KeyHome());
    if (!key) return {};
    std::string out;
    if (protect) {
      const std::vector<std::uint8_t> blob = accounts::SealBytes(*key, bytes, kPurpose);
      out.assign(blob.begin(), blob.end());
    } else {
      out = accounts::OpenSealed(*key, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kPurpose).value_or("");
    }
    accounts::Wipe(key->data(), key->size());
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<MapPublicationTarget> LoadTargets() {
  std::vector<std::uint8_t> bytes;
  if (ReadFileBounded(ProfilePath(), kMaxFileBytes, bytes) != FileReadStatus::Ok) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t lineEnd = text.find('\n');
  // Without a newline, lineEnd is npos and the whole text is compared; a file of just the header
  // is then valid and the loop does not run.
  if (text.substr(0, lineEnd) != kHeader) return {};
  std::vector<MapPublicationTarget> targets;
  // The limit counts accepted targets, so refused lines do not use up places.
  while (lineEnd != std::string_view::npos && targets.size() < kMaxLinkedServers) {
    const std::size_t start = lineEnd + 1;
    lineEnd = text.find('\n', start);
    // A last line without a newline runs to the end of the text. After a final newline the line is
    // empty, has no tab, and the loop ends.
    const std::string_view line = text.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    MapPublicationTarget target{std::string(line.substr(0, tab)), Protect(DecodeHex(line.substr(tab + 1)), false)};
    // A token that could not be opened is empty and fails ValidToken's minimum of 32, so only its
    // own line is lost.
    if (ValidUrl(target.url) && ValidToken(target.token)) targets.push_back(std::move(target));
  }
  return targets;
}

bool SaveTargets(const std::vector<MapPublicationTarget>& targets, std::string& error) {
  const std::filesystem::path path = ProfilePath();
  std::error_code made;
  std::filesystem::create_directories(path.parent_path(), made);
  if (made) {
    error = "Cannot create the private profile directory.";
    return false;
  }
  std::string text = std::string(kHeader) + "\n";
  for (const MapPublicationTarget& target : targets) {
    const std::string sealed = Protect(target.token, true);
    // The file has not been touched yet, so the old list survives when one token cannot be sealed.
    if (sealed.empty()) {
      error = "Cannot protect the server credential.";
      return false;
    }
    text += target.url + "\t" + HexText(sealed) + "\n";
  }
  AtomicWriteOptions options;
  options.mode = 0600;
  // The project's one atomic write, whose temporary file never stays behind a failure.
  std::string failure;
  if (!WriteFileAtomically(path, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), options,
                           &failure)) {
    // The new list was written whole but could not take the file's place.
    error = failure.starts_with("rename failed") ? "Cannot replace the private profile."
                                                 : "Cannot save the private profile.";
    return false;
  }
  return true;
}

std::vector<MapPublicationTarget> PublicationTargets(const std::string& serviceUrl) {
  std::vector<MapPublicationTarget> targets = LoadTargets();
  if (!ValidUrl(serviceUrl)) return targets;
  for (const MapPublicationTarget& target : targets) {
    // The match is on the exact text, and a linked entry wins, so its token is kept and the same
    // URL is not listed twice.
    if (target.url == serviceUrl) return targets;
  }
  targets.push_back({serviceUrl, {}});
  return targets;
}

}  // namespace infra::adapters::publication
