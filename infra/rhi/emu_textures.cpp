// Textures under a native device: raylib pixel formats converted to the few
// device formats, gray companions for devices without component swizzles,
// GL completeness, sampler parameters, mipmaps and read-back.
#include "infra/rhi/emu.h"
#include "infra/rhi/emu_draw.h"
#include "infra/rhi/native_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace infra::rhi {

namespace {

// The returned pointer is borrowed from the global state and is null while no session exists.
// Every entry point below that uses it tests it first, so a call without a session never reaches a
// device.
Session *LiveTextureSession() { return G().session.get(); }

// These are OpenGL's own enum values, because callers hand raw GL constants to rlTextureParameters
// and the session stores them unchanged until UpdateSampler translates them.
constexpr uint32_t kLinear = 0x2601;
constexpr uint32_t kNearestMipmapNearest = 0x2700;
constexpr uint32_t kLinearMipmapNearest = 0x2701;
constexpr uint32_t kNearestMipmapLinear = 0x2702;
constexpr uint32_t kLinearMipmapLinear = 0x2703;
constexpr uint32_t kClampToEdge = 0x812F;
constexpr uint32_t kClampToBorder = 0x812D;
constexpr uint32_t kMirroredRepeat = 0x8370;
constexpr uint32_t kMirrorClampExt = 0x8742;
constexpr uint32_t kMirrorClampToEdge = 0x8743;
constexpr int kWrapS = 0x2802;
constexpr int kWrapT = 0x2803;
constexpr int kMagFilter = 0x2800;
constexpr int kMinFilter = 0x2801;
// This code and the next are rlgl's custom parameter identifiers rather than GL enums, so they
// share one switch with the real GL parameter names.
constexpr int kAnisotropy = 0x3000;
constexpr int kMipmapBias = 0x4000;

float Unorm(uint32_t value, uint32_t max) { return (float)value / (float)max; }

// Assembling the value from single bytes fixes little-endian order and puts no alignment demand on
// p. The bytes 0x34, 0x12 give 0x1234.
uint16_t Read16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

// The copy avoids dereferencing a float pointer into a byte row, which may be misaligned.
float ReadFloat(const uint8_t *p) {
    float value;
    std::memcpy(&value, p, 4);
    return value;
}

// Decodes one raylib-format pixel into (r, g, b, a) that start as (0, 0, 0, 1).
void DecodeRaylib(int rlFormat, const uint8_t *p, float out[4]) {
    // Channels the format lacks keep these values. Gray formats fill red only; spreading gray to
    // the other channels is left to the swizzle or the companion texture.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (rlFormat) {
    case 1: out[0] = Unorm(p[0], 255); break;
    // The second byte lands in green and not in out[3], which is the slot EncodeDevice writes as
    // the second Rg8 byte.
    case 2: out[0] = Unorm(p[0], 255); out[1] = Unorm(p[1], 255); break;
    case 3: {
        const uint16_t v = Read16(p);
        // Red has the top 5 bits, green the middle 6 and blue the low 5, so 0xF800 decodes to red
        // 31/31 = 1 with green and blue 0.
        out[0] = Unorm(v >> 11, 31), out[1] = Unorm((v >> 5) & 63, 63), out[2] = Unorm(v & 31, 31);
        break;
    }
    case 4: for (int c = 0; c < 3; c++) out[c] = Unorm(p[c], 255); break;
    case 5: {
        const uint16_t v = Read16(p);
        // Five bits per colour sit above a single alpha bit, so 0xF801 decodes to opaque pure red
        // and 0xF800 to the same red with alpha 0.
        out[0] = Unorm(v >> 11, 31), out[1] = Unorm((v >> 6) & 31, 31), out[2] = Unorm((v >> 1) & 31, 31);
        out[3] = (float)(v & 1);
        break;
    }
    case 6: {
        const uint16_t v = Read16(p);
        out[0] = Unorm(v >> 12, 15), out[1] = Unorm((v >> 8) & 15, 15), out[2] = Unorm((v >> 4) & 15, 15);
        out[3] = Unorm(v & 15, 15);
        break;
    }
    case 7: for (int c = 0; c < 4; c++) out[c] = Unorm(p[c], 255); break;
    case 8: out[0] = ReadFloat(p); break;
    case 9: for (int c = 0; c < 3; c++) out[c] = ReadFloat(p + 4 * c); break;
    case 10: for (int c = 0; c < 4; c++) out[c] = ReadFloat(p + 4 * c); break;
    case 11: out[0] = HalfToFloat(Read16(p)); break;
    case 12: for (int c = 0; c < 3; c++) out[c] = HalfToFloat(Read16(p + 2 * c)); break;
    case 13: for (int c = 0; c < 4; c++) out[c] = HalfToFloat(Read16(p + 2 * c)); break;
    default: break;
    }
}

