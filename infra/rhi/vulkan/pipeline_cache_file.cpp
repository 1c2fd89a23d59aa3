/*
 * Wraps the pipeline cache's bytes in a checked container on disk and unwraps them again. Saving
 * builds header and payload in memory and hands both to one atomic write; loading reads a bounded
 * amount and passes the payload on when magic, size and hash all agree. A load that fails at any
 * step yields an empty vector, so a caller cannot tell a missing file from a damaged one.
 */
#include "infra/rhi/vulkan/pipeline_cache_file.h"

#include "application/byte_io.h"
#include "infra/files/atomic_file.h"
#include "infra/files/bounded_file_read.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace infra::rhi::vulkan {

namespace {

constexpr char kMagic[8] = {'Z', 'M', 'V', 'K', 'P', 'C', '1', '\0'};

std::filesystem::path FromEnvironment(const char *name) {
    const char *value = std::getenv(name);
    // A variable set to nothing counts as unset, so the next candidate folder gets its turn.
    if (value == nullptr || value[0] == '\0') return {};
    return std::filesystem::path(value);
}

}  // namespace

// The xor comes before the multiply. Empty input returns the starting value. A change here makes
// the files already on disk fail their check.
uint64_t Fnv1a64(const uint8_t *data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool ParsePipelineCacheFile(const std::vector<uint8_t> &file, std::vector<uint8_t> &data) {
    application::ByteReader reader(file);
    char magic[8] = {};
    if (!reader.Bytes(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0) return false;
    const uint64_t size = reader.U64();
    const uint64_t hash = reader.U64();
    // The stated size must match what is left exactly, so a truncated file and one with trailing
    // bytes are both refused: a file of 124 bytes has to state 100.
    if (!reader.Ok() || size < 1 || size > kPipelineCacheMaxBytes || reader.Remaining() != size) return false;
    const uint8_t *bytes = reader.Take(size);
    if (bytes == nullptr || Fnv1a64(bytes, size) != hash) return false;
    data.assign(bytes, bytes + size);
    return true;
}

std::vector<uint8_t> BuildPipelineCacheFile(const std::vector<uint8_t> &data) {
    std::vector<uint8_t> file;
    file.reserve(kPipelineCacheHeaderBytes + data.size());
    application::ByteWriter writer(file);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
    // gcc 12 takes the insert's move of the empty vector's elements for a write past its end.
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    writer.Bytes(kMagic, sizeof kMagic);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    writer.U64(data.size());
    writer.U64(Fnv1a64(data.data(), data.size()));
    writer.Bytes(data);
    return file;
}

std::filesystem::path PipelineCachePath() {
    // LOCALAPPDATA when set, else this platform's cache folder, so a Linux client keeps its pipelines too.
    std::filesystem::path base = FromEnvironment("LOCALAPPDATA");
    if (base.empty()) base = FromEnvironment("XDG_CACHE_HOME");
    if (base.empty()) {
        const std::filesystem::path home = FromEnvironment("HOME");
        if (!home.empty()) base = home / ".cache";
    }
    if (base.empty()) return {};
    return base / "zelmoran" / "shader-cache" / "vulkan-pipelines.bin";
}

std::vector<uint8_t> LoadPipelineCache(const std::filesystem::path &path) {
    std::vector<uint8_t> file, data;
    if (path.empty()) return data;
    if (ReadFileBounded(path, kPipelineCacheHeaderBytes + kPipelineCacheMaxBytes, file) != FileReadStatus::Ok)
        return data;
    if (!ParsePipelineCacheFile(file, data)) data.clear();
    return data;
}

bool SavePipelineCache(const std::filesystem::path &path, const std::vector<uint8_t> &data) {
    // An empty cache is not written, as the parser demands at least one byte of data.
    if (path.empty() || data.empty() || data.size() > kPipelineCacheMaxBytes) return false;
    // A folder that cannot be created is not reported here; the write below then decides the
    // result.
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // The project's one atomic write: its temporary file beside the cache is named with the process id too.
    return WriteFileAtomically(path, BuildPipelineCacheFile(data));
}

}  // namespace infra::rhi::vulkan
