// The parts of the Direct3D 11 device that are plain computation: the id
// tables, hashes and keys, result-code text, format and size rules. They hold
// no Windows types, so they build and are tested on every platform.
#pragma once

#include "infra/rhi/device.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace infra::rhi::d3d11 {

// Records addressed by id - 1 that never move while alive; a destroyed record
// keeps its place and its id is handed out again, the last freed first.
template <typename Record>
struct Table {
    std::deque<Record> records;
    std::vector<uint32_t> freed;

    Record *Find(uint32_t id) {
        if (id == 0 || id > records.size() || !records[id - 1].alive) return nullptr;
        return &records[id - 1];
    }
    // Stores a live record; returns its id.
    uint32_t Insert(Record &&record) {
        record.alive = true;
        if (!freed.empty()) {
            const uint32_t id = freed.back();
            freed.pop_back();
            records[id - 1] = std::move(record);
            return id;
        }
        records.push_back(std::move(record));
        return static_cast<uint32_t>(records.size());
    }
    // Resets the record (releasing what it owns) and frees its id.
    void Free(uint32_t id) {
        if (Find(id) == nullptr) return;
        records[id - 1] = Record{};
        freed.push_back(id);
    }
};

constexpr uint64_t kFnvPrime = 0x100000001b3ull;
constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
// The project's content-key basis, so our keys never equal plain FNV-1a ones.
constexpr uint64_t kKeyBasis = 0x14650fb0739d0383ull;

inline uint64_t Fnv1a(uint64_t key, const void *bytes, size_t size) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    for (size_t i = 0; i < size; ++i) key = (key ^ p[i]) * kFnvPrime;
    return key;
}

// Laid out as the compiler's macro record (two narrow text pointers); a list
// ends with a null name.
struct ShaderMacro {
    const char *name = nullptr;
    const char *definition = nullptr;
};

constexpr uint32_t kDefaultCompileFlags = 0x8000;  // optimisation level 3

// The flag word from the variable's text: automatic base, a non-number 0, and
// the default when unset or empty.
uint32_t ParseCompileFlags(const char *text);
// ZELMORAN_D3D11_COMPILE_FLAGS, read once per process.
uint32_t CompileFlags();

// Source, target, every macro name and definition, then the four flag bytes
// least significant first.
uint64_t CacheKey(std::string_view source, std::string_view target, const ShaderMacro *macros, uint32_t flags);

// Key of a program stage's bytecode in the device's memory map.
uint64_t StageKey(std::string_view hlsl, bool vertexStage);

// A result code as "0x%08lX" of its 32 bits.
std::string Hex(long code);

const char *VendorName(uint32_t pciVendor);

// DXGI format numbers the device uses (stable values of the DXGI enumeration).
namespace format {
constexpr uint32_t kUnknown = 0;
constexpr uint32_t kRgba32Float = 2, kRgba32Uint = 3, kRgba32Sint = 4;
constexpr uint32_t kRgb32Float = 6, kRgb32Uint = 7, kRgb32Sint = 8;
constexpr uint32_t kRgba16Float = 10, kRgba16Unorm = 11, kRgba16Snorm = 13, kRgba16Sint = 14;
constexpr uint32_t kRg32Float = 16, kRg32Uint = 17, kRg32Sint = 18;
constexpr uint32_t kRgba8Unorm = 28, kRgba8Uint = 30;
constexpr uint32_t kRg16Unorm = 35, kRg16Snorm = 37, kRg16Sint = 38;
constexpr uint32_t kR32Float = 41, kR32Uint = 42, kR32Sint = 43;
constexpr uint32_t kD24UnormS8Uint = 45;
constexpr uint32_t kRg8Unorm = 49, kR16Float = 54, kR8Unorm = 61;
}  // namespace format

// The texture format of a pixel format; unknown above depth.
uint32_t TextureFormat(PixelFormat format);
// Bytes per texel as the device stores it (4 for depth and unknown formats).
uint32_t TextureBytes(PixelFormat format);

constexpr int kMaxTextureSize = 16384;
// The level count a texture gets: at least 1, at most the full chain.
int ClampLevels(int width, int height, int requested);
// The width or height of a level of the chain: at least 1.
inline int LevelSize(int size, int level) { return size >> level > 0 ? size >> level : 1; }
// A buffer's byte width: a multiple of 16, at least 16.
uint32_t BufferByteWidth(uint32_t size);

// A read-back rectangle clipped to a level of width x height.
struct Clip {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool outside = false;  // part of the rectangle lies beyond the level
    bool Empty() const { return right <= left || bottom <= top; }
};
Clip ClipRect(const Rect &rect, int width, int height);
// Writes the clipped rows of `source` (clipped size, rows `pitch` apart) into
// the rectangle's tightly packed destination, zeroing it first when part of
// the rectangle lies outside.
void PlaceRows(const uint8_t *source, size_t pitch, const Clip &clip, const Rect &rect, uint32_t bytes, uint8_t *out);

}  // namespace infra::rhi::d3d11
