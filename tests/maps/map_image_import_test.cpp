/*
 * Exercises two layers: reading width and height from PNG and JPEG bytes held in memory, then
 * importing an image file from disk into a map asset. The first test feeds a table of small,
 * mostly damaged byte vectors to the size reader and compares its verdict and dimensions. The
 * later tests write files into a temporary folder, import them, and check the asset's fields, its
 * id and the error text. Ids are checked against a CRC the tests compute themselves with zlib, so
 * they do not rely on the importer's own value.
 */
#include "infra/maps/map_image_import.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "infra/maps/image_size.h"
#include "tests/maps/image_fixtures.h"
#include "tests/maps/temp_folder.h"

namespace {

using test_images::MakeJpeg;
using test_images::MakePng;
using test_images::PngParts;

// Takes the bytes by value, so the caller's vector stays intact and one PNG can serve several
// cases.
std::vector<uint8_t> FlipBit(std::vector<uint8_t> bytes, size_t at) {
    bytes[at] ^= 0x04;
    return bytes;
}

std::vector<uint8_t> WithTrailing(std::vector<uint8_t> bytes) {
    bytes.push_back(0);
    return bytes;
}

TEST(ImageSize, TableOfHeaders) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        uint32_t width;
        uint32_t height;
    };
    const std::vector<uint8_t> png = MakePng();
    std::vector<uint8_t> jpegNoEnd = MakeJpeg(40, 30);
    // Turns the closing FF D9 into FF D8, so the length is unchanged and just the end marker is
    // gone.
    jpegNoEnd.back() = 0xD8;
    // The frame states length 7, which covers the two length bytes, the precision, height 30 and
    // width 40 but leaves no room for the component count. The size is readable, yet the result
    // must still be a refusal.
    std::vector<uint8_t> jpegShortFrame = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x07, 8, 0, 30, 0, 40, 0xFF, 0xD9};
    std::vector<uint8_t> jpegScanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x04, 0, 0, 0xFF, 0xD9};
    // A segment length counts its own two bytes, so 1 is below the smallest legal value.
    std::vector<uint8_t> jpegLengthOne = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0, 0xFF, 0xD9};
    // D3 and 01 stand alone without a length field. A reader that took the bytes after them as a
    // length would miss the C1 frame, which holds height 2 before width 3.
    std::vector<uint8_t> jpegRestartThenFrame = {0xFF, 0xD8, 0xFF, 0xD3, 0xFF, 0x01, 0xFF, 0xC1,
                                                 0x00, 0x08, 8, 0, 2, 0, 3, 0, 0xFF, 0xD9};
    std::vector<uint8_t> jpegHugeLength = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0, 0xFF, 0xD9};
    // A chunk length near 4 GiB must be refused, not wrapped around.
    std::vector<uint8_t> pngHugeChunk = png;
    // The 8-byte signature and 25-byte IHDR chunk put the next chunk's length at offset 33. With
    // FFFFFFF0 there, adding 12 bytes of chunk overhead and the offset in 32 bits would wrap to
    // 29, which lies inside the file.
    pngHugeChunk[33] = 0xFF;
    pngHugeChunk[34] = 0xFF;
    pngHugeChunk[35] = 0xFF;
    pngHugeChunk[36] = 0xF0;

    // Flipping bit 0x04 of byte 18 changes the width from 16 to 1040, still a plausible size, so
    // the refusal has to come from the checksum.
    const Case cases[] = {
        {"png", png, true, 16, 8},
        {"png 2048 square", MakePng({.width = 2048, .height = 2048}), true, 2048, 2048},
        {"png interlaced", MakePng({.interlace = 1}), true, 16, 8},
        {"png interlace 2", MakePng({.interlace = 2}), false, 0, 0},
        {"png without IDAT", MakePng({.withData = false}), false, 0, 0},
        {"png chunk before IHDR", MakePng({.ancillaryFirst = true}), false, 0, 0},
        {"png second IHDR", MakePng({.secondHeader = true}), false, 0, 0},
        {"png bytes after IEND", WithTrailing(png), false, 0, 0},
        {"png truncated", std::vector<uint8_t>(png.begin(), png.end() - 1), false, 0, 0},
        {"png bit flipped in IHDR", FlipBit(png, 18), false, 0, 0},
        {"png bit flipped in IDAT", FlipBit(png, png.size() - 20), false, 0, 0},
        {"png bit flipped in a CRC", FlipBit(png, 30), false, 0, 0},
        {"png huge chunk length", pngHugeChunk, false, 0, 0},
        {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 32), false, 0, 0},
        {"jpeg baseline", MakeJpeg(40, 30), true, 40, 30},
        {"jpeg progressive", MakeJpeg(640, 480, 0xC2), true, 640, 480},
        {"jpeg without huffman table", MakeJpeg(5, 7, 0xC0, false), true, 5, 7},
        {"jpeg C8 is not a frame", MakeJpeg(5, 7, 0xC8, false), false, 0, 0},
        {"jpeg without end marker", jpegNoEnd, false, 0, 0},
        {"jpeg frame too short", jpegShortFrame, false, 0, 0},
        {"jpeg scan before frame", jpegScanFirst, false, 0, 0},
        {"jpeg segment length 1", jpegLengthOne, false, 0, 0},
        {"jpeg segment past the end", jpegHugeLength, false, 0, 0},
        {"jpeg restart markers skipped", jpegRestartThenFrame, true, 3, 2},
        {"five bytes", {0xFF, 0xD8, 0x00, 0xFF, 0xD9}, false, 0, 0},
        {"empty", {}, false, 0, 0},
        {"text", std::vector<uint8_t>(100, 'a'), false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t w = 0;
        uint32_t h = 0;
        EXPECT_EQ(infra::ImageSize(c.bytes, w, h), c.ok) << c.what;
        // Dimensions are compared just for accepted input; what a refusal leaves in them is not
        // pinned down here.
        if (c.ok) {
            EXPECT_EQ(w, c.width) << c.what;
            EXPECT_EQ(h, c.height) << c.what;
        }
    }
}

