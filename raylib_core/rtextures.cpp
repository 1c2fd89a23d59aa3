// Images in CPU memory (load, convert, resize, draw into), textures and
// render textures on the GPU, texture drawing and colour helpers.
#include <climits>
#include "infra/files/atomic_file.h"
#include "raylib_core/internal.h"
#include "raylib_core/raylib.h"
#include "raylib_core/raymath.h"
#include "raylib_core/rlgl.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Largest image a file may decode to: a side of 16384 pixels and 256 MiB.
constexpr int kMaxImageSide = 16384;
// Counts decoded bytes, not file bytes. An 8192x8192 image with four channels is exactly 256 MiB
// and still passes; one more row would not.
constexpr unsigned long long kMaxImageBytes = 256ull * 1024 * 1024;

// Width, height and decoded channels from a PNG's leading header chunk.
bool PngHeaderSize(const unsigned char *data, int size, int *width, int *height, int *channels) {
    // The layout read here: 8 signature bytes, 4 of chunk length, the chunk name at 12, width at
    // 16, height at 20 and colour type at 25. That makes 26 bytes the least that can be read.
    static const unsigned char kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (data == nullptr || size < 26 || memcmp(data, kSignature, 8) != 0 || memcmp(data + 12, "IHDR", 4) != 0) return false;
    // Big-endian read. Values above INT32_MAX are capped, not wrapped to negative, so they still
    // fail the side limit.
    auto be32 = [data](int at) {
        unsigned int v = ((unsigned int)data[at] << 24) | ((unsigned int)data[at + 1] << 16) | ((unsigned int)data[at + 2] << 8) | data[at + 3];
        return v > (unsigned int)INT32_MAX ? INT32_MAX : (int)v;
    };
    *width = be32(16);
    *height = be32(20);
    // Type 0 is gray, 2 RGB and 4 gray with alpha. The rest, palette and RGBA among them, count as
    // four channels, the largest size a pixel can decode to.
    const int colorType = data[25];
    *channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    return true;
}

// Below this alpha a one-bit alpha channel reads as transparent.
constexpr float kPixelformatAlphaThreshold = 50.0f;

// Moves the exponent bias from 127 to 15 and keeps the top 10 of 23 mantissa bits. For 1.0 the
// exponent becomes 15 and the result 0x3c00. Values too large become infinity, and values too
// small become a zero that keeps its sign.
unsigned short FloatToHalf(float x) {
    unsigned int bits;
    memcpy(&bits, &x, sizeof(bits));
    unsigned int sign = (bits >> 16) & 0x8000u;
    int exponent = (int)((bits >> 23) & 0xffu) - 127 + 15;
    unsigned int mantissa = bits & 0x7fffffu;
    // Infinity and NaN share the top exponent. The extra mantissa bit keeps a NaN from turning
    // into infinity when its low bits are dropped.
    if (((bits >> 23) & 0xffu) == 0xffu) return (unsigned short)(sign | 0x7c00u | (mantissa ? 0x200u : 0u));
    if (exponent >= 31) return (unsigned short)(sign | 0x7c00u);
    // Subnormal halves have no implied leading 1, so it is made explicit and shifted into place.
    // For 2^-24 the exponent is -9 and the shift 23, leaving 1, the smallest half. At -10 the
    // rounding bit can still lift the result to 1; below that nothing remains.
    if (exponent <= 0) {
        if (exponent < -10) return (unsigned short)sign;
        mantissa |= 0x800000u;
        unsigned int shift = (unsigned int)(14 - exponent);
        unsigned int half = mantissa >> shift;
        if ((mantissa >> (shift - 1)) & 1u) half += 1;  // round half up
        return (unsigned short)(sign | half);
    }
    unsigned int half = sign | ((unsigned int)exponent << 10) | (mantissa >> 13);
    // The carry also handles the top end: 65520 starts as 0x7bff and rounds to 0x7c00, which is
    // infinity.
    if (mantissa & 0x1000u) half += 1;  // round half up; a carry correctly bumps the exponent
    return (unsigned short)half;
}

// The reverse of FloatToHalf, and exact, since each half value fits in a float.
float HalfToFloat(unsigned short h) {
    unsigned int sign = ((unsigned int)h & 0x8000u) << 16;
    unsigned int exponent = ((unsigned int)h >> 10) & 0x1fu;
    unsigned int mantissa = (unsigned int)h & 0x3ffu;
    unsigned int bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else {
            exponent = 127 - 15 + 1;
            // Normalises a subnormal by shifting until the implied bit appears and lowering the
            // exponent each time. A mantissa of 1 takes 10 shifts, from 113 down to 103, which is
            // 2^-24.
            while ((mantissa & 0x400u) == 0) {
                mantissa <<= 1;
                exponent--;
            }
            mantissa &= 0x3ffu;
            bits = sign | (exponent << 23) | (mantissa << 13);
        }
    } else if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

// Turns 0..1 into a byte by truncation, so 0.5 gives 127. The negated comparison also sends NaN to
// 0, and limiting the range first matters because converting an out-of-range float to a byte is
// undefined.
unsigned char ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return (unsigned char)(v * 255.0f);
}

int BytesPerPixel(int format) { return GetPixelDataSize(1, 1, format); }

// Every pixel of an uncompressed image as four floats in 0..1 (float formats unclamped).
Vector4 *LoadImageNormalized(Image image) {
    // The caller releases this buffer with RL_FREE. It takes 16 bytes per pixel, four times the
    // size of an RGBA8 image.
    Vector4 *pixels = (Vector4 *)RL_MALLOC((size_t)image.width * image.height * sizeof(Vector4));
    const unsigned char *data = (const unsigned char *)image.data;
    const float *fdata = (const float *)image.data;
    const unsigned short *hdata = (const unsigned short *)image.data;
    int count = image.width * image.height;
    for (int i = 0; i < count; i++) {
        // Formats without alpha keep this 1, so they read as opaque.
        Vector4 p = { 0.0f, 0.0f, 0.0f, 1.0f };
        switch (image.format) {
        case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: p.x = p.y = p.z = data[i] / 255.0f; break;
        case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
            p.x = p.y = p.z = data[2 * i] / 255.0f;
            p.w = data[2 * i + 1] / 255.0f;
            break;
        case PIXELFORMAT_UNCOMPRESSED_R5G6B5: {
            // Five bits for red, six for green, five for blue, from the top down. Dividing by the
            // largest field value, 31 or 63, maps a full field to exactly 1.
            unsigned short v = ((const unsigned short *)data)[i];
            p.x = (float)((v >> 11) & 0x1f) / 31.0f;
            p.y = (float)((v >> 5) & 0x3f) / 63.0f;
            p.z = (float)(v & 0x1f) / 31.0f;
        } break;
        case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: {
            unsigned short v = ((const unsigned short *)data)[i];
            p.x = (float)((v >> 11) & 0x1f) / 31.0f;
            p.y = (float)((v >> 6) & 0x1f) / 31.0f;
            p.z = (float)((v >> 1) & 0x1f) / 31.0f;
            p.w = (v & 0x1) ? 1.0f : 0.0f;
        } break;
        case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: {
            unsigned short v = ((const unsigned short *)data)[i];
            p.x = (float)((v >> 12) & 0xf) / 15.0f;
            p.y = (float)((v >> 8) & 0xf) / 15.0f;
            p.z = (float)((v >> 4) & 0xf) / 15.0f;
            p.w = (float)(v & 0xf) / 15.0f;
        } break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
            p.x = data[3 * i] / 255.0f;
            p.y = data[3 * i + 1] / 255.0f;
            p.z = data[3 * i + 2] / 255.0f;
            break;
        case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
            p.x = data[4 * i] / 255.0f;
            p.y = data[4 * i + 1] / 255.0f;
            p.z = data[4 * i + 2] / 255.0f;
            p.w = data[4 * i + 3] / 255.0f;
            break;
        // One-channel float formats fill red only, unlike the grayscale ones, which repeat their
        // value in all three channels.
        case PIXELFORMAT_UNCOMPRESSED_R32: p.x = fdata[i]; p.y = p.z = 0.0f; break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32: p.x = fdata[3 * i]; p.y = fdata[3 * i + 1]; p.z = fdata[3 * i + 2]; break;
        case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32:
            p.x = fdata[4 * i]; p.y = fdata[4 * i + 1]; p.z = fdata[4 * i + 2]; p.w = fdata[4 * i + 3];
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16: p.x = HalfToFloat(hdata[i]); p.y = p.z = 0.0f; break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16:
            p.x = HalfToFloat(hdata[3 * i]); p.y = HalfToFloat(hdata[3 * i + 1]); p.z = HalfToFloat(hdata[3 * i + 2]);
            break;
        case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
            p.x = HalfToFloat(hdata[4 * i]); p.y = HalfToFloat(hdata[4 * i + 1]);
            p.z = HalfToFloat(hdata[4 * i + 2]); p.w = HalfToFloat(hdata[4 * i + 3]);
            break;
        default: break;
        }
        pixels[i] = p;
    }
    return pixels;
}

