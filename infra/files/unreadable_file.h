#pragma once

// A per-user file that is there but cannot be used (damaged, cut, too large,
// not a file) is named once in the log with the reason, so a player who lost
// a setting or a sign-in can find out which file and why.

#include <filesystem>
#include <string>
#include <string_view>

#include "infra/files/bounded_file_read.h"

namespace infra {

// Why `path` could not be opened, in a few English words, told by what
// stands there so that one cause reads one way for every per-user file; empty
// when there is simply no file there. `error` is the failed open's errno when
// the caller has one (0 otherwise), named when nothing there explains it.
std::string OpenFailureReason(const std::filesystem::path& path, int error);

// Why a bounded read of `path` gave nothing, in a few English words; empty
// when there is simply no file there.
std::string ReadFailureReason(const std::filesystem::path& path, FileReadStatus status);

// Logs "FILES: cannot read <path>: <reason>" once per file and reason in the
// process's life.
void ReportUnreadableFile(const std::filesystem::path& path, std::string_view reason);

// Logs "FILES: <what> could not be saved to <path>: <reason>" once per file
// and reason in the process's life.
void ReportUnsavedFile(const std::filesystem::path& path, std::string_view what, std::string_view reason);

// Where the lines go: standard error until the program names its log.
using UnreadableFileSink = void (*)(const char* line);
void SetUnreadableFileSink(UnreadableFileSink sink);

}  // namespace infra
