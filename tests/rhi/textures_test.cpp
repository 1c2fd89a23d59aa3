// Emulated textures: level counts, uploads converted to the stored layout,
// half-float edges, gray companions, sampler parameters and read-back sizes.
#include "tests/rhi/rhi_fixture.h"

#include "infra/rhi/emu_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zm_test {
namespace {

// Checks how pixels given to raylib's texture functions end up on the device, and what sampling or
// reading back gets from them. A test loads a texture by its GL name, reads the session's entry
// through T and follows the device id in it to the fake's record through Stored. ResolveTexture
// gives the device texture to sample, which is the texture itself, its companion, or 0 if it
// cannot be sampled. Generating mipmaps can replace the device texture behind a name, so the id
// has to be read again afterwards.
constexpr int kWrapS = 0x2802;
constexpr int kMinFilter = 0x2801;
constexpr int kClampToEdge = 0x812F;
constexpr int kLinearMipmapLinear = 0x2703;

class RhiTextureTest : public RhiTest {
protected:
    void SetUp() override {
        RhiTest::SetUp();
        ASSERT_TRUE(Table().Init(64, 64));
    }
    // Refers into the session's vector, whose storage a later load can move, so the tests call T
    // again instead of keeping the reference.
    static const infra::rhi::TextureObject &T(unsigned int name) { return S().textures[name]; }
    // A record stays after its texture is destroyed, with alive set to false. An unknown id makes
    // at() throw, which fails the test.
    static const FakeDeviceControl::Texture &Stored(unsigned int name) { return Fake().textures.at(T(name).texture); }
};

TEST_F(RhiTextureTest, LevelCountsFollowTheChainAndTheRequest) {
    // The larger side is halved down to 1: 256 gives 9 levels, and 5, 2, 1 gives 3. A larger
    // request is cut to the full chain and a request of 0 counts as 1.
    struct Case {
        int width, height, mipmaps, levels;
    } cases[] = {{1, 1, 20, 1}, {256, 64, 20, 9}, {256, 64, 3, 3}, {256, 64, 0, 1}, {5, 3, 20, 3}};
    for (const Case &c : cases) {
        const unsigned int name = rlLoadTexture(nullptr, c.width, c.height, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, c.mipmaps);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(T(name).levels, c.levels) << c.width << "x" << c.height << " " << c.mipmaps;
        EXPECT_EQ(Stored(name).info.levels, c.levels);
    }
}

TEST_F(RhiTextureTest, RefusalsLogAndAppendNothing) {
    const size_t before = S().textures.size();
    Logs().clear();
    // Both compressed formats share one warning. DXT1 comes first, so the ETC2 call stays silent
    // and its name never shows up in the log.
    EXPECT_EQ(rlLoadTexture(nullptr, 4, 4, RL_PIXELFORMAT_COMPRESSED_DXT1_RGB, 1), 0u);
    EXPECT_EQ(rlLoadTexture(nullptr, 4, 4, RL_PIXELFORMAT_COMPRESSED_ETC2_RGB, 1), 0u);
    EXPECT_EQ(rlLoadTexture(nullptr, 0, 4, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1), 0u);
    EXPECT_EQ(rlLoadTexture(nullptr, 5000, 4, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1), 0u);
    EXPECT_EQ(rlLoadTexture(nullptr, 4, 4, 99, 1), 0u);
    // The compressed warning comes once per process; this test may not be the first to hit it.
    EXPECT_LE(LogCount("RHI: compressed texture formats (DXT1_RGB) are not supported"), 1u);
    EXPECT_EQ(LogCount("RHI: compressed texture formats (ETC2_RGB) are not supported"), 0u);
    EXPECT_EQ(LogCount("TEXTURE: Failed to load texture (0x4)"), 1u);
    EXPECT_EQ(LogCount("TEXTURE: Failed to load texture (5000x4)"), 1u);
    EXPECT_EQ(LogCount("TEXTURE: Current format not supported (99)"), 1u);
    EXPECT_EQ(S().textures.size(), before);
}

TEST_F(RhiTextureTest, ThreeChannelFormatsAreStoredOpaque) {
    const uint8_t rgb[2 * 3] = {10, 20, 30, 40, 50, 60};
    const unsigned int name = rlLoadTexture(rgb, 2, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, 1);
    // Six source bytes become eight, with 255 put in as the alpha of each pixel.
    EXPECT_EQ(Stored(name).data, (std::vector<uint8_t>{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_TRUE(T(name).opaque);
    EXPECT_TRUE(Fake().clears.empty());

    // Without data every level is cleared to opaque black.
    const unsigned int empty = rlLoadTexture(nullptr, 4, 4, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, 3);
    // One clear per level, since a clear reaches only the level it names.
    ASSERT_EQ(Fake().clears.size(), 3u);
    for (int level = 0; level < 3; level++) {
        const infra::rhi::ClearCommand &clear = Fake().clears[level];
        EXPECT_EQ(clear.targets.colors[0], T(empty).texture);
        EXPECT_EQ(clear.targets.levels[0], level);
        EXPECT_TRUE(clear.clearColor && !clear.clearDepth && !clear.scissorEnabled);
        // Fresh storage has no defined contents, and a format without alpha has to read as opaque.
        EXPECT_EQ(clear.color[3], 1.0f);
        EXPECT_EQ(clear.color[0], 0.0f);
    }
}

TEST_F(RhiTextureTest, UploadsConvertOnlyWhenTheLayoutDiffers) {
    const uint8_t rgba[4] = {1, 2, 3, 4};
    const unsigned int direct = rlLoadTexture(rgba, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    EXPECT_EQ(Stored(direct).data, (std::vector<uint8_t>{1, 2, 3, 4}));
    // R5G6B5 white-ish: red 31, green 0, blue 31.
    const uint16_t packed = (31 << 11) | 31;
    // Widening keeps the maximum at the maximum: five bits of 31 become 255, where a plain shift
    // would give 248.
    const unsigned int converted = rlLoadTexture(&packed, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R5G6B5, 1);
    EXPECT_EQ(Stored(converted).data, (std::vector<uint8_t>{255, 0, 255, 255}));
    // Mip levels follow level 0 in the source and upload one by one.
    uint8_t chain[(4 + 1) * 4] = {};
    // Level 0 is 2x2 pixels of 4 bytes, 16 in all, so index 16 is the first byte of level 1.
    chain[16] = 77;
    const unsigned int mipped = rlLoadTexture(chain, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 2);
    // Only level 1 arrives as an update, so level 0 must have gone in when the texture was
    // created.
    ASSERT_EQ(Fake().updates.size(), 1u);
    EXPECT_EQ(Fake().updates[0].id, T(mipped).texture);
    EXPECT_EQ(Fake().updates[0].level, 1);
    EXPECT_EQ(Fake().updates[0].data[0], 77);
}

TEST_F(RhiTextureTest, HalfFloatEdges) {
    using infra::rhi::FloatToHalf;
    using infra::rhi::HalfToFloat;
    // Rounds to nearest, ties to even. 65504 is the largest finite half, and 65520 lies midway to
    // the next step, so it becomes infinity. 2^-24 is the smallest half above zero. 2^-25 is the
    // tie between that and zero and goes to zero, while 1.5 * 2^-25 lies above the tie and gives
    // 1.
    struct Case {
        float value;
        uint16_t half;
    } cases[] = {
        {1.0f, 0x3C00},         {65504.0f, 0x7BFF},           {65520.0f, 0x7C00},     {-0.0f, 0x8000},
        {std::ldexp(1.0f, -24), 0x0001}, {std::ldexp(1.0f, -25), 0x0000}, {std::ldexp(1.5f, -25), 0x0001},
        {INFINITY, 0x7C00},     {-70000.0f, 0xFC00},          {std::ldexp(1.0f, -14), 0x0400},
    };
    for (const Case &c : cases) EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    // The mask drops the sign bit, which a NaN may carry either way.
    EXPECT_EQ(FloatToHalf(NAN) & 0x7FFF, 0x7E00);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0xFC00), -INFINITY);
    // With all exponent bits set, a fraction of 0 means infinity, as in the line above, and any
    // other fraction means NaN.
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7C01)));
}