// Both tests are negated so that NaN fails the first comparison and becomes 0 instead of reaching
// lroundf. Halves round away from zero: 0.5 gives 127.5 and is stored as 128.
uint8_t ToUnorm8(float value) {
    if (!(value > 0.0f)) return 0;
    if (!(value < 1.0f)) return 255;
    return (uint8_t)lroundf(value * 255.0f);
}

void Write16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)(v >> 8);
}

// The caller must provide BytesPerTexel(format) bytes at out. Formats without their own case are
// written as four 8-bit channels. Float formats keep values outside 0 to 1, while the 8-bit ones
// clamp through ToUnorm8.
void EncodeDevice(PixelFormat format, const float v[4], uint8_t *out) {
    switch (format) {
    case PixelFormat::R8: out[0] = ToUnorm8(v[0]); break;
    case PixelFormat::Rg8: out[0] = ToUnorm8(v[0]); out[1] = ToUnorm8(v[1]); break;
    case PixelFormat::R16F: Write16(out, FloatToHalf(v[0])); break;
    case PixelFormat::Rgba16F: for (int c = 0; c < 4; c++) Write16(out + 2 * c, FloatToHalf(v[c])); break;
    case PixelFormat::R32F: std::memcpy(out, v, 4); break;
    case PixelFormat::Rgba32F: std::memcpy(out, v, 16); break;
    default: for (int c = 0; c < 4; c++) out[c] = ToUnorm8(v[c]); break;
    }
}

// Inverse of EncodeDevice, used for read-back. Channels missing from the device format come back
// as 0, and missing alpha as 1, the same defaults DecodeRaylib uses.
void DecodeDevice(PixelFormat format, const uint8_t *p, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    switch (format) {
    case PixelFormat::R8: out[0] = Unorm(p[0], 255); break;
    case PixelFormat::Rg8: out[0] = Unorm(p[0], 255); out[1] = Unorm(p[1], 255); break;
    case PixelFormat::R16F: out[0] = HalfToFloat(Read16(p)); break;
    case PixelFormat::Rgba16F: for (int c = 0; c < 4; c++) out[c] = HalfToFloat(Read16(p + 2 * c)); break;
    case PixelFormat::R32F: out[0] = ReadFloat(p); break;
    case PixelFormat::Rgba32F: for (int c = 0; c < 4; c++) out[c] = ReadFloat(p + 4 * c); break;
    default: for (int c = 0; c < 4; c++) out[c] = Unorm(p[c], 255); break;
    }
}

// NaN has to be replaced before the clamp, because std::clamp compares and would pass NaN through
// to lroundf. With scale 31, 0.5 becomes 15.5 and rounds to 16.
long Round01(float value, float scale) { return lroundf(std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f) * scale); }

// Round01 limits each channel to its field's maximum, which is what keeps the shifted fields from
// spilling into each other when they are combined with OR. The 32-bit and half float cases are not
// clamped.
void EncodeRaylib(int rlFormat, const float v[4], uint8_t *out) {
    switch (rlFormat) {
    case 1: out[0] = (uint8_t)Round01(v[0], 255); break;
    case 2: for (int c = 0; c < 2; c++) out[c] = (uint8_t)Round01(v[c], 255); break;
    case 3: Write16(out, (uint16_t)((Round01(v[0], 31) << 11) | (Round01(v[1], 63) << 5) | Round01(v[2], 31))); break;
    case 4: for (int c = 0; c < 3; c++) out[c] = (uint8_t)Round01(v[c], 255); break;
    case 5:
        // Alpha has one bit, so Round01 with scale 1 acts as a threshold: 0.5 and above is stored
        // as 1, anything lower as 0.
        Write16(out, (uint16_t)((Round01(v[0], 31) << 11) | (Round01(v[1], 31) << 6) | (Round01(v[2], 31) << 1) |
                                Round01(v[3], 1)));
        break;
    case 6:
        Write16(out, (uint16_t)((Round01(v[0], 15) << 12) | (Round01(v[1], 15) << 8) | (Round01(v[2], 15) << 4) |
                                Round01(v[3], 15)));
        break;
    case 7: for (int c = 0; c < 4; c++) out[c] = (uint8_t)Round01(v[c], 255); break;
    case 8: std::memcpy(out, v, 4); break;
    case 9: std::memcpy(out, v, 12); break;
    case 10: std::memcpy(out, v, 16); break;
    case 11: Write16(out, FloatToHalf(v[0])); break;
    case 12: for (int c = 0; c < 3; c++) Write16(out + 2 * c, FloatToHalf(v[c])); break;
    case 13: for (int c = 0; c < 4; c++) Write16(out + 2 * c, FloatToHalf(v[c])); break;
    default: break;
    }
}

// Many calls below leave the active unit without a 2D texture through this helper, so a caller
// that had one bound there must bind it again before drawing.
void ClearUnit2D(Session &session) { session.units[session.activeUnit].texture2D = 0; }

