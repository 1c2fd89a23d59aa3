// The tutorial scenario and the progress file on arbitrary bytes; the first
// byte says which file the rest becomes. A scenario refused says why and
// leaves the caller's definition alone. Any progress read is valid, saves,
// and reads back the same, so a damaged file never turns into one the game
// cannot write or that changes by being saved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "infra/adapters/tutorial_store_adapter.h"
#include "tests/fuzz/fuzz_files.h"

using application::tutorial::Definition;
using application::tutorial::Progress;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const std::filesystem::path scenario = fuzz_files::Folder() / "fuzz.zmtutorial";
  static const std::filesystem::path progress = fuzz_files::Folder() / "tutorial.progress";
  const infra::adapters::TutorialStoreAdapter store(scenario, progress);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  if ((data[0] & 1) == 0) {
    fuzz_files::Write(scenario, bytes, size - 1);
    Definition definition;
    definition.mapPath = "untouched";
    std::string error;
    if (!store.LoadDefinition(definition, error)) {
      if (error.empty() || definition.mapPath != "untouched") std::abort();
    }
    return 0;
  }
  fuzz_files::Write(progress, bytes, size - 1);
  const Progress read = store.LoadProgress();
  if (!store.SaveProgress(read)) std::abort();
  if (!(store.LoadProgress() == read)) std::abort();
  return 0;
}
