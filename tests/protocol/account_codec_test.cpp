/*
 * Checks the account, expression and cosmetic messages in both directions: structs are encoded and
 * compared with exact bytes, and raw packets are decoded against an expected verdict. An empty
 * result from Encode means the message was refused. Packets begin with a message type byte, and
 * many refusals are made by spoiling one field of a valid packet, so that a single rule is at
 * stake. Byte order depends on the family: account integers are big-endian, while expression
 * durations and cosmetic auras are little-endian.
 */
#include <gtest/gtest.h>

#include "infra/adapters/accounts/uuid.h"
#include "tests/protocol/codec_test_util.h"
#include "tests/protocol/message_samples.h"

namespace {

using namespace zm_test;

// The text must be a valid UUID, as the parse result is used without a check. The result is the 16
// raw bytes as they stand in a packet.
Bytes UuidBytes(const char* text) {
    const auto bytes = infra::adapters::accounts::ParseUuid(text);
    return Bytes(bytes->begin(), bytes->end());
}

TEST(AccountCodec, HandshakeIntegersAreBigEndian) {
    EXPECT_EQ(Encode(application::MsgAccountHello{}), (Bytes{16, 0, 1}));
    EXPECT_TRUE(Encode(application::MsgAccountHello{2}).empty());
    ExpectVerdicts({
        {"version 1", {16, 0, 1}, true},
        {"little-endian 1", {16, 1, 0}, false},
        {"version 2", {16, 0, 2}, false},
    });

    const Bytes challenge = Encode(Sample<application::MsgAccountChallenge>());
    // One type byte, two of version, 16 of server UUID and a 32-byte block: 1 + 2 + 16 + 32 = 51.
    // The last byte of that block, at index 50, is 31 x 7 = 217.
    ASSERT_EQ(challenge.size(), 51u);
    EXPECT_EQ(Bytes(challenge.begin(), challenge.begin() + 3), (Bytes{17, 0, 1}));
    EXPECT_EQ(Bytes(challenge.begin() + 3, challenge.begin() + 19), UuidBytes(kUuidA));
    EXPECT_EQ(challenge[19 + 31], 31 * 7);

    const auto identity = Sample<application::MsgPlayerIdentity>();
    const Bytes b = Encode(identity);
    const Bytes head = {19, 15};
    // The fixed part is type, slot, UUID, a two-byte name length and a four-byte tick: 1 + 1 + 16
    // + 2 + 4 = 24. The name adds 5 bytes between length and tick.
    ASSERT_EQ(b.size(), 24u + 5u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 2), head);
    EXPECT_EQ(Bytes(b.begin() + 2, b.begin() + 18), UuidBytes(kUuidB));
    EXPECT_EQ(Bytes(b.begin() + 18, b.begin() + 20), (Bytes{0, 5}));
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST(AccountCodec, UuidsMustBeCanonical) {
    application::MsgAccountChallenge challenge = Sample<application::MsgAccountChallenge>();
    challenge.serverId = "123E4567-E89B-42D3-A456-426614174000";
    const Bytes upper = Encode(challenge);
    ASSERT_FALSE(upper.empty());
    // The packet carries raw bytes without letter case, so a UUID given in capitals comes back in
    // lower case.
    EXPECT_EQ(DecodeAs<application::MsgAccountChallenge>(upper)->serverId, kUuidA);
    challenge.serverId = "not a uuid";
    EXPECT_TRUE(Encode(challenge).empty());
    // The valid UUID is restored first, so only the version can cause the next refusal.
    challenge.serverId = kUuidA;
    challenge.version = 2;
    EXPECT_TRUE(Encode(challenge).empty());

    application::MsgAccountProof proof = Sample<application::MsgAccountProof>();
    proof.ticketId = "";
    EXPECT_TRUE(Encode(proof).empty());

    // The UUID starts at offset 3 in a challenge, after type and version, but at offset 1 in a
    // proof. The variant needs top bits 10: 0xC4 and 0xFF start with 11, and 0x24 starts with 0.
    const Bytes c = Encode(Sample<application::MsgAccountChallenge>());
    const Bytes p = Encode(Sample<application::MsgAccountProof>());
    // Byte 6 of the UUID holds the version nibble, byte 8 the variant bits.
    ExpectVerdicts({
        {"challenge version nibble 0", With(c, 3 + 6, {0x02}), false},
        {"challenge version nibble 9", With(c, 3 + 6, {0x92}), false},
        {"challenge variant 11", With(c, 3 + 8, {0xC4}), false},
        {"challenge variant 0", With(c, 3 + 8, {0x24}), false},
        {"challenge version 2", With(c, 1, {0, 2}), false},
        {"proof version nibble 0", With(p, 1 + 6, {0x0F}), false},
        {"proof variant 11", With(p, 1 + 8, {0xFF}), false},
        {"proof zero uuid", With(p, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false},
    });
}

// Builds the packet by hand, so that names and slots which Encode refuses can still be put before
// the decoder. The length goes in high byte first, and the tick is fixed at 9.
Bytes IdentityPacket(const std::string& name, uint8_t slot = 3) {
    Bytes b = {19, slot};
    const Bytes id = UuidBytes(kUuidA);
    b.insert(b.end(), id.begin(), id.end());
    b.push_back(uint8_t(name.size() >> 8));
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    b.insert(b.end(), {0, 0, 0, 9});
    return b;
}

TEST(AccountCodec, IdentityRules) {
    std::string emoji;
    for (int i = 0; i < 32; ++i) emoji += "\xF0\x9F\x98\x80";  // 128 bytes, 32 code points
    Bytes long129 = IdentityPacket(emoji + "a");
    Bytes lengthMismatch = IdentityPacket("Bob");
    // Offset 19 is the low byte of the name length. It now claims 4 bytes where 3 follow, which
    // leaves the packet one byte short for the tick.
    lengthMismatch[19] = 4;
    Bytes trailing = IdentityPacket("Bob");
    trailing.push_back(0);
    // The limit counts bytes, not characters: 32 four-byte emoji just fit. The bidirectional
    // override U+202E is refused, while the joiner U+200D is allowed. The literals are split
    // before "b" because a hex escape would otherwise take it as another digit. The last case is
    // one byte short of the 24-byte fixed part.
    ExpectVerdicts({
        {"128-byte name", IdentityPacket(emoji), true},
        {"129-byte name", long129, false},
        {"name with U+202E", IdentityPacket("a\xE2\x80\xAE" "b"), false},
        {"name with U+200D", IdentityPacket("a\xE2\x80\x8D" "b"), true},
        {"empty name", IdentityPacket(""), false},
        {"slot 15", IdentityPacket("Bob", 15), true},
        {"slot 16", IdentityPacket("Bob", 16), false},
        {"length mismatch", lengthMismatch, false},
        {"trailing byte", trailing, false},
        {"23 bytes", Bytes(23, 19), false},
    });
    const auto decoded = DecodeAs<application::MsgPlayerIdentity>(IdentityPacket("Bob"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->validFromTick, 9u);
    EXPECT_EQ(decoded->profile.id, kUuidA);
    // The packet has no administrator field, so a decoded identity does not claim the role.
    EXPECT_FALSE(decoded->profile.administrator);

    application::MsgPlayerIdentity identity = Sample<application::MsgPlayerIdentity>();
    identity.slot = 16;
    EXPECT_TRUE(Encode(identity).empty());
    identity.slot = -1;
    EXPECT_TRUE(Encode(identity).empty());
    // A valid slot is put back so that the empty name is the only reason left to refuse.
    identity.slot = 0;
    identity.profile.displayName = "";
    EXPECT_TRUE(Encode(identity).empty());
}

TEST(ExpressionCodec, RequestAndBroadcastRules) {
    EXPECT_TRUE(Encode(application::MsgExpressionCapabilities{3}).empty());
    // The duration is the last field, low byte first: 2400 is 0x0960, sent as 0x60, 0x09.
    EXPECT_EQ(Encode(application::MsgPlayerExpression{4, 1, 7, 2400}),
              (Bytes{29, 4, 1, 7, 0x60, 0x09}));
    // Kind 3, clear, may be broadcast but not requested; the verdicts below hold the decoder to
    // the same rule.
    EXPECT_TRUE(Encode(application::MsgExpressionRequest{3, 0}).empty());
    EXPECT_TRUE(Encode(application::MsgPlayerExpression{16, 1, 1, 1}).empty());
    // Kind 1 is an emote from 1 to 12 lasting 1 to 2400 ms; kind 2 is typing, on for up to 3000 ms
    // (0x0BB8). Stopped typing must have a duration of 0, and a clear must have both value and
    // duration 0.
    ExpectVerdicts({
        {"capabilities 1", {27, 1}, true},
        {"capabilities 0", {27, 0}, false},
        {"capabilities 3", {27, 3}, false},
        {"typing on", {28, 2, 1}, true},
        {"emote 12", {28, 1, 12}, true},
        {"emote 0", {28, 1, 0}, false},
        {"emote 13", {28, 1, 13}, false},
        {"typing 2", {28, 2, 2}, false},
        {"clear request", {28, 3, 0}, false},
        {"emote 2400 ms", {29, 0, 1, 1, 0x60, 0x09}, true},
        {"emote 2401 ms", {29, 0, 1, 1, 0x61, 0x09}, false},
        {"emote 0 ms", {29, 0, 1, 1, 0, 0}, false},
        {"typing 3000 ms", {29, 0, 2, 1, 0xB8, 0x0B}, true},
        {"typing 3001 ms", {29, 0, 2, 1, 0xB9, 0x0B}, false},
        {"typing stopped 0 ms", {29, 0, 2, 0, 0, 0}, true},
        {"typing stopped 5 ms", {29, 0, 2, 0, 5, 0}, false},
        {"clear", {29, 15, 3, 0, 0, 0}, true},
        {"clear with value", {29, 15, 3, 1, 0, 0}, false},
        {"slot 16", {29, 16, 3, 0, 0, 0}, false},
        {"kind 4", {29, 0, 4, 0, 0, 0}, false},
    });
}

TEST(CosmeticCodec, LayoutsByVersion) {
    // The aura is sent plus one, which leaves 0 free to mean no aura (-1): 0xABCDEF becomes
    // 0xABCDF0, in four bytes with the lowest first.
    const application::CosmeticLoadout loadout{1, 2, 3, 4, 0x00ABCDEF, 7, 1};
    EXPECT_EQ(Encode(application::MsgCosmeticRequest{loadout, 2}), (Bytes{37, 1, 2, 3, 4}));
    EXPECT_EQ(Encode(application::MsgCosmeticRequest{loadout, 3}),
              (Bytes{37, 1, 2, 3, 4, 0xF0, 0xCD, 0xAB, 0}));
    // Version 4 adds two bytes after the aura, but the first is 0 although the loadout has robot
    // 7; just the launcher gets through. Version 5 carries the robot, after a marker byte of 5.
    EXPECT_EQ(Encode(application::MsgCosmeticRequest{loadout, 4}),
              (Bytes{37, 1, 2, 3, 4, 0xF0, 0xCD, 0xAB, 0, 0, 1}));
    EXPECT_EQ(Encode(application::MsgPlayerCosmetics{9, loadout, 5}),
              (Bytes{38, 9, 1, 2, 3, 4, 0xF0, 0xCD, 0xAB, 0, 5, 7, 1}));
    application::CosmeticLoadout robotOne = loadout;
    robotOne.robotAppearance = 1;
    // Byte 10 follows the type, four skins, four aura bytes and the marker. Robot appearance 1 is
    // sent as 0.
    EXPECT_EQ(Encode(application::MsgCosmeticRequest{robotOne, 5})[10], 0);

    // Each case starts again from the valid loadout and puts one field just past its range. For
    // the aura that is -2, below the -1 for none, and 16777216, one above 0xFFFFFF.
    application::CosmeticLoadout bad = loadout;
    bad.hookSkin = 16;
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{bad, 5}).empty());
    bad = loadout;
    bad.aura = -2;
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{bad, 5}).empty());
    bad = loadout;
    bad.aura = 16777216;
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{bad, 5}).empty());
    bad = loadout;
    bad.robotAppearance = 11;
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{bad, 5}).empty());
    bad = loadout;
    bad.launcherAppearance = 2;
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{bad, 5}).empty());
    // Requests exist for versions 2 to 5, so 6 and 1 are the nearest values outside.
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{loadout, 6}).empty());
    EXPECT_TRUE(Encode(application::MsgCosmeticRequest{loadout, 1}).empty());
    EXPECT_TRUE(Encode(application::MsgPlayerCosmetics{16, loadout, 5}).empty());
    EXPECT_TRUE(Encode(application::MsgCosmeticCapabilities{1}).empty());
}

