// HLSL compilation through the per-user bytecode cache. The compiler itself is
// passed in, so the cache rules hold whichever compiler runs (the runtime's on
// Windows, a stand-in in the tests).
#pragma once

#include "infra/rhi/d3d11/d3d11_common.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace infra::rhi::d3d11 {

constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);  // E_FAIL
constexpr size_t kCacheHeaderBytes = 40;
constexpr uint64_t kMaxCachedBytecode = 64ull << 20;

// What one compiler run gave back.
struct CompileOutcome {
    int32_t result = kResultFail;  // a negative value is a failure
    bool hasCode = false;
    std::vector<uint8_t> code;
    bool hasErrors = false;
    std::string errors;  // the error blob's text
};

using HlslCompiler = std::function<CompileOutcome(std::string_view source, const char *target,
                                                  const ShaderMacro *macros, uint32_t flags)>;

// Empty when LOCALAPPDATA is unset or empty: the cache is off.
std::filesystem::path BytecodePath(std::string_view source, const char *target, const ShaderMacro *macros,
                                   uint64_t &key);
bool ReadCachedBytecode(const std::filesystem::path &path, uint64_t key, uint64_t sourceLength,
                        std::vector<uint8_t> &bytes);
// Through "<path>.<pid>.tmp" and a rename; every failure is silent.
void WriteCachedBytecode(const std::filesystem::path &path, uint64_t key, uint64_t sourceLength,
                         const std::vector<uint8_t> &bytes);

// True with the bytecode, from the cache when a valid file is there; false
// with the compiler's text or "D3DCompile <target> failed (0x...)".
bool CompileHlslWith(const HlslCompiler &compiler, std::string_view source, const char *target,
                     const ShaderMacro *macros, std::vector<uint8_t> &bytes, std::string &error,
                     bool *fromCache = nullptr);
// Deletes the cache file of that combination; callers use it when the device
// refuses bytes that came from the cache.
void ForgetCachedHlsl(std::string_view source, const char *target, const ShaderMacro *macros);

}  // namespace infra::rhi::d3d11
