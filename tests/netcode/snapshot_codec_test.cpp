/*
 * Checks the byte layouts and the refusal rules of snapshots, capability messages and input
 * batches. Most tests build a message, encode it, decode the bytes and then compare fields or
 * encode the result again, so that any lost or altered value shows as a byte difference. Refusal
 * tests first show that the unedited message decodes, then change one value, so that the change
 * alone explains the failure. Snapshots go through two decoders: the netcode decoder reads the
 * compact form directly, while the general message decoder takes the legacy form and compact
 * version 2 but refuses a whole packet of version 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <variant>

#include "application/byte_io.h"
#include "infra/adapters/game_codec.h"
#include "infra/adapters/netcode_codec.h"
#include "tests/netcode/snapshot_fixture.h"

namespace {

using application::MsgSnapshot;
using application::NetworkMessage;
using infra::adapters::DecodeNetcodeMessage;
using infra::adapters::DecodeNetworkMessage;
using infra::adapters::EncodeNetcodeMessage;
using infra::adapters::EncodeNetworkMessage;
using netcode_test::MakeSnapshot;
using Bytes = std::vector<uint8_t>;

// Compact snapshots are decoded directly: the message decoder refuses the
// fragmented versions as whole packets.
std::optional<MsgSnapshot> DecodeCompact(const Bytes& bytes) {
    NetworkMessage message;
    if (!DecodeNetcodeMessage(bytes.data(), bytes.size(), message)) return std::nullopt;
    // The decoder also accepts other message types, so success alone does not mean a snapshot.
    // Both a refusal and a different type come back as an empty optional.
    const auto* snapshot = std::get_if<MsgSnapshot>(&message);
    if (snapshot == nullptr) return std::nullopt;
    return *snapshot;
}

// Goes through the general message decoder, as a received packet would, so the refusal of
// fragmented versions applies here.
std::optional<MsgSnapshot> DecodeAny(const Bytes& bytes) {
    NetworkMessage message;
    if (!DecodeNetworkMessage(bytes.data(), bytes.size(), message)) return std::nullopt;
    const auto* snapshot = std::get_if<MsgSnapshot>(&message);
    if (snapshot == nullptr) return std::nullopt;
    return *snapshot;
}

// memcpy allows any offset, aligned or not; a name of 16 bytes after a one-byte id puts floats at
// odd places. The caller must make sure that four bytes follow the offset.
float FloatAt(const Bytes& bytes, size_t offset) {
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Uses the codec's own reader, so the byte order is the one the messages are written in. Four
// bytes must be left at the offset.
uint32_t U32At(const Bytes& bytes, size_t offset) {
    application::ByteReader r(bytes.data() + offset, 4);
    return r.U32();
}

TEST(CompactSnapshot, EveryVersionRoundTripsByteForByte) {
    for (uint16_t version : {2, 3, 5, 6, 7, 8}) {
        SCOPED_TRACE(version);
        // These are the largest counts each version carries: 8 players and 10 entities in version
        // 2, otherwise 16 and 64.
        const int players = version == 2 ? 8 : 16;
        const int entities = version == 2 ? 10 : 64;
        const MsgSnapshot snapshot = MakeSnapshot(version, players, entities, entities);
        const Bytes bytes = EncodeNetcodeMessage(snapshot);
        ASSERT_FALSE(bytes.empty());
        const std::optional<MsgSnapshot> decoded = DecodeCompact(bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->netcodeVersion, version);
        // Encoding the decoded snapshot again covers every field on the wire, including those not
        // compared one by one below.
        EXPECT_EQ(EncodeNetcodeMessage(*decoded), bytes);

        EXPECT_EQ(decoded->mapGeneration, snapshot.mapGeneration);
        EXPECT_EQ(decoded->tick, snapshot.tick);
        EXPECT_EQ(decoded->winnerId, 3);
        EXPECT_EQ(decoded->playerCount, players);
        // The last entry is the telling one: if an earlier entry were read with the wrong length,
        // everything after it would be shifted.
        const application::SnapshotPlayer& last = decoded->players[players - 1];
        EXPECT_EQ(last.id, snapshot.players[players - 1].id);
        EXPECT_STREQ(last.name.data(), snapshot.players[players - 1].name.data());
        EXPECT_EQ(last.hookedPlayer, snapshot.players[players - 1].hookedPlayer);
        EXPECT_EQ(last.capturedBy, snapshot.players[players - 1].capturedBy);
        EXPECT_EQ(last.lastInput, snapshot.players[players - 1].lastInput);
        // The fixture numbers serials from 9000 by slot, so slot 63 holds 9063 and, in version 2,
        // slot 9 holds 9009.
        EXPECT_EQ(decoded->projectiles[entities - 1].serial, 9000 + entities - 1);
        EXPECT_EQ(decoded->explosions[entities - 1].ownerId, snapshot.explosions[entities - 1].ownerId);
        EXPECT_EQ(decoded->portalsEnabled, version >= 7);
    }
}

TEST(CompactSnapshot, HeaderAndEntrySizesFollowTheVersion) {
    // One player with both portals and no hook passages, no projectiles or explosions.
    struct Case {
        uint16_t version;
        size_t header;
        size_t entry;
    };
    // An entry grows from 105 bytes to 110 in version 5, 111 in version 6, 150 in version 7 and
    // 151 in version 8. The header gains one byte in version 7, the portals-enabled flag at offset
    // 16.
    const Case cases[] = {
        {2, 17, 105}, {3, 17, 105}, {5, 17, 110}, {6, 17, 111},
        // shotHistory, buttons, serial, flags, two portals, passage count
        {7, 18, 110 + 1 + 1 + 4 + 1 + 32 + 1},
        // plus the exit guard's owner byte (player 0 has none)
        {8, 18, 110 + 1 + 1 + 1 + 4 + 1 + 32 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const MsgSnapshot snapshot = MakeSnapshot(c.version, 1, 0, 0);
        const Bytes bytes = EncodeNetcodeMessage(snapshot);
        // The last two bytes are the projectile and explosion counts, both zero here. Version 7
        // thus takes 18 + 150 + 2 = 170 bytes.
        ASSERT_EQ(bytes.size(), c.header + c.entry + 2);
        EXPECT_EQ(bytes[0], 22);
        EXPECT_EQ(bytes[1], c.version);
        EXPECT_EQ(U32At(bytes, 2), snapshot.mapGeneration);
        EXPECT_EQ(U32At(bytes, 6), snapshot.tick);
        EXPECT_EQ(bytes[10], 1);
        EXPECT_EQ(bytes[11], 4);  // winner 3, biased by one
        EXPECT_EQ(FloatAt(bytes, 12), 1.25f);
        EXPECT_EQ(bytes[c.header - 1], 1);  // player count
        EXPECT_EQ(bytes[c.header], 15);     // first player's id
        // The position follows the one-byte id and the 16-byte name, so it starts 17 bytes into
        // the entry: offset 34 after a 17-byte header, 35 after an 18-byte one.
        EXPECT_EQ(FloatAt(bytes, c.header + 17), snapshot.players[0].position.x);
    }
}

TEST(CompactSnapshot, UnknownVersionsTravelAsVersionTwo) {
    // Version 4 has no layout of its own. The encoder neither fails nor writes a 4; it falls back
    // to version 2, which the general decoder accepts as a whole packet.
    const Bytes bytes = EncodeNetcodeMessage(MakeSnapshot(4, 2, 1, 1));
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[1], 2);
    const std::optional<MsgSnapshot> decoded = DecodeAny(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->netcodeVersion, 2);
}

TEST(CompactSnapshot, PlayerLimitsChooseTheForm) {
    // Nine players are one more than the legacy form and version 2 can hold. The encoder answers
    // with an empty buffer instead of dropping a player; version 3 has room for 16.
    EXPECT_TRUE(EncodeNetworkMessage(MakeSnapshot(0, 9, 0, 0)).empty());
    EXPECT_TRUE(EncodeNetworkMessage(MakeSnapshot(2, 9, 0, 0)).empty());
    EXPECT_FALSE(EncodeNetworkMessage(MakeSnapshot(3, 9, 0, 0)).empty());
    MsgSnapshot tooMany = MakeSnapshot(3, 16, 0, 0);
    // Only the count is raised; there is no seventeenth player behind it, so the encoder has to
    // refuse on the count.
    tooMany.playerCount = 17;
    EXPECT_TRUE(EncodeNetcodeMessage(tooMany).empty());
}

TEST(CompactSnapshot, OnlyActiveEntitiesTravelUpToTheVersionsLimit) {
    MsgSnapshot snapshot = MakeSnapshot(3, 1, 64, 0);
    // 70 active projectiles cannot exist in 64 slots; fill all and leave holes
    // to show that the first active slots are taken in slot order.
    snapshot.projectiles[1].active = false;
    // With slots 1 and 4 empty, 62 projectiles travel. The decoder fills its slots from 0 without
    // gaps, so slot 61 is the last active one.
    snapshot.projectiles[4].active = false;
    const std::optional<MsgSnapshot> v3 = DecodeCompact(EncodeNetcodeMessage(snapshot));
    ASSERT_TRUE(v3.has_value());
    EXPECT_TRUE(v3->projectiles[61].active);
    EXPECT_FALSE(v3->projectiles[62].active);

    // The same projectiles now meet the limit of ten, so the remaining active ones are dropped
    // without an error.
    snapshot.netcodeVersion = 2;
    const std::optional<MsgSnapshot> v2 = DecodeAny(EncodeNetcodeMessage(snapshot));
    ASSERT_TRUE(v2.has_value());
    EXPECT_FALSE(v2->projectiles[10].active);
    // Serials 9001 and 9004 are missing because their slots are inactive, so the tenth projectile
    // taken is the one from slot 11.
    const int expectedSerials[10] = {9000, 9002, 9003, 9005, 9006, 9007, 9008, 9009, 9010, 9011};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(v2->projectiles[i].serial, expectedSerials[i]);
}

TEST(CompactSnapshot, DecodedDefaultsFollowTheVersion) {
    struct Case {
        uint16_t version;
        bool magazine;
        bool boostRefund;
    };
    for (const Case& c : {Case{3, false, false}, Case{5, true, false}, Case{6, true, true},
                          Case{8, true, true}}) {
        SCOPED_TRACE(c.version);
        MsgSnapshot snapshot = MakeSnapshot(c.version, 1, 0, 0);
        // The sender's flags are set to the opposite of what is expected. A decoded value that
        // still matches the table must come from the version and not from the wire.
        snapshot.players[0].magazineEnabled = !c.magazine;
        snapshot.players[0].boostRefund = !c.boostRefund;
        const std::optional<MsgSnapshot> decoded = DecodeCompact(EncodeNetcodeMessage(snapshot));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->players[0].magazineEnabled, c.magazine);
        EXPECT_EQ(decoded->players[0].boostRefund, c.boostRefund);
        // Version 3 carries no ammo, so the reader fills in 5.
        if (c.version == 3) { EXPECT_EQ(decoded->players[0].ammo, 5); }
    }
}

TEST(CompactSnapshot, AimPointIsRebuiltAndTheNameTerminated) {
    MsgSnapshot snapshot = MakeSnapshot(3, 1, 0, 0);
    // This value cannot result from the player's position and aim offset, so finding their sum
    // after decoding shows that the aim point itself is not sent.
    snapshot.players[0].aimPoint = {9999.0f, 9999.0f};
    // Fills all 16 bytes and leaves no terminator. The reader keeps 15 characters and forces the
    // last byte to zero; otherwise reading the name as a C string would run past the array.
    std::memset(snapshot.players[0].name.data(), 'x', 16);
    const std::optional<MsgSnapshot> decoded = DecodeCompact(EncodeNetcodeMessage(snapshot));
    ASSERT_TRUE(decoded.has_value());
    const application::SnapshotPlayer& p = decoded->players[0];
    EXPECT_EQ(p.aimPoint.x, p.position.x + p.aimOffset.x);
    EXPECT_EQ(p.aimPoint.y, p.position.y + p.aimOffset.y);
    EXPECT_EQ(p.name[14], 'x');
    EXPECT_EQ(p.name[15], '\0');
}

TEST(CompactSnapshot, PortalButtonsAreLeftOutBeforeVersionSeven) {
    MsgSnapshot snapshot = MakeSnapshot(6, 1, 0, 0);
    // The encoder leaves the button out and still sends the snapshot; the other buttons, such as
    // left, arrive unchanged.
    snapshot.players[0].lastInput.portalA = 1;
    const std::optional<MsgSnapshot> decoded = DecodeCompact(EncodeNetcodeMessage(snapshot));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->players[0].lastInput.portalA, 0);
    EXPECT_EQ(decoded->players[0].lastInput.left, 1);
}

// The encoder writes these values as they are, so the refusal rests with the decoder. One bad
// value discards the complete snapshot; nothing is clamped or skipped.
TEST(CompactSnapshot, RangeViolationsRefuseTheWholeSnapshot) {
    using Edit = void (*)(MsgSnapshot&);
    struct Case {
        const char* name;
        uint16_t version;
        Edit edit;
    };
    // Most limits are shown by the nearest value outside: ids end at 15, ammo at 5, portal indices
    // at 1. The shot history case is about a combination, three set bits beside an ammo of 3, not
    // about one field by itself.
    const Case cases[] = {
        {"duplicate id", 3, [](MsgSnapshot& s) { s.players[1].id = s.players[0].id; }},
        {"id 16", 3, [](MsgSnapshot& s) { s.players[0].id = 16; }},
        {"jumpsLeft 3", 3, [](MsgSnapshot& s) { s.players[0].jumpsLeft = 3; }},
        {"hookState 7", 3, [](MsgSnapshot& s) { s.players[0].hookState = 7; }},
        {"hooked player 16", 3, [](MsgSnapshot& s) { s.players[0].hookedPlayer = 16; }},
        {"captured count 17", 3, [](MsgSnapshot& s) { s.players[0].capturedCount = 17; }},
        {"ammo 6", 5, [](MsgSnapshot& s) { s.players[0].ammo = 6; }},
        {"reload 1.6", 5, [](MsgSnapshot& s) { s.players[0].reloadTimer = 1.6f; }},
        {"negative reload", 5, [](MsgSnapshot& s) { s.players[0].reloadTimer = -0.1f; }},
        {"three shots and ammo 3", 6, [](MsgSnapshot& s) { s.players[0].shotHistory = 0b111; }},
        {"portal normal 1.01", 7, [](MsgSnapshot& s) { s.players[0].portals[0].normal = {0.0f, 1.01f}; }},
        {"portal centre far out", 7, [](MsgSnapshot& s) { s.players[0].portals[0].center.x = 2e9f; }},
        {"passage owner -1", 7, [](MsgSnapshot& s) {
             // Player 0 has no hook passages and no exit guard in the fixture, so edits to those
             // are made on player 1, where they reach the wire.
             s.players[1].hookPath.passages[0].owner = -1;
         }},
        {"exit guard portal 2", 8, [](MsgSnapshot& s) { s.players[1].exitGuard.portalIndex = 2; }},
        {"exit guard owner 16", 8, [](MsgSnapshot& s) { s.players[1].exitGuard.owner = 16; }},
        {"non-finite hp", 3, [](MsgSnapshot& s) { s.players[0].hp = std::numeric_limits<float>::infinity(); }},
        {"NaN aim", 3, [](MsgSnapshot& s) { s.players[0].aimOffset.x = std::nanf(""); }},
        {"position past the bound", 3, [](MsgSnapshot& s) { s.players[0].position.x = 1.5e9f; }},
        {"velocity past the bound", 8, [](MsgSnapshot& s) { s.players[0].velocity.y = -3e30f; }},
        {"infinite position", 3, [](MsgSnapshot& s) {
             s.players[0].position.x = -std::numeric_limits<float>::infinity();
         }},
        {"projectile past the bound", 3, [](MsgSnapshot& s) { s.projectiles[0].position.y = 2e9f; }},
        {"projectile owner 16", 3, [](MsgSnapshot& s) { s.projectiles[0].ownerId = 16; }},
        {"explosion past the bound", 2, [](MsgSnapshot& s) { s.explosions[0].position.x = -1e10f; }},
        {"explosion NaN time", 2, [](MsgSnapshot& s) { s.explosions[0].timeLeft = std::nanf(""); }},
        {"non-finite reset timer", 3, [](MsgSnapshot& s) { s.roundResetTimer = std::nanf(""); }},
        {"winner 16", 3, [](MsgSnapshot& s) { s.winnerId = 16; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MsgSnapshot snapshot = MakeSnapshot(c.version, 2, 2, 2);
        // Shows that the fixture is acceptable for this version before the edit, so the later
        // refusal can only come from the edit.
        ASSERT_TRUE(DecodeCompact(EncodeNetcodeMessage(snapshot)).has_value());
        c.edit(snapshot);
        const Bytes bytes = EncodeNetcodeMessage(snapshot);
        ASSERT_FALSE(bytes.empty());
        // Fills the output with a recognisable message of another type. Finding 42 still there
        // afterwards proves that a refused packet leaves the caller's message untouched.
        NetworkMessage out = application::MsgNetworkCapabilities{42};
        EXPECT_FALSE(DecodeNetcodeMessage(bytes.data(), bytes.size(), out));
        EXPECT_EQ(std::get<application::MsgNetworkCapabilities>(out).version, 42);
    }
}

// The simulation reaches past the map's span: a robot falling towards the
// death box, a hook flying from the edge, a grenade thrown from there. Both
// readers take every such snapshot the server sends.
TEST(SnapshotReaders, TakeWhatTheSimulationReachesBeyondTheMapEdge) {
    using Edit = void (*)(MsgSnapshot&);
    // These values lie a little beyond 100,000, far below the 1.5e9 at which a position is refused
    // above. Tightening the decoder's bound to the size of the map would break these cases.
    const std::pair<const char*, Edit> cases[] = {
        {"player at x 100,009.9", [](MsgSnapshot& s) { s.players[0].position.x = 100009.9f; }},
        {"player in the death box", [](MsgSnapshot& s) { s.players[1].position.y = -103199.0f; }},
        {"hook tip past the edge", [](MsgSnapshot& s) { s.players[0].hookTip = {100380.0f, -100380.0f}; }},
        {"fast fall", [](MsgSnapshot& s) { s.players[1].velocity.y = 250000.0f; }},
        {"projectile past the edge", [](MsgSnapshot& s) { s.projectiles[0].position = {-100500.0f, 100700.0f}; }},
        {"explosion past the edge", [](MsgSnapshot& s) { s.explosions[1].position.x = 103000.0f; }},
        {"portal past the edge", [](MsgSnapshot& s) { s.players[0].portals[0].center.x = 100200.0f; }},
    };
    for (const auto& [name, edit] : cases) {
        // Of the compact versions listed here only 8 carries portals, so for 2 and 3 the portal
        // case merely shows that the snapshot still decodes.
        for (const uint16_t version : {uint16_t{0}, uint16_t{2}, uint16_t{3}, uint16_t{8}}) {
            SCOPED_TRACE(std::string(name) + ", version " + std::to_string(version));
            MsgSnapshot snapshot = MakeSnapshot(version, 2, 2, 2);
            edit(snapshot);
            // Version 0 has to go through the general encoder and decoder. The compact versions
            // use the direct decoder, since the general one would refuse version 3 as a whole
            // packet.
            if (version == 0) {
                const Bytes bytes = EncodeNetworkMessage(snapshot);
                const std::optional<MsgSnapshot> decoded = DecodeAny(bytes);
                ASSERT_TRUE(decoded.has_value());
                EXPECT_EQ(EncodeNetworkMessage(*decoded), bytes);
            } else {
                const Bytes bytes = EncodeNetcodeMessage(snapshot);
                const std::optional<MsgSnapshot> decoded = DecodeCompact(bytes);
                ASSERT_TRUE(decoded.has_value());
                // Equal bytes also rule out clamping: a position pulled back to the edge would
                // still decode but be encoded differently.
                EXPECT_EQ(EncodeNetcodeMessage(*decoded), bytes);
            }
        }
    }
}

TEST(CompactSnapshot, MalformedBytesAreRefused) {
    const Bytes good = EncodeNetcodeMessage(MakeSnapshot(7, 1, 0, 0));
    ASSERT_TRUE(DecodeCompact(good).has_value());
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    const size_t end = good.size();
    // Offsets count from the start of a 170-byte packet. The passage count is the last byte of the
    // only entry, just before the two entity counts, hence end - 3 = 167. Flags and input sit at
    // 104 and 106. Winner byte 17 means id 16 because the byte is biased by one.
    const Case cases[] = {
        {"round over 2", 10, 2},
        {"winner byte 17", 11, 17},
        {"portals enabled 2", 16, 2},
        {"player count 17", 17, 17},
        {"passage count 5", end - 3, 5},
        {"flags with bit 6", 18 + 1 + 16 + 40 + 20 + 4 + 5, 64},
        {"input bit 7", 18 + 1 + 16 + 40 + 20 + 4 + 7, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        EXPECT_FALSE(DecodeCompact(bytes).has_value());
    }
    Bytes trailing = good;
    // The decoder has to use up the packet exactly; one extra byte after a complete snapshot is
    // enough for a refusal.
    trailing.push_back(0);
    EXPECT_FALSE(DecodeCompact(trailing).has_value());
    // Tries every shorter length, starting with the empty buffer, so that a packet cut in the
    // middle of any field is covered.
    for (size_t n = 0; n < good.size(); ++n) {
        ASSERT_FALSE(DecodeCompact(Bytes(good.begin(), good.begin() + n)).has_value()) << n;
    }
    Bytes oversized(4097, 0);
    // A real message type and version in front ensure that the buffer is not refused merely for
    // its first two bytes.
    oversized[0] = 22;
    oversized[1] = 3;
    EXPECT_FALSE(DecodeCompact(oversized).has_value());
}

TEST(CompactSnapshot, FragmentedVersionsAreRefusedAsWholePackets) {
    // The same bytes go to both decoders. The compact form is well formed; only the general
    // decoder turns it down, because of its version.
    const Bytes bytes = EncodeNetcodeMessage(MakeSnapshot(3, 1, 0, 0));
    EXPECT_TRUE(DecodeCompact(bytes).has_value());
    EXPECT_FALSE(DecodeAny(bytes).has_value());
    // Through the message encoder a fragmented version still yields its compact form.
    EXPECT_EQ(EncodeNetworkMessage(MakeSnapshot(3, 1, 0, 0)), bytes);
}

TEST(LegacySnapshot, LayoutHoldsEightPlayersTenProjectilesTenExplosions) {
    // Twelve projectiles and explosions are offered, but the fixed layout has ten slots for each,
    // so the last two of both are left behind.
    MsgSnapshot snapshot = MakeSnapshot(0, 8, 12, 12);
    snapshot.projectiles[3].active = false;  // written whatever the flag
    const Bytes bytes = EncodeNetworkMessage(snapshot);
    // The parts are a 16-byte header, 8 players of 120 bytes, 10 projectiles of 24 and 10
    // explosions of 16: 16 + 960 + 240 + 160 = 1376. Projectiles therefore start at 976 and
    // explosions at 1216.
    ASSERT_EQ(bytes.size(), 1376u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(bytes[1], 8);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 1);
    EXPECT_EQ(U32At(bytes, 4), snapshot.tick);
    EXPECT_EQ(U32At(bytes, 8), 3u);
    // Player 7 starts at 16 + 840 = 856. Checking the last record instead of the first also checks
    // the record size, since an error would add up over seven records.
    const size_t player7 = 16 + 7 * 120;
    EXPECT_EQ(U32At(bytes, player7), static_cast<uint32_t>(snapshot.players[7].id));
    EXPECT_EQ(std::memcmp(bytes.data() + player7 + 4, snapshot.players[7].name.data(), 16), 0);
    EXPECT_EQ(FloatAt(bytes, player7 + 44), snapshot.players[7].aimPoint.x);
    EXPECT_EQ(bytes[player7 + 88], snapshot.players[7].hookState);
    EXPECT_EQ(bytes[player7 + 104], snapshot.players[7].capturedCount);
    EXPECT_EQ(U32At(bytes, player7 + 108), static_cast<uint32_t>(snapshot.players[7].inputSequence));
    EXPECT_EQ(FloatAt(bytes, player7 + 116), snapshot.players[7].hookHoldTicks);
    const size_t projectile3 = 976 + 3 * 24;
    EXPECT_EQ(FloatAt(bytes, projectile3 + 8), snapshot.projectiles[3].velocity.x);
    EXPECT_EQ(bytes[projectile3 + 20], snapshot.projectiles[3].lifetimeTicks);
    // The active flag is stored in the record, so an inactive projectile keeps its slot here,
    // whereas the compact form leaves it out.
    EXPECT_EQ(bytes[projectile3 + 21], 0);
    const size_t explosion9 = 1216 + 9 * 16;
    EXPECT_EQ(FloatAt(bytes, explosion9), snapshot.explosions[9].position.x);
    EXPECT_EQ(bytes[explosion9 + 12], 1);
    // The owner is one signed byte; without the cast a negative id would compare as a value above
    // 127.
    EXPECT_EQ(static_cast<int8_t>(bytes[explosion9 + 13]), snapshot.explosions[9].ownerId);

    const std::optional<MsgSnapshot> decoded = DecodeAny(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(EncodeNetworkMessage(*decoded), bytes);
    // Slot 10 was filled by the sender but lies past the ten that travel, so the reader leaves it
    // inactive.
    EXPECT_FALSE(decoded->projectiles[10].active);
    EXPECT_EQ(decoded->players[7].ammo, 5);  // not carried: the default
    EXPECT_EQ(decoded->players[7].spawnCount, 0);
    EXPECT_EQ(decoded->mapGeneration, 0u);
}

TEST(LegacySnapshot, ReaderKeepsAtMostEightPlayersAndTerminatesNames) {
    MsgSnapshot snapshot = MakeSnapshot(0, 2, 0, 0);
    std::memset(snapshot.players[1].name.data(), 'y', 16);
    Bytes bytes = EncodeNetworkMessage(snapshot);
    ASSERT_EQ(bytes.size(), 1376u);
    // The unused records hold the defaults: id 0 six times over does not count
    // as a duplicate because they are not used.
    const std::optional<MsgSnapshot> two = DecodeAny(bytes);
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->players[1].name[15], '\0');

    MsgSnapshot eight = MakeSnapshot(0, 8, 0, 0);
    Bytes full = EncodeNetworkMessage(eight);
    // Byte 1 is the player count. The legacy reader lowers 200 to the eight records present,
    // whereas the compact decoder refuses a count that is too high.
    full[1] = 200;
    const std::optional<MsgSnapshot> capped = DecodeAny(full);
    ASSERT_TRUE(capped.has_value());
    EXPECT_EQ(capped->playerCount, 8);
    // The size is fixed whatever the counts say, so a packet one byte short is refused even though
    // only unused explosion data is missing.
    EXPECT_FALSE(DecodeAny(Bytes(full.begin(), full.end() - 1)).has_value());
}

TEST(LegacySnapshot, HostileValuesNeverReachTheState) {
    using Edit = void (*)(MsgSnapshot&);
    // Two players are in use, so the edits go to players 0 and 1. The explosion case uses slot 5,
    // beyond the two the fixture fills: all ten slots are sent, and a NaN there still refuses the
    // packet.
    const std::pair<const char*, Edit> cases[] = {
        {"NaN hp", [](MsgSnapshot& s) { s.players[1].hp = std::nanf(""); }},
        {"infinite hook tip", [](MsgSnapshot& s) { s.players[0].hookTip.x = std::numeric_limits<float>::infinity(); }},
        {"id 16", [](MsgSnapshot& s) { s.players[0].id = 16; }},
        {"id -1", [](MsgSnapshot& s) { s.players[0].id = -1; }},
        {"duplicate id", [](MsgSnapshot& s) { s.players[1].id = s.players[0].id; }},
        {"hook state 7", [](MsgSnapshot& s) { s.players[1].hookState = 7; }},
        {"jumps 3", [](MsgSnapshot& s) { s.players[1].jumpsLeft = 3; }},
        {"hooked player 99", [](MsgSnapshot& s) { s.players[1].hookedPlayer = 99; }},
        {"position past the bound", [](MsgSnapshot& s) { s.players[1].position.y = 1e10f; }},
        {"velocity past the bound", [](MsgSnapshot& s) { s.players[1].velocity.x = -1e20f; }},
        {"active projectile far out", [](MsgSnapshot& s) { s.projectiles[0].position.x = 3e9f; }},
        {"active projectile owner 40", [](MsgSnapshot& s) { s.projectiles[0].ownerId = 40; }},
        {"explosion NaN", [](MsgSnapshot& s) { s.explosions[5].timeLeft = std::nanf(""); }},
        {"winner 20", [](MsgSnapshot& s) { s.winnerId = 20; }},
    };
    for (const auto& [name, edit] : cases) {
        SCOPED_TRACE(name);
        MsgSnapshot snapshot = MakeSnapshot(0, 2, 2, 2);
        ASSERT_TRUE(DecodeAny(EncodeNetworkMessage(snapshot)).has_value());
        edit(snapshot);
        EXPECT_FALSE(DecodeAny(EncodeNetworkMessage(snapshot)).has_value());
    }
    // Players past the count are not used, so what they hold does not matter.
    MsgSnapshot unused = MakeSnapshot(0, 2, 0, 0);
    // Slot 5 lies past the player count of 2. Together with the cases above this separates used
    // player records, which are checked, from unused ones, which are ignored.
    unused.players[5].hp = std::nanf("");
    EXPECT_TRUE(DecodeAny(EncodeNetworkMessage(unused)).has_value());
}

TEST(NetworkCapabilities, TwoBytesForVersionsTwoToEight) {
    EXPECT_EQ(EncodeNetworkMessage(application::MsgNetworkCapabilities{7}), (Bytes{20, 7}));
    NetworkMessage out;
    // The temporary vector lives until the full expression ends, so its data pointer stays valid
    // during the call.
    ASSERT_TRUE(DecodeNetworkMessage(Bytes{20, 7}.data(), 2, out));
    EXPECT_EQ(std::get<application::MsgNetworkCapabilities>(out).version, 7);
    // Versions 9 and 1 lie just outside the range 2 to 8; the other two packets are one byte too
    // long and one too short.
    for (const Bytes& bad : {Bytes{20, 9}, Bytes{20, 1}, Bytes{20, 7, 0}, Bytes{20}}) {
        EXPECT_FALSE(DecodeNetworkMessage(bad.data(), bad.size(), out));
    }
}

// Each press counter starts from a different base, 10, 20, 30, 40 or 50, and rises with the entry,
// so swapped fields or entries show up when batches are compared. `count` must not exceed the
// inputs a batch can hold.
application::MsgInputBatch MakeBatch(uint16_t version, uint8_t count) {
    application::MsgInputBatch batch;
    batch.version = version;
    batch.mapGeneration = 77;
    batch.lastSnapshotTick = 4000;
    batch.count = count;
    for (uint8_t i = 0; i < count; ++i) {
        application::MsgInput& input = batch.inputs[i];
        input.tick = 100 + i;
        input.input.right = 1;
        input.input.hook = 1;
        input.aimOffset = {3.0f, -4.0f * i};
        input.firePresses = 10 + i;
        input.hookPresses = 20 + i;
        input.jumpPresses = 30 + i;
        // Portal fields are set only where the layout carries them. In an older batch they would
        // be lost on the way and the comparison with the original would fail.
        if (version >= 7) {
            input.input.portalA = 1;
            input.portalAPresses = 40 + i;
            input.portalBPresses = 50 + i;
        }
    }
    return batch;
}

TEST(InputBatch, BothLayoutsRoundTrip) {
    struct Case {
        uint16_t version;
        uint8_t layout;
        size_t entry;
    };
    // Six inputs take 11 + 6 * 25 = 161 bytes in layout 2 and 11 + 6 * 33 = 209 in layouts 7 and
    // 8. Version 5 has no layout of its own and falls back to 2.
    for (const Case& c : {Case{2, 2, 25}, Case{7, 7, 33}, Case{8, 8, 33}, Case{5, 2, 25}}) {
        SCOPED_TRACE(c.version);
        const application::MsgInputBatch batch = MakeBatch(c.version, 6);
        const Bytes bytes = EncodeNetworkMessage(batch);
        ASSERT_EQ(bytes.size(), 11 + 6 * c.entry);
        EXPECT_EQ(bytes[0], 21);
        EXPECT_EQ(bytes[1], c.layout);
        EXPECT_EQ(bytes[2], 6);
        NetworkMessage out;
        ASSERT_TRUE(DecodeNetworkMessage(bytes.data(), bytes.size(), out));
        application::MsgInputBatch expected = batch;
        // The reader learns only the layout number from the wire, so a batch made as version 5
        // comes back as version 2 and is otherwise equal.
        expected.version = c.layout;
        EXPECT_EQ(std::get<application::MsgInputBatch>(out), expected);
    }
}

TEST(InputBatch, BadCountsTrailingBytesAndStrayButtonsAreRefused) {
    EXPECT_TRUE(EncodeNetworkMessage(MakeBatch(2, 0)).empty());
    application::MsgInputBatch seven = MakeBatch(2, 6);
    // The count is raised after a batch of six has been made, because MakeBatch would otherwise
    // write a seventh input.
    seven.count = 7;
    EXPECT_TRUE(EncodeNetworkMessage(seven).empty());

    const Bytes good = EncodeNetworkMessage(MakeBatch(2, 1));
    NetworkMessage out;
    ASSERT_TRUE(DecodeNetworkMessage(good.data(), good.size(), out));
    struct Case {
        const char* name;
        size_t offset;
        uint8_t value;
    };
    // The entries follow an 11-byte header, and in layout 2 the button byte is at offset 16 of a
    // 25-byte entry. Bit 5 has no meaning there and is refused instead of ignored.
    for (const Case& c : {Case{"count 0", 2, 0}, Case{"count 7", 2, 7}, Case{"bit 5", 11 + 16, 0x20},
                          Case{"layout 3", 1, 3}}) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        bytes[c.offset] = c.value;
        EXPECT_FALSE(DecodeNetworkMessage(bytes.data(), bytes.size(), out));
    }
    Bytes trailing = good;
    trailing.push_back(0);
    EXPECT_FALSE(DecodeNetworkMessage(trailing.data(), trailing.size(), out));

    Bytes portal = EncodeNetworkMessage(MakeBatch(7, 1));
    // In layout 7 the button byte comes eight bytes later, at offset 24 of the entry. Using |=
    // keeps the valid buttons, so the added bit 7 is the only reason for a refusal.
    portal[11 + 24] |= 0x80;
    EXPECT_FALSE(DecodeNetworkMessage(portal.data(), portal.size(), out));
}

}  // namespace
