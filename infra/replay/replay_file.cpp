/*
 * Saves and loads a replay as one gzip stream: summary header, map, then frames. SaveDemo writes
 * through WriteDemo and WriteFrame into a temporary file, renames it into place and then prunes.
 * LoadDemo goes through LoadDemoFile, which takes the fields back in the same order with
 * ReadSummary and ReadFrame. Both directions use Stream, whose byte budget shrinks with each
 * transfer. Writer and reader test matching ranges, so a field or limit has to change in both
 * together, and the reader must still follow the layouts of versions 1 to 3.
 */
#include "infra/replay/replay_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>

#include "infra/adapters/netcode_codec.h"
#include "infra/files/unreadable_file.h"
#include "infra/replay/replay_archive.h"
#include "infra/replay/replay_stream.h"

namespace infra::replay {
namespace detail {

namespace {
constexpr unsigned kGzBufferBytes = 65'536;
}  // namespace

Stream::Stream(const std::filesystem::path& path, const char* mode) {
    // Paths are bytes here, so the plain open takes them as they stand; the wide-character open is Windows-only.
    file_ = gzopen(path.c_str(), mode);
    // zlib accepts a new buffer size only before the first read or write. If it refuses, the file
    // is closed and file_ becomes null, which makes later transfers fail in Take.
    if (file_ != nullptr && gzbuffer(file_, kGzBufferBytes) != 0) Close();
}

Stream::~Stream() { Close(); }

// When writing, gzclose flushes what is still buffered, so only its result tells whether the data
// reached the file. A stream that never opened or is already closed gives false, which also makes
// the destructor's call harmless after an explicit Close.
bool Stream::Close() {
    if (file_ == nullptr) return false;
    const int result = gzclose(file_);
    file_ = nullptr;
    return result == Z_OK;
}

// Charges the budget before the transfer, so bytes count even if the transfer then fails.
// Comparing first keeps the unsigned subtraction from wrapping around.
bool Stream::Take(uint64_t size) {
    if (file_ == nullptr || budget_ < size) return false;
    budget_ -= size;
    return true;
}

bool Stream::ReadBytes(void* data, uint32_t size) {
    if (!Take(size)) return false;
    if (size == 0) return true;
    // A stream that ends early gives fewer bytes and an error gives -1; both differ from size, so
    // a partial read counts as a failure.
    return gzread(file_, data, size) == static_cast<int>(size);
}

bool Stream::WriteBytes(const void* data, uint32_t size) {
    if (!Take(size)) return false;
    if (size == 0) return true;
    return gzwrite(file_, data, size) == static_cast<int>(size);
}

// Integers are stored lowest byte first whatever the machine's own order: the bytes 01 02 00 00
// read as 1 + 2 * 256 = 513. The value is left alone when the read fails.
bool Stream::ReadInt(uint32_t& value) {
    uint8_t b[4] = {};
    if (!ReadBytes(b, 4)) return false;
    value = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    return true;
}

bool Stream::WriteInt(uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return WriteBytes(b, 4);
}

bool Stream::ReadU16(uint16_t& value) {
    uint8_t b[2] = {};
    if (!ReadBytes(b, 2)) return false;
    value = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
}

bool Stream::WriteU16(uint16_t value) {
    const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return WriteBytes(b, 2);
}

// Moves the bit pattern unchanged, so NaN and infinity come through as well; callers have to check
// the range themselves.
bool Stream::ReadFloat(float& value) {
    uint32_t bits = 0;
    if (!ReadInt(bits)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool Stream::WriteFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteInt(bits);
}

// The length is checked against both the caller's limit and the remaining budget before the
// resize, so a damaged length cannot cause a huge allocation. If the bytes then run out, the
// vector keeps its new size and the caller must discard it.
bool Stream::ReadBuffer(std::vector<uint8_t>& bytes, unsigned max) {
    uint32_t size = 0;
    if (!ReadInt(size) || size > max || size > budget_) return false;
    bytes.resize(size);
    return ReadBytes(bytes.data(), size);
}

bool Stream::WriteBuffer(const std::vector<uint8_t>& bytes, unsigned max) {
    if (bytes.size() > max) return false;
    const auto size = static_cast<uint32_t>(bytes.size());
    // Length and content are checked against the budget together, so a length is never written
    // whose bytes would no longer fit. The sum is made in 64 bits and cannot overflow.
    if (budget_ < uint64_t{4} + size) return false;
    return WriteInt(size) && WriteBytes(bytes.data(), size);
}

bool Stream::ReadText(std::string& text, unsigned max) {
    uint32_t size = 0;
    if (!ReadInt(size) || size > max || size > budget_) return false;
    text.resize(size);
    return ReadBytes(text.data(), size);
}

bool Stream::WriteText(const std::string& text, unsigned max) {
    if (text.size() > max) return false;
    const auto size = static_cast<uint32_t>(text.size());
    if (budget_ < uint64_t{4} + size) return false;
    return WriteInt(size) && WriteBytes(text.data(), size);
}

// zlib reports the end only after a read has tried to go past it, hence the attempt to fetch one
// more byte. That byte is not charged to the budget.
bool Stream::AtEnd() {
    if (file_ == nullptr) return false;
    uint8_t extra = 0;
    return gzread(file_, &extra, 1) == 0 && gzeof(file_) != 0;
}

// The fourth magic byte is the version as a digit, so '3' gives version 3, which ReadFrame later
// needs to choose the layout. On failure the summary may be partly filled.
bool ReadSummary(Stream& stream, Summary& summary, uint32_t& version) {
    char magic[4] = {};
    if (!stream.ReadBytes(magic, 4) || std::memcmp(magic, kMagicPrefix, 3) != 0) return false;
    if (magic[3] < '1' || magic[3] > '4') return false;
    version = static_cast<uint32_t>(magic[3] - '0');
    uint32_t low = 0;
    uint32_t high = 0;
    if (!stream.ReadText(summary.ownerId, kMaxIdLength) || !stream.ReadText(summary.matchId, kMaxIdLength) ||
        !stream.ReadText(summary.modeId, kMaxIdLength) || !stream.ReadInt(summary.localSlot) ||
        summary.localSlot >= kSlots || !stream.ReadInt(low) || !stream.ReadInt(high) ||
        !stream.ReadInt(summary.durationMs) || !stream.ReadInt(summary.round)) {
        return false;
    }
    // The time is stored as two halves, low first: low 5 and high 1 give 4,294,967,296 + 5.
    // Widening high before the shift keeps its bits.
    summary.timestampMs = uint64_t{high} << 32 | low;
    for (Combat& combat : summary.combat) {
        if (!stream.ReadInt(combat.kills) || !stream.ReadInt(combat.deaths)) return false;
    }
    return ValidSummary(summary);
}

bool IsReplayFileCandidate(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link is refused here even when it points to a
    // regular file.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) return false;
    const auto size = std::filesystem::file_size(path, error);
    return !error && size <= kMaxReplayFileBytes;
}

}  // namespace detail

namespace {

using detail::Stream;

// Upper limit of an aura as stored, which is its value plus one: -1 is stored as 0, and the
// highest aura accepted is 16,777,215.
constexpr uint32_t kMaxItemPlusOne = 16'777'216;
// Bound for version 1 values that are read and thrown away; it only serves to detect damage.
constexpr float kMaxLegacyValue = 100'000'000.0f;
// No frame of any version takes fewer decompressed bytes than this, so a
// frame count the rest of the budget could not hold is never reserved.
constexpr uint64_t kMinFrameBytes = 4 + 12 + kSlots * 4 + 4 + 4 + 5 + 4;
// Frames are reserved in steps no larger than this: a header may promise
// far more frames than its file holds.
constexpr uint32_t kFrameReserveStep = 4096;

// Accepts 0 and the maximum itself; NaN and infinity fail the finite test.
bool InSeconds(float value) { return std::isfinite(value) && value >= 0.0f && value <= kMaxExpressionSeconds; }

// Checks as it goes, so a refused frame can leave part of itself in the stream. The caller has to
// give up the whole file, as SaveDemo does by removing the temporary one. Equal times in
// neighbouring frames are allowed, while an empty snapshot is refused because ReadFrame refuses it
// too.
bool WriteFrame(Stream& s, const Frame& frame, uint32_t previousTime, uint32_t durationMs) {
    if (frame.timeMs < previousTime || frame.timeMs > durationMs || frame.kills.size() > kMaxFrameKills ||
        frame.expressions.size() > kMaxFrameExpressions || frame.snapshot.empty()) {
        return false;
    }
    if (!s.WriteInt(frame.timeMs) || !s.WriteInt(frame.managedElapsedMs) || !s.WriteInt(frame.managedRemainingMs) ||
        !s.WriteInt(frame.managedCountdownMs)) {
        return false;
    }
    for (const application::CosmeticLoadout& c : frame.cosmetics) {
        const uint8_t indices[4] = {c.characterSkin, c.launcherSkin, c.grenadeSkin, c.hookSkin};
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i) {
            if (indices[i] > 15) return false;
            // One byte for each index, the first lowest: 1, 2, 3, 4 pack to 0x04030201.
            packed |= uint32_t{indices[i]} << (8 * i);
        }
        // Widened to 64 bits before the addition, so the largest 32-bit aura is rejected by the
        // range check instead of overflowing.
        const int64_t itemPlusOne = int64_t{c.aura} + 1;
        if (itemPlusOne < 0 || itemPlusOne > kMaxItemPlusOne || c.robotAppearance > 10 || c.launcherAppearance > 1) {
            return false;
        }
        // Appearances 0 and 1 are both stored as 0, so a 1 comes back as 0 after loading. The low
        // byte holds this value and the high byte the launcher's: 5 and 1 give 5 + 256 = 261.
        const uint8_t skin = c.robotAppearance >= 2 ? c.robotAppearance : 0;
        if (!s.WriteInt(packed) || !s.WriteInt(static_cast<uint32_t>(itemPlusOne)) ||
            !s.WriteU16(static_cast<uint16_t>(skin | c.launcherAppearance << 8))) {
            return false;
        }
    }
    if (!s.WriteInt(static_cast<uint32_t>(frame.kills.size()))) return false;
    for (const application::MsgKillEvent& kill : frame.kills) {
        // Slots the reader would refuse are refused here, so a file that saves always loads.
        if (kill.killer < -1 || kill.killer > 15 || kill.victim < 0 || kill.victim > 15) return false;
        // Slots are stored plus one so that a killer of -1 fits an unsigned field as 0. A victim
        // is always a real slot and is stored as 1 to 16.
        if (!s.WriteInt(static_cast<uint32_t>(kill.killer + 1)) || !s.WriteInt(static_cast<uint32_t>(kill.victim + 1))) {
            return false;
        }
    }
    if (!s.WriteInt(static_cast<uint32_t>(frame.expressions.size()))) return false;
    for (const Expression& e : frame.expressions) {
        // Only what the reader takes back is written: a file that saves always loads.
        if (e.slot >= kSlots || e.emote > 12 || (e.gesture != 0 && (e.gesture < 9 || e.gesture > 12))) return false;
        // The order is part of the format: ReadFrame fills the same five fields in this sequence.
        const float times[5] = {e.emoteAge, e.emoteRemaining, e.gestureAge, e.gestureRemaining, e.typingRemaining};
        if (!s.WriteInt(e.slot) || !s.WriteInt(e.emote) || !s.WriteInt(e.gesture)) return false;
        for (float t : times) {
            if (!InSeconds(t) || !s.WriteFloat(t)) return false;
        }
    }
    return s.WriteBuffer(frame.snapshot, kMaxSnapshotBytes) && s.WriteBuffer(frame.managedState, kMaxManagedStateBytes);
}

// Steps over two groups of version 1 fields that no longer have a place in Frame, checking them
// for damage on the way. ReadFrame calls it twice for one frame with the same flags variable: the
// first call reads the flags, and the second uses bit 0 to decide whether four floats follow.
// Flags 1 and 3 have them, 0 and 2 do not. Skipping a wrong amount would shift the fields that
// come after.
bool SkipLegacyMotion(Stream& s, bool afterTime, uint32_t& flags) {
    if (afterTime) {
        uint32_t b = 0;
        float c = 0.0f;
        if (!s.ReadInt(flags) || flags > 3 || !s.ReadInt(b) || b > 16 || !s.ReadFloat(c) || !std::isfinite(c) ||
            c < 0.0f || c > kMaxLegacyValue) {
            return false;
        }
        return true;
    }
    if ((flags & 1u) == 0) return true;
    float d = 0.0f, e = 0.0f, f = 0.0f, g = 0.0f;
    if (!s.ReadFloat(d) || !s.ReadFloat(e) || !s.ReadFloat(f) || !s.ReadFloat(g)) return false;
    const auto bounded = [](float v) { return std::isfinite(v) && std::fabs(v) <= kMaxLegacyValue; };
    return bounded(d) && bounded(e) && std::isfinite(f) && f > 0.0f && f <= 0.1f && bounded(g);
}

// The record grew with the versions: 4 bytes in versions 1 and 2, 8 with the aura in version 3,
// and 10 with the appearances in version 4. Reading must stop at the size of its version, or it
// would eat into the next slot's record.
bool ReadCosmetic(Stream& s, uint32_t version, application::CosmeticLoadout& c) {
    uint32_t packed = 0;
    if (!s.ReadInt(packed)) return false;
    uint8_t indices[4] = {};
    for (int i = 0; i < 4; ++i) {
        indices[i] = static_cast<uint8_t>(packed >> (8 * i));
        if (indices[i] > 15) return false;
    }
    // Resets the loadout first, so fields an older version does not store keep their defaults.
    c = {};
    c.characterSkin = indices[0];
    c.launcherSkin = indices[1];
    c.grenadeSkin = indices[2];
    c.hookSkin = indices[3];
    if (version <= 2) return true;
    uint32_t itemPlusOne = 0;
    if (!s.ReadInt(itemPlusOne) || itemPlusOne > kMaxItemPlusOne) return false;
    c.aura = static_cast<int32_t>(itemPlusOne) - 1;
    if (version == 3) return true;
    uint16_t skinAndFlag = 0;
    if (!s.ReadU16(skinAndFlag)) return false;
    const uint8_t skin = static_cast<uint8_t>(skinAndFlag & 0xFF);
    const uint8_t flag = static_cast<uint8_t>(skinAndFlag >> 8);
    if (skin > 10 || flag > 1) return false;
    // Same folding as in WriteFrame: a stored 1 is accepted but becomes 0.
    c.robotAppearance = skin >= 2 ? skin : 0;
    c.launcherAppearance = flag;
    return true;
}

// Mirrors WriteFrame field by field, with the version 1 extras on either side of the three managed
// times. previousTime is 0 for the first frame, so that one may start anywhere up to the duration.
bool ReadFrame(Stream& s, uint32_t version, uint32_t previousTime, uint32_t durationMs, Frame& frame) {
    if (!s.ReadInt(frame.timeMs) || frame.timeMs < previousTime || frame.timeMs > durationMs) return false;
    uint32_t legacyFlags = 0;
    if (version == 1 && !SkipLegacyMotion(s, true, legacyFlags)) return false;
    if (!s.ReadInt(frame.managedElapsedMs) || !s.ReadInt(frame.managedRemainingMs) ||
        !s.ReadInt(frame.managedCountdownMs)) {
        return false;
    }
    if (version == 1 && !SkipLegacyMotion(s, false, legacyFlags)) return false;
    for (application::CosmeticLoadout& c : frame.cosmetics) {
        if (!ReadCosmetic(s, version, c)) return false;
    }
    uint32_t count = 0;
    if (!s.ReadInt(count) || count > kMaxFrameKills) return false;
    // The count is already limited here, so a damaged one cannot make this resize large.
    frame.kills.resize(count);
    for (application::MsgKillEvent& kill : frame.kills) {
        uint32_t killer = 0, victim = 0;
        if (!s.ReadInt(killer) || killer > 16 || !s.ReadInt(victim) || victim < 1 || victim > 16) return false;
        kill.killer = static_cast<int32_t>(killer) - 1;
        kill.victim = static_cast<int32_t>(victim) - 1;
    }
    if (!s.ReadInt(count) || count > kMaxFrameExpressions) return false;
    frame.expressions.resize(count);
    for (Expression& e : frame.expressions) {
        uint32_t emote = 0, gesture = 0;
        // Emote and gesture are tested as 32-bit numbers before they are narrowed; the other way
        // round, 256 would turn into 0 and pass.
        if (!s.ReadInt(e.slot) || e.slot >= kSlots || !s.ReadInt(emote) || emote > 12 || !s.ReadInt(gesture) ||
            (gesture != 0 && (gesture < 9 || gesture > 12))) {
            return false;
        }
        e.emote = static_cast<uint8_t>(emote);
        e.gesture = static_cast<uint8_t>(gesture);
        for (float* t : {&e.emoteAge, &e.emoteRemaining, &e.gestureAge, &e.gestureRemaining, &e.typingRemaining}) {
            if (!s.ReadFloat(*t) || !InSeconds(*t)) return false;
        }
    }
    // A frame without a snapshot is damaged, while an empty managed state is normal.
    return s.ReadBuffer(frame.snapshot, kMaxSnapshotBytes) && !frame.snapshot.empty() &&
           s.ReadBuffer(frame.managedState, kMaxManagedStateBytes);
}

// Writes the header in the order ReadSummary expects. The summary, an empty map and the number of
// frames are not checked here, so SaveDemo has to do that first.
bool WriteDemo(Stream& s, const Demo& demo) {
    const Summary& summary = demo.summary;
    const char magic[4] = {'Z', 'M', 'R', static_cast<char>('0' + detail::kWrittenVersion)};
    if (!s.WriteBytes(magic, 4) || !s.WriteText(summary.ownerId, kMaxIdLength) ||
        !s.WriteText(summary.matchId, kMaxIdLength) || !s.WriteText(summary.modeId, kMaxIdLength) ||
        !s.WriteInt(summary.localSlot) || !s.WriteInt(static_cast<uint32_t>(summary.timestampMs)) ||
        !s.WriteInt(static_cast<uint32_t>(summary.timestampMs >> 32)) || !s.WriteInt(summary.durationMs) ||
        !s.WriteInt(summary.round)) {
        return false;
    }
    for (const Combat& combat : summary.combat) {
        if (!s.WriteInt(combat.kills) || !s.WriteInt(combat.deaths)) return false;
    }
    if (!s.WriteBuffer(demo.map, kMaxMapBytes) || !s.WriteInt(static_cast<uint32_t>(demo.frames.size()))) return false;
    uint32_t previous = 0;
    for (const Frame& frame : demo.frames) {
        if (!WriteFrame(s, frame, previous, summary.durationMs)) return false;
        previous = frame.timeMs;
    }
    return true;
}

// The name is built from the target's full path, so the temporary file lies in the same folder and
// the later rename need not cross file systems. With a clock count of 123, "m1.zmr" becomes
// "m1.zmr.123.tmp".
std::filesystem::path TemporaryPath(const std::filesystem::path& target) {
    const auto count = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path temporary = target;
    temporary += "." + std::to_string(count) + ".tmp";
    return temporary;
}

}  // namespace

// Used by both SaveDemo and ReadSummary, so tightening a limit here also makes existing files
// outside it unreadable.
bool ValidSummary(const Summary& summary) {
    if (!ValidId(summary.ownerId) || !ValidId(summary.matchId) || !ValidId(summary.modeId)) return false;
    if (summary.localSlot >= kSlots || summary.timestampMs == 0 || summary.durationMs < 1 ||
        summary.durationMs > kMaxDurationMs) {
        return false;
    }
    for (const Combat& combat : summary.combat) {
        if (combat.kills > kMaxCombatCount || combat.deaths > kMaxCombatCount) return false;
    }
    return true;
}

bool SaveDemo(const std::filesystem::path& folder, const Demo& demo, unsigned retention) {
    if (!ValidSummary(demo.summary)) return false;
    const std::string key = ReplayKey(demo.summary);
    // The key can be too long even though the match id is valid: 62 characters plus "-r2" make 65,
    // one over the limit, and the save is refused.
    if (!ValidId(key)) return false;
    const std::filesystem::path target = detail::DemoPath(folder, demo.summary.ownerId, key);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) return false;
    // A missing file is reported as an error too; only a status that says so lets the save go on.
    const auto status = std::filesystem::symlink_status(target, error);
    if (status.type() != std::filesystem::file_type::not_found) return false;