// The counterpart of LoadImageNormalized: index counts pixels, and each case multiplies it by the
// format's channel count. An unknown format writes nothing.
void WritePixelNormalized(void *dst, int index, const Vector4 &p, int format) {
    unsigned char *d = (unsigned char *)dst;
    float *f = (float *)dst;
    unsigned short *h = (unsigned short *)dst;
    // Luma weights that add up to 1, so white stays at full value. Only the one-channel and
    // gray-alpha formats use it.
    float gray = p.x * 0.299f + p.y * 0.587f + p.z * 0.114f;
    switch (format) {
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: d[index] = ToByte(gray); break;
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
        d[2 * index] = ToByte(gray);
        d[2 * index + 1] = ToByte(p.w);
        break;
    case PIXELFORMAT_UNCOMPRESSED_R5G6B5: {
        // Packed formats round to the nearest step, because with so few levels truncation would
        // darken visibly: 0.5 * 31 = 15.5 becomes 16. The clamp keeps a field from running over
        // into its neighbour's bits.
        unsigned int r = (unsigned int)roundf(Clamp(p.x, 0.0f, 1.0f) * 31.0f);
        unsigned int g = (unsigned int)roundf(Clamp(p.y, 0.0f, 1.0f) * 63.0f);
        unsigned int b = (unsigned int)roundf(Clamp(p.z, 0.0f, 1.0f) * 31.0f);
        h[index] = (unsigned short)((r << 11) | (g << 5) | b);
    } break;
    case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1: {
        unsigned int r = (unsigned int)roundf(Clamp(p.x, 0.0f, 1.0f) * 31.0f);
        unsigned int g = (unsigned int)roundf(Clamp(p.y, 0.0f, 1.0f) * 31.0f);
        unsigned int b = (unsigned int)roundf(Clamp(p.z, 0.0f, 1.0f) * 31.0f);
        // One bit of alpha: 50 / 255 is about 0.196, and alpha has to be above that to count as
        // opaque.
        unsigned int a = (p.w > kPixelformatAlphaThreshold / 255.0f) ? 1u : 0u;
        h[index] = (unsigned short)((r << 11) | (g << 6) | (b << 1) | a);
    } break;
    case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: {
        unsigned int r = (unsigned int)roundf(Clamp(p.x, 0.0f, 1.0f) * 15.0f);
        unsigned int g = (unsigned int)roundf(Clamp(p.y, 0.0f, 1.0f) * 15.0f);
        unsigned int b = (unsigned int)roundf(Clamp(p.z, 0.0f, 1.0f) * 15.0f);
        unsigned int a = (unsigned int)roundf(Clamp(p.w, 0.0f, 1.0f) * 15.0f);
        h[index] = (unsigned short)((r << 12) | (g << 8) | (b << 4) | a);
    } break;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8:
        d[3 * index] = ToByte(p.x);
        d[3 * index + 1] = ToByte(p.y);
        d[3 * index + 2] = ToByte(p.z);
        break;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8:
        d[4 * index] = ToByte(p.x);
        d[4 * index + 1] = ToByte(p.y);
        d[4 * index + 2] = ToByte(p.z);
        d[4 * index + 3] = ToByte(p.w);
        break;
    // A single float channel gets the luma of the colour, so converting RGB to R32 yields
    // brightness, not the red channel.
    case PIXELFORMAT_UNCOMPRESSED_R32: f[index] = gray; break;
    case PIXELFORMAT_UNCOMPRESSED_R32G32B32: f[3 * index] = p.x; f[3 * index + 1] = p.y; f[3 * index + 2] = p.z; break;
    case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32:
        f[4 * index] = p.x; f[4 * index + 1] = p.y; f[4 * index + 2] = p.z; f[4 * index + 3] = p.w;
        break;
    case PIXELFORMAT_UNCOMPRESSED_R16: h[index] = FloatToHalf(gray); break;
    case PIXELFORMAT_UNCOMPRESSED_R16G16B16:
        h[3 * index] = FloatToHalf(p.x); h[3 * index + 1] = FloatToHalf(p.y); h[3 * index + 2] = FloatToHalf(p.z);
        break;
    case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16:
        h[4 * index] = FloatToHalf(p.x); h[4 * index + 1] = FloatToHalf(p.y);
        h[4 * index + 2] = FloatToHalf(p.z); h[4 * index + 3] = FloatToHalf(p.w);
        break;
    default: break;
    }
}

