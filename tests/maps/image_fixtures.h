#pragma once

// Small hand-built PNG and JPEG files: only the structure the header walk
// reads, with real chunk CRCs, so each test can break exactly one thing.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test_images {

inline void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutBE32(out, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBE32(out, static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

inline std::vector<uint8_t> IhdrBody(uint32_t width, uint32_t height, uint8_t interlace = 0) {
    std::vector<uint8_t> body;
    PutBE32(body, width);
    PutBE32(body, height);
    body.insert(body.end(), {8, 6, 0, 0, interlace});  // depth, colour type, compression, filter, interlace
    return body;
}

struct PngParts {
    uint32_t width = 16;
    uint32_t height = 8;
    uint8_t interlace = 0;
    bool withData = true;
    bool ancillaryFirst = false;  // a chunk before IHDR
    bool secondHeader = false;    // another IHDR after the first
};

inline std::vector<uint8_t> MakePng(const PngParts& p = {}) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (p.ancillaryFirst) PutChunk(out, "tEXt", {'a', 0, 'b'});
    PutChunk(out, "IHDR", IhdrBody(p.width, p.height, p.interlace));
    if (p.secondHeader) PutChunk(out, "IHDR", IhdrBody(p.width, p.height, p.interlace));
    PutChunk(out, "tEXt", {'k', 0, 'v'});
    if (p.withData) PutChunk(out, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    PutChunk(out, "IEND", {});
    return out;
}

// SOI, an APP0 segment, a DHT (0xC4, which looks like a frame marker but is
// not), the frame marker, then a scan and EOI.
inline std::vector<uint8_t> MakeJpeg(uint32_t width, uint32_t height, uint8_t frame = 0xC0,
                                     bool withHuffmanFirst = true) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    out.insert(out.end(), {0xFF, 0xE0, 0x00, 0x07, 'J', 'F', 'I', 'F', 0});
    if (withHuffmanFirst) out.insert(out.end(), {0xFF, 0xFF, 0xC4, 0x00, 0x08, 1, 2, 3, 4, 5, 6});
    out.insert(out.end(), {0xFF, frame, 0x00, 0x0B, 8, static_cast<uint8_t>(height >> 8),
                           static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                           static_cast<uint8_t>(width), 1, 1, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 0x3F, 0, 0x12, 0x34});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

}  // namespace test_images