    const std::filesystem::path temporary = TemporaryPath(target);
    bool written = false;
    {
        // Level 1 is zlib's fastest compression.
        Stream stream(temporary, "wb1");
        written = stream.IsOpen() && !demo.frames.empty() && demo.frames.size() <= kMaxFrames && !demo.map.empty() &&
                  WriteDemo(stream, demo);
        // Close is the left operand so that it runs even after a failed write. A failed final
        // flush turns the save into a failure, and the file is closed before it is renamed or
        // removed.
        written = stream.Close() && written;
    }
    if (written) {
        // The final name appears only once the content is complete, so a save that breaks off
        // midway leaves no partial replay under it.
        std::filesystem::rename(temporary, target, error);
        written = !error;
    }
    if (!written) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    // Runs after the rename, so a failed save never costs the owner an older replay. The number
    // removed does not affect the result.
    PruneDemos(folder, demo.summary.ownerId, retention);
    return true;
}

namespace detail {

// Explains why IsReplayFileCandidate refused a path. A missing file gives an empty text, and so
// does one whose status cannot be read; LoadDemo then logs nothing.
std::string CandidateProblem(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status)) return {};
    if (std::filesystem::is_directory(status)) return "a folder stands in its place";
    if (std::filesystem::is_symlink(status)) return "it is a link, which replays never are";
    if (!std::filesystem::is_regular_file(status)) return "it is not a plain file";
    const auto size = std::filesystem::file_size(path, error);
    if (error) return "its size cannot be read";
    if (size > kMaxReplayFileBytes) return "it is larger than the largest replay read";
    return {};
}