bool IsUncompressed(int format) {
    // Depends on the enum keeping its uncompressed formats in one unbroken run from GRAYSCALE to
    // R16G16B16A16.
    return format >= PIXELFORMAT_UNCOMPRESSED_GRAYSCALE && format <= PIXELFORMAT_UNCOMPRESSED_R16G16B16A16;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- pixel helpers

int GetPixelDataSize(int width, int height, int format) {
    // Negative sizes count as empty. Unknown formats keep 0 bits per pixel and also give 0.
    if (width < 0 || height < 0) return 0;
    int bpp = 0;
    switch (format) {
    case PIXELFORMAT_UNCOMPRESSED_GRAYSCALE: bpp = 8; break;
    case PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA:
    case PIXELFORMAT_UNCOMPRESSED_R5G6B5:
    case PIXELFORMAT_UNCOMPRESSED_R5G5B5A1:
    case PIXELFORMAT_UNCOMPRESSED_R4G4B4A4: bpp = 16; break;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8A8: bpp = 32; break;
    case PIXELFORMAT_UNCOMPRESSED_R8G8B8: bpp = 24; break;
    case PIXELFORMAT_UNCOMPRESSED_R32: bpp = 32; break;
    case PIXELFORMAT_UNCOMPRESSED_R32G32B32: bpp = 32 * 3; break;
    case PIXELFORMAT_UNCOMPRESSED_R32G32B32A32: bpp = 32 * 4; break;
    case PIXELFORMAT_UNCOMPRESSED_R16: bpp = 16; break;
    case PIXELFORMAT_UNCOMPRESSED_R16G16B16: bpp = 16 * 3; break;
    case PIXELFORMAT_UNCOMPRESSED_R16G16B16A16: bpp = 16 * 4; break;
    // Block formats are described by average bits per pixel: 4 here means a 4x4 block of 8 bytes,
    // 8 means a block of 16.
    case PIXELFORMAT_COMPRESSED_DXT1_RGB:
    case PIXELFORMAT_COMPRESSED_DXT1_RGBA:
    case PIXELFORMAT_COMPRESSED_ETC1_RGB:
    case PIXELFORMAT_COMPRESSED_ETC2_RGB:
    case PIXELFORMAT_COMPRESSED_PVRT_RGB:
    case PIXELFORMAT_COMPRESSED_PVRT_RGBA: bpp = 4; break;
    case PIXELFORMAT_COMPRESSED_DXT3_RGBA:
    case PIXELFORMAT_COMPRESSED_DXT5_RGBA:
    case PIXELFORMAT_COMPRESSED_ETC2_EAC_RGBA:
    case PIXELFORMAT_COMPRESSED_ASTC_4x4_RGBA: bpp = 8; break;
    case PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA: bpp = 2; break;
    default: break;
    }
    // The 64-bit cast on the first factor widens the whole product. A 16384x16384 image of 128
    // bits per pixel takes 4 GiB, more than an int can hold.
    long long bytes = (long long)width * height * bpp / 8;
    // Compressed formats store whole 4x4 blocks.
    if (width < 4 && height < 4) {
        if (format >= PIXELFORMAT_COMPRESSED_DXT1_RGB && format < PIXELFORMAT_COMPRESSED_DXT3_RGBA) bytes = 8;
        else if (format >= PIXELFORMAT_COMPRESSED_DXT3_RGBA && format < PIXELFORMAT_COMPRESSED_ASTC_8x8_RGBA) bytes = 16;
    }
    // Computed in 64 bits; a size an int cannot hold is reported as 0, never wrapped.
    return bytes > INT32_MAX ? 0 : (int)bytes;
}

// Wraps the address in a 1x1 image so that the format decoding lives in one place. Each call
// allocates and frees one Vector4, which adds up in loops over pixels. Compressed formats give
// transparent black.
Color GetPixelColor(void *srcPtr, int format) {
    Image one = { srcPtr, 1, 1, 1, format };
    if (!IsUncompressed(format)) return Color{ 0, 0, 0, 0 };
    Vector4 *p = LoadImageNormalized(one);
    Color c = { ToByte(p->x), ToByte(p->y), ToByte(p->z), ToByte(p->w) };
    RL_FREE(p);
    return c;
}

// Writes one pixel at dstPtr, which must have room for a whole pixel of the format. Compressed
// formats leave it untouched.
void SetPixelColor(void *dstPtr, Color color, int format) {
    if (!IsUncompressed(format)) return;
    Vector4 p = { color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f };
    WritePixelNormalized(dstPtr, 0, p, format);
}

// ---------------------------------------------------------------- images

Image LoadImage(const char *fileName) {
    Image image = {};
    int dataSize = 0;
    unsigned char *fileData = LoadFileData(fileName, &dataSize);
    if (fileData != nullptr) {
        image = LoadImageFromMemory(GetFileExtension(fileName), fileData, dataSize);
        UnloadFileData(fileData);
    }
    return image;
}

// Checks the claimed size first, then decodes through one of two paths: 8-bit channels for
// ordinary formats, floats for .hdr. An empty image reports failure, and on success the caller
// owns the pixels.
Image LoadImageFromMemory(const char *fileType, const unsigned char *fileData, int dataSize) {
    Image image = {};
    if (fileData == nullptr || dataSize <= 0) {
        TraceLog(LOG_WARNING, "IMAGE: Invalid file data");
        return image;
    }
    if (fileType == nullptr) {
        TraceLog(LOG_WARNING, "IMAGE: Data format not supported");
        return image;
    }
    const char *known[] = { ".png", ".jpg", ".jpeg", ".bmp", ".tga", ".gif", ".psd", ".pic", ".ppm", ".pgm" };
    bool supported = false;
    for (const char *ext : known) supported = supported || strcasecmp(fileType, ext) == 0;
    bool hdr = strcasecmp(fileType, ".hdr") == 0;
    // The header says what decoding would allocate: a file of a few bytes may
    // claim gigabytes, so sizes are checked before any pixel is decoded.
    int headerWidth = 0, headerHeight = 0, headerComp = 0;
    // Reads only the header and costs no pixel memory. Unsupported types skip it and are reported
    // further down.
    bool headerRead = (supported || hdr) && stbi_info_from_memory(fileData, dataSize, &headerWidth, &headerHeight, &headerComp) != 0;
    // The decoder's header reader refuses PNG images over 1 GiB itself; read
    // those sizes here so they are reported as too large, not as broken.
    if (!headerRead && strcasecmp(fileType, ".png") == 0) {
        headerRead = PngHeaderSize(fileData, dataSize, &headerWidth, &headerHeight, &headerComp);
    }
    if (headerRead) {
        // The product is formed in 64 bits. Two sides capped at INT32_MAX times four channels
        // still fit, so a huge claim cannot wrap to a small number. HDR pixels count four bytes
        // per channel.
        unsigned long long decoded = (unsigned long long)headerWidth * (unsigned long long)headerHeight * (unsigned long long)headerComp *
                                     (hdr ? sizeof(float) : 1u);
        // Both limits are needed: a 16384x16384 RGBA image passes the side check but would take 1
        // GiB, while a very long, thin image could stay under the byte limit.
        if (headerWidth > kMaxImageSide || headerHeight > kMaxImageSide || decoded > kMaxImageBytes) {
            TraceLog(LOG_WARNING, "IMAGE: Data too large to load (%ix%i, %llu bytes decoded)", headerWidth, headerHeight, decoded);
            return image;
        }
    }
    if (supported) {
        int comp = 0;
        // The final 0 asks for the channels the file has, so comp decides the format and gray
        // images stay one byte per pixel.
        image.data = stbi_load_from_memory(fileData, dataSize, &image.width, &image.height, &comp, 0);
        if (image.data != nullptr) {
            image.mipmaps = 1;
            if (comp == 1) image.format = PIXELFORMAT_UNCOMPRESSED_GRAYSCALE;
            else if (comp == 2) image.format = PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA;
            else if (comp == 3) image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8;
            else if (comp == 4) image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
        }
    } else if (hdr) {
        int comp = 0;
        image.data = stbi_loadf_from_memory(fileData, dataSize, &image.width, &image.height, &comp, 0);
        if (image.data != nullptr) {
            image.mipmaps = 1;
            // The float formats offered here have one, three or four channels; two have no match
            // and are refused.
            if (comp == 1) image.format = PIXELFORMAT_UNCOMPRESSED_R32;
            else if (comp == 3) image.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32;
            else if (comp == 4) image.format = PIXELFORMAT_UNCOMPRESSED_R32G32B32A32;
            else {
                TraceLog(LOG_WARNING, "IMAGE: HDR file format not supported");
                UnloadImage(image);
                // Emptied so that the released pointer does not look like a loaded image to the
                // check below.
                image = Image{};
            }
        }
    } else {
        TraceLog(LOG_WARNING, "IMAGE: Data format not supported");
        return image;
    }
    if (image.data != nullptr) {
        TraceLog(LOG_INFO, "IMAGE: Data loaded successfully (%ix%i | %s | %i mipmaps)", image.width, image.height,
                 rlGetPixelFormatName((unsigned int)image.format), image.mipmaps);
    } else {
        TraceLog(LOG_WARNING, "IMAGE: Failed to load image data");
        image = Image{};
    }
    return image;
}

// Reads the texture back from the GPU in its own format. Only the base level is returned, so
// mipmaps is 1 whatever the texture has.
Image LoadImageFromTexture(Texture2D texture) {
    Image image = {};
    if (texture.format < PIXELFORMAT_COMPRESSED_DXT1_RGB) {
        image.data = rlReadTexturePixels(texture.id, texture.width, texture.height, texture.format);
        if (image.data != nullptr) {
            image.width = texture.width;
            image.height = texture.height;
            image.format = texture.format;
            image.mipmaps = 1;
            TraceLog(LOG_INFO, "TEXTURE: [ID %i] Pixel data retrieved successfully", texture.id);
        } else {
            TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Failed to retrieve pixel data", texture.id);
        }
    } else {
        TraceLog(LOG_WARNING, "TEXTURE: [ID %i] Failed to retrieve compressed pixel data", texture.id);
    }
    return image;
}

Image LoadImageFromScreen(void) {
    // The framebuffer may have more pixels than the logical window: 800x600 at scale 2 reads back
    // 1600x1200.
    Vector2 scale = GetWindowScaleDPI();
    Image image = {};
    // A scaled size that an int cannot hold gives no pixels: converting it would be undefined.
    const double width = (double)GetScreenWidth() * (double)scale.x;
    const double height = (double)GetScreenHeight() * (double)scale.y;
    // Written as a negated range test so that NaN, for which each comparison is false, is rejected
    // as well.
    if (!(width >= 1.0 && width <= (double)INT_MAX && height >= 1.0 && height <= (double)INT_MAX)) return image;
    image.width = (int)width;
    image.height = (int)height;
    image.mipmaps = 1;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    image.data = rlReadScreenPixels(image.width, image.height);
    // A failed read resets the size too, so the caller does not see dimensions without pixels.
    if (image.data == nullptr) image = Image{};
    return image;
}

bool IsImageValid(Image image) {
    // Checks the fields only, not whether the buffer really has the size they describe.
    return image.data != nullptr && image.width > 0 && image.height > 0 && image.format > 0 && image.mipmaps > 0;
}

// Takes the struct by value, so the caller's copy still holds the old pointer afterwards and must
// not be used or released again.
void UnloadImage(Image image) { RL_FREE(image.data); }

// Encodes by the extension of fileName. The four 8-bit formats go to the encoder as they are;
// other formats are first converted to RGBA8 in a temporary buffer.
bool ExportImage(Image image, const char *fileName) {
    if (!IsImageValid(image) || fileName == nullptr) return false;
    int channels = 4;
    // Tells the temporary conversion from the caller's own pixels, which must not be released
    // here.
    bool allocated = false;
    unsigned char *imgData = (unsigned char *)image.data;
    if (image.format == PIXELFORMAT_UNCOMPRESSED_GRAYSCALE) channels = 1;
    else if (image.format == PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA) channels = 2;
    else if (image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8) channels = 3;
    else if (image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) channels = 4;
    else {
        imgData = (unsigned char *)LoadImageColors(image);
        allocated = true;
    }
    // Encoded whole in memory, then written through the atomic write: a disk
    // that fills up midway leaves no cut file behind, only the old one or none.
    std::vector<uint8_t> bytes;
    // The encoder calls this several times with successive pieces. It has no captures, so it
    // converts to the plain function pointer the library takes, and the vector arrives through
    // context.
    auto append = [](void *context, void *data, int size) {
        std::vector<uint8_t> &out = *(std::vector<uint8_t> *)context;
        out.insert(out.end(), (const uint8_t *)data, (const uint8_t *)data + size);
    };
    bool encoded = false;
    bool supported = true;
    if (IsFileExtension(fileName, ".png")) encoded = stbi_write_png_to_func(append, &bytes, image.width, image.height, channels, imgData, image.width * channels) != 0;
    else if (IsFileExtension(fileName, ".bmp")) encoded = stbi_write_bmp_to_func(append, &bytes, image.width, image.height, channels, imgData) != 0;
    else if (IsFileExtension(fileName, ".tga")) encoded = stbi_write_tga_to_func(append, &bytes, image.width, image.height, channels, imgData) != 0;
    else if (IsFileExtension(fileName, ".jpg;.jpeg")) encoded = stbi_write_jpg_to_func(append, &bytes, image.width, image.height, channels, imgData, 90) != 0;
    else if (IsFileExtension(fileName, ".raw")) {
        // Raw output holds the original pixels in the original format, base level only. No size or
        // format is stored, so a reader has to know both.
        const uint8_t *raw = (const uint8_t *)image.data;
        bytes.assign(raw, raw + GetPixelDataSize(image.width, image.height, image.format));
        encoded = true;
    } else {
        supported = false;
        TraceLog(LOG_WARNING, "IMAGE: Export image format requested not supported");
    }
    // The encoders have finished with the pixels by now, and the bytes to write live in the
    // vector.
    if (allocated) RL_FREE(imgData);
    std::string error = supported && !encoded ? "the image could not be encoded" : "";
    // The short circuit keeps a failed encoding from replacing an existing file.
    const bool ok = encoded && infra::WriteFileAtomically(fileName, bytes, {}, &error);
    if (ok) TraceLog(LOG_INFO, "FILEIO: [%s] Image exported successfully", fileName);
    else if (supported) TraceLog(LOG_WARNING, "FILEIO: [%s] Failed to export image: %s", fileName, error.c_str());
    return ok;
}

// PNG only, in RGBA whatever the source format. On success the caller owns the buffer and releases
// it with RL_FREE; on failure the result is null and fileSize stays 0.
unsigned char *ExportImageToMemory(Image image, const char *fileType, int *fileSize) {
    *fileSize = 0;
    if (!IsImageValid(image) || fileType == nullptr || strcasecmp(fileType, ".png") != 0) return nullptr;
    Color *colors = LoadImageColors(image);
    // Carries the growing buffer through the encoder's void pointer. The flag is needed because
    // the callback returns nothing and so cannot tell the encoder to stop.
    struct Sink { unsigned char *data = nullptr; int size = 0; bool failed = false; } sink;
    auto write = [](void *context, void *data, int size) {
        Sink *s = (Sink *)context;
        // The result goes to a separate pointer: when it is null the old block still exists, and
        // s->data has to keep it so that it can be released at the end.
        unsigned char *grown = (unsigned char *)RL_REALLOC(s->data, (size_t)s->size + (size_t)size);
        if (grown == nullptr) {
            s->failed = true;
            return;
        }
        memcpy(grown + s->size, data, (size_t)size);
        s->data = grown;
        s->size += size;
    };
    int ok = stbi_write_png_to_func(write, &sink, image.width, image.height, 4, colors, image.width * 4);
    UnloadImageColors(colors);
    if (!ok || sink.failed) {
        RL_FREE(sink.data);
        return nullptr;
    }
    *fileSize = sink.size;
    return sink.data;
}

// Fills an RGBA8 image with one colour. The gradient and checker generators start from it and take
// over its size check, so a zero or negative size gives an empty image.
Image GenImageColor(int width, int height, Color color) {
    Image image = {};
    if (width <= 0 || height <= 0) return image;
    Color *pixels = (Color *)RL_CALLOC((size_t)width * height, sizeof(Color));
    for (int i = 0; i < width * height; i++) pixels[i] = color;
    image.data = pixels;
    image.width = width;
    image.height = height;
    image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    image.mipmaps = 1;
    return image;
}

Image GenImageGradientLinear(int width, int height, int direction, Color start, Color end) {
    Image image = GenImageColor(width, height, start);
    if (image.data == nullptr) return image;
    Color *pixels = (Color *)image.data;
    // Turned back by 90 degrees so that direction 0 runs down the rows: the cosine is then 0, the
    // sine -1, and rx equals cy. Direction 90 runs from left to right.
    float radians = (float)(direction - 90) * PI / 180.0f;
    float c = cosf(radians), s = sinf(radians);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            float cx = (float)x - (float)width / 2.0f, cy = (float)y - (float)height / 2.0f;
            // Projects the pixel's offset from the centre onto the gradient direction. At
            // direction 90 and width 100, x = 0 gives -50 and factor 0, x = 50 gives 0.5 and x =
            // 99 gives 0.99.
            float rx = cx * c - cy * s;
            float factor = Clamp(rx / (float)width + 0.5f, 0.0f, 1.0f);
            pixels[y * width + x] = ColorLerp(start, end, factor);
        }
    }
    return image;
}

