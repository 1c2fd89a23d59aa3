/*
 * Pins the wire format of the session, tutorial and chat messages. Each test encodes a sample,
 * checks its size and the bytes at fixed offsets, then hands ExpectVerdicts a table of byte
 * buffers with the decode verdict expected for each. Most buffers are the valid sample with one
 * field patched, so a refusal points at the rule named in the label. Because the patches use
 * literal offsets, a layout change has to update the offset checks and the tables together. The
 * chat messages are length-prefixed instead of fixed-size, so their tables spell out whole
 * buffers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/protocol/codec_test_util.h"
#include "tests/protocol/message_samples.h"

namespace {

using namespace zm_test;

// Text fields have fixed widths: the name takes bytes 1 to 64, the map path 65 to 576, and the
// token 581 to 613, which is 32 characters plus a zero. The request id sits between path and token
// at 577. Settings follow the token one after another, ending with the two-byte time limit at 619
// and 620, hence 621 bytes.
TEST(SessionCodec, CommandLayoutPutsTheTokenAfterTheTexts) {
    const auto command = Sample<application::MsgSessionCommand>();
    const Bytes b = Encode(command);
    ASSERT_EQ(b.size(), 621u);
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1])), "Local game");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[65])), "maps/arena.zmmap");
    EXPECT_EQ(b[577], 42);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[581])),
              "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(b[614], 1);    // Apply
    EXPECT_EQ(b[615], 2);    // mode
    EXPECT_EQ(b[616], 16);   // maxPlayers
    EXPECT_EQ(b[617], 100);  // scoreLimit, low byte
    EXPECT_EQ(b[619], 120);  // timeLimitMinutes, low byte
}

// Text is judged by the last byte of its field. The sample path is short and already ends in a
// zero, yet an 'x' in byte 576, the field's final byte, still gets the message refused. A request
// id of 0 is accepted here, unlike in the tutorial command.
TEST(SessionCodec, CommandRules) {
    const Bytes b = Encode(Sample<application::MsgSessionCommand>());
    Bytes unterminatedName = b;
    // Overwrites all 64 bytes of the field, so no terminating zero is left inside it.
    for (size_t i = 1; i <= 64; ++i) unterminatedName[i] = 'n';
    ExpectVerdicts({
        {"sample", b, true},
        {"request id 0", With(b, 577, {0, 0, 0, 0}), true},
        {"server name fills 64 bytes", unterminatedName, false},
        {"map path unterminated", With(b, 576, {'x'}), false},
        {"token unterminated", With(b, 613, {'x'}), false},
        {"command 5", With(b, 614, {5}), false},
        {"mode 4", With(b, 615, {4}), false},
        {"max players 0", With(b, 616, {0}), false},
        {"max players 17", With(b, 616, {17}), false},
        {"score limit 101", WithU16(b, 617, 101), false},
        {"time limit 121", WithU16(b, 619, 121), false},
    });
}

// The reply's message text takes 128 bytes, 581 to 708, and the fields after it are packed without
// gaps up to byte 725. Flags must be exactly 0 or 1, so a 2 is refused rather than read as true.
// The time limit is inclusive: 120 passes and 121 fails.
TEST(SessionCodec, InfoLayoutAndRules) {
    application::MsgSessionInfo info = Sample<application::MsgSessionInfo>();
    info.managed = false;
    const Bytes b = Encode(info);
    ASSERT_EQ(b.size(), 726u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[581])), "Refused.");
    EXPECT_EQ(b[709], 9);  // mapGeneration
    EXPECT_EQ(b[717], 1);  // isHost
    EXPECT_EQ(b[719], 0);  // accepted
    EXPECT_EQ(b[721], 4);  // maxPlayers
    ExpectVerdicts({
        {"sample", b, true},
        {"message unterminated", With(b, 708, {'x'}), false},
        {"is host 2", With(b, 717, {2}), false},
        {"paused 2", With(b, 718, {2}), false},
        {"accepted 2", With(b, 719, {2}), false},
        {"mode 4", With(b, 720, {4}), false},
        {"max players 0", With(b, 721, {0}), false},
        {"score limit 101", WithU16(b, 722, 101), false},
        {"time limit 120", WithU16(b, 724, 120), true},
        {"time limit 121", WithU16(b, 724, 121), false},
    });
}

// Several rules here tie fields together. The tick count at 24 is limited by the phase at 14:
// phase 2 refuses even one tick, phase 1 accepts 54, and the entering sample refuses 55. Completed
// and skipped are masks below 32 that may not overlap: 3 and 2 share bit 1. NaN needs its own case
// because it compares false with everything, so a plain range comparison can let it through. The
// nextafter value is the first float above 100000, about 100000.008.
TEST(SessionCodec, TutorialStateRules) {
    const Bytes b = Encode(Sample<application::MsgTutorialState>());  // entering, 54 ticks
    ASSERT_EQ(b.size(), 33u);
    EXPECT_EQ(b[9], 12);  // the revision travels ahead of the state
    EXPECT_EQ(b[13], 3);
    // Phase and ticks are changed together, since the sample's 54 ticks belong to its entering
    // phase.
    const Bytes playing = With(WithU16(b, 24, 0), 14, {0});
    ExpectVerdicts({
        {"sample", b, true},
        {"playing without ticks", playing, true},
        {"map generation 0", With(b, 1, {0, 0, 0, 0}), false},
        {"revision 0", With(b, 9, {0, 0, 0, 0}), false},
        {"chapter 5", With(b, 13, {5}), false},
        {"phase 5", With(b, 14, {5}), false},
        {"finished with one tick", WithU16(With(b, 14, {2}), 24, 1), false},
        {"completed with 54 ticks", With(b, 14, {1}), true},
        {"entering with 55 ticks", WithU16(b, 24, 55), false},
        {"objectives 2048", WithU16(b, 15, 2048), false},
        {"completed 32", WithU16(WithU16(b, 17, 32), 19, 0), false},
        {"skipped 32", WithU16(WithU16(b, 17, 0), 19, 32), false},
        {"completed 3 skipped 2 share a bit", WithU16(WithU16(b, 17, 3), 19, 2), false},
        {"fall hint 2", With(b, 23, {2}), false},
        {"equipment 8", With(b, 26, {8}), false},
        {"best height negative", WithF32(b, 27, -0.5f), false},
        {"best height NaN", WithF32(b, 27, std::numeric_limits<float>::quiet_NaN()), false},
        {"best height above limit", WithF32(b, 27, std::nextafter(100000.0f, 1e9f)), false},
        {"best height 0", WithF32(b, 27, 0.0f), true},
        {"gate open 2", With(b, 31, {2}), false},
        {"repetitions 65", With(b, 32, {65}), false},
    });
}

// The token comes first here, in bytes 1 to 33, ahead of the request id at 34. Zero is not a
// usable request id for this message. Commands run from 0 to 3 and chapters from 0 to 4, so 4 and
// 5 are the first values refused.
TEST(SessionCodec, TutorialCommandRules) {
    const Bytes b = Encode(Sample<application::MsgTutorialCommand>());  // continue, chapter 4
    ASSERT_EQ(b.size(), 40u);
    EXPECT_EQ(b[34], 1);
    EXPECT_EQ(b[38], 3);
    EXPECT_EQ(b[39], 4);
    ExpectVerdicts({
        {"sample", b, true},
        {"token unterminated", With(b, 33, {'x'}), false},
        {"request id 0", With(b, 34, {0, 0, 0, 0}), false},
        {"command 4", With(b, 38, {4}), false},
        {"chapter 5", With(b, 39, {5}), false},
    });
}

// This entry point accepts a tutorial command but turns down a chat notice. A null pointer with
// size 0 must simply give false, without being read.
TEST(SessionCodec, SessionControlEntryDecodesOnlyItsIds) {
    application::NetworkMessage out;
    const Bytes command = Encode(Sample<application::MsgTutorialCommand>());
    EXPECT_TRUE(infra::adapters::DecodeSessionControlMessage(command.data(), command.size(), out));
    const Bytes chat = Encode(application::MsgChatNotice{});
    EXPECT_FALSE(infra::adapters::DecodeSessionControlMessage(chat.data(), chat.size(), out));
    EXPECT_FALSE(infra::adapters::DecodeSessionControlMessage(nullptr, 0, out));
}

// The encoder reports refused text by returning an empty buffer, and the decoder applies its own
// checks to raw bytes. A message is the id, one length byte and the text, so 240 characters give
// 242 bytes. The length must match the remaining bytes exactly: a claimed 3 with two bytes left is
// refused, and so is one byte too many.
TEST(ChatCodec, SendRules) {
    EXPECT_TRUE(Encode(application::MsgChatSend{""}).empty());
    EXPECT_TRUE(Encode(application::MsgChatSend{"a\tb"}).empty());
    const Bytes full = Encode(application::MsgChatSend{std::string(240, 'a')});
    ASSERT_EQ(full.size(), 242u);
    EXPECT_EQ(full[1], 240);
    Bytes trailing = Encode(application::MsgChatSend{"hi"});
    trailing.push_back('!');
    ExpectVerdicts({
        {"240 bytes", full, true},
        {"empty text", {13, 0}, false},
        {"id only", {13}, false},
        {"trailing byte", trailing, false},
        {"length past the end", {13, 3, 'h', 'i'}, false},
        {"overlong UTF-8", {13, 2, 0xC0, 0xA9}, false},
        {"bidi override", {13, 3, 0xE2, 0x80, 0xAE}, false},
    });
}

// Name and text each carry their own length byte, after the id and the slot. Slots run from 0 to
// 15 and names from 1 to 15 bytes. The smallest valid message is therefore six bytes, as in the
// first table row. In "name reaches the end" the name uses up the buffer, leaving no byte for the
// text length.
TEST(ChatCodec, MessageRules) {
    EXPECT_EQ(Encode(application::MsgChatMessage{2, "Al", "yo"}),
              (Bytes{14, 2, 2, 'A', 'l', 2, 'y', 'o'}));
    EXPECT_TRUE(Encode(application::MsgChatMessage{-1, "Al", "yo"}).empty());
    EXPECT_TRUE(Encode(application::MsgChatMessage{16, "Al", "yo"}).empty());
    EXPECT_TRUE(Encode(application::MsgChatMessage{0, std::string(16, 'n'), "yo"}).empty());
    EXPECT_TRUE(Encode(application::MsgChatMessage{0, "", "yo"}).empty());
    EXPECT_TRUE(Encode(application::MsgChatMessage{0, "A\x01", "yo"}).empty());
    EXPECT_TRUE(Encode(application::MsgChatMessage{0, "Al", ""}).empty());

    // Both length bytes are truthful here, so only the limit on the name can cause the refusal.
    Bytes longName = {14, 0, 16};
    longName.insert(longName.end(), 16, 'n');
    longName.insert(longName.end(), {1, 'x'});
    ExpectVerdicts({
        {"valid", {14, 15, 1, 'A', 1, 'x'}, true},
        {"slot 16", {14, 16, 1, 'A', 1, 'x'}, false},
        {"empty name", {14, 0, 0, 1, 'x'}, false},
        {"16-byte name", longName, false},
        {"control in name", {14, 0, 1, 0x07, 1, 'x'}, false},
        {"name reaches the end", {14, 0, 2, 'A', 'B'}, false},
        {"trailing byte", {14, 0, 1, 'A', 1, 'x', 'y'}, false},
        {"empty text", {14, 0, 1, 'A', 0}, false},
        {"four bytes", {14, 0, 1, 'A'}, false},
    });
}

// Kinds 1 to 3 are valid. The values on either side are checked in both directions: the encoder
// yields nothing for them and the decoder refuses them.
TEST(ChatCodec, NoticeKinds) {
    for (int kind : {0, 4}) {
        application::MsgChatNotice notice;
        notice.kind = static_cast<application::ChatNoticeKind>(kind);
        EXPECT_TRUE(Encode(notice).empty()) << kind;
    }
    ExpectVerdicts({
        {"kind 1", {15, 1}, true},
        {"kind 3", {15, 3}, true},
        {"kind 0", {15, 0}, false},
        {"kind 4", {15, 4}, false},
    });
}

}  // namespace