TEST_F(RhiTextureTest, GrayTexturesSampleThroughACompanionWithoutSwizzles) {
    // SetUp has already opened a session on a device with swizzles, so it is closed and opened
    // again to get a device without them.
    infra::rhi::emu::Close();
    Fake().caps.textureSwizzle = false;
    ASSERT_TRUE(Table().Init(64, 64));
    const uint8_t gray[4] = {9, 9, 9, 9};
    const unsigned int name = rlLoadTexture(gray, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, 1);
    const uint32_t companion = T(name).companion;
    ASSERT_NE(companion, 0u);
    EXPECT_EQ(Fake().textures.at(companion).info.format, infra::rhi::PixelFormat::Rgba8);
    // The gray texture keeps its own format and asks for no swizzle. The RGBA companion holds the
    // converted copy that is sampled.
    EXPECT_EQ(Stored(name).info.swizzle, infra::rhi::Swizzle::None);

    // Sampling converts once, then again only after an update.
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, companion);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, companion);
    EXPECT_EQ(Fake().conversions.size(), 1u);
    // Changes the gray texture only, which leaves the companion out of date until the next resolve
    // converts again.
    rlUpdateTexture(name, 0, 0, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE, gray);
    // raylib's own update leaves the texture bound, and this side effect is kept.
    EXPECT_EQ(S().units[0].texture2D, name);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, companion);
    ASSERT_EQ(Fake().conversions.size(), 2u);
    EXPECT_EQ(Fake().conversions[1], std::make_pair(T(name).texture, companion));
}

