/*
 * Tests the two managed-match messages, the match state and the client's ready report, by spoiling
 * one thing at a time in a valid sample. The encoder must answer a broken rule with an empty
 * packet, and the decoder must refuse bytes that break the format. Both state tests first make
 * sure that the untouched sample encodes, since otherwise the refusals would prove nothing.
 */
#include <gtest/gtest.h>

#include "tests/protocol/codec_test_util.h"
#include "tests/protocol/message_samples.h"

namespace {

using namespace zm_test;
using application::MsgManagedMatchState;

TEST(ManagedMatchCodec, StateRulesOnEncoding) {
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(MsgManagedMatchState&);
    };
    // The values are chosen against SampleManagedState, which has 2 participants, 2 expected
    // players and phase 5. Three ready players and placement 3 are therefore one too many. Four
    // round wins exceed currentRound, 3, although they are still below rounds, 5.
    const Case cases[] = {
        {"map generation 0", [](MsgManagedMatchState& m) { m.mapGeneration = 0; }},
        {"revision 0", [](MsgManagedMatchState& m) { m.revision = 0; }},
        {"upper-case match id",
         [](MsgManagedMatchState& m) { m.matchId = "123E4567-e89b-42d3-a456-426614174000"; }},
        {"unknown mode", [](MsgManagedMatchState& m) { m.mode = "ranked_ffa"; }},
        {"phase 6", [](MsgManagedMatchState& m) { m.phase = 6; }},
        {"no participants", [](MsgManagedMatchState& m) { m.participantCount = 0; }},
        {"17 participants", [](MsgManagedMatchState& m) { m.participantCount = 17; }},
        {"more ready than expected", [](MsgManagedMatchState& m) { m.readyPlayers = 3; }},
        {"round 0", [](MsgManagedMatchState& m) { m.currentRound = 0; }},
        {"100 rounds", [](MsgManagedMatchState& m) { m.rounds = 100; }},
        {"countdown 5001", [](MsgManagedMatchState& m) { m.countdownMs = 5001; }},
        {"end reason timeout", [](MsgManagedMatchState& m) { m.endReason = "timeout"; }},
        {"same slot twice", [](MsgManagedMatchState& m) { m.participants[1].slot = 0; }},
        {"same player twice",
         [](MsgManagedMatchState& m) { m.participants[1].playerId = m.participants[0].playerId; }},
        {"slot 16", [](MsgManagedMatchState& m) { m.participants[1].slot = 16; }},
        {"bad display name",
         [](MsgManagedMatchState& m) { m.participants[0].displayName = "a\x01"; }},
        {"placement above count", [](MsgManagedMatchState& m) { m.participants[0].placement = 3; }},
        {"unplaced in a finished match",
         [](MsgManagedMatchState& m) { m.participants[1].placement = 0; }},
        {"more wins than rounds", [](MsgManagedMatchState& m) { m.participants[0].roundWins = 4; }},
        {"negative wins", [](MsgManagedMatchState& m) { m.participants[0].roundWins = -1; }},
    };
    ASSERT_FALSE(Encode(SampleManagedState()).empty());
    for (const Case& c : cases) {
        // A fresh sample for each case keeps one change from hiding the next.
        MsgManagedMatchState m = SampleManagedState();
        c.change(m);
        EXPECT_TRUE(Encode(m).empty()) << c.label;
    }
    // Only the used participants are checked and sent.
    MsgManagedMatchState m = SampleManagedState();
    // Entry 5 lies beyond the participantCount of 2, so its bad slot neither blocks the encoding
    // nor reaches the receiver, where the entry keeps the default slot of -1.
    m.participants[5].slot = 99;
    const auto decoded = DecodeAs<MsgManagedMatchState>(Encode(m));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->participants[5].slot, -1);
    // An unplaced participant is refused in phase 5, but the same entry is accepted in phase 2
    // with the end reason cleared.
    m.phase = 2;
    m.participants[1].placement = 0;
    m.endReason.clear();
    EXPECT_FALSE(Encode(m).empty());
}

TEST(ManagedMatchCodec, StateRulesOnDecoding) {
    const Bytes b = Encode(SampleManagedState());
    ASSERT_FALSE(b.empty());
    Bytes trailing = b;
    trailing.push_back(0);
    // Offsets: id, format, 4 + 4, then the 37-byte match id text.
    const size_t matchIdText = 10;
    // Adds up to 131. The 12 is "ranked_duel" with its length byte, so another mode in the sample
    // moves this offset and the next one.
    const size_t participantCount = 10 + 37 + 37 + 12 + 1 + 4 + 4 + 8 + 8 + 8 + 2;
    // Adds up to 207. The 14 is "last_survivor" and the 6 is "Alice", each with its length byte.
    const size_t firstFlag = participantCount + 1 + 14 + 1 + 37 + 6 + 4 + 4 + 8 + 1;
    // These two checks stop the test when the sample or the layout has shifted; without them the
    // cases below would overwrite the wrong bytes and could still be refused.
    ASSERT_EQ(b[participantCount], 2);
    ASSERT_EQ(b[firstFlag], 1);
    ExpectVerdicts({
        {"sample", b, true},
        {"trailing byte", trailing, false},
        {"one byte short", Bytes(b.begin(), b.end() - 1), false},
        {"format 2", With(b, 1, {2}), false},
        {"id only", {32}, false},
        {"17 participants", With(b, participantCount, {17}), false},
        {"upper-case match id", With(b, matchIdText + 1, {'A'}), false},
        {"match id of 37 bytes", With(b, matchIdText, {37}), false},
        {"flag byte 2", With(b, firstFlag, {2}), false},
    });
    Bytes huge = b;
    huge.resize(4097, 0);
    ExpectVerdicts({{"4097 bytes", huge, false}});
}

TEST(ManagedMatchCodec, ClientReady) {
    const Bytes b = Encode(application::MsgManagedClientReady{7, kUuidB});
    // Seven bytes come before the text: id, format, four for the generation and one for the text
    // length.
    ASSERT_EQ(b.size(), 7u + 36u);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 7), (Bytes{33, 1, 7, 0, 0, 0, 36}));
    EXPECT_TRUE(Encode(application::MsgManagedClientReady{0, kUuidB}).empty());
    EXPECT_TRUE(
        Encode(application::MsgManagedClientReady{7, "123E4567-E89B-42D3-A456-426614174000"})
            .empty());
    Bytes trailing = b;
    // The extra byte is a valid UUID digit, so it is refused for standing after the stated 36
    // characters and not for its value.
    trailing.push_back('0');
    // The short packets end at different places: five bytes break off inside the generation, and
    // six complete it but lack the length byte.
    ExpectVerdicts({
        {"sample", b, true},
        {"generation 0", With(b, 2, {0, 0, 0, 0}), false},
        {"format 0", With(b, 1, {0}), false},
        {"trailing byte", trailing, false},
        {"text length past the end", With(b, 6, {37}), false},
        {"five bytes", {33, 1, 7, 0, 0}, false},
        {"no text", {33, 1, 7, 0, 0, 0}, false},
    });
}

}  // namespace