// An empty result with an empty problem means there was nothing to report, such as a missing file;
// otherwise problem holds the reason. Once the file is open, the first failed check ends the load,
// because the position of later fields depends on the earlier ones.
std::optional<Demo> LoadDemoFile(const std::filesystem::path& path, std::string_view ownerId, std::string_view key,
                                 std::string& problem) {
    problem.clear();
    if (!IsReplayFileCandidate(path)) {
        problem = CandidateProblem(path);
        return std::nullopt;
    }
    const auto damaged = [&](std::string reason) -> std::optional<Demo> {
        problem = std::move(reason);
        return std::nullopt;
    };
    Stream stream(path, "rb");
    if (!stream.IsOpen()) return damaged(OpenFailureReason(path, 0));

    Demo demo;
    uint32_t version = 0;
    if (!ReadSummary(stream, demo.summary, version)) return damaged("its header cannot be read");
    // The header must agree with the folder and name the file was found under, so a replay copied
    // to another owner or renamed does not load.
    if (demo.summary.ownerId != ownerId || ReplayKey(demo.summary) != key) {
        return damaged("its header names another player or match");
    }
    uint32_t frameCount = 0;
    if (!stream.ReadBuffer(demo.map, kMaxMapBytes) || demo.map.empty()) return damaged("its map cannot be read");
    if (!stream.ReadInt(frameCount) || frameCount < 1 || frameCount > kMaxFrames) {
        return damaged("its frame count cannot be read");
    }
    // Only a starting size: a header with 180,002 frames reserves 4096 and one with 50 reserves
    // 50. The vector grows past that as frames are actually read.
    demo.frames.reserve(std::min<uint64_t>({frameCount, kFrameReserveStep, kStreamBudget / kMinFrameBytes}));
    uint32_t previous = 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The reference is valid only within this pass, since the next emplace_back may move the
        // frames.
        Frame& frame = demo.frames.emplace_back();
        if (!ReadFrame(stream, version, previous, demo.summary.durationMs, frame)) {
            return damaged("it is cut short or damaged inside its frames");
        }
        previous = frame.timeMs;
    }
    // Both calls are needed: AtEnd finds extra data after the last frame, and gzclose reports a
    // gzip stream that stopped before its proper end.
    if (!stream.AtEnd() || !stream.Close()) return damaged("bytes follow its last frame");
    return demo;
}

}  // namespace detail

