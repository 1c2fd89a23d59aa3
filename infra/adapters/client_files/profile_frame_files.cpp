/*
 * Keeps an account's chosen frame and reached tiers on disk and plugs that storage into the
 * client's shared frame store. InitializeProfileFrames installs hooks that call the load and write
 * functions here, and these all find their folder through ProfileAccountFolder, whose empty path
 * stops them before any file is touched. Tiers are kept as files whose presence alone counts,
 * while the frame is text that is parsed strictly.
 */
#include "infra/adapters/client_files/profile_frame_files.h"

#include <charconv>
#include <string>
#include <system_error>
#include <vector>

#include "application/client/online/profile_frame_history.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"
#include "infra/files/unreadable_file.h"

namespace infra::adapters {
namespace {

using application::client::RankedTiers;

constexpr int32_t kMaxFrame = 11;
// Matches the default of ProfileFrameHistory, so a failed read looks the same as no choice.
constexpr int32_t kNoFrame = -2;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// No frame when the file does not read. A file that is there and does not
// read is named in the log: the player only sees the frame they chose gone,
// and the line says which file lost it and why.
int32_t ReadEquipped(const std::filesystem::path& file) {
    std::vector<uint8_t> bytes;
    const FileReadStatus status = ReadFileBounded(file, kMaxEquippedFileBytes, bytes);
    if (status != FileReadStatus::Ok) {
        // An empty reason means there is nothing to report, so the result is no frame without a
        // log line.
        const std::string reason = ReadFailureReason(file, status);
        if (!reason.empty()) ReportUnreadableFile(file, reason);
        return kNoFrame;
    }
    const auto damaged = [&] {
        ReportUnreadableFile(file, "it does not hold one frame number");
        return kNoFrame;
    };
    const char* at = reinterpret_cast<const char*>(bytes.data());
    const char* end = at + bytes.size();
    while (at < end && IsSpace(*at)) ++at;
    // The stream extraction the files were first read with takes a plus sign.
    if (end - at >= 2 && at[0] == '+' && at[1] >= '0' && at[1] <= '9') ++at;
    // from_chars skips no leading space and takes no plus sign, hence the steps above: "+5" is
    // read as 5, while "+-5" keeps its plus and fails.
    int32_t value = 0;
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc()) return damaged();
    // Only space may follow the number: "7\n" gives 7, but "7 8" and "7x" are damaged.
    for (const char* rest = next; rest < end; ++rest) {
        if (!IsSpace(*rest)) return damaged();
    }
    // A stored -2 is a valid "no frame" and is not logged; -1 and 12 are reported as damaged.
    return value == kNoFrame || (value >= 0 && value <= kMaxFrame) ? value : damaged();
}

bool WriteText(const std::filesystem::path& file, const std::string& text) {
    std::error_code ignored;
    // A failure here is ignored because the write's own result is what the caller gets.
    std::filesystem::create_directories(file.parent_path(), ignored);
    return WriteFileAtomically(file, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

std::filesystem::path ProfileAccountFolder(const std::filesystem::path& root, std::string_view accountId) {
    if (accountId.empty() || accountId.size() > kMaxProfileAccountIdBytes) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    name.reserve(accountId.size() * 2);
    // Two digits per byte keep separators and dots out of the name, and ids differing only in case
    // stay apart even where file names ignore case: "aZ" becomes "615a".
    for (const char c : accountId) {
        // char may be signed, and a negative value would index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        name += kHex[byte >> 4];
        name += kHex[byte & 15];
    }
    return root / name;
}

ProfileFrameHistory LoadProfileFrameHistory(const std::filesystem::path& root, std::string_view accountId) {
    ProfileFrameHistory history;
    const std::filesystem::path folder = ProfileAccountFolder(root, accountId);
    if (folder.empty()) return history;
    history.equippedFrame = ReadEquipped(folder / "equipped");
    // Searched from the top, so the first marker found is the highest: with markers for 2 and 5
    // the result is 5, and gaps below do not matter.
    for (int32_t tier = static_cast<int32_t>(RankedTiers.size()) - 1; tier >= 0; --tier) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / RankedTiers[static_cast<size_t>(tier)].key, error)) {
            history.highestTier = tier;
            break;
        }
    }
    return history;
}

bool WriteEquippedProfileFrame(const std::filesystem::path& root, std::string_view accountId, int32_t frame) {
    const std::filesystem::path folder = ProfileAccountFolder(root, accountId);
    if (folder.empty()) return false;
    // The longest int32_t with its line feed takes 12 bytes, within the 16 the reader accepts.
    return WriteText(folder / "equipped", std::to_string(frame) + '\n');
}

bool WriteReachedTier(const std::filesystem::path& root, std::string_view accountId, int32_t tier) {
    const std::filesystem::path folder = ProfileAccountFolder(root, accountId);
    if (folder.empty() || tier < 0 || tier >= static_cast<int32_t>(RankedTiers.size())) return false;
    // No marker is removed here, so recording a lower tier later does not reduce the highest one.
    return WriteText(folder / RankedTiers[static_cast<size_t>(tier)].key, "1\n");
}

void InitializeProfileFrames(const std::filesystem::path& root) {
    application::client::frame_detail::Store& store = application::client::frame_detail::Data();
    // Cleared before the hooks are set, as clearing afterwards would drop them.
    store = {};
    // Each hook holds its own copy of root, since it outlives the reference passed in.
    store.load = [root](const std::string& account) {
        const ProfileFrameHistory history = LoadProfileFrameHistory(root, account);
        return application::client::ProfileFrameRecord{history.equippedFrame, history.highestTier};
    };
    store.saveEquipped = [root](const std::string& account, int32_t frame) {
        return WriteEquippedProfileFrame(root, account, frame);
    };
    store.recordTier = [root](const std::string& account, int32_t tier) {
        return WriteReachedTier(root, account, tier);
    };
}

}  // namespace infra::adapters
