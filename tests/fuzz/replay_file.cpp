// Replay files on arbitrary bytes (the gz reader passes plain bytes through,
// so the corpus holds the layouts uncompressed). A file that loads must save
// again and read back the same, and every frame it holds either restores into
// a game state or is refused with the state untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "core/game_state.h"
#include "core/state_digest.h"
#include "infra/replay/replay_archive.h"
#include "infra/replay/replay_file.h"
#include "tests/fuzz/fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path input = fuzz_files::Folder() / "in";
  static const std::filesystem::path output = fuzz_files::Folder() / "out";
  static const bool made = std::filesystem::create_directories(input / "o");
  (void)made;
  fuzz_files::Write(input / "o" / "m.zmr", reinterpret_cast<const char*>(data), size);
  const auto demo = infra::replay::LoadDemo(input, "o", "m");
  if (!demo) return 0;

  std::filesystem::remove_all(output);
  if (!infra::replay::SaveDemo(output, *demo, 1)) std::abort();
  const auto again = infra::replay::LoadDemo(output, demo->summary.ownerId, infra::replay::ReplayKey(demo->summary));
  if (!again || !(*again == *demo)) std::abort();

  core::GameState state = core::CreateGameState();
  size_t restored = 0;
  for (const infra::replay::Frame& frame : demo->frames) {
    const uint64_t before = core::DigestGameState(state);
    if (!infra::replay::RestoreWorld(state, frame) && core::DigestGameState(state) != before) std::abort();
    if (++restored == 64) break;
  }
  return 0;
}
