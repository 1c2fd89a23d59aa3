// The Direct3D 11 device's plain pieces: id reuse, keys, result texts, sizes
// and the read-back placement.
#include "infra/rhi/d3d11/d3d11_common.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace infra::rhi::d3d11;

// Checks the parts of the device that work on plain values: the id table, the shader cache keys,
// texts for result codes and vendors, size rounding, and the placement of read-back rows. Record
// is the smallest type used to fill a Table, which hands out ids from 1 and reports freed ones as
// missing through Find. The read-back test runs ClipRect first and passes its Clip to PlaceRows,
// so the two must agree on what the staged bytes cover.
struct Record {
    int value = 0;
    bool alive = false;
};

TEST(D3D11Tables, FreedIdsComeBackLastFreedFirst) {
    Table<Record> table;
    EXPECT_EQ(table.Insert({1}), 1u);
    EXPECT_EQ(table.Insert({2}), 2u);
    EXPECT_EQ(table.Insert({3}), 3u);
    table.Free(3);
    table.Free(1);
    // Queued twice, id 1 would later be given to two records at once.
    table.Free(1);  // a dead id is not freed twice
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_EQ(table.Find(9), nullptr);
    // Ids freed as 3, then 1, return as 1, then 3; with none left to reuse, the table grows to 4.
    EXPECT_EQ(table.Insert({10}), 1u);
    EXPECT_EQ(table.Insert({30}), 3u);
    EXPECT_EQ(table.Insert({40}), 4u);
    ASSERT_NE(table.Find(3), nullptr);
    EXPECT_EQ(table.Find(3)->value, 30);
    EXPECT_EQ(table.Find(2)->value, 2);
}

TEST(D3D11Keys, CacheKeyFeedsEveryPartInOrder) {
    // The key is FNV-1a from the project basis over source, target, macro
    // names and definitions and the flag bytes, least significant first.
    uint64_t expected = kKeyBasis;
    // The parts are hashed as one run of characters without separators or terminators.
    for (char c : std::string("float4 main();") + "ps_5_0" + "ZELMORAN_TARGETS" + "3") expected = (expected ^ uint8_t(c)) * kFnvPrime;
    for (uint8_t b : {0x00, 0x80, 0x00, 0x00}) expected = (expected ^ b) * kFnvPrime;
    // The null pair ends the list, so no count is passed.
    const ShaderMacro macros[] = {{"ZELMORAN_TARGETS", "3"}, {nullptr, nullptr}};
    EXPECT_EQ(CacheKey("float4 main();", "ps_5_0", macros, 0x8000), expected);

    const uint64_t plain = CacheKey("float4 main();", "ps_5_0", nullptr, 0x8000);
    EXPECT_NE(plain, expected);
    EXPECT_NE(CacheKey("float4 main();", "vs_5_0", nullptr, 0x8000), plain);
    EXPECT_NE(CacheKey("float4 main();", "ps_5_0", nullptr, ParseCompileFlags("0x0")), plain);
}

TEST(D3D11Keys, CompileFlagsText) {
    // Unset and empty texts give the default, while text without a number gives 0. The prefix
    // selects the base: 0x is hexadecimal and a leading 0 octal, so "010" is 8.
    struct Case {
        const char *text;
        uint32_t flags;
    } cases[] = {{nullptr, 0x8000}, {"", 0x8000}, {"0x0", 0}, {"abc", 0}, {"16", 16}, {"0x800", 0x800}, {"010", 8}};
    for (const Case &c : cases) EXPECT_EQ(ParseCompileFlags(c.text), c.flags) << (c.text ? c.text : "(unset)");
}

TEST(D3D11Keys, StageKeysSeparateStagesAndTexts) {
    EXPECT_EQ(StageKey("a", true), StageKey("a", true));
    EXPECT_NE(StageKey("a", true), StageKey("a", false));
    EXPECT_NE(StageKey("a", true), StageKey("b", true));
}