TEST(ImportMapImage, FillsAContentAddressedAsset) {
    TempFolder folder;
    const auto path = folder / "Stone wall.png";
    const std::vector<uint8_t> png = MakePng({.width = 300, .height = 200});
    TempFolder::Write(path, png);

    application::MapAsset asset;
    // A preset text shows that a successful import does not write to the error string.
    std::string error = "untouched";
    ASSERT_TRUE(infra::ImportMapImage(path, asset, error));
    EXPECT_EQ(error, "untouched");
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png.data(), static_cast<uInt>(png.size())));
    char id[32];
    // The id is the CRC as eight zero-padded hex digits, a dash, then the byte count in hex.
    std::snprintf(id, sizeof id, "%08x-%zx", crc, png.size());
    EXPECT_EQ(asset.id, id);
    EXPECT_EQ(asset.name, "Stone wall.png");
    EXPECT_EQ(asset.category, "Imported");
    EXPECT_EQ(asset.attribution, "User supplied");
    EXPECT_FALSE(asset.assetFlag);
    EXPECT_EQ(asset.width, 300u);
    EXPECT_EQ(asset.height, 200u);
    EXPECT_EQ(asset.crc, crc);
    ASSERT_TRUE(asset.data);
    EXPECT_EQ(*asset.data, png);

    application::MapAsset again;
    ASSERT_TRUE(infra::ImportMapImage(path, again, error));
    EXPECT_EQ(again.id, asset.id);
}

