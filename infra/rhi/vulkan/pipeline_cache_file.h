// The driver's pipeline cache kept between runs: a 24-byte header (magic
// "ZMVKPC1\0", data size, FNV-1a 64 of the data) and the data, nothing after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace infra::rhi::vulkan {

constexpr uint64_t kPipelineCacheMaxBytes = 268435456;
constexpr size_t kPipelineCacheHeaderBytes = 24;

uint64_t Fnv1a64(const uint8_t *data, size_t size);

// The cache data of a whole file, or false when any part of it is off.
bool ParsePipelineCacheFile(const std::vector<uint8_t> &file, std::vector<uint8_t> &data);
std::vector<uint8_t> BuildPipelineCacheFile(const std::vector<uint8_t> &data);

// "<LOCALAPPDATA, else XDG_CACHE_HOME or ~/.cache>/zelmoran/shader-cache/vulkan-pipelines.bin";
// empty when none of them is known.
std::filesystem::path PipelineCachePath();

// Empty when the file is missing or not a valid cache.
std::vector<uint8_t> LoadPipelineCache(const std::filesystem::path &path);
// Creates the folders and replaces the file atomically; false leaves the old file.
bool SavePipelineCache(const std::filesystem::path &path, const std::vector<uint8_t> &data);

}  // namespace infra::rhi::vulkan