// The companion matches the source in size and level count, with format and swizzle left at
// TextureInfo's defaults. It is created without pixels, so the caller has to mark it stale before
// it can be sampled. A return of 0 is tolerated: ResolveTexture then binds the raw texture.
uint32_t CreateCompanion(Session &session, const TextureObject &texture) {
    TextureInfo info;
    info.width = texture.width;
    info.height = texture.height;
    info.levels = texture.levels;
    const uint32_t id = session.device->CreateTexture(info, nullptr);
    // The flag is static, so the warning appears once per process however many gray textures fail.
    static bool warned = false;
    if (id == 0 && !warned) {
        warned = true;
        TraceLog(LOG_WARNING, "RHI: gray texture companion could not be created; gray textures sample unswizzled");
    }
    return id;
}

// Derives the device sampler and the completeness flag from the stored GL state. It has to run
// after any change to the filters, wraps, anisotropy, bias, size or level count, since
// ResolveTexture reads only the derived fields.
void UpdateSampler(TextureObject &t) {
    SamplerInfo &s = t.sampler;
    s.magFilter = t.glMagFilter == kLinear ? 1 : 0;
    // GL packs two choices into one enum: minFilter is the filter inside a level (0 nearest, 1
    // linear), and mipFilter is the choice between levels (0 no mipmaps, 1 nearest level, 2 blend
    // of two). The default covers plain nearest.
    switch (t.glMinFilter) {
    case kLinear: s.minFilter = 1, s.mipFilter = 0; break;
    case kNearestMipmapNearest: s.minFilter = 0, s.mipFilter = 1; break;
    case kLinearMipmapNearest: s.minFilter = 1, s.mipFilter = 1; break;
    case kNearestMipmapLinear: s.minFilter = 0, s.mipFilter = 2; break;
    case kLinearMipmapLinear: s.minFilter = 1, s.mipFilter = 2; break;
    default: s.minFilter = 0, s.mipFilter = 0; break;
    }
    auto wrap = [](uint32_t gl) -> uint8_t {
        switch (gl) {
        case kClampToEdge:
        // Border clamping is folded into edge clamping, so both give code 1 and no border colour
        // is involved.
        case kClampToBorder: return 1;
        case kMirroredRepeat: return 2;
        case kMirrorClampExt:
        case kMirrorClampToEdge: return 3;
        default: return 0;
        }
    };
    s.wrapS = wrap(t.glWrapS);
    s.wrapT = wrap(t.glWrapT);
    const float a = t.requestedAnisotropy;
    // The negated test sends NaN and everything up to 1 to 1. Larger values are truncated and
    // capped at 16, which keeps the cast to uint8_t in range.
    s.maxAnisotropy = !(a > 1.0f) ? 1 : (a >= 16.0f ? 16 : (uint8_t)a);
    s.lodBias = t.glLodBias;
    // As in GL, a filter that uses mipmaps needs the whole chain. A 256x256 texture with one level
    // is complete under linear filtering but incomplete under linear-mipmap-linear, and
    // ResolveTexture then binds no texture for it.
    t.complete = s.mipFilter == 0 || t.levels >= FullMipChain(t.width, t.height);
}

// A clear command targets one level, so each level gets its own. Only alpha is set, to 1; the
// other channels keep ClearCommand's defaults.
void ClearOpaque(Session &session, uint32_t texture, int levels) {
    for (int level = 0; level < levels; level++) {
        ClearCommand clear;
        clear.targets.colors[0] = texture;
        clear.targets.levels[0] = level;
        clear.targets.colorCount = 1;
        clear.clearColor = true;
        clear.color[3] = 1.0f;
        session.device->Clear(clear);
    }
}

}  // namespace

// Converts with round-to-nearest-even and keeps the sign in every branch, including zero, infinity
// and NaN.
uint16_t FloatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = (uint16_t)((bits >> 16) & 0x8000);
    const uint32_t magnitude = bits & 0x7FFFFFFF;
    // Any NaN turns into one quiet NaN pattern; its payload is dropped.
    if (magnitude > 0x7F800000) return sign | 0x7E00;
    if (magnitude >= 0x47800000) return sign | 0x7C00;  // 2^16 and above, infinity included
    const int exponent = (int)(magnitude >> 23) - 127;
    // The added leading 1 is wrong for zero and for subnormal floats, but their exponent works out
    // as -127, so they leave as signed zero before the mantissa is used.
    const uint32_t mantissa = (magnitude & 0x7FFFFF) | 0x800000;
    // -14 is the smallest exponent a normal half can hold. For 1.0 the exponent is 0, and (0 + 15)
    // << 10 gives 0x3C00.
    if (exponent >= -14) {
        // Normal: keep 10 mantissa bits, round to nearest even; a carry may reach infinity.
        uint32_t half = ((uint32_t)(exponent + 15) << 10) | ((mantissa >> 13) & 0x3FF);
        const uint32_t rest = mantissa & 0x1FFF;
        // Adding 1 to the combined bits lets a mantissa overflow carry into the exponent. For
        // 65520 the kept bits are 0x7BFF and the rest is exactly 0x1000; the kept value is odd, so
        // it rounds up to 0x7C00, infinity.
        if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) half++;
        return (uint16_t)(sign | half);
    }
    // Values below 2^-25 are less than half the smallest subnormal and become zero. Exactly 2^-25
    // passes this test, but ties to even further down and also ends as zero.
    if (exponent < -25 || magnitude == 0) return sign;
    // Subnormal: value / 2^-24, rounded to nearest even.
    const int shift = -exponent - 14 + 13;  // from the 24-bit mantissa down to units of 2^-24
    // For 2^-24 the shift is 24 - 14 + 13 = 23, which leaves half = 1 and no remainder. Rounding
    // up from 0x3FF gives 0x400, which is correctly the smallest normal half.
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1))) half++;
    return (uint16_t)(sign | half);
}

