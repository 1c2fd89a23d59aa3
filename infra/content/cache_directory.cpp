#include "infra/content/cache_directory.h"

#include <cstdlib>

namespace infra::content {
namespace {

const char* NonEmptyVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::filesystem::path Base() {
  // The Windows names win when set (tests point them at a temporary folder);
  // otherwise the XDG cache folder, which must be absolute to count.
  if (const char* local = NonEmptyVariable("LOCALAPPDATA")) return local;
  if (const char* roaming = NonEmptyVariable("APPDATA")) return roaming;
  if (const char* xdg = NonEmptyVariable("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  if (const char* home = NonEmptyVariable("HOME")) return std::filesystem::path(home) / ".cache";
  return {};
}

}  // namespace

std::filesystem::path CacheDirectory() { return Base() / "zelmoran" / "cache"; }

}  // namespace infra::content