TEST_F(RhiTextureTest, SwizzlingDevicesGetTheSwizzleAndNoCompanion) {
    const unsigned int name = rlLoadTexture(nullptr, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA, 1);
    EXPECT_EQ(T(name).companion, 0u);
    // The swizzle does during sampling what the companion does by conversion, so one device
    // texture is enough.
    EXPECT_EQ(Stored(name).info.swizzle, infra::rhi::Swizzle::GrayAlpha);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, T(name).texture);
}

TEST_F(RhiTextureTest, UpdatesConvertToTheStoredFormatAndIgnoreBadRegions) {
    const unsigned int name = rlLoadTexture(nullptr, 4, 4, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    const uint8_t rgb[3] = {1, 2, 3};
    // The region ends exactly at the edge, 3 + 1 = 4, and is accepted.
    rlUpdateTexture(name, 3, 3, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, rgb);
    ASSERT_EQ(Fake().updates.size(), 1u);
    EXPECT_EQ(Fake().updates[0].data, (std::vector<uint8_t>{1, 2, 3, 255}));
    EXPECT_EQ(Fake().updates[0].rect.x, 3);
    // Here 3 + 2 = 5 passes the width of 4. The whole update is dropped and not clipped to the
    // part that fits.
    rlUpdateTexture(name, 3, 3, 2, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, rgb);
    rlUpdateTexture(name, -1, 0, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, rgb);
    rlUpdateTexture(name, 0, 0, 1, 1, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8, nullptr);
    EXPECT_EQ(Fake().updates.size(), 1u);
}

TEST_F(RhiTextureTest, EveryParameterCallResetsAnisotropy) {
    const unsigned int name = rlLoadTexture(nullptr, 4, 4, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    rlTextureParameters(name, 0x3000, 8);
    EXPECT_EQ(T(name).sampler.maxAnisotropy, 8);
    // Setting the wrap mode puts anisotropy back from 8 to 1, so a caller has to set anisotropy
    // last.
    rlTextureParameters(name, kWrapS, kClampToEdge);
    EXPECT_EQ(T(name).sampler.maxAnisotropy, 1);
    EXPECT_EQ(T(name).sampler.wrapS, 1);
    Logs().clear();
    rlTextureParameters(name, 0x3000, 40);
    // A level above the limit is cut to 16 and logged, not refused.
    EXPECT_EQ(T(name).sampler.maxAnisotropy, 16);
    EXPECT_EQ(LogCount("GL: Maximum anisotropic filter level supported is 16X"), 1u);
    // Unlike an update, a parameter call leaves nothing bound on unit 0.
    EXPECT_EQ(S().units[0].texture2D, 0u);
}

TEST_F(RhiTextureTest, MipmapFiltersNeedTheWholeChain) {
    const unsigned int name = rlLoadTexture(nullptr, 8, 8, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // The filter asks for levels that a one-level 8x8 texture lacks. As in GL this makes it
    // incomplete, and it resolves to 0 until the chain exists.
    rlTextureParameters(name, kMinFilter, kLinearMipmapLinear);
    EXPECT_FALSE(T(name).complete);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, 0u);

    // The device texture has one level, so the full chain needs new storage under the same GL
    // name. The old id is kept to see what becomes of it.
    const uint32_t oldStorage = T(name).texture;
    const uint64_t generation = S().textureGeneration;
    // Starts at 0 so that the 4 must come from the call: sizes 8, 4, 2 and 1.
    int mipmaps = 0;
    Logs().clear();
    rlGenTextureMipmaps(name, 8, 8, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, &mipmaps);
    EXPECT_EQ(mipmaps, 4);
    EXPECT_EQ(LogCount("TEXTURE: [ID " + std::to_string(name) + "] Mipmaps generated automatically, total: 4"), 1u);
    EXPECT_NE(T(name).texture, oldStorage);
    EXPECT_EQ(T(name).levels, 4);
    // The name now stands for another device texture, and the generation has to show it.
    EXPECT_GT(S().textureGeneration, generation);
    EXPECT_TRUE(T(name).complete);
    EXPECT_FALSE(Fake().textures.at(oldStorage).alive) << "the storage without mipmaps is left alive";
    EXPECT_TRUE(Fake().textures.at(T(name).texture).alive);
    ASSERT_FALSE(Fake().textureCopies.empty());
    EXPECT_EQ(Fake().textureCopies.back().source.colors[0], oldStorage) << "the old level 0 is carried over";
    // The copy into the new storage has to come before the old one is destroyed, or the pixels of
    // level 0 would be lost.
    EXPECT_EQ(Fake().textureCopies.back().texture, T(name).texture);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), name).texture, T(name).texture);
}