float HalfToFloat(uint16_t half) {
    const uint32_t exponent = (half >> 10) & 31, mantissa = half & 1023;
    float value;
    if (exponent == 0) {
        // Zero and subnormals have no leading 1 and count in units of 2^-24.
        value = std::ldexp((float)mantissa, -24);
    } else if (exponent == 31) {
        uint32_t bits = mantissa != 0 ? 0x7FC00000u : 0x7F800000u;
        std::memcpy(&value, &bits, 4);
    } else {
        // The 1024 restores the leading 1, and 25 is the exponent bias 15 plus the 10 mantissa
        // bits. For 0x3C00 this is 1024 * 2^-10 = 1.
        value = std::ldexp((float)(mantissa + 1024), (int)exponent - 25);
    }
    return (half & 0x8000) ? -value : value;
}

const char *FormatName(int format) {
    // The index is raylib's pixel format number, with slot 0 for anything out of range. New
    // entries must keep that order.
    static const char *const names[25] = {
        "UNKNOWN",   "GRAYSCALE", "GRAY_ALPHA", "R5G6B5",   "R8G8B8",   "R5G5B5A1",      "R4G4B4A4",
        "R8G8B8A8",  "R32",       "R32G32B32",  "R32G32B32A32", "R16",  "R16G16B16",     "R16G16B16A16",
        "DXT1_RGB",  "DXT1_RGBA", "DXT3_RGBA",  "DXT5_RGBA", "ETC1_RGB", "ETC2_RGB",     "ETC2_RGBA",
        "PVRT_RGB",  "PVRT_RGBA", "ASTC_4x4_RGBA", "ASTC_8x8_RGBA"};
    return (format >= 1 && format <= 24) ? names[format] : names[0];
}

// Produces tightly packed rows in the target format. The result is either the caller's own data or
// session.scratch, so it must be handed to the device before the next PrepareUpload or read-back
// reuses the scratch buffer. data must be non-null and cover the given rows.
const void *PrepareUpload(Session &session, const void *data, int rlFormat, unsigned long long rowBytes,
                          PixelFormat target, int width, int rows) {
    const FormatDescription d = Describe(rlFormat);
    // Padded rows cannot take this shortcut even when the format matches, because the device calls
    // receive no row pitch and expect tight rows.
    if (target == d.format && rowBytes == (unsigned long long)d.bytesPerPixel * (unsigned long long)width && d.direct) {
        return data;
    }
    const size_t texel = (size_t)BytesPerTexel(target);
    session.scratch.resize(texel * (size_t)width * (size_t)rows);
    const uint8_t *source = static_cast<const uint8_t *>(data);
    for (int r = 0; r < rows; r++) {
        const uint8_t *in = source + (size_t)r * rowBytes;
        uint8_t *out = session.scratch.data() + (size_t)r * texel * (size_t)width;
        // The route through floats handles updates whose format differs from the texture's, and
        // packed 16-bit pixels that need unpacking. The cheaper branches below only drop row
        // padding or add an alpha channel.
        if (target != d.format || (!d.direct && (rlFormat == 3 || rlFormat == 5 || rlFormat == 6))) {
            float v[4];
            for (int x = 0; x < width; x++) {
                DecodeRaylib(rlFormat, in + (size_t)x * d.bytesPerPixel, v);
                EncodeDevice(target, v, out + (size_t)x * texel);
            }
        } else if (d.direct) {
            // Copies only the pixel bytes, leaving the padding behind. With one byte per pixel,
            // width 3 and rowBytes 4, three bytes are copied and the fourth is skipped.
            std::memcpy(out, in, (size_t)d.bytesPerPixel * (size_t)width);
        } else if (rlFormat == 4) {
            for (int x = 0; x < width; x++) {
                std::memcpy(out + 4 * x, in + 3 * x, 3);
                out[4 * x + 3] = 255;
            }
        } else if (rlFormat == 9) {
            const float one = 1.0f;
            for (int x = 0; x < width; x++) {
                std::memcpy(out + 16 * x, in + 12 * x, 12);
                std::memcpy(out + 16 * x + 12, &one, 4);
            }
        } else if (rlFormat == 12) {
            for (int x = 0; x < width; x++) {
                std::memcpy(out + 8 * x, in + 6 * x, 6);
                // 0x3C00 is 1.0 as a half float, so the added alpha is opaque.
                Write16(out + 8 * x + 6, 0x3C00);
            }
        }
    }
    return session.scratch.data();
}

