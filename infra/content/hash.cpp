/*
 * Turns bytes into a SHA-256 hexadecimal name and tests whether a text has the form of one, not
 * whether a blob matches it.
 */
#include "infra/content/hash.h"

#include "infra/crypto/crypto.h"

namespace infra::content {

std::string Hash(const std::vector<std::uint8_t>& bytes) {
  return adapters::accounts::Hex(adapters::accounts::Sha256(bytes));
}

bool ValidHash(std::string_view text) {
  if (text.size() != kHashLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace infra::content
