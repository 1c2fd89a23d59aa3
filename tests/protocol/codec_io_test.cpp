/*
 * Feeds hand-written bytes to Reader, takes Writer output back through it, and checks the two UUID
 * helpers, one on text and one on sixteen raw bytes. A Reader failure is sticky: after one bad
 * read Ok() stays false and later texts come back empty, so a caller can read several fields and
 * check once at the end.
 */
#include "infra/adapters/codec_io.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using infra::adapters::Reader;

TEST(CodecIo, TextStopsAtItsMaximumAndStaysFailed) {
    const std::vector<uint8_t> exact = {3, 'a', 'b', 'c', 1, 'z'};
    Reader ok(exact.data(), exact.size());
    EXPECT_EQ(ok.Text(3), "abc");
    EXPECT_EQ(ok.Text(3), "z");
    EXPECT_TRUE(ok.AtEnd());

    // The length byte 4 exceeds the maximum of 3, so the read fails instead of cutting the text to
    // "abc".
    const std::vector<uint8_t> tooLong = {4, 'a', 'b', 'c', 'd', 1, 'z'};
    Reader failed(tooLong.data(), tooLong.size());
    EXPECT_EQ(failed.Text(3), "");
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.Text(10), "");  // every later read is empty too

    const std::vector<uint8_t> pastEnd = {5, 'a'};
    Reader shortText(pastEnd.data(), pastEnd.size());
    EXPECT_EQ(shortText.Text(10), "");
    EXPECT_FALSE(shortText.Ok());
    Reader nothing(pastEnd.data(), 0);
    EXPECT_EQ(nothing.Text(10), "");
    EXPECT_FALSE(nothing.Ok());
}

TEST(CodecIo, VecRefusesNonFiniteValues) {
    std::vector<uint8_t> bytes;
    infra::adapters::Writer w(bytes);
    w.Vec({1.5f, -2.0f});
    // The infinite pair comes second, so the first read shows that a good value before it is still
    // delivered.
    w.Vec({std::numeric_limits<float>::infinity(), 0.0f});
    Reader r(bytes.data(), bytes.size());
    const auto v = r.Vec();
    EXPECT_EQ(v.x, 1.5f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_TRUE(r.Ok());
    r.Vec();
    EXPECT_FALSE(r.Ok());
    // Six bytes cut the first pair short. Its values are finite, so only the length can cause this
    // failure.
    Reader shortVec(bytes.data(), 6);
    shortVec.Vec();
    EXPECT_FALSE(shortVec.Ok());
}

TEST(CodecIo, UuidTextsOnTheWire) {
    using infra::adapters::ReadUuid;
    using infra::adapters::Uuid;
    EXPECT_TRUE(Uuid("00000000-0000-0000-0000-000000000000"));
    EXPECT_TRUE(Uuid("123e4567-e89b-42d3-a456-426614174000"));
    // Refused in turn for an upper-case digit, an underscore in place of the last dash, and a 37th
    // character.
    EXPECT_FALSE(Uuid("123e4567-e89b-42d3-a456-42661417400A"));
    EXPECT_FALSE(Uuid("123e4567-e89b-42d3-a456_426614174000"));
    EXPECT_FALSE(Uuid("123e4567-e89b-42d3-a456-4266141740000"));

    // Sixteen zero bytes read as no UUID, although the same value written as text passes Uuid()
    // above.
    const uint8_t zero[16] = {};
    EXPECT_EQ(ReadUuid(zero), "");
    const uint8_t v4[16] = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x42, 0xd3,
                            0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
    EXPECT_EQ(ReadUuid(v4), "123e4567-e89b-42d3-a456-426614174000");
}

}  // namespace