// Conversion is put off until the texture is resolved for use, so several updates or draws into it
// in between cost a single conversion.
void RefreshCompanion(Session &session, TextureObject &texture) {
    if (texture.companion == 0 || !texture.companionStale) return;
    StatsRecord &stats = Stats();
    stats.grayConversions++;
    stats.grayTexels += (uint64_t)texture.width * (uint64_t)texture.height;
    session.device->ConvertTexture(texture.texture, texture.companion, texture.swizzle);
    // The mipmaps must come after the conversion, since they are filtered from the companion's
    // base level that it has just written.
    if (texture.levels > 1) session.device->GenerateMipmaps(texture.companion);
    texture.companionStale = false;
}

// Turns a texture name into what a draw may sample. Every early return leaves binding.texture at
// its default, so unknown names, depth textures and incomplete textures are not bound and cause no
// error.
TextureBinding ResolveTexture(Session &session, uint32_t name) {
    TextureBinding binding;
    binding.sampler.maxAnisotropy = 1;
    if (name == 0 || name >= session.textures.size()) return binding;
    TextureObject &texture = session.textures[name];
    if (!texture.alive || !texture.named || texture.texture == 0 || texture.depth) return binding;
    binding.sampler = texture.sampler;
    // The sampler is already filled in here, but the texture is withheld, matching GL's refusal to
    // sample an incomplete texture.
    if (!texture.complete) return binding;
    if (texture.companion != 0) {
        RefreshCompanion(session, texture);
        binding.texture = texture.companion;
    } else {
        binding.texture = texture.texture;
    }
    return binding;
}

// Called after a draw into the framebuffer: the attached gray textures have new contents that
// their companions do not show yet. The stored names are checked again because a texture may no
// longer have a companion.
void MarkCompanionsStale(Session &session, const FramebufferObject &framebuffer) {
    for (uint32_t i = 0; i < framebuffer.companionCount; i++) {
        const uint32_t name = framebuffer.companionTextures[i];
        if (name < session.textures.size() && session.textures[name].companion != 0) {
            session.textures[name].companionStale = true;
        }
    }
}