// checksX and checksY are the size of one square in pixels, not the number of squares. Zero or
// less would divide by zero, so the image is then left in col1.
Image GenImageChecked(int width, int height, int checksX, int checksY, Color col1, Color col2) {
    Image image = GenImageColor(width, height, col1);
    if (image.data == nullptr || checksX <= 0 || checksY <= 0) return image;
    Color *pixels = (Color *)image.data;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The parity of column plus row picks the colour: with squares of 8, pixel (9, 0) is
            // in column 1, row 0 and gets col2, while (9, 9) is back to col1.
            pixels[y * width + x] = (((x / checksX) + (y / checksY)) % 2 == 0) ? col1 : col2;
        }
    }
    return image;
}

// Copies the pixels with the whole mipmap chain, so the two images can be changed and released
// independently.
Image ImageCopy(Image image) {
    Image copy = {};
    if (image.data == nullptr) return copy;
    long long size = 0;
    int w = image.width, h = image.height;
    for (int i = 0; i < image.mipmaps; i++) {
        size += GetPixelDataSize(w, h, image.format);
        // Halves each side but not below 1. An 8x2 image has levels of 8x2, 4x1, 2x1 and 1x1, 23
        // pixels in total, stored one after the other.
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    if (size <= 0) return copy;
    copy.data = RL_MALLOC((size_t)size);
    memcpy(copy.data, image.data, (size_t)size);
    copy.width = image.width;
    copy.height = image.height;
    copy.mipmaps = image.mipmaps;
    copy.format = image.format;
    return copy;
}

// Copies a part of the base level into a new image, clipped to the source. Coordinates lose their
// fraction, and a rectangle wholly outside gives an empty image.
Image ImageFromImage(Image image, Rectangle rec) {
    Image result = {};
    if (!IsUncompressed(image.format)) return result;
    int bpp = BytesPerPixel(image.format);
    int rx = (int)rec.x, ry = (int)rec.y, rw = (int)rec.width, rh = (int)rec.height;
    // The part left of the image is cut from the width: x = -3 with width 10 becomes x = 0 with
    // width 7. It has to precede the right-edge check, which uses the corrected values.
    if (rx < 0) { rw += rx; rx = 0; }
    if (ry < 0) { rh += ry; ry = 0; }
    if (rx + rw > image.width) rw = image.width - rx;
    if (ry + rh > image.height) rh = image.height - ry;
    if (rw <= 0 || rh <= 0) return result;
    result.width = rw;
    result.height = rh;
    result.format = image.format;
    result.mipmaps = 1;
    result.data = RL_CALLOC((size_t)rw * rh, (size_t)bpp);
    // Row by row, because source and result have different strides.
    for (int y = 0; y < rh; y++) {
        memcpy((unsigned char *)result.data + (size_t)y * rw * bpp,
               (unsigned char *)image.data + ((size_t)(y + ry) * image.width + rx) * bpp, (size_t)rw * bpp);
    }
    return result;
}

// Converts in place through normalised floats, so a single pair of read and write functions serves
// each combination. The image's data pointer changes, and pointers taken earlier are no longer
// valid.
void ImageFormat(Image *image, int newFormat) {
    if (image == nullptr || image->data == nullptr || image->width == 0 || image->height == 0) return;
    if (newFormat == image->format) return;
    if (!IsUncompressed(image->format) || !IsUncompressed(newFormat)) {
        TraceLog(LOG_WARNING, "IMAGE: Data format is compressed, can not be converted");
        return;
    }
    Vector4 *pixels = LoadImageNormalized(*image);
    // The old pixels can go now: the float copy holds them, and this keeps fewer buffers alive at
    // once.
    RL_FREE(image->data);
    image->format = newFormat;
    image->data = RL_CALLOC((size_t)image->width * image->height, (size_t)BytesPerPixel(newFormat));
    for (int i = 0; i < image->width * image->height; i++) WritePixelNormalized(image->data, i, pixels[i], newFormat);
    RL_FREE(pixels);
    // Only the base level was converted.
    image->mipmaps = 1;
}

// Swaps in the cut-out. When the crop lies outside the image, it is left as it was instead of
// becoming empty.
void ImageCrop(Image *image, Rectangle crop) {
    if (image == nullptr || image->data == nullptr) return;
    Image cropped = ImageFromImage(*image, crop);
    if (cropped.data == nullptr) return;
    RL_FREE(image->data);
    *image = cropped;
}

// Multiplies colour by alpha on an RGBA8 copy, then converts back to the original format. Red 200
// at alpha 128 becomes 100. Pixels of formats without alpha read as opaque and are multiplied by
// 1.
void ImageAlphaPremultiply(Image *image) {
    if (image == nullptr || image->data == nullptr) return;
    Color *pixels = LoadImageColors(*image);
    for (int i = 0; i < image->width * image->height; i++) {
        float alpha = (float)pixels[i].a / 255.0f;
        pixels[i].r = (unsigned char)((float)pixels[i].r * alpha);
        pixels[i].g = (unsigned char)((float)pixels[i].g * alpha);
        pixels[i].b = (unsigned char)((float)pixels[i].b * alpha);
    }
    // Remembered because the image is labelled RGBA8 next, to match its new pixels. ImageFormat
    // needs that label to read them and does nothing if the original format was RGBA8.
    int format = image->format;
    RL_FREE(image->data);
    image->data = pixels;
    image->format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    image->mipmaps = 1;
    ImageFormat(image, format);
}

// Resamples with filtering. The result replaces the pixels and has a single level, as the old
// mipmaps no longer match the size.
void ImageResize(Image *image, int newWidth, int newHeight) {
    if (image == nullptr || image->data == nullptr || image->width == 0 || image->height == 0) return;
    if (newWidth <= 0 || newHeight <= 0) return;
    if (!IsUncompressed(image->format)) return;
    // In these four formats a pixel is simply one to four bytes, so the byte resizer works on them
    // directly and bytes per pixel equals the channel count.
    bool bytes = image->format == PIXELFORMAT_UNCOMPRESSED_GRAYSCALE || image->format == PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA ||
                 image->format == PIXELFORMAT_UNCOMPRESSED_R8G8B8 || image->format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
    if (bytes) {
        int channels = BytesPerPixel(image->format);
        unsigned char *output = (unsigned char *)RL_MALLOC((size_t)newWidth * newHeight * channels);
        // A stride of 0 means rows are packed without gaps.
        stbir_resize_uint8((const unsigned char *)image->data, image->width, image->height, 0, output, newWidth, newHeight, 0, channels);
        RL_FREE(image->data);
        image->data = output;
    } else {
        // Other formats go through RGBA floats and back.
        Vector4 *pixels = LoadImageNormalized(*image);
        float *output = (float *)RL_MALLOC((size_t)newWidth * newHeight * sizeof(Vector4));
        // Vector4 is four floats in a row, so the array can be passed as a plain four-channel
        // float image.
        stbir_resize_float((const float *)pixels, image->width, image->height, 0, output, newWidth, newHeight, 0, 4);
        RL_FREE(pixels);
        RL_FREE(image->data);
        image->data = RL_CALLOC((size_t)newWidth * newHeight, (size_t)BytesPerPixel(image->format));
        const Vector4 *resized = (const Vector4 *)output;
        for (int i = 0; i < newWidth * newHeight; i++) WritePixelNormalized(image->data, i, resized[i], image->format);
        RL_FREE(output);
    }
    image->width = newWidth;
    image->height = newHeight;
    image->mipmaps = 1;
}

// Nearest neighbour: copies whole pixels without mixing them, so hard edges stay sharp and no
// colours appear that were not there.
void ImageResizeNN(Image *image, int newWidth, int newHeight) {
    if (image == nullptr || image->data == nullptr || newWidth <= 0 || newHeight <= 0 || !IsUncompressed(image->format)) return;
    int bpp = BytesPerPixel(image->format);
    unsigned char *output = (unsigned char *)RL_MALLOC((size_t)newWidth * newHeight * bpp);
    for (int y = 0; y < newHeight; y++) {
        // Going from 4 rows to 2 picks rows 0 and 2. Since y is below newHeight, the result stays
        // below the old height. The 64-bit product avoids overflow with large sides.
        int sy = (int)((long long)y * image->height / newHeight);
        for (int x = 0; x < newWidth; x++) {
            int sx = (int)((long long)x * image->width / newWidth);
            memcpy(output + ((size_t)y * newWidth + x) * bpp, (unsigned char *)image->data + ((size_t)sy * image->width + sx) * bpp, (size_t)bpp);
        }
    }
    RL_FREE(image->data);
    image->data = output;
    image->width = newWidth;
    image->height = newHeight;
    image->mipmaps = 1;
}

void ImageFlipVertical(Image *image) {
    if (image == nullptr || image->data == nullptr || !IsUncompressed(image->format)) return;
    size_t row = (size_t)image->width * BytesPerPixel(image->format);
    unsigned char *tmp = (unsigned char *)RL_MALLOC(row);
    unsigned char *data = (unsigned char *)image->data;
    // Swaps rows from both ends towards the middle; with an odd height the middle row stays in
    // place.
    for (int y = 0; y < image->height / 2; y++) {
        unsigned char *a = data + (size_t)y * row, *b = data + (size_t)(image->height - 1 - y) * row;
        memcpy(tmp, a, row);
        memcpy(a, b, row);
        memcpy(b, tmp, row);
    }
    RL_FREE(tmp);
}

void ImageFlipHorizontal(Image *image) {
    if (image == nullptr || image->data == nullptr || !IsUncompressed(image->format)) return;
    int bpp = BytesPerPixel(image->format);
    unsigned char *data = (unsigned char *)image->data;
    // Room for the largest uncompressed pixel, four 32-bit floats.
    unsigned char tmp[16];
    for (int y = 0; y < image->height; y++) {
        // Stops at half the width, since going further would swap the pixels back again.
        for (int x = 0; x < image->width / 2; x++) {
            unsigned char *a = data + ((size_t)y * image->width + x) * bpp;
            unsigned char *b = data + ((size_t)y * image->width + (image->width - 1 - x)) * bpp;
            memcpy(tmp, a, (size_t)bpp);
            memcpy(a, b, (size_t)bpp);
            memcpy(b, tmp, (size_t)bpp);
        }
    }
}

void ImageClearBackground(Image *dst, Color color) {
    if (dst == nullptr || dst->data == nullptr || !IsUncompressed(dst->format)) return;
    int bpp = BytesPerPixel(dst->format);
    // The colour is encoded once and then copied, so the format conversion runs once and not per
    // pixel. 16 bytes hold the largest pixel.
    unsigned char pixel[16];
    SetPixelColor(pixel, color, dst->format);
    for (int i = 0; i < dst->width * dst->height; i++) memcpy((unsigned char *)dst->data + (size_t)i * bpp, pixel, (size_t)bpp);
}

// Overwrites one pixel and ignores positions outside the image, so callers need not clip.
void ImageDrawPixel(Image *dst, int x, int y, Color color) {
    if (dst == nullptr || dst->data == nullptr || x < 0 || y < 0 || x >= dst->width || y >= dst->height) return;
    SetPixelColor((unsigned char *)dst->data + ((size_t)y * dst->width + x) * BytesPerPixel(dst->format), color, dst->format);
}

void ImageDrawRectangle(Image *dst, int posX, int posY, int width, int height, Color color) {
    ImageDrawRectangleRec(dst, Rectangle{ (float)posX, (float)posY, (float)width, (float)height }, color);
}

void ImageDrawRectangleRec(Image *dst, Rectangle rec, Color color) {
    if (dst == nullptr || dst->data == nullptr) return;
    // Both edges are truncated separately, not the width, so rectangles that share an edge meet
    // without gap or overlap: x = 0 with width 1.5 ends at 1, where a neighbour starting at 1.5
    // begins.
    int x0 = (int)rec.x, y0 = (int)rec.y, x1 = (int)(rec.x + rec.width), y1 = (int)(rec.y + rec.height);
    // Clipping here spares the loop from visiting pixels that ImageDrawPixel would only reject.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > dst->width) x1 = dst->width;
    if (y1 > dst->height) y1 = dst->height;
    // Plain overwrite, as drawing into an image does not blend.
    for (int y = y0; y < y1; y++) for (int x = x0; x < x1; x++) ImageDrawPixel(dst, x, y, color);
}

// Cuts the source part, scales it, converts it to RGBA8 and blends it pixel by pixel. The work is
// done on a copy, so src is not changed.
void ImageDraw(Image *dst, Image src, Rectangle srcRec, Rectangle dstRec, Color tint) {
    if (dst == nullptr || dst->data == nullptr || src.data == nullptr || !IsUncompressed(dst->format) || !IsUncompressed(src.format)) return;
    if (srcRec.width <= 0.0f || srcRec.height <= 0.0f || dstRec.width <= 0.0f || dstRec.height <= 0.0f) return;
    Image part = ImageFromImage(src, srcRec);
    if (part.data == nullptr) return;
    // The source's visible part keeps its share of the destination box.
    float scaleX = dstRec.width / srcRec.width, scaleY = dstRec.height / srcRec.height;
    // With a source x of -10, width 20 and a destination 40 wide, the scale is 2: the destination
    // moves right by 20 and the 10 visible columns cover its other 20.
    if (srcRec.x < 0.0f) dstRec.x -= srcRec.x * scaleX;
    if (srcRec.y < 0.0f) dstRec.y -= srcRec.y * scaleY;
    int width = (int)((float)part.width * scaleX), height = (int)((float)part.height * scaleY);
    if (width != part.width || height != part.height) ImageResize(&part, width, height);
    // Gives the loop one pixel layout to read. The pointer below has to be taken after this call,
    // which may replace the buffer.
    ImageFormat(&part, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    const Color *pixels = (const Color *)part.data;
    int bpp = BytesPerPixel(dst->format);
    for (int y = 0; y < part.height; y++) {
        // Parts beyond the destination are skipped one by one, so the box may hang over any edge.
        int dy = (int)dstRec.y + y;
        if (dy < 0 || dy >= dst->height) continue;
        for (int x = 0; x < part.width; x++) {
            int dx = (int)dstRec.x + x;
            if (dx < 0 || dx >= dst->width) continue;
            unsigned char *target = (unsigned char *)dst->data + ((size_t)dy * dst->width + dx) * bpp;
            // The target pixel is read, blended and written back in the destination's own format,
            // so low-precision formats round at each draw.
            Color blended = ColorAlphaBlend(GetPixelColor(target, dst->format), pixels[(size_t)y * part.width + x], tint);
            SetPixelColor(target, blended, dst->format);
        }
    }
    UnloadImage(part);
}

// Finds the smallest box around pixels whose alpha is above the threshold. The comparison is
// strict, so threshold 0 leaves out fully transparent pixels only.
Rectangle GetImageAlphaBorder(Image image, float threshold) {
    Rectangle crop = { 0.0f, 0.0f, 0.0f, 0.0f };
    Color *pixels = LoadImageColors(image);
    if (pixels == nullptr) return crop;
    // Start values beyond the opposite ends, so the first match sets all four. xMax still being -1
    // afterwards means nothing matched, and the empty rectangle is returned.
    int xMin = image.width, xMax = -1, yMin = image.height, yMax = -1;
    unsigned char limit = (unsigned char)(Clamp(threshold, 0.0f, 1.0f) * 255.0f);
    for (int y = 0; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            if (pixels[(size_t)y * image.width + x].a > limit) {
                if (x < xMin) xMin = x;
                if (x > xMax) xMax = x;
                if (y < yMin) yMin = y;
                if (y > yMax) yMax = y;
            }
        }
    }
    // The extremes are inclusive, hence the + 1: columns 3 to 7 give a width of 5.
    if (xMax >= 0) crop = Rectangle{ (float)xMin, (float)yMin, (float)(xMax + 1 - xMin), (float)(yMax + 1 - yMin) };
    UnloadImageColors(pixels);
    return crop;
}

// Returns a new RGBA8 copy of the base level, or null for an empty or compressed image. The caller
// releases it with UnloadImageColors.
Color *LoadImageColors(Image image) {
    if (image.data == nullptr || !IsUncompressed(image.format)) return nullptr;
    Color *colors = (Color *)RL_MALLOC((size_t)image.width * image.height * sizeof(Color));
    // The layout already matches Color, so a plain copy keeps the bytes exact and avoids the float
    // buffer.
    if (image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        memcpy(colors, image.data, (size_t)image.width * image.height * sizeof(Color));
        return colors;
    }
    Vector4 *p = LoadImageNormalized(image);
    for (int i = 0; i < image.width * image.height; i++) colors[i] = Color{ ToByte(p[i].x), ToByte(p[i].y), ToByte(p[i].z), ToByte(p[i].w) };
    RL_FREE(p);
    return colors;
}

void UnloadImageColors(Color *colors) { RL_FREE(colors); }

// Positions outside the image read as transparent black, which a caller cannot tell from a real
// pixel of that value.
Color GetImageColor(Image image, int x, int y) {
    if (image.data == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height || !IsUncompressed(image.format)) {
        return Color{ 0, 0, 0, 0 };
    }
    return GetPixelColor((unsigned char *)image.data + ((size_t)y * image.width + x) * BytesPerPixel(image.format), image.format);
}

// ---------------------------------------------------------------- textures

Texture2D LoadTexture(const char *fileName) {
    Texture2D texture = {};
    Image image = LoadImage(fileName);
    if (image.data != nullptr) {
        texture = LoadTextureFromImage(image);
        UnloadImage(image);
    }
    return texture;
}

Texture2D LoadTextureFromImage(Image image) {
    Texture2D texture = {};
    // Texture calls need a graphics context, which is there only after the window opens.
    if (!IsGpuReady()) {
        TraceLog(LOG_WARNING, "TEXTURE: Cannot load texture before the window opens");
        return texture;
    }
    if (image.width != 0 && image.height != 0) {
        texture.id = rlLoadTexture(image.data, image.width, image.height, image.format, image.mipmaps);
    } else {
        TraceLog(LOG_WARNING, "IMAGE: Data is not valid to load texture");
    }
    // Size and format are filled in only with a real id, so a failed upload returns an entirely
    // zeroed texture and IsTextureValid rejects it.
    if (texture.id != 0) {
        texture.width = image.width;
        texture.height = image.height;
        texture.mipmaps = image.mipmaps;
        texture.format = image.format;
    }
    return texture;
}

// Creates a framebuffer with an RGBA8 colour texture and a depth buffer of the same size. The
// colour part can be drawn later like any other texture.
RenderTexture2D LoadRenderTexture(int width, int height) {
    RenderTexture2D target = {};
    if (!IsGpuReady()) {
        TraceLog(LOG_WARNING, "FBO: Cannot load render texture before the window opens");
        return target;
    }
    target.id = rlLoadFramebuffer();
    if (target.id > 0) {
        rlEnableFramebuffer(target.id);
        // A null pointer reserves storage without content; drawing fills it in.
        target.texture.id = rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
        target.texture.width = width;
        target.texture.height = height;
        target.texture.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
        target.texture.mipmaps = 1;
        // The last argument asks for a renderbuffer instead of a texture, and the attachment type
        // below has to match that choice.
        target.depth.id = rlLoadTextureDepth(width, height, true);
        target.depth.width = width;
        target.depth.height = height;
        target.depth.format = 19;  // depth component, 24 bits
        target.depth.mipmaps = 1;
        rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
        rlFramebufferAttach(target.id, target.depth.id, RL_ATTACHMENT_DEPTH, RL_ATTACHMENT_RENDERBUFFER, 0);
        if (rlFramebufferComplete(target.id)) TraceLog(LOG_INFO, "FBO: [ID %i] Framebuffer object created successfully", target.id);
        // Returns to the default framebuffer, so later drawing does not end up in the new target
        // by accident.
        rlDisableFramebuffer();
    } else {
        TraceLog(LOG_WARNING, "FBO: Framebuffer object can not be created");
    }
    return target;
}

bool IsTextureValid(Texture2D texture) {
    return texture.id > 0 && texture.width > 0 && texture.height > 0 && texture.format > 0 && texture.mipmaps > 0;
}

void UnloadTexture(Texture2D texture) {
    if (texture.id > 0) {
        rlUnloadTexture(texture.id);
        TraceLog(LOG_INFO, "TEXTURE: [ID %i] Unloaded texture data from VRAM (GPU)", texture.id);
    }
}

// Looks at the framebuffer and its colour texture; the depth buffer is not checked.
bool IsRenderTextureValid(RenderTexture2D target) {
    return target.id > 0 && IsTextureValid(target.texture);
}

void UnloadRenderTexture(RenderTexture2D target) {
    if (target.id > 0) {
        if (target.texture.id > 0) rlUnloadTexture(target.texture.id);
        // The depth renderbuffer goes with the framebuffer.
        rlUnloadFramebuffer(target.id);
    }
}

// Replaces the whole base area. The pixels must have the texture's own size and format, as no
// conversion takes place here.
void UpdateTexture(Texture2D texture, const void *pixels) {
    rlUpdateTexture(texture.id, 0, 0, texture.width, texture.height, texture.format, pixels);
}

// Replaces only the given area. The pixels are in the texture's format and describe the rectangle,
// not the whole texture.
void UpdateTextureRec(Texture2D texture, Rectangle rec, const void *pixels) {
    rlUpdateTexture(texture.id, (int)rec.x, (int)rec.y, (int)rec.width, (int)rec.height, texture.format, pixels);
}

// Takes a pointer because the new level count is written back. SetTextureFilter decides by that
// count, so it needs the updated struct and should be called after this.
void GenTextureMipmaps(Texture2D *texture) {
    if (texture == nullptr || texture->id == 0) return;
    rlGenTextureMipmaps(texture->id, texture->width, texture->height, texture->format, &texture->mipmaps);
}

// Chooses the filter pair by whether the texture has mipmaps. The settings belong to the GPU
// texture, so they affect each later draw with that id.
void SetTextureFilter(Texture2D texture, int filter) {
    switch (filter) {
    case TEXTURE_FILTER_POINT:
        if (texture.mipmaps > 1) {
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_MIP_NEAREST);
            // Magnification takes no mipmap mode in OpenGL, so only the minifying filter differs
            // between the two branches.
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
        } else {
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_NEAREST);
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_NEAREST);
        }
        break;
    case TEXTURE_FILTER_BILINEAR:
        if (texture.mipmaps > 1) {
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR_MIP_NEAREST);
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
        } else {
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
        }
        break;
    case TEXTURE_FILTER_TRILINEAR:
        if (texture.mipmaps > 1) {
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_MIP_LINEAR);
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
        } else {
            // Without smaller levels there is nothing to blend between, so it settles for bilinear
            // and logs a warning.
            TraceLog(LOG_WARNING, "TEXTURE: [ID %i] No mipmaps available for TRILINEAR texture filtering", texture.id);
            rlTextureParameters(texture.id, RL_TEXTURE_MIN_FILTER, RL_TEXTURE_FILTER_LINEAR);
            rlTextureParameters(texture.id, RL_TEXTURE_MAG_FILTER, RL_TEXTURE_FILTER_LINEAR);
        }
        break;
    case TEXTURE_FILTER_ANISOTROPIC_4X: rlTextureParameters(texture.id, RL_TEXTURE_FILTER_ANISOTROPIC, 4); break;
    case TEXTURE_FILTER_ANISOTROPIC_8X: rlTextureParameters(texture.id, RL_TEXTURE_FILTER_ANISOTROPIC, 8); break;
    case TEXTURE_FILTER_ANISOTROPIC_16X: rlTextureParameters(texture.id, RL_TEXTURE_FILTER_ANISOTROPIC, 16); break;
    default: break;
    }
}

