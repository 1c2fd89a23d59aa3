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

std::vector<Summary> ListDemos(const std::filesystem::path& folder, std::string_view ownerId) {
    std::vector<Summary> summaries;
    if (!ValidId(ownerId)) return summaries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder / std::filesystem::path(std::string(ownerId)), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (path.extension() != std::filesystem::path(".zmr")) continue;
        if (!detail::IsReplayFileCandidate(path)) {
            const std::string problem = detail::CandidateProblem(path);
            if (!problem.empty()) ReportUnreadableFile(path, problem);
            continue;
        }
        detail::Stream stream(path, "rb");
        Summary summary;
        uint32_t version = 0;
        if (!stream.IsOpen() || !detail::ReadSummary(stream, summary, version)) {
            ReportUnreadableFile(path, "its header cannot be read");
            continue;
        }
        // Another player's replay, or one renamed: not damaged, only not listed.
        if (summary.ownerId != ownerId) continue;
        if (detail::DemoPath(folder, ownerId, ReplayKey(summary)) != path) continue;
        // A replay whose header reads but whose frames do not (cut short,
        // damaged) can never be played: it neither lists nor takes a kept place.
        stream.Close();
        if (!LoadsWhole(path, ownerId, ReplayKey(summary))) continue;
        summaries.push_back(std::move(summary));
    }
    std::sort(summaries.begin(), summaries.end(), [](const Summary& a, const Summary& b) {
        if (a.timestampMs != b.timestampMs) return a.timestampMs > b.timestampMs;
        return ReplayKey(a) > ReplayKey(b);
    });
    return summaries;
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
    std::vector<Summary> summaries = ListDemos(folder, ownerId);
    if (summaries.size() > count) summaries.resize(count);
    return summaries;
}

bool DemoExists(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key) {
    if (!ValidId(ownerId) || !ValidId(key)) return false;
    std::error_code error;
    const auto status = std::filesystem::symlink_status(detail::DemoPath(folder, ownerId, key), error);
    return !error && std::filesystem::exists(status);
}

unsigned PruneDemos(const std::filesystem::path& folder, std::string_view ownerId, unsigned keep) {
    const std::vector<Summary> summaries = ListDemos(folder, ownerId);
    unsigned removed = 0;
    for (size_t i = keep; i < summaries.size(); ++i) {
        std::error_code error;
        if (std::filesystem::remove(detail::DemoPath(folder, ownerId, ReplayKey(summaries[i])), error) && !error) {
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
    if (snapshot == nullptr) return false;
    application::ApplySnapshot(state, *snapshot);
    state.projectiles = core::CollectProjectiles(state.world.get());
    return true;
}

}  // namespace infra::replay