namespace emu {

void rlActiveTextureSlot(int slot) {
    Session *session = LiveTextureSession();
    if (session != nullptr && slot >= 0 && slot < kTextureUnits) session->activeUnit = (uint32_t)slot;
}

// Binding 0 unbinds, while an unknown id leaves the previous binding in place.
void rlEnableTexture(unsigned int id) {
    Session *session = LiveTextureSession();
    if (session == nullptr || (id != 0 && !ValidTexture(*session, id))) return;
    session->units[session->activeUnit].texture2D = id;
}

void rlDisableTexture() {
    Session *session = LiveTextureSession();
    if (session != nullptr) ClearUnit2D(*session);
}

void rlEnableTextureCubemap(unsigned int id) {
    Session *session = LiveTextureSession();
    // Nonzero ids are ignored, since rlLoadTextureCubemap never hands one out.
    if (session != nullptr && id == 0) session->units[session->activeUnit].cubeMap = 0;
}

void rlDisableTextureCubemap() {
    Session *session = LiveTextureSession();
    if (session != nullptr) session->units[session->activeUnit].cubeMap = 0;
}

void rlCubemapParameters(unsigned int, int, int) { rlDisableTextureCubemap(); }

// The returned name is the index of the new entry in session->textures, with 0 meaning failure.
// data may be null for an empty texture; otherwise it holds all levels back to back without row
// padding.
unsigned int rlLoadTexture(const void *data, int width, int height, int format, int mipmapCount) {
    Session *session = LiveTextureSession();
    if (session == nullptr) return 0;
    // This happens before any validation, so even a failed load leaves the active unit unbound.
    ClearUnit2D(*session);
    if (format >= 14 && format <= 24) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            TraceLog(LOG_WARNING, "RHI: compressed texture formats (%s) are not supported", FormatName(format));
        }
        return 0;
    }
    const FormatDescription d = Describe(format);
    if (!d.supported) {
        TraceLog(LOG_WARNING, "TEXTURE: Current format not supported (%i)", format);
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture");
        return 0;
    }
    if (width < 1 || height < 1 || (uint32_t)std::max(width, height) > session->caps.maxTextureSize) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture (%ix%i)", width, height);
        return 0;
    }
    // The setting outlives this call: rlUpdateTexture reads it to work out how source rows are
    // padded.
    session->unpackAlignment = 1;
    // The request is clamped between 1 and the full chain, so a mipmapCount of 0 gives one level.
    const int levels =
        std::max(width, height) == 1 ? 1 : std::min(std::max(mipmapCount, 1), FullMipChain(width, height));
    const bool swizzled = session->caps.textureSwizzle;
    TextureInfo info;
    info.width = width;
    info.height = height;
    info.levels = levels;
    info.format = d.format;
    // A device with component swizzles spreads gray by itself. Otherwise the texture is created
    // plain and a companion further down takes over that job.
    info.swizzle = swizzled ? d.swizzle : Swizzle::None;
    const unsigned long long rowBytes = (unsigned long long)d.bytesPerPixel * (unsigned long long)width;
    const void *initial = data != nullptr ? PrepareUpload(*session, data, format, rowBytes, d.format, width, height) : nullptr;
    const uint32_t id = session->device->CreateTexture(info, initial);
    if (id == 0) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load texture");
        return 0;
    }
    if (data != nullptr && levels > 1) {
        const uint8_t *source = static_cast<const uint8_t *>(data);
        for (int level = 1; level < levels; level++) {
            const size_t previous = (size_t)std::max(width >> (level - 1), 1) * (size_t)std::max(height >> (level - 1), 1);
            // Advances past the previous level's tightly packed pixels. For a 4x2 texture at 4
            // bytes per pixel, level 1 (2x1) starts at byte 32 and level 2 (1x1) at byte 40.
            source += previous * (size_t)d.bytesPerPixel;
            const int lw = std::max(width >> level, 1), lh = std::max(height >> level, 1);
            const void *rows =
                PrepareUpload(*session, source, format, (unsigned long long)lw * d.bytesPerPixel, d.format, lw, lh);
            session->device->UpdateTexture(id, level, Rect{0, 0, lw, lh}, rows);
        }
    }
    // Without source pixels nothing has filled the added alpha channel, so a clear makes it opaque
    // on every level.
    if (data == nullptr && d.expand) ClearOpaque(*session, id, levels);

    TextureObject entry;
    entry.alive = entry.named = true;
    entry.texture = id;
    entry.format = d.format;
    // The swizzle is stored even when the device cannot apply it, because RefreshCompanion needs
    // it for the conversion.
    entry.swizzle = d.swizzle;
    entry.opaque = d.expand;
    entry.width = width;
    entry.height = height;
    entry.levels = levels;
    entry.rlFormat = format;
    // The default filters follow the requested count, not the clamped one. A partial chain
    // therefore starts with a mipmap filter and counts as incomplete until the filter is changed
    // or the chain is generated.
    entry.glMinFilter = mipmapCount < 2 ? glenum::kNearest : kLinearMipmapLinear;
    entry.glMagFilter = mipmapCount < 2 ? glenum::kNearest : kLinear;
    UpdateSampler(entry);
    // Size and levels must already be in the entry, since CreateCompanion copies them from it.
    if (d.swizzle != Swizzle::None && !swizzled) entry.companion = CreateCompanion(*session, entry);
    entry.companionStale = entry.companion != 0;
    // The vector may reallocate here, so no reference to a TextureObject may be held across a
    // load.
    session->textures.push_back(entry);
    const unsigned int name = (unsigned int)(session->textures.size() - 1);
    TraceLog(LOG_INFO, "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)", name, width, height,
             FormatName(format), mipmapCount);
    return name;
}

unsigned int rlLoadTextureDepth(int width, int height, bool useRenderBuffer) {
    Session *session = LiveTextureSession();
    if (session == nullptr || width < 1 || height < 1) return 0;
    TextureInfo info;
    info.width = width;
    info.height = height;
    info.format = PixelFormat::Depth;
    const uint32_t id = session->device->CreateTexture(info, nullptr);
    if (id == 0) {
        TraceLog(LOG_WARNING, "TEXTURE: Failed to load depth %s", useRenderBuffer ? "renderbuffer" : "texture");
        return 0;
    }
    // Renderbuffers and textures live in separate tables with separate numbering, so the same
    // number can name one of each.
    if (useRenderBuffer) {
        RenderbufferObject entry;
        entry.alive = entry.named = true;
        entry.texture = id;
        entry.width = width;
        entry.height = height;
        session->renderbuffers.push_back(entry);
        const unsigned int name = (unsigned int)(session->renderbuffers.size() - 1);
        TraceLog(LOG_INFO, "TEXTURE: [ID %i] Depth renderbuffer loaded successfully (%i bits)", name, 32);
        return name;
    }
    TextureObject entry;
    entry.alive = entry.named = true;
    entry.texture = id;
    entry.width = width;
    entry.height = height;
    entry.format = PixelFormat::Depth;
    entry.depth = true;
    entry.glWrapS = entry.glWrapT = kClampToEdge;
    UpdateSampler(entry);
    session->textures.push_back(entry);
    ClearUnit2D(*session);
    TraceLog(LOG_INFO, "TEXTURE: Depth texture loaded successfully");
    return (unsigned int)(session->textures.size() - 1);
}

unsigned int rlLoadTextureCubemap(const void *, int, int, int) {
    Session *session = LiveTextureSession();
    if (session != nullptr) session->units[session->activeUnit].cubeMap = 0;
    TraceLog(LOG_WARNING, "TEXTURE: Cubemap textures are not supported by the native graphics backend");
    TraceLog(LOG_WARNING, "TEXTURE: Failed to load cubemap texture");
    return 0;
}

