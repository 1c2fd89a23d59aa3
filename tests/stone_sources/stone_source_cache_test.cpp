/*
 * Tests the cache that turns the encoded image bytes of map assets into RGBA pictures for the
 * stone. The helpers build PNG files in memory and wrap them as assets; the tests pass these to
 * the cache and check the picture, the number of entries and the accounted bytes. Together they
 * pin down the size limits, the scaling, the reuse by content and the order of eviction.
 */
#include <gtest/gtest.h>

#include <stb_image_write.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "infra/render/stone/stone_source_cache.h"

namespace {

using infra::render_internal::StoneSourceCache;
using Bytes = std::vector<uint8_t>;

// Encodes an RGB picture whose bytes cycle through seven neighbouring shades. Its first byte is
// the shade itself, and it has no alpha, so a decoded RGBA copy must show 255 there.
Bytes Png(int width, int height, uint8_t shade = 90) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(shade + i % 7);
    Bytes out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<Bytes*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, pixels.data(), width * 3);
    return out;
}

// Appends one PNG chunk: body length, four-letter type, body and checksum, with numbers in
// big-endian order. The checksum covers type and body but not the length, hence the joined buffer.
void Chunk(Bytes& png, const char* type, const Bytes& body) {
    const auto be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
    };
    be32(uint32_t(body.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), body.begin(), body.end());
    png.insert(png.end(), typed.begin(), typed.end());
    be32(uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
}

// A complete, decodable grey picture of any size, written chunk by chunk:
// a flat picture compresses to a few bytes per row however wide it claims to be.
Bytes FlatGreyPng(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    }
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, no interlace
    Chunk(png, "IHDR", header);
    Bytes raw(size_t(width + 1) * height, 0);  // filter byte 0 and black pixels on every row
    Bytes compressed(compressBound(uLong(raw.size())));
    // Holds the buffer's capacity going in and the bytes written coming out, so the buffer is cut
    // to it afterwards.
    uLongf size = compressed.size();
    EXPECT_EQ(compress2(compressed.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    compressed.resize(size);
    Chunk(png, "IDAT", compressed);
    Chunk(png, "IEND", {});
    return png;
}

application::MapAsset Asset(const std::string& id, Bytes bytes) {
    application::MapAsset asset;
    asset.id = id;
    asset.data = std::make_shared<const Bytes>(std::move(bytes));
    return asset;
}

TEST(StoneSourceCache, AssetBytesUpTo2MiB) {
    StoneSourceCache cache;
    Bytes padded = Png(300, 200);
    ASSERT_LT(padded.size(), 2097152u);
    // Exactly 2 MiB, the largest size accepted; the single byte added further down tips it over.
    padded.resize(2097152, 0);  // bytes after the end of the picture
    const auto image = cache.Get(Asset("padded", padded));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_EQ(image->pixels.size(), 300u * 200u * 4u);
    EXPECT_EQ(image->pixels[0], 90);
    EXPECT_EQ(image->pixels[3], 255);
    // An entry is charged for its encoded bytes as well as its pixels: 2,097,152 + 240,000 =
    // 2,337,152.
    EXPECT_EQ(cache.AccountedBytes(), 2097152u + 300u * 200u * 4u);

    padded.push_back(0);
    EXPECT_EQ(cache.Get(Asset("over", padded)), nullptr);
    EXPECT_EQ(cache.Get(Asset("empty", {})), nullptr);
    application::MapAsset none;
    none.id = "none";
    EXPECT_EQ(cache.Get(none), nullptr);
    // The three refused assets left no entry behind.
    EXPECT_EQ(cache.EntryCount(), 1u);
}

TEST(StoneSourceCache, LongerSideAtMost512) {
    const struct {
        int width, height, keptWidth, keptHeight;
    } cases[] = {{1024, 256, 512, 128}, {4000, 1, 512, 1}, {300, 200, 300, 200}, {100, 2048, 25, 512}};
    StoneSourceCache cache;
    for (const auto& c : cases) {
        const auto image = cache.Get(Asset(std::to_string(c.width) + "x" + std::to_string(c.height), Png(c.width, c.height)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.keptWidth) << c.width << "x" << c.height;
        EXPECT_EQ(image->height, c.keptHeight) << c.width << "x" << c.height;
        EXPECT_EQ(image->pixels.size(), size_t(c.keptWidth) * size_t(c.keptHeight) * 4);
    }
}

TEST(StoneSourceCache, OversizedHeadersAreNeverDecoded) {
    StoneSourceCache cache;
    // Each decodes fine, so only the size read before decoding refuses them.
    const Bytes huge = FlatGreyPng(8192, 8192);
    ASSERT_LT(huge.size(), 2097152u);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"8192 x 8192", huge}, {"4097 x 1", FlatGreyPng(4097, 1)}, {"2049 x 2049", FlatGreyPng(2049, 2049)}};
    for (const auto& c : cases) {
        const auto image = cache.Get(Asset(c.name, c.bytes));
        // Unlike an asset with too many bytes, which gives null, a refused picture size gives an
        // image without pixels.
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->width, 0) << c.name;
        EXPECT_TRUE(image->pixels.empty()) << c.name;
    }
    const auto fits = cache.Get(Asset("4096 x 1", FlatGreyPng(4096, 1)));
    EXPECT_EQ(fits->width, 512);
    EXPECT_EQ(fits->height, 1);
    EXPECT_EQ(fits->pixels[3], 255);

    // Bytes that are no picture give the empty image, kept like any other.
    const auto broken = cache.Get(Asset("broken", Bytes(100, 0x89)));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->width, 0);
    EXPECT_TRUE(cache.Holds("broken"));
}

