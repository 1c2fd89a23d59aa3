#pragma once

#include <string>
#include <string_view>

namespace application {

inline constexpr size_t kMaxChatTextBytes = 240;

// 1 to 240 bytes of strict UTF-8 holding no control, zero-width, bidirectional
// or other invisible format character, so a message cannot hide or reorder text
// around it on other players' screens.
bool IsValidChatText(std::string_view text);

// The text without leading and trailing spaces (0x20 only), or empty when the
// text is not valid chat text.
std::string NormalizeChatText(std::string_view text);

}  // namespace application
