#pragma once

// Replay files: one recorded match (or one round of a series) as the local
// client saw it. A file is one gzip stream holding a header that describes
// the match, the serialised map and one record per received snapshot with
// the HUD facts the snapshot does not carry.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/cosmetic_messages.h"
#include "application/game_messages.h"
#include "application/snapshot_messages.h"

namespace infra::replay {

inline constexpr uint32_t kMaxIdLength = 64;
inline constexpr uint32_t kMaxDurationMs = 3'600'000;
inline constexpr uint32_t kMaxCombatCount = 100'000;
inline constexpr uint32_t kMaxMapBytes = 33'554'432;
// One hour at 50 ticks a second, plus the two frames around its edges.
inline constexpr uint32_t kMaxFrames = 180'002;
inline constexpr uint32_t kMaxFrameKills = 64;
inline constexpr uint32_t kMaxFrameExpressions = 16;
inline constexpr uint32_t kMaxSnapshotBytes = 65'536;
inline constexpr uint32_t kMaxManagedStateBytes = 65'536;
inline constexpr float kMaxExpressionSeconds = 5.0f;
// Neither reading nor writing one file moves more decompressed bytes than this.
inline constexpr uint64_t kStreamBudget = 268'435'456;
// A file larger than this on disk is not opened.
inline constexpr uint64_t kMaxReplayFileBytes = 268'435'456;
inline constexpr unsigned kSlots = 16;

struct Combat {
    uint32_t kills = 0;
    uint32_t deaths = 0;
    bool operator==(const Combat&) const = default;
};

struct Summary {
    std::string ownerId;
    std::string matchId;
    std::string modeId;
    uint32_t localSlot = 0;
    uint64_t timestampMs = 0;  // wall clock at the end of the recording; never 0
    uint32_t durationMs = 0;
    std::array<Combat, kSlots> combat{};
    uint32_t round = 0;  // 0 when the replay is not one round of a series
    bool operator==(const Summary&) const = default;
};

// One player's emote state at a frame, as ages and times left in seconds.
struct Expression {
    uint32_t slot = 0;
    uint8_t emote = 0;
    uint8_t gesture = 0;
    float emoteAge = 0.0f;
    float emoteRemaining = 0.0f;
    float gestureAge = 0.0f;
    float gestureRemaining = 0.0f;
    float typingRemaining = 0.0f;
    bool operator==(const Expression&) const = default;
};

struct Frame {
    uint32_t timeMs = 0;  // since the start of the recording; never decreasing
    uint32_t managedElapsedMs = 0;
    uint32_t managedRemainingMs = 0;
    uint32_t managedCountdownMs = 0;
    std::array<application::CosmeticLoadout, kSlots> cosmetics{};
    std::vector<application::MsgKillEvent> kills;
    std::vector<Expression> expressions;
    std::vector<uint8_t> snapshot;      // one compact netcode snapshot message
    std::vector<uint8_t> managedState;  // empty, or one managed-match state message
    bool operator==(const Frame&) const = default;
};

struct Demo {
    Summary summary;
    std::vector<uint8_t> map;  // the serialised map document
    std::vector<Frame> frames;
    bool operator==(const Demo&) const = default;
};

bool ValidSummary(const Summary& summary);

// Writes the replay under `folder` and then prunes the owner's replays to the
// newest `retention`. Never overwrites a replay; true only when the complete
// file is in place.
bool SaveDemo(const std::filesystem::path& folder, const Demo& demo, unsigned retention);
// Empty on any problem: missing, a link, too large, damaged, out-of-range
// fields, trailing bytes, or a header naming another owner or key.
std::optional<Demo> LoadDemo(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key);

// The compact snapshot bytes a frame stores, in the oldest netcode layout that
// still holds what the snapshot uses.
std::vector<uint8_t> EncodeSnapshot(application::MsgSnapshot snapshot);

}  // namespace infra::replay
