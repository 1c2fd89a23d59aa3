/*
 * Pins the wire format of the game codec from three sides: samples that must survive a round trip,
 * exact lengths and golden bytes for fixed layouts, and packets that must be refused. The encoder
 * reports a message it will not send by returning an empty packet, while the decoder returns false
 * and leaves the output argument alone. ExpectRefused checks both halves of that decoder contract,
 * so the refusal tests go through it rather than through Decode.
 */
#include "infra/adapters/game_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tests/protocol/message_samples.h"

namespace {

using application::NetworkMessage;
using Bytes = std::vector<uint8_t>;
using infra::adapters::DecodeNetworkMessage;
using infra::adapters::EncodeNetworkMessage;

// Drops the output of a failed decode, so it cannot show whether the message was left untouched;
// ExpectRefused does that.
std::optional<NetworkMessage> Decode(const Bytes& bytes) {
    NetworkMessage out;
    if (!DecodeNetworkMessage(bytes.data(), bytes.size(), out)) return std::nullopt;
    return out;
}

// A refused packet must leave the caller's message exactly as it was.
void ExpectRefused(const Bytes& bytes, const std::string& label) {
    // The seed carries recognisable values, so a decoder that clears or partly fills the output
    // before it refuses is caught as well as one that replaces the alternative.
    NetworkMessage out = application::MsgChatMessage{7, "keep", "me"};
    EXPECT_FALSE(DecodeNetworkMessage(bytes.data(), bytes.size(), out)) << label;
    const auto* kept = std::get_if<application::MsgChatMessage>(&out);
    ASSERT_NE(kept, nullptr) << label;
    EXPECT_EQ(kept->slot, 7) << label;
    EXPECT_EQ(kept->name, "keep") << label;
}

// Compares with operator== where the alternative has one and by encoded bytes where it does not.
// In the second case a member that the encoder leaves out is not compared, so a loss there goes
// unnoticed.
bool SameMessage(const NetworkMessage& a, const NetworkMessage& b) {
    // Must come first: with equal indexes std::get<T>(b) below cannot throw.
    if (a.index() != b.index()) return false;
    return std::visit(
        [&b](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // The requires-expression is settled at compile time for each alternative, so a type
            // without operator== still compiles and takes the other branch.
            if constexpr (requires { x == x; }) {
                return x == std::get<T>(b);
            } else {
                return EncodeNetworkMessage(NetworkMessage(x)) == EncodeNetworkMessage(b);
            }
        },
        a);
}

Bytes Encode(const NetworkMessage& m) { return EncodeNetworkMessage(m); }

// Decoding must give back an equal message, and encoding that result must give the same bytes. The
// second check also catches a difference that the message comparison does not see.
TEST(GameCodec, EverySampleRoundTrips) {
    for (const NetworkMessage& message : zm_test::SampleMessages()) {
        const Bytes bytes = Encode(message);
        ASSERT_FALSE(bytes.empty()) << "variant " << message.index();
        NetworkMessage out = application::MsgWelcome{99};  // another alternative is replaced
        ASSERT_TRUE(DecodeNetworkMessage(bytes.data(), bytes.size(), out))
            << "variant " << message.index();
        EXPECT_TRUE(SameMessage(message, out)) << "variant " << message.index();
        EXPECT_EQ(Encode(out), bytes) << "variant " << message.index();
    }
}

// Each fixed layout demands its length exactly; one byte short or long is refused.
TEST(GameCodec, FixedLayoutsDemandTheirExactLength) {
    // The length counts the whole packet, id byte included.
    struct Case {
        const char* name;
        NetworkMessage message;
        size_t length;
    };
    application::MsgSessionInfo unmanaged;
    // The second member selects the wire version, and the packet grows with it: 5 bytes for
    // version 2, 9 for version 3 and 11 for version 4.
    application::MsgCosmeticRequest v2{{}, 2};
    application::MsgCosmeticRequest v3{{}, 3};
    application::MsgCosmeticRequest v4{{}, 4};
    application::MsgPlayerCosmetics p5{1, {}, 5};
    const Case cases[] = {
        {"join", application::MsgJoin{}, 20},
        {"welcome", application::MsgWelcome{}, 8},
        {"input", application::MsgInput{}, 32},
        {"kill event", application::MsgKillEvent{}, 12},
        {"join refusal", application::MsgJoinDenied{}, 4},
        {"telemetry", application::MsgServerTelemetry{}, 36},
        {"session command", zm_test::Sample<application::MsgSessionCommand>(), 621},
        {"tutorial state", zm_test::Sample<application::MsgTutorialState>(), 33},
        {"tutorial command", zm_test::Sample<application::MsgTutorialCommand>(), 40},
        {"chat notice", application::MsgChatNotice{}, 2},
        {"account hello", application::MsgAccountHello{}, 3},
        {"account challenge", zm_test::Sample<application::MsgAccountChallenge>(), 51},
        {"account proof", zm_test::Sample<application::MsgAccountProof>(), 49},
        {"expression capabilities", application::MsgExpressionCapabilities{1}, 2},
        {"expression request", application::MsgExpressionRequest{2, 0}, 3},
        {"player expression", application::MsgPlayerExpression{0, 3, 0, 0}, 6},
        {"cosmetic capabilities", application::MsgCosmeticCapabilities{2}, 2},
        {"cosmetic request v2", v2, 5},
        {"cosmetic request v3", v3, 9},
        {"cosmetic request v4", v4, 11},
        {"player cosmetics v5", p5, 13},
    };
    for (const Case& c : cases) {
        Bytes bytes = Encode(c.message);
        // Fatal on purpose: the shorter copy below is cut from the end, which needs a packet that
        // is not empty.
        ASSERT_EQ(bytes.size(), c.length) << c.name;
        EXPECT_TRUE(Decode(bytes)) << c.name;
        Bytes shorter(bytes.begin(), bytes.end() - 1);
        ExpectRefused(shorter, std::string(c.name) + " minus one");
        Bytes longer = bytes;
        longer.push_back(0);
        ExpectRefused(longer, std::string(c.name) + " plus one");
    }

    // Session information is the one layout with two lengths.
    Bytes info = Encode(unmanaged);
    // Without the managed flag the encoder stops at 726 bytes. The flag is an optional last byte,
    // so 727 is valid too, while 725 and 728 are not.
    ASSERT_EQ(info.size(), 726u);
    ExpectRefused(Bytes(info.begin(), info.end() - 1), "session info 725");
    Bytes managed = info;
    managed.push_back(1);
    ASSERT_TRUE(Decode(managed));
    EXPECT_TRUE(std::get<application::MsgSessionInfo>(*Decode(managed)).managed);
    EXPECT_FALSE(std::get<application::MsgSessionInfo>(*Decode(info)).managed);
    // The length is a valid 727 here, so the value 2 itself is what gets refused.
    managed.back() = 2;
    ExpectRefused(managed, "session info managed byte 2");
    // Back to a valid flag before the next byte is added, so that only the length of 728 can be
    // the reason for refusal.
    managed.back() = 1;
    managed.push_back(0);
    ExpectRefused(managed, "session info 728");
}

TEST(GameCodec, RefusesUnknownAndForeignIds) {
    ExpectRefused({}, "empty");
    NetworkMessage out;
    // A null pointer is refused even though the stated length is 5.
    EXPECT_FALSE(DecodeNetworkMessage(nullptr, 5, out));
    // Each id is tried with eight bytes and alone, so the refusal does not depend on how much data
    // follows the id.
    for (int id : {0, 23, 24, 25, 26, 30, 31, 34, 35, 39, 40, 200, 255}) {
        ExpectRefused({static_cast<uint8_t>(id), 2, 0, 0, 0, 0, 0, 0}, "id " + std::to_string(id));
        ExpectRefused({static_cast<uint8_t>(id)}, "lone id " + std::to_string(id));
    }
    // Compact snapshots of the fragmented versions never arrive whole.
    for (int version : {3, 5, 6, 7, 8}) {
        // Byte 0 is the packet id, 22, and byte 1 the snapshot version. The remaining 62 bytes are
        // zero.
        Bytes packet(64, 0);
        packet[0] = 22;
        packet[1] = static_cast<uint8_t>(version);
        ExpectRefused(packet, "compact snapshot version " + std::to_string(version));
    }
}

TEST(GameCodec, FixedGoldenLayouts) {
    application::MsgInput input;
    // Four different bytes make the order visible: the tick is stored low byte first, as 44 33 22
    // 11, at offset 4.
    input.tick = 0x11223344;
    // The first five values go to bytes 8 to 12. The last two have no place in this layout, so
    // bytes 13 to 23 stay zero and the aim offset follows at byte 24.
    input.input = {1, 2, 3, 4, 5, 1, 1};
    input.aimOffset = {1.0f, -2.0f};
    input.firePresses = 9;
    const Bytes inputBytes = Encode(input);
    const Bytes inputGolden = {3, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 1, 2, 3, 4, 5, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                               0x00, 0xC0};
    EXPECT_EQ(inputBytes, inputGolden);
    // The portal buttons and press counters travel only in the input batch.
    const auto decoded = std::get<application::MsgInput>(*Decode(inputBytes));
    EXPECT_EQ(decoded.input.portalA, 0);
    EXPECT_EQ(decoded.input.portalB, 0);
    EXPECT_EQ(decoded.firePresses, 0u);
    // The value 5 comes back as 5, so the codec does not reduce a button to 0 or 1.
    EXPECT_EQ(decoded.input.fire, 5);
    EXPECT_EQ(decoded.aimOffset, input.aimOffset);

    EXPECT_EQ(Encode(application::MsgWelcome{13}), (Bytes{2, 0, 0, 0, 13, 0, 0, 0}));
    // A killer of -1 travels as four 0xFF bytes, the two's complement form of a 32-bit -1.
    EXPECT_EQ(Encode(application::MsgKillEvent{-1, 15}),
              (Bytes{5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 15, 0, 0, 0}));
    EXPECT_EQ(Encode(application::MsgJoinDenied{application::JoinDeniedReason::Refused}),
              (Bytes{7, 3, 0, 0}));
    // The codec carries any refusal reason, even one it has no name for.
    const auto denied = std::get<application::MsgJoinDenied>(*Decode({7, 200, 9, 9}));
    EXPECT_EQ(static_cast<int>(denied.reason), 200);

    // The first four members take one byte each, and three zero bytes then bring the next one to
    // offset 8. From there on each member takes four bytes, which gives 8 + 7 * 4 = 36 in total.
    const application::MsgServerTelemetry telemetry{1, 2, 3, 4, 0x05060708, 9, 10, 11,
                                                    1.0f, 2.0f, -2};
    const Bytes t = Encode(telemetry);
    const Bytes telemetryGolden = {8, 1, 2, 3, 4, 0, 0, 0, 8, 7, 6, 5, 9, 0, 0, 0, 10, 0,
                                   0, 0, 11, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,
                                   0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(t, telemetryGolden);
}

// Slots index the receivers' per-player tables.
TEST(GameCodec, SlotsStayWithinTheSixteenPlayers) {
    // Slots run from 0 to 15, so 16 is the first value that the encoder refuses.
    EXPECT_TRUE(Encode(application::MsgWelcome{16}).empty());
    EXPECT_TRUE(Encode(application::MsgKillEvent{0, 16}).empty());
    EXPECT_TRUE(Encode(application::MsgKillEvent{0, -1}).empty());
    // The two slots of a kill event follow different rules. A killer out of range is sent as -1,
    // meaning no killer, while a victim out of range makes the whole event unsendable.
    EXPECT_EQ(Encode(application::MsgKillEvent{99, 2}), Encode(application::MsgKillEvent{-1, 2}));
    ExpectRefused({2, 0, 0, 0, 16, 0, 0, 0}, "welcome slot 16");
    // The slot bytes form 0x80000000, which would be negative in a signed 32-bit integer, so a
    // check for "below 16" alone could let it pass.
    ExpectRefused({2, 0, 0, 0, 0, 0, 0, 0x80}, "welcome slot huge");
    EXPECT_TRUE(Decode({2, 0, 0, 0, 15, 0, 0, 0}));
    ExpectRefused({5, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0}, "victim 16");
    ExpectRefused({5, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "victim -1");
    // The killer's low byte is 0, so cutting 256 down to one byte before the range check would
    // wrongly credit slot 0.
    const auto noKiller = Decode({5, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 0});  // killer 256
    ASSERT_TRUE(noKiller);
    EXPECT_EQ(std::get<application::MsgKillEvent>(*noKiller).killer, -1);
    EXPECT_EQ(std::get<application::MsgKillEvent>(*noKiller).victim, 3);
}

TEST(GameCodec, JoinNameIsAlwaysTerminated) {
    // Four bytes of header and 16 of name, with no zero byte among the name's characters. The
    // decoder must put the terminator in the last place, which leaves 15 characters.
    Bytes packet(20, 'x');
    packet[0] = 1;
    const auto join = std::get<application::MsgJoin>(*Decode(packet));
    EXPECT_EQ(std::strlen(join.name.data()), 15u);
    EXPECT_EQ(join.name[15], '\0');
    // Padding bytes are not checked on reading.
    packet.assign(20, 0);
    packet[0] = 1;
    packet[1] = 0xEE;
    EXPECT_TRUE(Decode(packet));
}

TEST(GameCodec, MapDataHeaderAndLengths) {
    const Bytes packet = Encode(application::MsgMapData{});
    ASSERT_GE(packet.size(), 9u);
    EXPECT_EQ(packet[0], 6);
    EXPECT_EQ(packet[1], 0);
    // The length field at offset 4 counts only the body, so it is the packet size minus the 8
    // header bytes.
    uint32_t n = 0;
    std::memcpy(&n, packet.data() + 4, 4);
    EXPECT_EQ(n, packet.size() - 8);
    // Two ways to build the packet, from a default message and from a default document, must agree
    // byte for byte.
    EXPECT_EQ(infra::adapters::BinaryMapPacketCodec{}.BuildPacket(application::MapDocument{}),
              packet);

    // Changes the stated length and leaves the body alone, so that the two disagree.
    auto withLength = [&packet](uint32_t length) {
        Bytes p = packet;
        std::memcpy(p.data() + 4, &length, 4);
        return p;
    };
    ExpectRefused(withLength(0), "map data n 0");
    ExpectRefused(withLength(n - 1), "map data n one short");
    ExpectRefused(withLength(n + 1), "map data n one long");
    ExpectRefused(Bytes(packet.begin(), packet.begin() + 7), "map data 7 bytes");
    Bytes header(packet.begin(), packet.begin() + 8);
    ExpectRefused(header, "map data header only");
    Bytes garbage = header;
    garbage[4] = 4;
    garbage.insert(garbage.end(), {0xDE, 0xAD, 0xBE, 0xEF});
    ExpectRefused(garbage, "map data garbage body");

    // A body above 16 MiB is refused before anything reads it.
    Bytes huge(8 + 16u * 1024u * 1024u + 1u, 0);
    huge[0] = 6;
    // The stated length matches the real body of 16777217 bytes, so a length mismatch cannot be
    // what refuses this packet.
    const uint32_t hugeLength = static_cast<uint32_t>(huge.size() - 8);
    std::memcpy(huge.data() + 4, &hugeLength, 4);
    ExpectRefused(huge, "map data body of 16 MiB and one byte");
}

}  // namespace