TEST(ImportMapImage, IdKeepsLeadingZerosAndWritesTheSizeInHex) {
    // Pad a JPEG comment until the CRC's top 16 bits are zero, at 1234 bytes.
    std::vector<uint8_t> jpeg = MakeJpeg(10, 10);
    // This count includes the two marker bytes, while the length field written below excludes
    // them, hence the subtraction of 2.
    const size_t commentBytes = 1234 - jpeg.size();
    std::vector<uint8_t> comment = {0xFF, 0xFE, static_cast<uint8_t>((commentBytes - 2) >> 8),
                                    static_cast<uint8_t>(commentBytes - 2)};
    comment.resize(commentBytes, 0x20);
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    ASSERT_EQ(jpeg.size(), 1234u);
    uint32_t crc = 0;
    for (uint32_t n = 0;; ++n) {
        // The comment sits right after the two-byte start marker, so its marker and length fill
        // bytes 2 to 5 and its text starts at 6. Changing bytes 6 to 8 alters the CRC but not the
        // segment layout.
        jpeg[6] = static_cast<uint8_t>(n);
        jpeg[7] = static_cast<uint8_t>(n >> 8);
        jpeg[8] = static_cast<uint8_t>(n >> 16);
        crc = static_cast<uint32_t>(crc32(0, jpeg.data(), static_cast<uInt>(jpeg.size())));
        if (crc < 0x10000u) break;
    }
    TempFolder folder;
    TempFolder::Write(folder / "a.jpg", jpeg);
    application::MapAsset asset;
    std::string error;
    ASSERT_TRUE(infra::ImportMapImage(folder / "a.jpg", asset, error)) << error;
    char expected[32];
    // 1234 is 4d2 in hex. The literal zeros fail an id printed without padding.
    std::snprintf(expected, sizeof expected, "0000%04x-4d2", crc);
    EXPECT_EQ(asset.id, expected);
}

TEST(ImportMapImage, RefusalsLeaveTheAssetAndSayWhy) {
    TempFolder folder;
    TempFolder::Write(folder / "empty.png", {});
    std::vector<uint8_t> big = MakePng();
    // One byte over the limit. The added zeros also spoil the PNG, so expecting the size message
    // shows that the size is judged before the content.
    big.resize(2 * 1024 * 1024 + 1);
    TempFolder::Write(folder / "big.png", big);
    TempFolder::Write(folder / "wide.png", MakePng({.width = 2049, .height = 10}));
    TempFolder::Write(folder / "zero.png", MakePng({.width = 0, .height = 10}));
    TempFolder::Write(folder / "flat.png", MakePng({.withData = false}));
    std::filesystem::create_directory(folder / "folder.png");

    const std::string invalid = "PNG/JPG invalide, ou dimensions superieures a 2048.";
    const struct {
        const char* name;
        std::string error;
    } cases[] = {
        {"missing.png", "Image introuvable."},   {"folder.png", "Image introuvable."},
        {"empty.png", "Image limitee a 2 Mio."}, {"big.png", "Image limitee a 2 Mio."},
        {"wide.png", invalid},                   {"zero.png", invalid},
        {"flat.png", invalid},
    };
    for (const auto& c : cases) {
        application::MapAsset asset;
        // A marker value that would be lost if a refused import cleared or partly filled the
        // asset.
        asset.id = "kept";
        std::string error;
        EXPECT_FALSE(infra::ImportMapImage(folder / c.name, asset, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(asset.id, "kept") << c.name;
        EXPECT_FALSE(asset.data) << c.name;
    }
}

TEST(ImportMapImage, AcceptsAFileOfExactlyTheSizeLimit) {
    // Pad a JPEG with a run of comment segments up to exactly 2 MiB.
    std::vector<uint8_t> jpeg = MakeJpeg(2048, 2048);
    const size_t target = 2 * 1024 * 1024;
    std::vector<uint8_t> padding;
    size_t missing = target - jpeg.size();
    while (missing > 0) {
        // The length field has 16 bits, so one segment cannot cover 2 MiB; 60000 stays below the
        // 65535 ceiling.
        const size_t segment = std::min<size_t>(missing, 60000);
        // Marker and length take four bytes, so a smaller remainder could not form a segment.
        ASSERT_GE(segment, 4u);
        padding.insert(padding.end(), {0xFF, 0xFE, static_cast<uint8_t>((segment - 2) >> 8),
                                       static_cast<uint8_t>(segment - 2)});
        // The four header bytes are already in the vector, so this adds the payload and brings the
        // segment to its full size.
        padding.resize(padding.size() + segment - 4, 0);
        missing -= segment;
    }
    jpeg.insert(jpeg.begin() + 2, padding.begin(), padding.end());
    ASSERT_EQ(jpeg.size(), target);
    TempFolder folder;
    TempFolder::Write(folder / "max.jpg", jpeg);
    application::MapAsset asset;
    std::string error;
    EXPECT_TRUE(infra::ImportMapImage(folder / "max.jpg", asset, error)) << error;
    EXPECT_EQ(asset.width, 2048u);
}

}  // namespace
