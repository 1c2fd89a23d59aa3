/*
 * Makes random secrets and identifiers, turns them into text and back, and computes digests, MACs
 * and password hashes through libsodium. A secret goes from RandomBytes32 through SecretText, and
 * DecodeSecretText takes the same way back. The parsers are strict: a text that breaks their form
 * gives an empty optional, not a partial value. Digests and MACs stay raw 32-byte arrays until Hex
 * makes them printable.
 */
#include "services/crypto.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace services {

namespace {

// 32 bytes are 256 bits; at 6 bits a character that takes 43, the last carrying only 4 bits of
// data.
constexpr std::size_t kSecretTextLength = 43;
constexpr int kBase64Variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ParseUuid reads its digits through this, while ParseHex32 calls HexDigit directly and so refuses
// upper case.
int AnyCaseHexDigit(char c) {
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return HexDigit(c);
}

}  // namespace

// sodium_init gives 0 the first time and 1 when it has already run, so a repeated call also
// succeeds.
bool InitializeCrypto() { return sodium_init() >= 0; }

Bytes32 RandomBytes32() {
  Bytes32 bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

std::string SecretText(const Bytes32& bytes) {
  // The encoded length counts the terminating zero, which ends the string built from the buffer
  // below.
  char text[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)] = {};
  sodium_bin2base64(text, sizeof text, bytes.data(), bytes.size(), kBase64Variant);
  return std::string(text);
}

std::optional<Bytes32> DecodeSecretText(std::string_view text) {
  if (text.size() != kSecretTextLength) return std::nullopt;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return std::nullopt;
  }
  Bytes32 bytes{};
  std::size_t written = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &written, nullptr,
                        kBase64Variant) != 0 ||
      written != bytes.size()) {
    return std::nullopt;
  }
  // One text per secret: the two spare bits of the last character are zero.
  if (SecretText(bytes) != text) return std::nullopt;
  return bytes;
}

std::string NewSecret() { return SecretText(RandomBytes32()); }

Bytes32 Sha256(std::string_view data) {
  Bytes32 digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return digest;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 15]);
  }
  return text;
}

std::optional<Bytes32> ParseHex32(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  Bytes32 bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

std::string SecretHash(std::string_view secret) { return Hex(Sha256(secret)); }

Bytes32 HmacSha256(const Bytes32& key, std::string_view message) {
  Bytes32 mac{};
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, key.data(), key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  crypto_auth_hmacsha256_final(&state, mac.data());
  return mac;
}

bool EqualConstantTime(const Bytes32& a, const Bytes32& b) { return sodium_memcmp(a.data(), b.data(), a.size()) == 0; }

bool EqualConstantTime(std::string_view a, std::string_view b) {
  // sodium_memcmp reads the same number of bytes from both sides, so differing lengths must be
  // settled first.
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string NewUuid() {
  std::array<std::uint8_t, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant:
  // 0xAB turns into 0x4B here, and 0xFF into 0xBF below.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += Hex(&bytes[i], 1);
  }
  return text;
}

std::optional<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text) {
  // 32 digits and 4 hyphens; this length keeps every read below in range, the last pair being at
  // 34 and 35.
  if (text.size() != 36) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (at == 8 || at == 13 || at == 18 || at == 23) {
      if (text[at] != '-') return std::nullopt;
      ++at;
    }
    const int high = AnyCaseHexDigit(text[at]);
    const int low = AnyCaseHexDigit(text[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    at += 2;
  }
  const int version = bytes[6] >> 4;
  // An all-zero identifier has version 0 and is refused; byte 8 must lie between 0x80 and 0xBF.
  if (version < 1 || version > 8 || (bytes[8] & 0xC0) != 0x80) return std::nullopt;
  return bytes;
}

std::string HashPassword(std::string_view password, const PasswordCost& cost) {
  char encoded[crypto_pwhash_STRBYTES] = {};
  // libsodium draws a new salt at each call, so hashing one password twice gives different texts,
  // and only VerifyPassword can match them.
  if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), cost.opsLimit, cost.memLimitBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return std::string(encoded);
}

bool VerifyPassword(std::string_view password, const std::string& encoded) {
  // An empty text is what HashPassword returns on failure, so a failed hash matches no password.
  if (encoded.empty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
  return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

}  // namespace services