// Sets the same mode for both axes. An unknown value returns before anything is changed.
void SetTextureWrap(Texture2D texture, int wrap) {
    int value = 0;
    switch (wrap) {
    case TEXTURE_WRAP_REPEAT: value = RL_TEXTURE_WRAP_REPEAT; break;
    case TEXTURE_WRAP_CLAMP: value = RL_TEXTURE_WRAP_CLAMP; break;
    case TEXTURE_WRAP_MIRROR_REPEAT: value = RL_TEXTURE_WRAP_MIRROR_REPEAT; break;
    case TEXTURE_WRAP_MIRROR_CLAMP: value = RL_TEXTURE_WRAP_MIRROR_CLAMP; break;
    default: return;
    }
    rlTextureParameters(texture.id, RL_TEXTURE_WRAP_S, value);
    rlTextureParameters(texture.id, RL_TEXTURE_WRAP_T, value);
}

void DrawTexture(Texture2D texture, int posX, int posY, Color tint) {
    DrawTextureEx(texture, Vector2{ (float)posX, (float)posY }, 0.0f, 1.0f, tint);
}

void DrawTextureV(Texture2D texture, Vector2 position, Color tint) { DrawTextureEx(texture, position, 0.0f, 1.0f, tint); }

// Draws the whole texture scaled. The origin is zero, so rotation turns it about its top-left
// corner at position, not about its centre.
void DrawTextureEx(Texture2D texture, Vector2 position, float rotation, float scale, Color tint) {
    Rectangle source = { 0.0f, 0.0f, (float)texture.width, (float)texture.height };
    Rectangle dest = { position.x, position.y, (float)texture.width * scale, (float)texture.height * scale };
    DrawTexturePro(texture, source, dest, Vector2{ 0.0f, 0.0f }, rotation, tint);
}