std::optional<Demo> LoadDemo(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key) {
    // The ids are checked before they become part of a path. An invalid one gives an empty result
    // without a log line.
    if (!ValidId(ownerId) || !ValidId(key)) return std::nullopt;
    const std::filesystem::path path = detail::DemoPath(folder, ownerId, key);
    std::string problem;
    std::optional<Demo> demo = detail::LoadDemoFile(path, ownerId, key, problem);
    // A damaged replay is named once in the log: the replay screen only says it
    // cannot be read, and this line, with the file and what is wrong in it, is
    // what a player needs to find out why it will not play and to remove it.
    if (!demo && !problem.empty()) ReportUnreadableFile(path, problem);
    return demo;
}

// Takes the snapshot by value because it changes the version before encoding. The tests run from
// the highest layout down and the first match wins: with boostRefund and magazineEnabled both set
// the result is 6, and with portals on it is 8 whatever the others say. The two player flags are
// taken from the first player entry.
std::vector<uint8_t> EncodeSnapshot(application::MsgSnapshot snapshot) {
    const application::SnapshotPlayer& first = snapshot.players[0];
    if (snapshot.portalsEnabled) {
        snapshot.netcodeVersion = 8;
    } else if (first.boostRefund) {
        snapshot.netcodeVersion = 6;
    } else if (first.magazineEnabled) {
        snapshot.netcodeVersion = 5;
    } else {
        snapshot.netcodeVersion = 3;
    }
    return adapters::EncodeNetcodeMessage(snapshot);
}

}  // namespace infra::replay
