/*
 * Decodes fixed-length secrets and checks credentials against the same alphabet, with SecretDigit
 * as the one definition of that alphabet. A bad secret throws, while a bad credential only gives
 * false.
 */
#include "infra/adapters/accounts/service_secret.h"

#include <algorithm>
#include <stdexcept>

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kSecretTextLength = 43;
constexpr std::size_t kMaxCredentialLength = 128;

// Gives a character's six-bit value, or -1 outside the alphabet; '+', '/' and '=' are outside it,
// so standard Base64 and padding are refused.
int SecretDigit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

[[noreturn]] void InvalidSecret() { throw std::runtime_error("Invalid secret"); }

}  // namespace

Digest256 DecodeSecret(const std::string& text) {
  if (text.size() != kSecretTextLength) InvalidSecret();
  Digest256 bytes{};
  std::size_t written = 0;
  unsigned accumulator = 0;
  int pending = 0;
  for (char c : text) {
    const int digit = SecretDigit(c);
    if (digit < 0) InvalidSecret();
    accumulator = (accumulator << 6) | static_cast<unsigned>(digit);
    pending += 6;
    // After two characters 12 bits are pending: the top 8 become a byte and the low 4 stay. The
    // mask drops the bits already written, so the final accumulator holds just the leftover ones.
    if (pending >= 8) {
      pending -= 8;
      if (written == bytes.size()) InvalidSecret();
      bytes[written++] = static_cast<std::uint8_t>(accumulator >> pending);
      accumulator &= (1u << pending) - 1;
    }
  }
  // 43 characters carry 258 bits: 32 bytes and two bits that must be zero, so
  // that every secret has exactly one text.
  if (written != bytes.size() || accumulator != 0) InvalidSecret();
  return bytes;
}

bool ValidServiceCredential(const std::string& text) {
  if (text.size() < kSecretTextLength || text.size() > kMaxCredentialLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return SecretDigit(c) >= 0; });
}

}  // namespace infra::adapters::accounts
