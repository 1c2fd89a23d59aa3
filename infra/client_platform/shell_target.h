#pragma once

// Hands a web address or a folder to the user's default handler (xdg-open).
// Only http and https addresses and existing absolute folders are handed on,
// always as one argument of an argv, so no text can become a command.

#include <filesystem>
#include <cstdint>
#include <string>
#include <string_view>

#include "application/utf8.h"

namespace infra::adapters {

// True when the launch started. `show` has no meaning for xdg-open: the
// handler always opens its own window.
bool OpenWindowsShellTarget(const std::u16string& target, bool show);

// The folder the handler is started in, so that it keeps none of ours busy:
// the root folder, or an empty path when it is missing.
std::filesystem::path WindowsShellWorkingDirectory();

// The checks of OpenWindowsShellTarget on UTF-8 text.
bool IsOpenableShellTarget(std::string_view target);

// Strict conversions: false on an invalid sequence (surrogates included).
bool Utf8ToUtf16(std::string_view text, std::u16string& out);
bool Utf16ToUtf8(std::u16string_view text, std::string& out);
using application::AppendUtf8;

}  // namespace infra::adapters