TEST(D3D11Keys, ResultCodesAndVendors) {
    // The casts produce a negative long, as a failed HRESULT is. Where long has 64 bits the sign
    // fills the upper half, and the text must still show eight digits.
    EXPECT_EQ(Hex(static_cast<long>(static_cast<int32_t>(0x887A0005u))), "0x887A0005");
    EXPECT_EQ(Hex(static_cast<long>(static_cast<int32_t>(0x80004005u))), "0x80004005");
    EXPECT_EQ(Hex(1), "0x00000001");
    EXPECT_STREQ(VendorName(0x1414), "Microsoft");
    EXPECT_STREQ(VendorName(0x1022), "AMD");
    EXPECT_STREQ(VendorName(0x10DE), "NVIDIA");
    EXPECT_STREQ(VendorName(0x1234), "unknown");
}

TEST(D3D11Sizes, LevelsAndBufferWidths) {
    // 256 halves eight times down to 1, which makes nine levels; the longer side decides. In the
    // same way 5 goes to 2 and 1, giving three.
    EXPECT_EQ(ClampLevels(256, 16, 20), 9);
    EXPECT_EQ(ClampLevels(256, 16, 0), 1);
    EXPECT_EQ(ClampLevels(1, 1, 5), 1);
    EXPECT_EQ(ClampLevels(5, 3, 8), 3);
    // Widths round up to a multiple of 16 with a minimum of 16, so an empty request still yields a
    // valid size.
    EXPECT_EQ(BufferByteWidth(0), 16u);
    EXPECT_EQ(BufferByteWidth(16), 16u);
    EXPECT_EQ(BufferByteWidth(20), 32u);
    EXPECT_EQ(TextureFormat(infra::rhi::PixelFormat::Depth), format::kD24UnormS8Uint);
    EXPECT_EQ(TextureFormat(static_cast<infra::rhi::PixelFormat>(8)), format::kUnknown);
    EXPECT_EQ(TextureBytes(infra::rhi::PixelFormat::Rgba32F), 16u);
}

TEST(D3D11ReadBack, RowsHalfOutsideAreZeros) {
    // A 4 x 2 rectangle from x = 2 over a level 4 wide: two columns inside.
    const infra::rhi::Rect rect{2, 0, 4, 2};
    const Clip clip = ClipRect(rect, 4, 4);
    EXPECT_TRUE(clip.outside);
    EXPECT_EQ(clip.left, 2);
    EXPECT_EQ(clip.right, 4);
    const uint8_t staged[] = {1, 2, 9, 9, 3, 4, 9, 9};  // pitch 4, two bytes a row copied
    std::vector<uint8_t> out(8, 0xEE);
    // Output rows are four wide with the two staged columns at their start. The 0xEE fill shows
    // that the rest is written as zeros instead of being left alone.
    PlaceRows(staged, 4, clip, rect, 1, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 0, 0, 3, 4, 0, 0}));

    // Wholly outside: all zeros, nothing copied.
    const infra::rhi::Rect away{10, 10, 2, 1};
    const Clip none = ClipRect(away, 4, 4);
    EXPECT_TRUE(none.Empty());
    std::vector<uint8_t> zeros(2, 0xEE);
    // The clip is empty, so the null source is not read.
    PlaceRows(nullptr, 0, none, away, 1, zeros.data());
    EXPECT_EQ(zeros, (std::vector<uint8_t>{0, 0}));

    // Wholly inside: copied as it is, nothing zeroed around it.
    const infra::rhi::Rect inside{1, 1, 2, 1};
    const Clip within = ClipRect(inside, 4, 4);
    EXPECT_FALSE(within.outside);
    std::vector<uint8_t> copy(2, 0xEE);
    // The staged bytes begin at the clip's own corner, not at the level's: the rectangle starts at
    // x = 1, yet the first byte, 1, comes out first.
    PlaceRows(staged, 4, within, inside, 1, copy.data());
    EXPECT_EQ(copy, (std::vector<uint8_t>{1, 2}));
}

}  // namespace
