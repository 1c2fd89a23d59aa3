/*
 * Reads an image's width and height from PNG or JPEG bytes in memory without decoding pixels.
 * ImageSize picks the format by signature and minimum length, and the two parsers rely on those
 * checks for their first reads. The PNG path walks and checksums every chunk up to the end, while
 * the JPEG path stops at the first frame header. Width and height are written only on success.
 */
#include "infra/maps/image_size.h"

#include <zlib.h>

#include <cstring>

namespace infra {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// A PNG needs at least its signature, an IHDR chunk and more.
constexpr size_t kMinPngBytes = 33;
// Lets JpegSize read the first two and last two bytes without a size check of its own.
constexpr size_t kMinJpegBytes = 6;

// Each byte is widened before the shift, so a top byte of 0x80 or more cannot overflow a signed
// int. The caller must have four readable bytes.
uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint32_t BigEndian16(const uint8_t* p) { return (uint32_t{p[0]} << 8) | p[1]; }

bool PngSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    // Offsets in 64 bits: a chunk length near 4 GiB must not wrap the end check.
    uint64_t pos = 8;
    bool first = true;
    bool sawData = false;
    uint32_t w = 0;
    uint32_t h = 0;
    // 12 bytes are an empty chunk: length, type and CRC. pos never passes size, so the unsigned
    // subtraction cannot wrap.
    while (size - pos >= 12) {
        const uint64_t length = BigEndian32(data + pos);
        const uint8_t* type = data + pos + 4;
        const uint64_t dataStart = pos + 8;
        // For the IHDR at 8, the data starts at 16 and the chunk ends at 16 + 13 + 4 = 33.
        const uint64_t chunkEnd = dataStart + length + 4;
        if (chunkEnd > size) return false;
        uLong crc = crc32(0L, Z_NULL, 0);
        // A PNG checksum covers the type and the data but not the length field.
        crc = crc32(crc, type, static_cast<uInt>(4 + length));
        if (static_cast<uint32_t>(crc) != BigEndian32(data + dataStart + length)) return false;
        const uint8_t* body = data + dataStart;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (!first || length != 13) return false;
            w = BigEndian32(body);
            h = BigEndian32(body + 4);
            const uint8_t compression = body[10];
            const uint8_t filter = body[11];
            const uint8_t interlace = body[12];
            if (compression != 0 || filter != 0 || interlace > 1) return false;
        } else if (first) {
            return false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            sawData = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            // IEND must close the file exactly, so trailing bytes make the whole image fail.
            if (length != 0 || chunkEnd != size || !sawData) return false;
            width = w;
            height = h;
            return true;
        }
        first = false;
        pos = chunkEnd;
    }
    return false;
}

// C4, C8 and CC lie in the range but are not frame headers: Huffman tables, a reserved code and
// arithmetic coding conditions.
bool IsFrameMarker(uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

bool JpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    if (data[0] != 0xFF || data[1] != 0xD8 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) {
        return false;
    }
    uint64_t pos = 2;
    while (pos + 4 <= size && data[pos] == 0xFF) {
        while (pos < size && data[pos] == 0xFF) ++pos;  // fill bytes
        // The marker code and the two length bytes after it must fit.
        if (pos + 3 > size) return false;
        const uint8_t code = data[pos];
        // An end or scan marker before any frame header means no size was found; scan data is not
        // laid out in segments.
        if (code == 0xD9 || code == 0xDA) return false;
        if ((code >= 0xD0 && code <= 0xD7) || code == 0x01) {
            ++pos;  // no length: the next marker follows
            continue;
        }
        const uint64_t length = BigEndian16(data + pos + 1);
        // The length counts its own two bytes but not the marker: code at 3 with length 16 ends at
        // 20.
        const uint64_t segmentEnd = pos + 1 + length;
        if (length < 2 || segmentEnd > size) return false;
        if (IsFrameMarker(code)) {
            if (length < 8) return false;
            // After the length: one precision byte, then height, then width.
            height = BigEndian16(data + pos + 4);
            width = BigEndian16(data + pos + 6);
            return true;
        }
        pos = segmentEnd;
    }
    return false;
}

}  // namespace

bool ImageSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
    if (data == nullptr) return false;
    // The signature settles the format: a PNG that fails its checks is not retried as JPEG.
    if (size >= kMinPngBytes && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0) {
        return PngSize(data, size, width, height);
    }
    if (size < kMinJpegBytes) return false;
    return JpegSize(data, size, width, height);
}

}  // namespace infra
