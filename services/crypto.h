#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The service's secrets, digests and password hashes, all over libsodium.
namespace services {

using Bytes32 = std::array<std::uint8_t, 32>;

// Must run once before any other function here; false when libsodium cannot start.
bool InitializeCrypto();

Bytes32 RandomBytes32();
// 43 characters of unpadded URL-safe Base64: the form every token, device
// code and ticket secret takes on the wire.
std::string SecretText(const Bytes32& bytes);
// The bytes of a secret text; empty for any other text (wrong length,
// alphabet, padding or spare bits).
std::optional<Bytes32> DecodeSecretText(std::string_view text);
// A fresh random secret in its text form.
std::string NewSecret();

Bytes32 Sha256(std::string_view data);
std::string Hex(const std::uint8_t* data, std::size_t size);
inline std::string Hex(const Bytes32& bytes) { return Hex(bytes.data(), bytes.size()); }
// 64 lower-case hexadecimal digits to 32 bytes; empty for anything else.
std::optional<Bytes32> ParseHex32(std::string_view text);
// What the database keeps of a secret: the hex SHA-256 of its text.
std::string SecretHash(std::string_view secret);

Bytes32 HmacSha256(const Bytes32& key, std::string_view message);
bool EqualConstantTime(const Bytes32& a, const Bytes32& b);
bool EqualConstantTime(std::string_view a, std::string_view b);

// A random version-4 identifier in lower-case canonical text.
std::string NewUuid();
// The 16 bytes of a canonical identifier (either case, version 1 to 8, RFC
// variant); empty for any other text.
std::optional<std::array<std::uint8_t, 16>> ParseUuid(std::string_view text);

// Argon2id cost. The defaults are libsodium's interactive level; tests and
// benchmarks may lower them, and every stored hash carries its own cost, so
// a changed setting never locks anyone out.
struct PasswordCost {
  unsigned long long opsLimit = 2;
  std::size_t memLimitBytes = 64u * 1024u * 1024u;
};
// The encoded hash (algorithm, cost, salt and digest in one text); empty on failure.
std::string HashPassword(std::string_view password, const PasswordCost& cost);
bool VerifyPassword(std::string_view password, const std::string& encoded);

}  // namespace services
