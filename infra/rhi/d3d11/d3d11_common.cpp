/*
 * Turns settings, shader text, device codes and sizes into the plain values a Direct3D 11 device
 * works with. The functions stand alone, and the only state kept between calls is the flag word
 * that CompileFlags reads once. Two pairs belong together: cache keys are meant to include the
 * compile flags, and a read-back first clips its rectangle with ClipRect and then hands the result
 * to PlaceRows.
 */
#include "infra/rhi/d3d11/d3d11_common.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace infra::rhi::d3d11 {

uint32_t ParseCompileFlags(const char *text) {
    if (text == nullptr || text[0] == '\0') return kDefaultCompileFlags;
    // Base 0 follows C prefixes: "0x10" gives 16 and "010" gives 8. Only the low 32 bits are kept.
    return static_cast<uint32_t>(std::strtoull(text, nullptr, 0));
}

uint32_t CompileFlags() {
    // A function-local static is initialised once even with several threads, so later changes to
    // the environment have no effect.
    static const uint32_t flags = ParseCompileFlags(std::getenv("ZELMORAN_D3D11_COMPILE_FLAGS"));
    return flags;
}

uint64_t CacheKey(std::string_view source, std::string_view target, const ShaderMacro *macros, uint32_t flags) {
    uint64_t key = Fnv1a(kKeyBasis, source.data(), source.size());
    key = Fnv1a(key, target.data(), target.size());
    // A null list counts as empty. Order matters: the same macros listed differently give another
    // key.
    for (const ShaderMacro *m = macros; m != nullptr && m->name != nullptr; ++m) {
        key = Fnv1a(key, m->name, std::strlen(m->name));
        if (m->definition != nullptr) key = Fnv1a(key, m->definition, std::strlen(m->definition));
    }
    // Split by shifts, so the key does not depend on the machine's byte order.
    const uint8_t bytes[4] = {uint8_t(flags), uint8_t(flags >> 8), uint8_t(flags >> 16), uint8_t(flags >> 24)};
    return Fnv1a(key, bytes, 4);
}

uint64_t StageKey(std::string_view hlsl, bool vertexStage) {
    // Separate seeds keep a vertex and a fragment stage with the same text apart.
    uint64_t key = vertexStage ? 0x85fc38e5718dcc55ull : 0xf165f089cfc42edbull;
    key = Fnv1a(key, hlsl.data(), hlsl.size());
    // std::hash may change between runs and libraries, so this key must not be stored on disk.
    return key ^ (static_cast<uint64_t>(std::hash<std::string_view>{}(hlsl)) * 0x9e3779b97f4a7c15ull);
}

std::string Hex(long code) {
    char text[16];
    // Narrowing to 32 bits first drops the sign extension of a 64-bit long: -2147467259 prints as
    // 0x80004005.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(code)));
    return text;
}

const char *VendorName(uint32_t pciVendor) {
    switch (pciVendor) {
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x106B: return "Apple";
    case 0x10DE: return "NVIDIA";
    case 0x13B5: return "ARM";
    case 0x1414: return "Microsoft";
    case 0x5143: return "Qualcomm";
    case 0x8086: return "Intel";
    default: return "unknown";
    }
}

uint32_t TextureFormat(PixelFormat pixel) {
    switch (pixel) {
    case PixelFormat::Rgba8: return format::kRgba8Unorm;
    case PixelFormat::R8: return format::kR8Unorm;
    case PixelFormat::Rg8: return format::kRg8Unorm;
    case PixelFormat::R16F: return format::kR16Float;
    case PixelFormat::Rgba16F: return format::kRgba16Float;
    case PixelFormat::R32F: return format::kR32Float;
    case PixelFormat::Rgba32F: return format::kRgba32Float;
    case PixelFormat::Depth: return format::kD24UnormS8Uint;
    }
    return format::kUnknown;
}

uint32_t TextureBytes(PixelFormat pixel) { return static_cast<uint32_t>(BytesPerTexel(pixel)); }

int ClampLevels(int width, int height, int requested) {
    int chain = 1;
    // Counts the halvings of the larger side down to 1: 256 x 64 has 9 levels, so a request for 20
    // gives 9 and one for 0 gives 1.
    for (int size = std::max(width, height); size > 1; size >>= 1) ++chain;
    return std::clamp(requested, 1, chain);
}

uint32_t BufferByteWidth(uint32_t size) {
    // Rounded in 64 bits so that sizes near the 32-bit limit do not wrap: 20 becomes 32, and 0 is
    // raised to 16 below.
    const uint64_t rounded = (static_cast<uint64_t>(size) + 15) & ~uint64_t(15);
    return static_cast<uint32_t>(std::clamp<uint64_t>(rounded, 16, 0xFFFFFFF0u));
}

Clip ClipRect(const Rect &rect, int width, int height) {
    Clip clip;
    // The 64-bit sums cannot overflow, even for a rectangle at the edge of the int range.
    const int64_t right = int64_t(rect.x) + rect.width, bottom = int64_t(rect.y) + rect.height;
    clip.left = std::clamp<int64_t>(rect.x, 0, width);
    clip.top = std::clamp<int64_t>(rect.y, 0, height);
    clip.right = static_cast<int32_t>(std::clamp<int64_t>(right, 0, width));
    clip.bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom, 0, height));
    clip.outside = rect.x < 0 || rect.y < 0 || right > width || bottom > height;
    return clip;
}

void PlaceRows(const uint8_t *source, size_t pitch, const Clip &clip, const Rect &rect, uint32_t bytes, uint8_t *out) {
    // Zeroed before the empty check, so a rectangle wholly outside the level still yields zeros.
    if (clip.outside) std::memset(out, 0, size_t(rect.width) * size_t(rect.height) * bytes);
    if (clip.Empty()) return;
    const size_t rowBytes = size_t(clip.right - clip.left) * bytes;
    for (int32_t y = clip.top; y < clip.bottom; ++y) {
        // Skips the part cut off at the top and left: with rect.x -2, width 6 and 4 bytes per
        // texel, each 24-byte row is filled from byte 8.
        const size_t at = (size_t(y - rect.y) * size_t(rect.width) + size_t(clip.left - rect.x)) * bytes;
        std::memcpy(out + at, source + size_t(y - clip.top) * pitch, rowBytes);
    }
}

}  // namespace infra::rhi::d3d11
