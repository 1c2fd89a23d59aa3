/*
 * Feeds RGBA pictures to GifWriter and judges it by the bytes its sink receives. A writer goes
 * through Begin with a size and a sink, AddFrame with pixels and a delay, then End, each returning
 * false on failure. One test decodes the collected bytes with the GIF library and compares them
 * with the source pixels; the others refuse bytes or sizes. Fixed seeds give the same pixels in
 * every run.
 */
#include "raylib_core/gif_writer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace zm_test {
namespace {

// A read position over bytes it does not own: the vector must outlive the decoding.
struct Memory {
    const std::vector<unsigned char> *bytes;
    size_t at = 0;
};

// The file read back from memory by the GIF library.
GifFileType *OpenInMemory(Memory &memory) {
    int code = 0;
    // The library takes a plain function pointer, so the lambda captures nothing and finds its
    // Memory through UserData.
    GifFileType *gif = DGifOpen(&memory, [](GifFileType *file, GifByteType *out, int size) -> int {
        Memory &from = *static_cast<Memory *>(file->UserData);
        // Clamped to what is left: with 10 bytes remaining and 256 asked for, 10 are copied, and
        // the next read returns 0.
        const size_t n = std::min((size_t)size, from.bytes->size() - from.at);
        memcpy(out, from.bytes->data() + from.at, n);
        from.at += n;
        return (int)n;
    }, &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    return gif;
}

// A frame of 256 colours that fills the code table past its 4,096 entries
// several times keeps every pixel's colour exactly, with its delay, and the
// file loops.
TEST(GifWriter, AFrameOfAtMost256ColoursKeepsThemExactly) {
    // 61,103 pixels whose random neighbours seldom repeat, so the encoder gets through far more
    // codes than one table holds.
    constexpr int kW = 301, kH = 203;
    std::mt19937 random(7);
    std::vector<unsigned char> colours(256 * 3);
    for (unsigned char &c : colours) c = (unsigned char)random();
    std::vector<unsigned char> frame((size_t)kW * kH * 4);
    for (size_t i = 0; i < (size_t)kW * kH; i++) {
        memcpy(&frame[4 * i], &colours[3 * (random() % 256)], 3);
        frame[4 * i + 3] = 255;
    }
    std::vector<unsigned char> file;
    GifWriter gif;
    // The sink appends, since the file may arrive in many pieces.
    ASSERT_TRUE(gif.Begin(kW, kH, [&](const unsigned char *data, size_t size) {
        file.insert(file.end(), data, data + size);
        return true;
    }));
    ASSERT_TRUE(gif.AddFrame(frame.data(), 7));
    ASSERT_TRUE(gif.AddFrame(frame.data(), 300));
    ASSERT_TRUE(gif.End());
    EXPECT_EQ(gif.Bytes(), file.size());
    EXPECT_EQ(file.back(), 0x3b);

    Memory memory{ &file };
    GifFileType *read = OpenInMemory(memory);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(DGifSlurp(read), GIF_OK) << GifErrorString(read->Error);
    ASSERT_EQ(read->ImageCount, 2);
    bool loops = false;
    // Extensions before a frame are read as that frame's.
    const SavedImage &first = read->SavedImages[0];
    for (int i = 0; i < first.ExtensionBlockCount; i++) {
        const ExtensionBlock &block = first.ExtensionBlocks[i];
        // The length is tested before memcmp, so a shorter block is not read past its end.
        loops |= block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                 memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0;
    }
    EXPECT_TRUE(loops);
    // In hundredths of a second. 300 does not fit in one byte, so both bytes of the stored delay
    // matter.
    const int delays[2] = { 7, 300 };
    for (int f = 0; f < 2; f++) {
        GraphicsControlBlock control = {};
        ASSERT_EQ(DGifSavedExtensionToGCB(read, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[f]);
        const SavedImage &image = read->SavedImages[f];
        ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
        int wrong = 0;
        for (size_t i = 0; i < (size_t)kW * kH; i++) {
            const GifColorType c = image.ImageDesc.ColorMap->Colors[image.RasterBits[i]];
            const unsigned char *p = &frame[4 * i];
            wrong += c.Red != p[0] || c.Green != p[1] || c.Blue != p[2];
        }
        EXPECT_EQ(wrong, 0) << "frame " << f;
    }
    int code = 0;
    DGifCloseFile(read, &code);
}

// A sink that stops taking bytes ends the file: the frame that met it
// fails, and so do the ones after it and the end.
TEST(GifWriter, ASinkThatFailsEndsTheFile) {
    constexpr int kW = 64, kH = 64;
    std::mt19937 random(9);
    std::vector<unsigned char> frame((size_t)kW * kH * 4);
    for (unsigned char &c : frame) c = (unsigned char)random();
    size_t taken = 0;
    GifWriter gif;
    // A piece that would pass 2,000 bytes is refused whole, so `taken` cannot exceed the bound.
    ASSERT_TRUE(gif.Begin(kW, kH, [&](const unsigned char *, size_t size) {
        if (taken + size > 2000) return false;
        taken += size;
        return true;
    }));
    EXPECT_FALSE(gif.AddFrame(frame.data(), 10));
    EXPECT_TRUE(gif.Failed());
    EXPECT_FALSE(gif.AddFrame(frame.data(), 10));
    EXPECT_FALSE(gif.End());
    EXPECT_LE(taken, 2000u);
}

TEST(GifWriter, ASizeAGifCannotHoldIsRefused) {
    GifWriter gif;
    const auto sink = [](const unsigned char *, size_t) { return true; };
    for (const auto &[w, h] : { std::pair{ 0, 10 }, std::pair{ 10, -1 }, std::pair{ 65536, 1 } }) {
        EXPECT_FALSE(gif.Begin(w, h, sink)) << w << "x" << h;
        EXPECT_FALSE(gif.Open());
    }
    // Width is stored in 16 bits, so 65535 is the largest. The writer refused three times above
    // can still begin.
    EXPECT_TRUE(gif.Begin(65535, 1, sink));
}

}  // namespace
}  // namespace zm_test
