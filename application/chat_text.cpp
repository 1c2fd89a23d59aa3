/*
 * Validates chat text and trims it; trimming relies on validation having passed first.
 */
#include "application/chat_text.h"

#include "application/utf8.h"

namespace application {

namespace {

bool IsAllowedInChat(uint32_t cp) {
    if (cp <= 0x1F) return false;
    if (cp >= 0x7F && cp <= 0x9F) return false;
    // This range includes the zero-width joiner, so emoji sequences built with it are refused here
    // although display names allow them.
    if (cp >= 0x200B && cp <= 0x200F) return false;
    if (cp >= 0x2028 && cp <= 0x202E) return false;
    if (cp >= 0x2060 && cp <= 0x206F) return false;
    if (cp == 0xFEFF) return false;
    return true;
}

}  // namespace

bool IsValidChatText(std::string_view text) {
    if (text.empty() || text.size() > kMaxChatTextBytes) return false;
    return ForEachCodePoint(text, IsAllowedInChat);
}

std::string NormalizeChatText(std::string_view text) {
    if (!IsValidChatText(text)) return {};
    const size_t first = text.find_first_not_of(' ');
    // Text made only of spaces is valid but normalizes to empty, the same result as invalid text.
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace application