TEST(CosmeticCodec, DecodingFindsTheVersionFromTheLength) {
    // Request lengths are 5, 9, 11 and 12 bytes for versions 2, 3, 4 and 5, so 6 and 10 bytes
    // match none. Version 5 must also have its marker at offset 9, which the spoiled copies rely
    // on.
    const Bytes v5 = {37, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 1};
    ExpectVerdicts({
        {"version 2", {37, 15, 15, 15, 15}, true},
        {"skin 16", {37, 16, 0, 0, 0}, false},
        {"six bytes", {37, 0, 0, 0, 0, 0}, false},
        {"ten bytes", {37, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"version 5", v5, true},
        {"version 5 marker 4", With(v5, 9, {4}), false},
        {"version 5 robot 11", With(v5, 10, {11}), false},
        {"version 5 launcher 2", With(v5, 11, {2}), false},
        {"version 4 robot byte 2", {37, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}, false},
        {"version 4 launcher 2", {37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, false},
        {"aura field 16777216", {37, 0, 0, 0, 0, 0, 0, 0, 1}, true},
        {"aura field 16777217", {37, 0, 0, 0, 0, 1, 0, 0, 1}, false},
        {"broadcast slot 16", {38, 16, 0, 0, 0, 0}, false},
        {"capabilities 5", {36, 5}, true},
        {"capabilities 6", {36, 6}, false},
    });
    // An aura field of 0 decodes to -1, and the highest allowed field, 16777216, to 16777215. A
    // version 2 packet has no aura field and gives -1 as well.
    EXPECT_EQ(DecodeAs<application::MsgCosmeticRequest>({37, 0, 0, 0, 0, 0, 0, 0, 0})->loadout.aura,
              -1);
    EXPECT_EQ(DecodeAs<application::MsgCosmeticRequest>({37, 0, 0, 0, 0, 0, 0, 0, 1})->loadout.aura,
              16777215);
    EXPECT_EQ(DecodeAs<application::MsgCosmeticRequest>({37, 0, 0, 0, 0})->loadout.aura, -1);
    const auto p = DecodeAs<application::MsgPlayerCosmetics>(
        {38, 2, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1, 1});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->loadout.robotAppearance, 0);  // 1 is never an appearance
    EXPECT_EQ(p->loadout.launcherAppearance, 1);
    EXPECT_EQ(p->version, 5);
    EXPECT_EQ(p->slot, 2);
    // Eleven bytes make this version 4. Its robot byte may be 1, unlike the 2 refused above, but
    // it still decodes to appearance 0.
    const auto v4 = DecodeAs<application::MsgCosmeticRequest>({37, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1});
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->loadout.robotAppearance, 0);
    EXPECT_EQ(v4->version, 4);
}

}  // namespace
