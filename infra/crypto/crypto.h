#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// SHA-256, HMAC-SHA-256 and secure random bytes for the account client, the
// server's admission and the content hashes of map bundles. Every failure of
// the cryptography provider throws std::runtime_error("Account cryptography failed").
namespace infra::adapters::accounts {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 Sha256(const std::vector<std::uint8_t>& bytes);
Digest256 HmacSha256(const Digest256& key, const std::vector<std::uint8_t>& bytes);
Digest256 RandomBytes();

// 64 lower-case hexadecimal digits, the more significant nibble of each byte first.
std::string Hex(const Digest256& digest);

}  // namespace infra::adapters::accounts
