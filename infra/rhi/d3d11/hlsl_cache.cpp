/*
 * Looks up compiled shader bytecode on disk before running the compiler, and stores what a
 * successful run produces. CompileHlslWith drives it: BytecodePath derives key and file,
 * ReadCachedBytecode validates the file, and only a miss reaches the compiler and then
 * WriteCachedBytecode. The reader and writer share one header layout and must change together.
 * File errors while reading or storing count as a miss or are dropped, so they do not turn into
 * compile errors.
 */
#include "infra/rhi/d3d11/hlsl_cache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace infra::rhi::d3d11 {
namespace {

constexpr char kMagic[8] = {'Z', 'M', 'D', 'X', 'B', 'C', '2', '\0'};

// Lowest byte first whatever the host's byte order, so 0x0102 is stored as 02 01 followed by six
// zeros. GetU64 reverses this.
void PutU64(uint8_t *at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetU64(const uint8_t *at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
    return value;
}

std::filesystem::path CacheFolder() {
#ifdef _WIN32
    // The wide lookup keeps folder names that the ANSI code page cannot express.
    const wchar_t *root = _wgetenv(L"LOCALAPPDATA");
    if (root == nullptr || root[0] == L'\0') return {};
#else
    const char *root = std::getenv("LOCALAPPDATA");
    if (root == nullptr || root[0] == '\0') return {};
#endif
    return std::filesystem::path(root) / "zelmoran" / "shader-cache" / "d3d11";
}

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

}  // namespace

std::filesystem::path BytecodePath(std::string_view source, const char *target, const ShaderMacro *macros,
                                   uint64_t &key) {
    // The key is set even when the cache is off and the returned path is empty. The compile flags
    // are part of it.
    key = CacheKey(source, target, macros, CompileFlags());
    std::filesystem::path folder = CacheFolder();
    if (folder.empty()) return {};
    char name[32];
    // Sixteen digits, the five-character extension and the terminator take 22 of the 32 bytes.
    std::snprintf(name, sizeof name, "%016llx.dxbc", static_cast<unsigned long long>(key));
    return folder / name;
}

bool ReadCachedBytecode(const std::filesystem::path &path, uint64_t key, uint64_t sourceLength,
                        std::vector<uint8_t> &bytes) {
    // The header holds the magic at 0, key at 8, source length at 16, bytecode size at 24 and hash
    // at 32, 40 bytes in all. The caller's vector is replaced only after the last check, so a
    // false return leaves it as it was.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    uint8_t header[kCacheHeaderBytes];
    if (!in.read(reinterpret_cast<char *>(header), sizeof header)) return false;
    if (std::memcmp(header, kMagic, 8) != 0) return false;
    // A 64-bit key cannot be unique for every source, so the length is compared as a second test.
    if (GetU64(header + 8) != key || GetU64(header + 16) != sourceLength) return false;
    const uint64_t size = GetU64(header + 24);
    // Checked before the allocation, so a damaged size field cannot ask for a huge buffer. The
    // lower bound also keeps the four-byte signature comparison inside the data.
    if (size < 32 || size > kMaxCachedBytecode) return false;
    std::vector<uint8_t> data(size);
    if (!in.read(reinterpret_cast<char *>(data.data()), static_cast<std::streamsize>(size))) return false;
    // Bytes after the stated size mean the file is not what the writer produced.
    if (in.peek() != std::ifstream::traits_type::eof()) return false;
    if (std::memcmp(data.data(), "DXBC", 4) != 0) return false;
    if (Fnv1a(kFnvBasis, data.data(), data.size()) != GetU64(header + 32)) return false;
    bytes = std::move(data);
    return true;
}

void WriteCachedBytecode(const std::filesystem::path &path, uint64_t key, uint64_t sourceLength,
                         const std::vector<uint8_t> &bytes) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // The temporary file sits beside the final one, so the rename stays within one folder and
    // readers do not meet a half-written file under the final name. The process id keeps two
    // processes from sharing a temporary.
    std::filesystem::path temporary = path;
    temporary += ".";
    temporary += std::to_string(ProcessId());
    temporary += ".tmp";
    uint8_t header[kCacheHeaderBytes];
    std::memcpy(header, kMagic, 8);
    PutU64(header + 8, key);
    PutU64(header + 16, sourceLength);
    PutU64(header + 24, bytes.size());
    PutU64(header + 32, Fnv1a(kFnvBasis, bytes.data(), bytes.size()));
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(reinterpret_cast<const char *>(header), sizeof header);
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the buffer, so a full disk shows up in fail() before the rename. The
            // file must also be closed before it is renamed on Windows.
            out.close();
            written = !out.fail();
        }
    }
    if (written) std::filesystem::rename(temporary, path, ignored);
    // After a rename, the error code holds that call's result, replacing any left by the folder
    // creation. Either failure removes the temporary file.
    if (!written || ignored) std::filesystem::remove(temporary, ignored);
}

bool CompileHlslWith(const HlslCompiler &compiler, std::string_view source, const char *target,
                     const ShaderMacro *macros, std::vector<uint8_t> &bytes, std::string &error, bool *fromCache) {
    if (fromCache != nullptr) *fromCache = false;
    // A text left from an earlier call must never stand for this compile's failure.
    error.clear();
    uint64_t key = 0;
    const std::filesystem::path path = BytecodePath(source, target, macros, key);
    if (!path.empty() && ReadCachedBytecode(path, key, source.size(), bytes)) {
        if (fromCache != nullptr) *fromCache = true;
        return true;
    }
    CompileOutcome outcome = compiler(source, target, macros, CompileFlags());
    // Messages are kept only from a failed run; warnings from a successful one are dropped.
    if (outcome.hasErrors && outcome.result < 0) error = outcome.errors;
    // A non-negative result without code is a failure too, and then gets the generic message
    // below.
    if (outcome.result < 0 || !outcome.hasCode) {
        if (error.empty()) error = std::string("D3DCompile ") + target + " failed (" + Hex(outcome.result) + ")";
        return false;
    }
    bytes = std::move(outcome.code);
    if (!path.empty()) WriteCachedBytecode(path, key, source.size(), bytes);
    return true;
}

void ForgetCachedHlsl(std::string_view source, const char *target, const ShaderMacro *macros) {
    uint64_t key = 0;
    // Must be given the same source, target and macros as the compile, or it derives another file.
    // A file that does not exist is no error.
    const std::filesystem::path path = BytecodePath(source, target, macros, key);
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

}  // namespace infra::rhi::d3d11
