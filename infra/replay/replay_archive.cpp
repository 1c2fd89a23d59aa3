#include "infra/replay/replay_archive.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>

#include "application/apply_snapshot.h"
#include "core/game_state.h"
#include "infra/adapters/netcode_codec.h"
#include "infra/files/unreadable_file.h"
#include "infra/replay/replay_stream.h"

namespace infra::replay {
namespace detail {

std::filesystem::path DemoPath(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key) {
    std::string name(key);
    name += ".zmr";
    return folder / std::filesystem::path(std::string(ownerId)) / std::filesystem::path(name);
}

}  // namespace detail

namespace {

// Whether the whole replay loads, remembered per file while its size and
// write time stay the same (replays are never rewritten in place), so a list
// reads each file through once rather than every time it is shown.
bool LoadsWhole(const std::filesystem::path& path, std::string_view ownerId, std::string_view key) {
    struct Seen {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        bool loads = false;
    };
    static std::mutex mutex;
    static std::map<std::string, Seen> seen;
    std::error_code sizeError;
    std::error_code timeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, timeError);
    const bool known = !sizeError && !timeError;
    if (known) {
        std::lock_guard<std::mutex> lock(mutex);
        const auto at = seen.find(path.string());
        if (at != seen.end() && at->second.size == size && at->second.time == time) return at->second.loads;
    }
    std::string problem;
    const bool loads = detail::LoadDemoFile(path, ownerId, key, problem).has_value();
    if (!loads && !problem.empty()) ReportUnreadableFile(path, problem);
    if (known) {
        std::lock_guard<std::mutex> lock(mutex);
        seen[path.string()] = Seen{size, time, loads};
    }
    return loads;
}

struct Listed {
    Summary summary;
    bool loads = false;  // the whole file reads, not only its header
};

std::vector<Listed> ListDemos(const std::filesystem::path& folder, std::string_view ownerId) {
    std::vector<Listed> listed;
    if (!ValidId(ownerId)) return listed;
    std::error_code error;
    std::filesystem::directory_iterator it(folder / std::filesystem::path(std::string(ownerId)), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != std::filesystem::path(".zmr")) continue;
        // A damaged replay is named once in the log, so its owner can learn why it does not play.
        if (!detail::IsReplayFileCandidate(path)) {
            const std::string problem = detail::CandidateProblem(path);
            if (!problem.empty()) ReportUnreadableFile(path, problem);
            continue;
        }
        detail::Stream stream(path, "rb");
        Listed entry;
        uint32_t version = 0;
        if (!stream.IsOpen()) {
            const std::string problem = OpenFailureReason(path, 0);
            if (!problem.empty()) ReportUnreadableFile(path, problem);
            continue;
        }
        if (!detail::ReadSummary(stream, entry.summary, version)) {
            ReportUnreadableFile(path, "its header cannot be read");
            continue;
        }
        // Another player's replay, or one renamed: not damaged, only not listed.
        if (entry.summary.ownerId != ownerId) continue;
        if (detail::DemoPath(folder, ownerId, ReplayKey(entry.summary)) != path) continue;
        stream.Close();
        entry.loads = LoadsWhole(path, ownerId, ReplayKey(entry.summary));
        listed.push_back(std::move(entry));
    }
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.summary.timestampMs != b.summary.timestampMs) return a.summary.timestampMs > b.summary.timestampMs;
        return ReplayKey(a.summary) > ReplayKey(b.summary);
    });
    return listed;
}

}  // namespace

bool ValidId(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdLength) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::string ReplayKey(const Summary& summary) {
    if (summary.round == 0) return summary.matchId;
    return summary.matchId + "-r" + std::to_string(summary.round);
}

std::vector<Summary> RecentDemos(const std::filesystem::path& folder, std::string_view ownerId, unsigned count) {
    // A replay that does not load stays in the list, so that opening it can
    // say why, but it takes none of the `count` places: those are the kept ones.
    std::vector<Summary> summaries;
    unsigned kept = 0;
    for (Listed& entry : ListDemos(folder, ownerId)) {
        if (kept == count) break;
        kept += entry.loads ? 1 : 0;
        summaries.push_back(std::move(entry.summary));
    }
    return summaries;
}

bool DemoExists(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key) {
    if (!ValidId(ownerId) || !ValidId(key)) return false;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(detail::DemoPath(folder, ownerId, key), error);
    return !error && std::filesystem::exists(status);
}

unsigned PruneDemos(const std::filesystem::path& folder, std::string_view ownerId, unsigned keep) {
    unsigned kept = 0;
    unsigned removed = 0;
    for (const Listed& entry : ListDemos(folder, ownerId)) {
        // Only replays that play count toward the kept ones, and only they go:
        // a damaged one stays listed so that opening it says why it does not
        // play, and it must not take the place of one that does.
        if (!entry.loads) continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        std::error_code error;
        if (std::filesystem::remove(detail::DemoPath(folder, ownerId, ReplayKey(entry.summary)), error) && !error) {
            ++removed;
        }
    }
    return removed;
}

void CountKill(std::array<Combat, kSlots>& combat, int killer, int victim) {
    if (killer < 0 || killer >= static_cast<int>(kSlots) || killer == victim) return;
    ++combat[static_cast<size_t>(killer)].kills;
}

void CountDeath(std::array<Combat, kSlots>& combat, int victim) {
    if (victim < 0 || victim >= static_cast<int>(kSlots)) return;
    ++combat[static_cast<size_t>(victim)].deaths;
}

std::string FormatRatio(Combat combat) {
    // Integer arithmetic keeps the separator out of the locale's hands.
    const uint64_t deaths = combat.deaths == 0 ? 1 : combat.deaths;
    const uint64_t hundredths = (uint64_t{combat.kills} * 200 + deaths) / (2 * deaths);
    std::string text = std::to_string(hundredths / 100) + ".";
    const uint64_t fraction = hundredths % 100;
    if (fraction < 10) text += '0';
    text += std::to_string(fraction);
    return text;
}

bool RestoreWorld(core::GameState& state, const Frame& frame) {
    application::NetworkMessage message;
    if (frame.snapshot.empty() ||
        !adapters::DecodeNetcodeMessage(frame.snapshot.data(), frame.snapshot.size(), message)) {
        return false;
    }
    const auto* snapshot = std::get_if<application::MsgSnapshot>(&message);
    // A decoded snapshot keeps the version it was written in (3, 5, 6 or 8 here), so it is not held to 2.
    if (snapshot == nullptr) return false;
    application::ApplySnapshot(state, *snapshot);
    state.projectiles = core::CollectProjectiles(state.world.get());
    return true;
}

}  // namespace infra::replay
