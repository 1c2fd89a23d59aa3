#pragma once

#include <filesystem>

namespace app::server_internal {

// Whether a map file is playable and can travel to clients: 0 or 1, the
// process exit code. The identity form also prints one JSON line describing
// the file's bytes.
int CheckPortableMap(const std::filesystem::path& path, bool identity);

}  // namespace app::server_internal
