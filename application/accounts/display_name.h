#pragma once

#include <cstddef>
#include <string>

namespace application::accounts {

inline constexpr size_t kMaxDisplayNameBytes = 128;
inline constexpr size_t kMaxDisplayNameCodePoints = 32;

// 1 to 128 bytes of strict UTF-8, at most 32 code points, without controls or
// the marks that reverse or isolate text direction. Zero-width joiners stay
// allowed because emoji sequences need them.
bool IsValidDisplayName(const std::string& name);

// The longest prefix of at most `maxBytes` bytes that does not cut a UTF-8
// sequence in two. The name is not validated.
std::string LegacyName(const std::string& name, size_t maxBytes);

}  // namespace application::accounts
