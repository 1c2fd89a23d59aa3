#include "infra/content/atomic_write.h"

#include <system_error>

#include "infra/files/atomic_file.h"

namespace infra::content {

bool AtomicWrite(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return false;
  }
  return WriteFileAtomically(target, bytes);
}

bool IsAtomicWriteTemporary(std::string_view file_name) {
  // The shared write names its temporaries "<target>.tmp-<pid>-<counter>".
  return file_name.find(".tmp-") != std::string_view::npos;
}

}  // namespace infra::content