TEST(StoneSourceCache, DecodesOncePerContent) {
    StoneSourceCache cache;
    const application::MapAsset asset = Asset("rock", Png(64, 32));
    const auto first = cache.Get(asset);
    EXPECT_EQ(cache.Get(asset), first);
    // Equal bytes in another buffer are the same picture.
    EXPECT_EQ(cache.Get(Asset("rock", *asset.data)), first);
    // The same id with other bytes takes the place of the old entry, so the count stays at 1.
    const auto replaced = cache.Get(Asset("rock", Png(16, 8)));
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced->width, 16);
    EXPECT_EQ(cache.EntryCount(), 1u);
    EXPECT_EQ(first->width, 64);  // a caller's picture outlives its entry
}

TEST(StoneSourceCache, EvictsLeastRecentlyUsedWithinCountAndBytes) {
    StoneSourceCache cache;
    const Bytes small = Png(4, 4);
    const auto name = [](int i) { return "asset" + std::to_string(100 + i); };
    for (int i = 0; i < 64; ++i) cache.Get(Asset(name(i), small));
    EXPECT_EQ(cache.EntryCount(), 64u);
    // Asking again moves asset 0 to the recent end, which leaves asset 1 as the oldest when the
    // 65th id needs room.
    cache.Get(Asset(name(0), small));  // now the most recently used
    cache.Get(Asset(name(64), small));
    EXPECT_EQ(cache.EntryCount(), 64u);
    EXPECT_TRUE(cache.Holds(name(0)));
    EXPECT_FALSE(cache.Holds(name(1)));
    EXPECT_TRUE(cache.Holds(name(2)));
    EXPECT_TRUE(cache.Holds(name(64)));

    // 512 x 512 pictures take 1 MiB each: at most 16 MiB stay accounted.
    StoneSourceCache large;
    const Bytes big = Png(512, 512);
    for (int i = 0; i < 20; ++i) {
        large.Get(Asset(name(i), big));
        EXPECT_LE(large.AccountedBytes(), 16777216u);
    }
    // The pixels alone would let 16 entries fit into 16 MiB; with the encoded bytes added it is
    // fewer, so 20 insertions must push out the first.
    const uint64_t entry = big.size() + 512u * 512u * 4u;
    EXPECT_EQ(large.EntryCount(), size_t(16777216u / entry));
    EXPECT_EQ(large.AccountedBytes(), large.EntryCount() * entry);
    EXPECT_TRUE(large.Holds(name(19)));
    EXPECT_FALSE(large.Holds(name(0)));
}

}  // namespace