void rlUpdateTexture(unsigned int id, int offsetX, int offsetY, int width, int height, int format, const void *data) {
    Session *session = LiveTextureSession();
    if (session == nullptr) return;
    // Id 0 only unbinds, though an unsupported format is still reported.
    if (id == 0) {
        ClearUnit2D(*session);
        if (!Describe(format).supported) {
            TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Failed to update for current texture format (%i)", 0, format);
        }
        return;
    }
    if (!ValidTexture(*session, id)) return;
    // The texture stays bound after an update; unlike the parameter and mipmap calls, nothing
    // below clears the unit.
    session->units[session->activeUnit].texture2D = id;
    const FormatDescription d = Describe(format);
    if (!d.supported) {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Failed to update for current texture format (%i)", id, format);
        return;
    }
    TextureObject &texture = session->textures[id];
    // An update that does not fit entirely is dropped, not clipped: offset 200 with width 100 on a
    // 256-wide texture does nothing. The 64-bit sum keeps offset plus width from overflowing.
    if (texture.texture == 0 || texture.depth || data == nullptr || width < 1 || height < 1 || offsetX < 0 ||
        offsetY < 0 || (int64_t)offsetX + width > texture.width || (int64_t)offsetY + height > texture.height) {
        return;
    }
    const unsigned long long alignment = (unsigned long long)std::max(session->unpackAlignment, 1);
    unsigned long long rowBytes = (unsigned long long)width * (unsigned long long)d.bytesPerPixel;
    // Rounds the row size up to the unpack alignment. Three RGB8 pixels take 9 bytes, and with
    // alignment 4 each source row is 12 bytes apart.
    rowBytes = (rowBytes + alignment - 1) / alignment * alignment;
    // The target is the format the texture was created with, so the caller's format may differ and
    // gets converted.
    const void *rows = PrepareUpload(*session, data, format, rowBytes, texture.format, width, height);
    session->device->UpdateTexture(texture.texture, 0, Rect{offsetX, offsetY, width, height}, rows);
    if (texture.companion != 0) texture.companionStale = true;
}

void rlUnloadTexture(unsigned int id) {
    Session *session = LiveTextureSession();
    if (session != nullptr) DeleteTextureName(*session, id);
}

void rlTextureParameters(unsigned int id, int param, int value) {
    Session *session = LiveTextureSession();
    if (session == nullptr) return;
    if (!ValidTexture(*session, id)) {
        ClearUnit2D(*session);
        return;
    }
    session->units[session->activeUnit].texture2D = id;
    TextureObject &texture = session->textures[id];
    // Every call starts from no anisotropy, so a later wrap or filter change drops it.
    texture.requestedAnisotropy = 1.0f;
    const uint32_t v = (uint32_t)value;
    switch (param) {
    case kWrapS:
    case kWrapT:
        // Values outside the accepted set leave the old setting alone, as GL does when it rejects
        // an enum. The filter cases below follow the same rule.
        if (v == glenum::kRepeat || v == kClampToEdge || v == kClampToBorder || v == kMirroredRepeat ||
            v == kMirrorClampExt || v == kMirrorClampToEdge) {
            (param == kWrapS ? texture.glWrapS : texture.glWrapT) = v;
        }
        break;
    case kMagFilter:
        if (v == glenum::kNearest || v == kLinear) texture.glMagFilter = v;
        break;
    case kMinFilter:
        if (v == glenum::kNearest || v == kLinear || (v >= kNearestMipmapNearest && v <= kLinearMipmapLinear)) {
            texture.glMinFilter = v;
        }
        break;
    case kAnisotropy:
        if (value > 16) TraceLog(LOG_WARNING, "GL: Maximum anisotropic filter level supported is %iX", 16);
        // Values above 16 are stored as given after the warning; UpdateSampler applies the cap.
        if (value >= 1) texture.requestedAnisotropy = (float)value;
        break;
    // The bias arrives in hundredths, so 150 means 1.5 levels.
    case kMipmapBias: texture.glLodBias = (float)value / 100.0f; break;
    default: break;
    }
    UpdateSampler(texture);
    ClearUnit2D(*session);
}

