#pragma once

// The gz file under a byte budget that every replay read and write goes
// through; private to the replay file and archive code.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "infra/replay/replay_file.h"

namespace infra::replay::detail {

class Stream {
public:
    // mode: "rb" or "wb1".
    Stream(const std::filesystem::path& path, const char* mode);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    // Closes the file; false when zlib reports an error on closing.
    bool Close();

    bool ReadInt(uint32_t& value);
    bool WriteInt(uint32_t value);
    bool ReadU16(uint16_t& value);
    bool WriteU16(uint16_t value);
    bool ReadFloat(float& value);
    bool WriteFloat(float value);
    bool ReadBytes(void* data, uint32_t size);
    bool WriteBytes(const void* data, uint32_t size);
    // A u32 length of at most `max`, then that many bytes.
    bool ReadBuffer(std::vector<uint8_t>& bytes, unsigned max);
    bool WriteBuffer(const std::vector<uint8_t>& bytes, unsigned max);
    bool ReadText(std::string& text, unsigned max);
    bool WriteText(const std::string& text, unsigned max);
    // True when nothing follows: one more byte cannot be read and zlib says end of file.
    bool AtEnd();

private:
    bool Take(uint64_t size);

    gzFile file_ = nullptr;
    uint64_t budget_ = kStreamBudget;
};

inline constexpr char kMagicPrefix[3] = {'Z', 'M', 'R'};
inline constexpr uint32_t kWrittenVersion = 4;

// Header fields up to the combat table, checked; `version` is 1 to 4.
bool ReadSummary(Stream& stream, Summary& summary, uint32_t& version);
std::filesystem::path DemoPath(const std::filesystem::path& folder, std::string_view ownerId, std::string_view key);
// A regular file by its own status (links refused) no larger than a replay may be.
bool IsReplayFileCandidate(const std::filesystem::path& path);
// Why `path` is not a candidate; empty when there is nothing there (or it is one).
std::string CandidateProblem(const std::filesystem::path& path);
// The whole replay at `path`, checked as LoadDemo checks it; on failure
// `problem` says why, and is empty when there is no file.
std::optional<Demo> LoadDemoFile(const std::filesystem::path& path, std::string_view ownerId, std::string_view key,
                                 std::string& problem);

}  // namespace infra::replay::detail
