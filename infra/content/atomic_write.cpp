/*
 * Creates the target's missing parent folders, then leaves the write itself to
 * WriteFileAtomically. The name functions recognise that write's temporaries and recover the
 * target's name from them.
 */
#include "infra/content/atomic_write.h"

#include <system_error>

#include "infra/files/atomic_file.h"

namespace infra::content {

bool AtomicWrite(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::filesystem::path folder = target.parent_path();
  // A bare file name has no parent path, so there is no folder to create.
  if (!folder.empty()) {
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code) {
      if (error) *error = "cannot create folder " + folder.string() + ": " + code.message();
      return false;
    }
  }
  return WriteFileAtomically(target, bytes, {}, error);
}

namespace {

// One or more decimal digits, and nothing else.
bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string_view AtomicWriteTarget(std::string_view file_name) {
  // The shared write names its temporaries "<target>.tmp-<pid>-<counter>".
  constexpr std::string_view kMarker = ".tmp-";
  // The last marker counts: "a.tmp-1-2.tmp-30-4" gives "a.tmp-1-2". A marker at position 0 would
  // leave no target name.
  const size_t marker = file_name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return {};
  const std::string_view numbers = file_name.substr(marker + kMarker.size());
  const size_t dash = numbers.find('-');
  // The first dash splits the numbers, so "12-3-4" is refused because "3-4" is not all digits.
  if (dash == std::string_view::npos || !AllDigits(numbers.substr(0, dash)) ||
      !AllDigits(numbers.substr(dash + 1))) {
    return {};
  }
  return file_name.substr(0, marker);
}

bool IsAtomicWriteTemporary(std::string_view file_name) { return !AtomicWriteTarget(file_name).empty(); }

}  // namespace infra::content