void rlGenTextureMipmaps(unsigned int id, int width, int height, int format, int *mipmaps) {
    (void)format;
    Session *session = LiveTextureSession();
    if (session == nullptr) return;
    if (ValidTexture(*session, id)) {
        session->units[session->activeUnit].texture2D = id;
        TextureObject &texture = session->textures[id];
        bool generate = texture.texture != 0 && !texture.depth;
        const int chain = FullMipChain(texture.width, texture.height);
        // A texture's level count is fixed at creation, so a short chain needs a new device
        // texture. The name stays the same while the handle behind it is replaced.
        if (generate && texture.levels < chain) {
            TextureInfo info;
            info.width = texture.width;
            info.height = texture.height;
            info.levels = chain;
            info.format = texture.format;
            info.swizzle = session->caps.textureSwizzle ? texture.swizzle : Swizzle::None;
            const uint32_t replacement = session->device->CreateTexture(info, nullptr);
            if (replacement == 0) {
                TraceLog(LOG_WARNING, "RHI: mipmap storage could not be created (%ix%i)", texture.width, texture.height);
                // The old texture is kept untouched and generation is skipped, but the count is
                // still reported through mipmaps below.
                generate = false;
            } else {
                RenderTargets source;
                source.colors[0] = texture.texture;
                source.colorCount = 1;
                // The base level has to be copied before the old texture is destroyed on the next
                // line.
                session->device->CopyToTexture(source, Rect{0, 0, texture.width, texture.height}, replacement, 0, 0, 0);
                session->device->DestroyTexture(texture.texture);
                texture.texture = replacement;
                texture.levels = chain;
                if (texture.companion != 0) {
                    session->device->DestroyTexture(texture.companion);
                    // The new level count must be set first, because CreateCompanion copies it. If
                    // creation fails, the companion becomes 0 and the texture is sampled
                    // unswizzled.
                    texture.companion = CreateCompanion(*session, texture);
                }
                session->textureGeneration++;
            }
        }
        if (generate) {
            Stats().mipmaps++;
            session->device->GenerateMipmaps(texture.texture);
            if (texture.companion != 0) texture.companionStale = true;
            // The level count may have grown, which can turn an incomplete texture into a complete
            // one.
            UpdateSampler(texture);
        }
    } else if (id == 0) {
        ClearUnit2D(*session);
    }
    const int largest = std::max(width, height);
    // The count comes from the width and height passed in, and is written even when the id was not
    // valid. A largest side of 100 gives 1 + floor(6.64) = 7.
    if (mipmaps != nullptr && largest > 0) {
        *mipmaps = 1 + (int)std::floor(std::log((double)largest) / std::log(2.0));
        TraceLog(LOG_INFO, "TEXTURE: [ID %i] Mipmaps generated automatically, total: %i", id, *mipmaps);
    }
    ClearUnit2D(*session);
}

// Returns a calloc'd block that the caller must release with free. Null means no session, an
// unsupported format, an empty or oversized request, or failed allocation.
void *rlReadTexturePixels(unsigned int id, int width, int height, int format) {
    Session *session = LiveTextureSession();
    if (session == nullptr) return nullptr;
    const bool valid = ValidTexture(*session, id);
    if (id == 0 || valid) session->units[session->activeUnit].texture2D = id;
    session->packAlignment = 1;
    const FormatDescription d = Describe(format);
    if (!d.supported) {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Data retrieval not suported for pixel format (%i)", id, format);
        ClearUnit2D(*session);
        return nullptr;
    }
    if (width < 1 || height < 1) {
        ClearUnit2D(*session);
        return nullptr;
    }
    // Sized in 64 bits: a product past size_t (or the int range raylib works in) gives no buffer.
    const uint64_t size = (uint64_t)d.bytesPerPixel * (uint64_t)width * (uint64_t)height;
    // Zeroed memory matters because an invalid id, a failed read or a request larger than the
    // texture leaves some or all of the block unwritten.
    uint8_t *result = size <= (uint64_t)INT32_MAX ? static_cast<uint8_t *>(std::calloc((size_t)size, 1)) : nullptr;
    if (result != nullptr && valid) {
        // Reads the texture itself and never its companion, so gray values are still in red, where
        // EncodeRaylib looks for them.
        const TextureObject &texture = session->textures[id];
        if (texture.texture != 0 && !texture.depth) {
            const int w = std::min(texture.width, width), h = std::min(texture.height, height);
            const size_t texel = (size_t)BytesPerTexel(texture.format);
            session->scratch.resize(texel * (size_t)w * (size_t)h);
            if (session->device->ReadTexture(texture.texture, 0, Rect{0, 0, w, h}, session->scratch.data())) {
                const bool copy = texture.format == d.format && d.direct;
                for (int r = 0; r < h; r++) {
                    const uint8_t *in = session->scratch.data() + (size_t)r * texel * (size_t)w;
                    // Output rows are spaced by the requested width, while the input rows are
                    // spaced by the clipped width w. Mixing the two would skew the image whenever
                    // the request is wider than the texture.
                    uint8_t *out = result + (size_t)r * (size_t)d.bytesPerPixel * (size_t)width;
                    if (copy) {
                        std::memcpy(out, in, (size_t)d.bytesPerPixel * (size_t)w);
                        continue;
                    }
                    float v[4];
                    for (int x = 0; x < w; x++) {
                        DecodeDevice(texture.format, in + (size_t)x * texel, v);
                        EncodeRaylib(format, v, out + (size_t)x * d.bytesPerPixel);
                    }
                }
            }
        }
    }
    ClearUnit2D(*session);
    return result;
}

}  // namespace emu

}  // namespace infra::rhi
