/*
 * Checks a writer that appends to a caller-owned byte vector and a bounds-checked reader that
 * walks such bytes. The two are run against each other and against literal bytes, so a shared
 * mistake in byte order can't cancel out. The reader carries a position and a failure state; a
 * failed read gives zero or null, keeps the position and makes later reads fail too.
 */
#include "application/byte_io.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using application::ByteReader;
using application::ByteWriter;

TEST(ByteIo, WritesLittleEndianAndReadsItBack) {
    std::vector<uint8_t> bytes = {0xAA};  // the writer appends, never clears
    ByteWriter w(bytes);
    w.U8(0x01);
    w.U16(0x0302);
    w.U32(0x07060504);
    w.F32(1.0f);
    w.U16BE(0x0809);
    w.U32BE(0x0A0B0C0D);
    // 1.0f has the bit pattern 0x3F800000, hence 00 00 80 3F with the low byte first; the two BE
    // values go in high byte first.
    const std::vector<uint8_t> expected = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                           0x00, 0x00, 0x80, 0x3F, 0x08, 0x09, 0x0A, 0x0B,
                                           0x0C, 0x0D};
    EXPECT_EQ(bytes, expected);

    ByteReader r(bytes);
    EXPECT_EQ(r.U8(), 0xAA);
    EXPECT_EQ(r.U8(), 0x01);
    EXPECT_EQ(r.U16(), 0x0302);
    EXPECT_EQ(r.U32(), 0x07060504u);
    EXPECT_EQ(r.F32(), 1.0f);
    EXPECT_EQ(r.U16BE(), 0x0809);
    EXPECT_EQ(r.U32BE(), 0x0A0B0C0Du);
    EXPECT_TRUE(r.Ok());
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteIo, ShortReadFailsWithoutMovingAndStaysFailed) {
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ByteReader r(bytes);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), 0u);
    // A later read that would fit still fails: one test of Ok() covers a record.
    EXPECT_EQ(r.U8(), 0u);
    EXPECT_EQ(r.Position(), 0u);
}

TEST(ByteIo, TakeRefusesLengthsPastTheEndEvenHugeOnes) {
    const std::vector<uint8_t> bytes(16, 7);
    ByteReader r(bytes);
    ASSERT_TRUE(r.Skip(4));
    // The position is 4, so adding this length in 64 bits would wrap to 1 and seem to fit into 16
    // bytes.
    EXPECT_EQ(r.Take(UINT64_MAX - 2), nullptr);  // no wrap-around in the bounds check
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), 4u);
}

TEST(ByteIo, CountIsCheckedAgainstCapAndBytesLeft) {
    struct Case {
        uint32_t count;
        uint32_t cap;
        uint32_t minBytesEach;
        size_t trailing;
        bool ok;
    };
    // A count passes when it is within the cap and count * minBytesEach fits the bytes that
    // follow: 3 * 4 needs 12, so 11 trailing bytes fail. In the last row the product would wrap to
    // 1 in 32 bits and appear to fit into 8.
    const Case cases[] = {
        {3, 3, 4, 12, true},  {4, 3, 0, 100, false}, {3, 10, 4, 11, false},
        {0, 0, 4, 0, true},   {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 8, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        ByteWriter(bytes).U32(c.count);
        bytes.resize(bytes.size() + c.trailing);
        ByteReader r(bytes);
        const uint32_t n = r.Count(c.cap, c.minBytesEach);
        EXPECT_EQ(r.Ok(), c.ok) << c.count << " cap " << c.cap;
        EXPECT_EQ(n, c.ok ? c.count : 0u);
    }
}

TEST(ByteIo, NullDataIsAnEmptyInput) {
    ByteReader r(nullptr, 50);
    EXPECT_EQ(r.Size(), 0u);
    EXPECT_EQ(r.U8(), 0u);
    EXPECT_FALSE(r.Ok());
}

}  // namespace
