#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Blobs of the content transfer are named by the SHA-256 of their bytes, written
// as 64 lower-case hexadecimal characters. Upper case is never produced or accepted,
// so one blob has exactly one name (and one file name in the stores).
namespace infra::content {

inline constexpr std::size_t kHashLength = 64;

// Throws std::runtime_error when the cryptography provider fails.
std::string Hash(const std::vector<std::uint8_t>& bytes);
bool ValidHash(std::string_view text);

}  // namespace infra::content
