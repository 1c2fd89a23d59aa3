#pragma once

// Per-account profile-frame history under a root folder: the equipped frame
// in "equipped" and one marker file per rank tier reached, in a folder named
// by the account id's bytes in hexadecimal.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace infra::adapters {

struct ProfileFrameHistory {
    int32_t equippedFrame = -2;  // 0 to 11, -2 when none is known
    int32_t highestTier = -1;    // 0 to 9, -1 when none
    bool operator==(const ProfileFrameHistory&) const = default;
};

// Ids of 1 to 80 bytes only; any other id has no folder.
inline constexpr size_t kMaxProfileAccountIdBytes = 80;
// An "equipped" file above this is not read.
inline constexpr uint64_t kMaxEquippedFileBytes = 16;

// The account's folder below `root`, or an empty path when the id has none.
std::filesystem::path ProfileAccountFolder(const std::filesystem::path& root, std::string_view accountId);

// What the files hold for the account; the unknown values on any problem.
ProfileFrameHistory LoadProfileFrameHistory(const std::filesystem::path& root, std::string_view accountId);

// Replace "equipped" atomically; false when the id has no folder or the
// write failed, the previous file then kept.
bool WriteEquippedProfileFrame(const std::filesystem::path& root, std::string_view accountId, int32_t frame);

// Add the marker of tier 0 to 9; false for another tier, an id without a
// folder or a failed write.
bool WriteReachedTier(const std::filesystem::path& root, std::string_view accountId, int32_t tier);

// Empties the client's profile-frame store and binds its load, equip and
// tier hooks to the files under `root`.
void InitializeProfileFrames(const std::filesystem::path& root);

}  // namespace infra::adapters