TEST_F(RhiTextureTest, ReadBackKeepsTheRequestedSizeAndRefusesOverflow) {
    Fake().readsSucceed = true;
    // Marks what was read from the device: 200 came from the texture, 0 did not.
    Fake().readByte = 200;
    const unsigned int name = rlLoadTexture(nullptr, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
    // Asks for 3x3 pixels of a 2x2 texture. Rows have the requested length of 3 * 4 = 12 bytes,
    // and the part outside the texture is zero.
    auto *pixels = static_cast<uint8_t *>(rlReadTexturePixels(name, 3, 3, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8));
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 200);
    EXPECT_EQ(pixels[7], 200);   // row 0, pixel 1
    EXPECT_EQ(pixels[8], 0);     // row 0, pixel 2 lies outside the texture
    EXPECT_EQ(pixels[2 * 12], 0);  // row 2 too
    // The buffer belongs to the caller and comes from malloc, so free releases it.
    std::free(pixels);
    // Gray read of RGBA storage goes through the float path.
    auto *gray = static_cast<uint8_t *>(rlReadTexturePixels(name, 2, 2, RL_PIXELFORMAT_UNCOMPRESSED_GRAYSCALE));
    ASSERT_NE(gray, nullptr);
    // Equal channels of 200 stay 200 under gray weights that add up to 1.
    EXPECT_EQ(gray[3], 200);
    std::free(gray);
    // The size would be 65536 * 65536 * 16 = 2^36 bytes, too much for 32 bits, so it has to be
    // refused before a wrapped number reaches the allocation.
    EXPECT_EQ(rlReadTexturePixels(name, 65536, 65536, RL_PIXELFORMAT_UNCOMPRESSED_R32G32B32A32), nullptr);
}

TEST_F(RhiTextureTest, DepthTexturesAndRenderbuffers) {
    const unsigned int texture = rlLoadTextureDepth(16, 16, false);
    EXPECT_TRUE(T(texture).depth);
    EXPECT_EQ(Stored(texture).info.format, infra::rhi::PixelFormat::Depth);
    EXPECT_EQ(infra::rhi::ResolveTexture(S(), texture).texture, 0u);  // never sampled
    Logs().clear();
    const unsigned int renderbuffer = rlLoadTextureDepth(16, 16, true);
    // Renderbuffers have names of their own, so this one is 1 although the depth texture was
    // loaded first.
    EXPECT_EQ(renderbuffer, 1u);
    EXPECT_EQ(LogCount("TEXTURE: [ID 1] Depth renderbuffer loaded successfully (32 bits)"), 1u);
    EXPECT_EQ(rlLoadTextureCubemap(nullptr, 16, RL_PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1), 0u);
    EXPECT_EQ(LogCount("TEXTURE: Failed to load cubemap texture"), 1u);
}

}  // namespace
}  // namespace zm_test
