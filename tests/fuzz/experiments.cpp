// The experiments file on arbitrary bytes, read as the server reads it at
// start-up: portals are on only for a JSON object whose "portals" is the
// boolean true, and nothing else in the file matters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "application/experiments.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path file = fuzz_files::Folder() / "experiments.json";
  static const bool named = setenv("ZELMORAN_EXPERIMENTS_FILE", file.c_str(), 1) == 0;
  if (!named) std::abort();
  fuzz_files::Write(file, reinterpret_cast<const char*>(data), size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  const bool expected = document.is_object() && document.contains("portals") && document["portals"].is_boolean() &&
                        document["portals"].get<bool>();
  if (application::ExperimentalPortalsEnabled() != expected) std::abort();
  return 0;
}
