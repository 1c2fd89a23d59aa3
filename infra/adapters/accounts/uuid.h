#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace infra::adapters::accounts {

using UuidBytes = std::array<uint8_t, 16>;

// The 16 bytes of a canonical identifier text (8-4-4-4-12 hexadecimal digits of
// either case, version 1 to 8, RFC 4122 variant), in text order; nothing for
// any other text. Never throws.
std::optional<UuidBytes> ParseUuid(const std::string& text);

// The same check for a caller that already knows it holds 36 characters.
std::optional<UuidBytes> ParseUuidDigits(const char* text36);

// The 36-character lower-case text of 16 bytes.
std::string FormatUuid(const UuidBytes& bytes);

// The lower-case text of an identifier given in either case, nothing when it
// is none: identifiers are read this way so that they compare as text.
std::optional<std::string> CanonicalUuid(const std::string& text);

}  // namespace infra::adapters::accounts
