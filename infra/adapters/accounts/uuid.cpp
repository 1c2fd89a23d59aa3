/*
 * Converts identifiers between 36-character text and 16 bytes. Reading takes either case and
 * writing gives lower case, so CanonicalUuid needs only to do one after the other.
 */
#include "infra/adapters/accounts/uuid.h"

namespace infra::adapters::accounts {

namespace {

constexpr size_t kUuidTextLength = 36;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

// Reads up to 36 characters without a length check or a terminator, so the caller must own that
// many.
std::optional<UuidBytes> ParseUuidDigits(const char* text) {
    UuidBytes bytes{};
    size_t out = 0;
    size_t i = 0;
    while (i < kUuidTextLength) {
        if (IsDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = HexValue(text[i]);
        // Each group between dashes has an even number of digits, so i + 1 never lands on a dash
        // position or beyond index 35.
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[out++] = static_cast<uint8_t>((high << 4) | low);
        i += 2;
    }
    // The high half of byte 6 is the version: 0x4A gives 4. Byte 8 must begin with the bits 10, so
    // its first digit is 8, 9, a or b.
    const int version = bytes[6] >> 4;
    if (version < 1 || version > 8) return std::nullopt;
    if ((bytes[8] & 0xC0) != 0x80) return std::nullopt;
    return bytes;
}

std::optional<UuidBytes> ParseUuid(const std::string& text) {
    if (text.size() != kUuidTextLength) return std::nullopt;
    return ParseUuidDigits(text.data());
}

std::string FormatUuid(const UuidBytes& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(kUuidTextLength);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

std::optional<std::string> CanonicalUuid(const std::string& text) {
    const std::optional<UuidBytes> bytes = ParseUuid(text);
    if (!bytes) return std::nullopt;
    return FormatUuid(*bytes);
}

}  // namespace infra::adapters::accounts