void DrawTextureRec(Texture2D texture, Rectangle source, Vector2 position, Color tint) {
    // The destination stays positive while the source keeps its sign, which DrawTexturePro reads
    // as a request to mirror.
    Rectangle dest = { position.x, position.y, fabsf(source.width), fabsf(source.height) };
    DrawTexturePro(texture, source, dest, Vector2{ 0.0f, 0.0f }, 0.0f, tint);
}

// The other texture drawing calls, apart from the nine-patch one, end up here, as do glyphs. It
// works out four corners and four texture coordinates and submits one quad.
void DrawTexturePro(Texture2D texture, Rectangle source, Rectangle dest, Vector2 origin, float rotation, Color tint) {
    if (texture.id == 0) return;
    float width = (float)texture.width, height = (float)texture.height;
    // A negative source width mirrors horizontally, a negative height vertically.
    bool flipX = false;
    if (source.width < 0.0f) {
        flipX = true;
        source.width *= -1.0f;
    }
    // Moves y to the far edge and leaves the height negative, so v runs backwards: for a 64-pixel
    // texture, y = 0 and height -64 give v0 = 1 and v1 = 0. Width is handled differently, by
    // swapping u0 and u1 further down.
    if (source.height < 0.0f) source.y -= source.height;
    if (dest.width < 0.0f) dest.width *= -1.0f;
    if (dest.height < 0.0f) dest.height *= -1.0f;

    Vector2 topLeft, topRight, bottomLeft, bottomRight;
    // The common case needs no sine or cosine and keeps edges at the exact coordinates given.
    if (rotation == 0.0f) {
        float x = dest.x - origin.x, y = dest.y - origin.y;
        topLeft = Vector2{ x, y };
        topRight = Vector2{ x + dest.width, y };
        bottomLeft = Vector2{ x, y + dest.height };
        bottomRight = Vector2{ x + dest.width, y + dest.height };
    } else {
        float s = sinf(rotation * DEG2RAD), c = cosf(rotation * DEG2RAD);
        // Corners are taken relative to the origin, rotated, then moved to dest. The origin is
        // thus the pivot, and dest.x and dest.y say where it ends up on screen.
        float x = dest.x, y = dest.y, dx = -origin.x, dy = -origin.y;
        topLeft = Vector2{ x + dx * c - dy * s, y + dx * s + dy * c };
        topRight = Vector2{ x + (dx + dest.width) * c - dy * s, y + (dx + dest.width) * s + dy * c };
        bottomLeft = Vector2{ x + dx * c - (dy + dest.height) * s, y + dx * s + (dy + dest.height) * c };
        bottomRight = Vector2{ x + (dx + dest.width) * c - (dy + dest.height) * s, y + (dx + dest.width) * s + (dy + dest.height) * c };
    }
    // From texels to the 0..1 range the GPU samples in: x = 16 in a 64-wide texture is 0.25.
    float u0 = source.x / width, u1 = (source.x + source.width) / width;
    float v0 = source.y / height, v1 = (source.y + source.height) / height;
    if (flipX) {
        float t = u0;
        u0 = u1;
        u1 = t;
    }
    rlSetTexture(texture.id);
    rlBegin(RL_QUADS);
    rlColor4ub(tint.r, tint.g, tint.b, tint.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    // Corners go top left, bottom left, bottom right, top right. Changing the order would turn the
    // winding round, and with face culling on the quad would vanish.
    rlTexCoord2f(u0, v0);
    rlVertex2f(topLeft.x, topLeft.y);
    rlTexCoord2f(u0, v1);
    rlVertex2f(bottomLeft.x, bottomLeft.y);
    rlTexCoord2f(u1, v1);
    rlVertex2f(bottomRight.x, bottomRight.y);
    rlTexCoord2f(u1, v0);
    rlVertex2f(topRight.x, topRight.y);
    rlEnd();
    // Unbinds the texture so that later drawing does not pick it up.
    rlSetTexture(0);
}

// Stretches a bordered image: corners keep their size, edges stretch along one axis and the centre
// along both. Up to nine quads are drawn from four x and four y positions with matching texture
// coordinates.
void DrawTextureNPatch(Texture2D texture, NPatchInfo nPatchInfo, Rectangle dest, Vector2 origin, float rotation, Color tint) {
    if (texture.id == 0) return;
    float width = (float)texture.width, height = (float)texture.height;
    float patchWidth = dest.width <= 0.0f ? 0.0f : dest.width;
    float patchHeight = dest.height <= 0.0f ? 0.0f : dest.height;
    if (nPatchInfo.source.width < 0) nPatchInfo.source.x -= nPatchInfo.source.width;
    if (nPatchInfo.source.height < 0) nPatchInfo.source.y -= nPatchInfo.source.height;
    // A three-patch stretches along one axis only, so the other takes the source's size and that
    // side of dest is ignored.
    if (nPatchInfo.layout == NPATCH_THREE_PATCH_HORIZONTAL) patchHeight = nPatchInfo.source.height;
    if (nPatchInfo.layout == NPATCH_THREE_PATCH_VERTICAL) patchWidth = nPatchInfo.source.width;
    bool drawCenter = true, drawMiddle = true;
    float leftBorder = (float)nPatchInfo.left, topBorder = (float)nPatchInfo.top;
    float rightBorder = (float)nPatchInfo.right, bottomBorder = (float)nPatchInfo.bottom;
    // Borders that do not fit shrink proportionally and the middle disappears.
    if (patchWidth <= leftBorder + rightBorder && nPatchInfo.layout != NPATCH_THREE_PATCH_VERTICAL) {
        drawCenter = false;
        // Borders of 10 and 30 in a width of 20 become 5 and 15. The right one is the remainder,
        // so the two meet exactly.
        leftBorder = (leftBorder / (leftBorder + rightBorder)) * patchWidth;
        rightBorder = patchWidth - leftBorder;
    }
    if (patchHeight <= topBorder + bottomBorder && nPatchInfo.layout != NPATCH_THREE_PATCH_HORIZONTAL) {
        drawMiddle = false;
        topBorder = (topBorder / (topBorder + bottomBorder)) * patchHeight;
        bottomBorder = patchHeight - topBorder;
    }
    // Corner positions in the destination (x0..x3, y0..y3) and texture coordinates.
    float vx[4] = { 0.0f, leftBorder, patchWidth - rightBorder, patchWidth };
    float vy[4] = { 0.0f, topBorder, patchHeight - bottomBorder, patchHeight };
    Rectangle s = nPatchInfo.source;
    // Uses the borders after shrinking, so a corner shows fewer texels at the same scale instead
    // of being squeezed.
    float cu[4] = { s.x / width, (s.x + leftBorder) / width, (s.x + s.width - rightBorder) / width, (s.x + s.width) / width };
    float cv[4] = { s.y / height, (s.y + topBorder) / height, (s.y + s.height - bottomBorder) / height, (s.y + s.height) / height };
    rlSetTexture(texture.id);
    rlPushMatrix();
    // Position and rotation come from the matrix here, so the corner arrays can stay in plain
    // local coordinates. The origin is the pivot, as in DrawTexturePro.
    rlTranslatef(dest.x, dest.y, 0.0f);
    rlRotatef(rotation, 0.0f, 0.0f, 1.0f);
    rlTranslatef(-origin.x, -origin.y, 0.0f);
    rlBegin(RL_QUADS);
    rlColor4ub(tint.r, tint.g, tint.b, tint.a);
    rlNormal3f(0.0f, 0.0f, 1.0f);
    int rows[3] = { 0, 1, 2 }, cols[3] = { 0, 1, 2 };
    int rowCount = 3, colCount = 3;
    if (nPatchInfo.layout == NPATCH_THREE_PATCH_HORIZONTAL) {
        rows[0] = 0;
        rowCount = 1;
        // A single row spans the full height: the first inner line is moved to the bottom edge in
        // both position and texture coordinates.
        vy[1] = patchHeight;
        cv[1] = cv[3];
    }
    if (nPatchInfo.layout == NPATCH_THREE_PATCH_VERTICAL) {
        cols[0] = 0;
        colCount = 1;
        // The same for a single column, with the first inner line moved to the right edge.
        vx[1] = patchWidth;
        cu[1] = cu[3];
    }
    for (int ri = 0; ri < rowCount; ri++) {
        int r = rows[ri];
        // The middle row and column have no size left when the borders fill the box, so their
        // quads are skipped.
        if (r == 1 && !drawMiddle) continue;
        for (int ci = 0; ci < colCount; ci++) {
            int c = cols[ci];
            if (c == 1 && !drawCenter) continue;
            rlTexCoord2f(cu[c], cv[r]);
            rlVertex2f(vx[c], vy[r]);
            rlTexCoord2f(cu[c], cv[r + 1]);
            rlVertex2f(vx[c], vy[r + 1]);
            rlTexCoord2f(cu[c + 1], cv[r + 1]);
            rlVertex2f(vx[c + 1], vy[r + 1]);
            rlTexCoord2f(cu[c + 1], cv[r]);
            rlVertex2f(vx[c + 1], vy[r]);
        }
    }
    rlEnd();
    // Restores the matrix saved before the translation; without it later drawing would inherit
    // this position and rotation.
    rlPopMatrix();
    rlSetTexture(0);
}

// ---------------------------------------------------------------- colours

bool ColorIsEqual(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

Color Fade(Color color, float alpha) { return ColorAlpha(color, alpha); }

// Packs as 0xRRGGBBAA, the layout GetColor unpacks. Opaque red is 0xff0000ff, so with red at 128
// or more the signed result is negative. The unsigned casts keep the shift by 24 out of the sign
// bit's undefined territory.
int ColorToInt(Color color) {
    return (int)(((unsigned int)color.r << 24) | ((unsigned int)color.g << 16) | ((unsigned int)color.b << 8) | (unsigned int)color.a);
}

Vector4 ColorNormalize(Color color) {
    return Vector4{ (float)color.r / 255.0f, (float)color.g / 255.0f, (float)color.b / 255.0f, (float)color.a / 255.0f };
}

// Clamped first because a float outside the byte range has no defined conversion. The fraction is
// cut off, so 0.5 gives 127.
Color ColorFromNormalized(Vector4 n) {
    return Color{ (unsigned char)(Clamp(n.x, 0.0f, 1.0f) * 255.0f), (unsigned char)(Clamp(n.y, 0.0f, 1.0f) * 255.0f),
                  (unsigned char)(Clamp(n.z, 0.0f, 1.0f) * 255.0f), (unsigned char)(Clamp(n.w, 0.0f, 1.0f) * 255.0f) };
}

// Replaces the alpha instead of scaling it: a colour at alpha 100 with 0.5 ends at 127, not 50.
Color ColorAlpha(Color color, float alpha) {
    if (alpha < 0.0f) alpha = 0.0f;
    else if (alpha > 1.0f) alpha = 1.0f;
    return Color{ color.r, color.g, color.b, (unsigned char)(255.0f * alpha) };
}

// Tints src, then lays it over dst in integer arithmetic, taking the destination's own alpha into
// account. The colours are not premultiplied, hence the division by the resulting alpha.
Color ColorAlphaBlend(Color dst, Color src, Color tint) {
    // Adding 1 to the tint lets a shift by 8 stand in for a division by 255: tint 255 leaves the
    // channel as it is, and tint 0 gives 0.
    src.r = (unsigned char)(((unsigned int)src.r * ((unsigned int)tint.r + 1)) >> 8);
    src.g = (unsigned char)(((unsigned int)src.g * ((unsigned int)tint.g + 1)) >> 8);
    src.b = (unsigned char)(((unsigned int)src.b * ((unsigned int)tint.b + 1)) >> 8);
    src.a = (unsigned char)(((unsigned int)src.a * ((unsigned int)tint.a + 1)) >> 8);
    // The two ends skip the arithmetic: a transparent source leaves dst unchanged, an opaque one
    // replaces it.
    if (src.a == 0) return dst;
    if (src.a == 255) return src;
    unsigned int alpha = (unsigned int)src.a + 1;
    Color out;
    // With source alpha 127 over an opaque pixel, alpha is 128 and the sum is 32768 + 255 * 128 =
    // 65408, which shifts down to 255, so an opaque background stays opaque.
    out.a = (unsigned char)((alpha * 256 + (unsigned int)dst.a * (256 - alpha)) >> 8);
    if (out.a > 0) {
        // Continuing that example, red 255 over red 0 gives 255 * 128 * 256 / 255 = 32768, shifted
        // down to 128.
        out.r = (unsigned char)((((unsigned int)src.r * alpha * 256 + (unsigned int)dst.r * dst.a * (256 - alpha)) / out.a) >> 8);
        out.g = (unsigned char)((((unsigned int)src.g * alpha * 256 + (unsigned int)dst.g * dst.a * (256 - alpha)) / out.a) >> 8);
        out.b = (unsigned char)((((unsigned int)src.b * alpha * 256 + (unsigned int)dst.b * dst.a * (256 - alpha)) / out.a) >> 8);
    } else {
        out.r = out.g = out.b = 0;
    }
    return out;
}

// Mixes all four channels, alpha included. Factor 0 gives color1 and 1 gives color2, and values
// beyond are held at these ends. Results are truncated: halfway between 0 and 255 is 127.
Color ColorLerp(Color color1, Color color2, float factor) {
    if (factor < 0.0f) factor = 0.0f;
    else if (factor > 1.0f) factor = 1.0f;
    Color c;
    c.r = (unsigned char)((1.0f - factor) * color1.r + factor * color2.r);
    c.g = (unsigned char)((1.0f - factor) * color1.g + factor * color2.g);
    c.b = (unsigned char)((1.0f - factor) * color1.b + factor * color2.b);
    c.a = (unsigned char)((1.0f - factor) * color1.a + factor * color2.a);
    return c;
}

// Reads 0xRRGGBBAA. Each cast keeps only the lowest 8 bits, so no masks are needed after the
// shifts.
Color GetColor(unsigned int hexValue) {
    return Color{ (unsigned char)(hexValue >> 24), (unsigned char)(hexValue >> 16), (unsigned char)(hexValue >> 8), (unsigned char)hexValue };
}

}  // extern "C"
