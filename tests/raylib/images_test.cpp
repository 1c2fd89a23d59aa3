/*
 * Exercises the library's image and colour functions on small pictures with known colours: format
 * conversion, size arithmetic, file headers, resizing, drawing, encoding and decoding. Most tests
 * build a picture, run one or more operations on it and read single pixels back with
 * GetImageColor. The header test also sends the log through CountWarnings into two globals,
 * because the warning's text is what tells a refusal on the header from a failed decode.
 */
#include "raylib_core/raylib.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const Color kRed = RED;
const Color kGreen = GREEN;
const Color kBlue = BLUE;

// One row of the conversion table: a picture filled with `in` must read as `out` within
// `tolerance` on each channel. The rows for float formats allow a difference of 1; the integer
// ones must match exactly.
struct ConversionCase {
    int format;
    Color in;
    Color out;  // after converting to the format and back to RGBA8
    int tolerance;
};

TEST(ImageConversion, FormatsRoundTripThroughTheirPrecision) {
    // Gray weighs the channels about 0.299, 0.587 and 0.114, so pure red gives 76, green 149 and
    // blue 29. In R5G6B5 a green of 130 becomes step 32 of 63, which reads back as 32 * 255 / 63 =
    // 129. Formats without alpha read back as 255, whatever alpha went in.
    const ConversionCase cases[] = {
        { PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, { 255, 0, 0, 255 }, { 76, 76, 76, 255 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA, { 0, 255, 0, 100 }, { 149, 149, 149, 100 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R5G6B5, { 255, 130, 0, 255 }, { 255, 129, 0, 255 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R8G8B8, { 1, 2, 3, 40 }, { 1, 2, 3, 255 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R5G5B5A1, { 255, 0, 255, 40 }, { 255, 0, 255, 0 }, 0 },  // below the alpha threshold
        { PIXELFORMAT_UNCOMPRESSED_R5G5B5A1, { 255, 0, 255, 60 }, { 255, 0, 255, 255 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R4G4B4A4, { 255, 136, 0, 17 }, { 255, 136, 0, 17 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, { 9, 8, 7, 6 }, { 9, 8, 7, 6 }, 0 },
        { PIXELFORMAT_UNCOMPRESSED_R32, { 255, 255, 255, 10 }, { 255, 0, 0, 255 }, 1 },  // gray into red only
        { PIXELFORMAT_UNCOMPRESSED_R32G32B32, { 10, 128, 250, 7 }, { 10, 128, 250, 255 }, 1 },
        { PIXELFORMAT_UNCOMPRESSED_R32G32B32A32, { 10, 128, 250, 7 }, { 10, 128, 250, 7 }, 1 },
        { PIXELFORMAT_UNCOMPRESSED_R16, { 0, 0, 255, 10 }, { 29, 0, 0, 255 }, 1 },
        { PIXELFORMAT_UNCOMPRESSED_R16G16B16, { 10, 128, 250, 7 }, { 10, 128, 250, 255 }, 1 },
        { PIXELFORMAT_UNCOMPRESSED_R16G16B16A16, { 10, 128, 250, 7 }, { 10, 128, 250, 7 }, 1 },
    };
    for (const ConversionCase &c : cases) {
        Image image = GenImageColor(3, 2, c.in);
        ImageFormat(&image, c.format);
        ASSERT_EQ(image.format, c.format);
        EXPECT_EQ(image.mipmaps, 1);
        // The last pixel is read while the image is still in the tested format, and the first one
        // after converting back, so both ends of the buffer and both directions are covered.
        Color got = GetImageColor(image, 2, 1);
        EXPECT_NEAR(got.r, c.out.r, c.tolerance) << "format " << c.format;
        EXPECT_NEAR(got.g, c.out.g, c.tolerance) << "format " << c.format;
        EXPECT_NEAR(got.b, c.out.b, c.tolerance) << "format " << c.format;
        EXPECT_NEAR(got.a, c.out.a, c.tolerance) << "format " << c.format;
        ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        Color back = GetImageColor(image, 0, 0);
        EXPECT_NEAR(back.r, c.out.r, c.tolerance) << "format " << c.format;
        UnloadImage(image);
    }
}

TEST(ImageConversion, PixelDataSizes) {
    // Uncompressed sizes are width * height * bytes per pixel, here 4 * 4 * 4 = 64. The DXT
    // formats count blocks of 4 x 4 pixels, 8 bytes each for DXT1 and 16 for DXT5, so 8 x 8 in
    // DXT1 is 4 * 8 = 32.
    EXPECT_EQ(GetPixelDataSize(4, 4, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8), 64);
    EXPECT_EQ(GetPixelDataSize(5, 3, PIXELFORMAT_UNCOMPRESSED_R8G8B8), 45);
    EXPECT_EQ(GetPixelDataSize(4, 4, PIXELFORMAT_UNCOMPRESSED_R32G32B32), 192);
    EXPECT_EQ(GetPixelDataSize(4, 4, PIXELFORMAT_UNCOMPRESSED_R16G16B16A16), 128);
    EXPECT_EQ(GetPixelDataSize(8, 8, PIXELFORMAT_COMPRESSED_DXT1_RGB), 32);
    EXPECT_EQ(GetPixelDataSize(1, 1, PIXELFORMAT_COMPRESSED_DXT1_RGB), 8);   // one whole block
    EXPECT_EQ(GetPixelDataSize(2, 2, PIXELFORMAT_COMPRESSED_DXT5_RGBA), 16);
    EXPECT_EQ(GetPixelDataSize(4, 4, 0), 0);
    // Sizes are computed in 64 bits: one an int cannot hold is 0, never a wrapped small value.
    EXPECT_EQ(GetPixelDataSize(65535, 65535, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32), 0);
    // 46341 is the smallest side whose square, 2147488281, passes the int maximum of 2147483647.
    // The next line is a large size that still fits.
    EXPECT_EQ(GetPixelDataSize(46341, 46341, PIXELFORMAT_UNCOMPRESSED_GRAYSCALE), 0);
    EXPECT_EQ(GetPixelDataSize(16384, 16384, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8), 1 << 30);
    EXPECT_EQ(GetPixelDataSize(-4, 4, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8), 0);
}

// The log callback is a plain function and can capture nothing, so it leaves its results here. A
// test has to reset them before the call it wants to judge.
int gImageWarnings = 0;
std::string gLastWarning;
void CountWarnings(int level, const char *text, va_list) {
    if (level != LOG_WARNING) return;
    gImageWarnings++;
    // This keeps the format string before its arguments are filled in, so only the fixed words of
    // a message can be searched for.
    gLastWarning = text;
}

// A PNG signature and header chunk claiming the given size, then a tiny data
// chunk: decoding it would first allocate the whole claimed image.
std::vector<unsigned char> PngClaiming(unsigned int width, unsigned int height) {
    std::vector<unsigned char> png = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // PNG numbers are big-endian: the shifts 24, 16, 8 and 0 push the highest byte first, so 65535
    // becomes 00 00 ff ff.
    auto be32 = [&png](unsigned int v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back((unsigned char)(v >> shift));
    };
    // The length of the header chunk's data: two sides of 4 bytes and the 5 single bytes after
    // them. The chunk's name and checksum are not counted.
    be32(13);
    for (char c : std::string("IHDR")) png.push_back((unsigned char)c);
    be32(width);
    be32(height);
    png.insert(png.end(), { 8, 6, 0, 0, 0 });  // 8-bit RGBA, no interlace
    be32(0);                                   // checksum, not verified by the decoder
    const unsigned char zlib[] = { 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01 };
    be32(sizeof(zlib));
    for (char c : std::string("IDAT")) png.push_back((unsigned char)c);
    png.insert(png.end(), zlib, zlib + sizeof(zlib));
    // The data chunk's checksum; the zero after it is the length of the empty IEND chunk.
    be32(0);
    be32(0);
    for (char c : std::string("IEND")) png.push_back((unsigned char)c);
    be32(0);
    return png;
}

// The "too large" warning comes only from the header check, which returns
// before the decoder allocates the claimed pixels.
TEST(ImageFiles, HeadersClaimingHugeImagesGiveAnEmptyImageWithoutDecoding) {
    SetTraceLogCallback(CountWarnings);
    struct Case {
        unsigned int width, height;
    };
    // Each case is too large in its own way: both sides huge, one side of 16385 with few pixels,
    // and 16384 x 4097, whose trouble is its total of 67125248 pixels.
    for (Case c : { Case{ 65535, 65535 }, Case{ 16385, 1 }, Case{ 16384, 4097 } }) {
        std::vector<unsigned char> png = PngClaiming(c.width, c.height);
        // Reset for each case, so that the count of 1 below belongs to this load alone.
        gImageWarnings = 0;
        Image image = LoadImageFromMemory(".png", png.data(), (int)png.size());
        EXPECT_EQ(image.data, nullptr) << c.width << "x" << c.height;
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(gImageWarnings, 1);
        // Refused on its header, before the decoder allocated anything.
        EXPECT_NE(gLastWarning.find("too large"), std::string::npos) << gLastWarning << " " << c.width << "x" << c.height;
    }
    // Within the limits the header passes and the broken pixel data fails as usual.
    std::vector<unsigned char> small = PngClaiming(4, 4);
    // The loop left a "too large" message here, which would fail the check below if this load
    // logged no warning of its own.
    gLastWarning.clear();
    Image image = LoadImageFromMemory(".png", small.data(), (int)small.size());
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(gLastWarning.find("too large"), std::string::npos) << gLastWarning;
    // Without this, later tests in the same program would still log into the counter.
    SetTraceLogCallback(nullptr);
}

TEST(ImageOperations, ResizeFillCropAndFlip) {
    Image image = GenImageColor(4, 2, BLUE);
    ImageDrawRectangle(&image, 0, 0, 2, 2, RED);
    // Doubling turns the two red columns into four, so columns 0 to 3 are red and 4 to 7 blue. The
    // corners read next lie far enough from that boundary to keep their exact colours.
    ImageResize(&image, 8, 4);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.height, 4);
    Color left = GetImageColor(image, 0, 0), right = GetImageColor(image, 7, 3);
    EXPECT_EQ(left.r, kRed.r);
    EXPECT_EQ(right.b, kBlue.b);
    ImageFlipHorizontal(&image);
    EXPECT_EQ(GetImageColor(image, 0, 0).b, kBlue.b);
    // From (6, 1) the 8 x 4 image has only 2 columns and 3 rows left. The flip moved red to
    // columns 4 to 7, so the new corner is red.
    ImageCrop(&image, Rectangle{ 6, 1, 10, 10 });  // clipped to the image
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_NEAR(GetImageColor(image, 0, 0).r, kRed.r, 8);  // the resampling filter rings slightly at edges
    UnloadImage(image);

    // Float images resize through their own precision.
    Image hdr = GenImageColor(2, 2, Color{ 255, 128, 0, 255 });
    ImageFormat(&hdr, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
    // The picture has a single colour, so interpolation must not change it; the format has to
    // survive the resize too.
    ImageResize(&hdr, 5, 5);
    EXPECT_EQ(hdr.format, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32);
    EXPECT_NEAR(GetImageColor(hdr, 4, 4).g, 128, 1);
    UnloadImage(hdr);

    Image nn = GenImageChecked(4, 4, 2, 2, WHITE, BLACK);
    // Nearest neighbour mixes no colours: output (3, 3) comes from source (1, 1), in a white
    // check, and (4, 3) from (2, 1), in a black one.
    ImageResizeNN(&nn, 8, 8);
    EXPECT_EQ(GetImageColor(nn, 3, 3).r, 255);
    EXPECT_EQ(GetImageColor(nn, 4, 3).r, 0);
    UnloadImage(nn);
}

TEST(ImageFiles, PngAndJpegRoundTripThroughMemoryAndDisk) {
    Image image = GenImageChecked(16, 8, 4, 4, RED, GREEN);
    int size = 0;
    unsigned char *png = ExportImageToMemory(image, ".png", &size);
    ASSERT_NE(png, nullptr);
    Image decoded = LoadImageFromMemory(".png", png, size);
    ASSERT_TRUE(IsImageValid(decoded));
    EXPECT_EQ(decoded.width, 16);
    EXPECT_EQ(GetImageColor(decoded, 5, 1).g, kGreen.g);
    UnloadImage(decoded);
    MemFree(png);

    char dir[] = "/tmp/zm_raylib_XXXXXX";
    // mkdtemp writes the chosen name over the X's, which is why `dir` is a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string jpg = std::string(dir) + "/checker.jpg";
    ASSERT_TRUE(ExportImage(image, jpg.c_str()));
    Image fromDisk = LoadImage(jpg.c_str());
    ASSERT_TRUE(IsImageValid(fromDisk));
    // JPEG has no alpha channel, so the file loads with three channels.
    EXPECT_EQ(fromDisk.format, PIXELFORMAT_UNCOMPRESSED_R8G8B8);
    EXPECT_NEAR(GetImageColor(fromDisk, 1, 1).r, kRed.r, 40);  // lossy
    UnloadImage(fromDisk);
    remove(jpg.c_str());
    // rmdir removes only an empty folder, so the file goes first.
    rmdir(dir);

    // Three ways to fail, bytes that are no PNG, an unknown extension and a missing file, must
    // each give an invalid image.
    EXPECT_FALSE(IsImageValid(LoadImageFromMemory(".png", (const unsigned char *)"not a png", 9)));
    EXPECT_FALSE(IsImageValid(LoadImageFromMemory(".xyz", (const unsigned char *)"x", 1)));
    EXPECT_FALSE(IsImageValid(LoadImage("/nonexistent.png")));
    UnloadImage(image);
}

TEST(Colors, HelpersMatchTheirDefinitions) {
    // Halfway from 0 to 255 is 127.5, cut to 127 rather than rounded up; Fade does the same with
    // alpha.
    EXPECT_TRUE(ColorIsEqual(ColorLerp(BLACK, WHITE, 0.5f), Color{ 127, 127, 127, 255 }));
    EXPECT_TRUE(ColorIsEqual(ColorLerp(BLACK, WHITE, 2.0f), WHITE));  // factor clamped
    EXPECT_EQ(Fade(RED, 0.5f).a, 127);
    EXPECT_EQ(Fade(RED, -1.0f).a, 0);
    // Red sits in the highest byte and alpha in the lowest. GetColor must undo exactly this
    // packing.
    EXPECT_EQ((unsigned int)ColorToInt(Color{ 0x12, 0x34, 0x56, 0x78 }), 0x12345678u);
    EXPECT_TRUE(ColorIsEqual(GetColor(0x12345678u), Color{ 0x12, 0x34, 0x56, 0x78 }));
    Vector4 n = ColorNormalize(Color{ 255, 0, 51, 255 });
    EXPECT_FLOAT_EQ(n.z, 0.2f);
    EXPECT_TRUE(ColorIsEqual(ColorFromNormalized(n), Color{ 255, 0, 51, 255 }));
    // An opaque source hides what is under it, and a white tint leaves the source as it is.
    EXPECT_TRUE(ColorIsEqual(ColorAlphaBlend(BLUE, RED, WHITE), RED));
}

}  // namespace

namespace {

TEST(ImageOperations, DrawBlendsAndAlphaBorderFindsTheOpaquePart) {
    Image canvas = GenImageColor(20, 10, Color{ 0, 0, 255, 255 });
    // Alpha 128 over opaque blue leaves 255 * 128 / 255 = 128 of red and 255 * 127 / 255 = 127 of
    // blue.
    Image stamp = GenImageColor(2, 2, Color{ 255, 0, 0, 128 });
    // Scaled 2x2 -> 4x4 and half-transparent: a purple square.
    ImageDraw(&canvas, stamp, Rectangle{ 0, 0, 2, 2 }, Rectangle{ 3, 3, 4, 4 }, WHITE);
    Color inside = GetImageColor(canvas, 4, 4), outside = GetImageColor(canvas, 8, 4);
    EXPECT_NEAR(inside.r, 128, 2);
    EXPECT_NEAR(inside.b, 127, 2);
    EXPECT_EQ(outside.r, 0);
    // Partly off the canvas: clipped, no write out of bounds.
    ImageDraw(&canvas, stamp, Rectangle{ 0, 0, 2, 2 }, Rectangle{ 18, 8, 6, 6 }, WHITE);
    // Only columns 18 and 19 and rows 8 and 9 of the 6 x 6 target lie on the canvas; its last
    // pixel had no red before this draw.
    EXPECT_GT(GetImageColor(canvas, 19, 9).r, 100);
    UnloadImage(stamp);
    UnloadImage(canvas);

    Image sprite = GenImageColor(16, 16, BLANK);
    // The only visible pixels, so the border must be this very rectangle.
    ImageDrawRectangle(&sprite, 3, 5, 4, 2, WHITE);
    Rectangle border = GetImageAlphaBorder(sprite, 0.0f);
    EXPECT_FLOAT_EQ(border.x, 3);
    EXPECT_FLOAT_EQ(border.y, 5);
    EXPECT_FLOAT_EQ(border.width, 4);
    EXPECT_FLOAT_EQ(border.height, 2);
    // With nothing visible left there is no border to find, and its width must be 0.
    ImageClearBackground(&sprite, BLANK);
    border = GetImageAlphaBorder(sprite, 0.0f);
    EXPECT_FLOAT_EQ(border.width, 0);
    UnloadImage(sprite);
}

}  // namespace
