/*
 * Checks display names and shortens them to a byte limit. Both work on raw UTF-8 bytes, but only
 * the check decodes code points.
 */
#include "application/accounts/display_name.h"

#include "application/utf8.h"

namespace application::accounts {

namespace {

// Refuses the C0 and C1 controls with DEL, then the direction marks, embeddings, overrides and
// isolates.
bool IsAllowedInName(uint32_t cp) {
    if (cp <= 0x1F) return false;
    if (cp >= 0x7F && cp <= 0x9F) return false;
    if (cp == 0x200E || cp == 0x200F) return false;
    if (cp == 0x061C) return false;
    if (cp >= 0x202A && cp <= 0x202E) return false;
    if (cp >= 0x2066 && cp <= 0x2069) return false;
    return true;
}

bool IsContinuationByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 && b <= 0xBF;
}

}  // namespace

bool IsValidDisplayName(const std::string& name) {
    // The byte limit is tested first, so decoding never runs over an overlong name.
    if (name.empty() || name.size() > kMaxDisplayNameBytes) return false;
    size_t codePoints = 0;
    return ForEachCodePoint(name, [&codePoints](uint32_t cp) {
        ++codePoints;
        return codePoints <= kMaxDisplayNameCodePoints && IsAllowedInName(cp);
    });
}

std::string LegacyName(const std::string& name, size_t maxBytes) {
    // This also keeps name[cut] below in range.
    if (maxBytes >= name.size()) return name;
    // Steps back to the start of a sequence: for bytes C3 A9 and a limit of 1, name[1] is a
    // continuation byte, so cut drops to 0 and the result is empty.
    size_t cut = maxBytes;
    while (cut > 0 && IsContinuationByte(name[cut])) --cut;
    return name.substr(0, cut);
}

}  // namespace application::accounts
