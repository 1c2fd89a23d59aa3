#pragma once

// Where replays live and how they are named, listed, pruned and counted:
// replay folder / owner id / key ".zmr". Keeps no state of its own.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "infra/replay/replay_file.h"

namespace core {
struct GameState;
}

namespace infra::replay {

// 1 to 64 of A-Z, a-z, 0-9, "_" and "-": a path made of ids never leaves the replay folder.
bool ValidId(std::string_view id);
// The match id, followed by "-r" and the round for one round of a series.
std::string ReplayKey(const Summary& summary);

// The owner's replays, newest first, down to the `count`th that loads whole:
// one that does not (cut short, damaged) is listed, so opening it can say so,
// but takes none of the `count` places.
std::vector<Summary> RecentDemos(const std::filesystem::path& folder, std::string_view ownerId, unsigned count);
bool DemoExists(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key);
// Deletes the owner's replays that load whole after the newest `keep` of
// them; files that do not load (damaged, cut short) or do not list (renamed,
// foreign) are never touched and take no kept place. Returns the count removed.
unsigned PruneDemos(const std::filesystem::path& folder, std::string_view ownerId, unsigned keep);

void CountKill(std::array<Combat, kSlots>& combat, int killer, int victim);
void CountDeath(std::array<Combat, kSlots>& combat, int victim);
// Kills over deaths (none counts as one) with two decimals and a "." in every locale.
std::string FormatRatio(Combat combat);

// Writes the frame's snapshot into the state; on failure the state is untouched.
bool RestoreWorld(core::GameState& state, const Frame& frame);

}  // namespace infra::replay
