#include "infra/adapters/accounts/random_uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {

std::string RandomUuid() {
  UuidBytes bytes{};
  // An identifier takes 16 random bytes; drawing more only to drop them changes nothing.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("Account cryptography failed");
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  return FormatUuid(bytes);
}

}  // namespace infra::adapters::accounts
