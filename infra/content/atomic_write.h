#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace infra::content {

// Replaces the content of `target` as one step through the project's atomic file
// write: readers see either the old or the whole new content. Creates missing
// parent folders. A failed write leaves the target as it was and removes its
// temporary file; `error` (when given) then says what failed.
bool AtomicWrite(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes,
                 std::string* error = nullptr);

// True for the name of a temporary file of the atomic write, which an interrupted
// process may leave behind beside its target.
bool IsAtomicWriteTemporary(std::string_view file_name);

// The name of the file a temporary of the atomic write was for, empty when
// `file_name` is no such temporary.
std::string_view AtomicWriteTarget(std::string_view file_name);

}  // namespace infra::content
