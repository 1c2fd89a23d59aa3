/*
 * Builds the valid messages that the codec tests encode, compare and spoil. Records are made anew
 * on each call and returned by value, so a test may change its copy freely. Several values sit on
 * a limit or have different bytes throughout, which makes an off-by-one check or a swapped byte
 * order show up. Other tests compute offsets and lengths from these records, so a changed text or
 * count can move what they expect.
 */
#pragma once

// One valid record of every message the game codec lays out, for round trips,
// the length table and the fuzz corpus.

#include <cstring>
#include <string>
#include <vector>

#include "application/network_message.h"

namespace zm_test {

// Lower-case hexadecimal, because the codec refuses upper-case digits. A and B are version 4 UUIDs
// and C is version 1, so the samples do not depend on a single version.
inline constexpr const char* kUuidA = "123e4567-e89b-42d3-a456-426614174000";
inline constexpr const char* kUuidB = "00000000-0000-4000-8000-000000000001";
inline constexpr const char* kUuidC = "ffffffff-ffff-1fff-bfff-fffffffffffe";

// Copies at most N - 1 characters into a zeroed array, so the last one is a terminator even when
// the text is cut. Field<16>("Player One") holds 10 characters and 6 zeros.
template <size_t N>
std::array<char, N> Field(const char* text) {
    std::array<char, N> field{};
    std::strncpy(field.data(), text, N - 1);
    return field;
}

inline application::MsgManagedMatchState SampleManagedState() {
    application::MsgManagedMatchState m;
    m.mapGeneration = 7;
    m.revision = 3;
    m.matchId = kUuidA;
    m.allocationId = kUuidB;
    m.mode = "ranked_duel";
    // Phase 5 is the highest accepted value, and it requires a placement for each used
    // participant.
    m.phase = 5;
    m.currentRound = 3;
    m.rounds = 5;
    // Eight different bytes, so any mix-up in the order of a 64-bit value changes the result.
    m.matchTimeMs = 0x0102030405060708ull;
    m.roundRemainingMs = 1500;
    // Exactly at the limit; 5001 is refused.
    m.countdownMs = 5000;
    m.readyPlayers = 1;
    m.expectedPlayers = 2;
    // Only the first two entries are filled. Slots and player ids must differ between them.
    m.participantCount = 2;
    m.endReason = "last_survivor";
    m.participants[0] = {0, kUuidA, "Alice", 4, 3, 90000, 1, true, true, false, true};
    m.participants[1] = {9, kUuidC, "", 0, 0, 12, 2, false, false, true, false};
    return m;
}

inline std::vector<application::NetworkMessage> SampleMessages() {
    using namespace application;
    std::vector<NetworkMessage> out;

    out.push_back(MsgJoin{Field<16>("Player One")});
    out.push_back(MsgWelcome{11});
    out.push_back(MsgJoinDenied{JoinDeniedReason::AccountsRequired});
    MsgInput input;
    input.tick = 0x01020304;
    // The last two values stay zero and the press counters unset: this packet does not carry them,
    // so anything else would be lost in the round trip.
    input.input = {1, 0, 1, 1, 0, 0, 0};
    input.aimOffset = {-12.5f, 300.25f};
    out.push_back(input);
    out.push_back(MsgKillEvent{3, 15});
    out.push_back(MsgMapData{});
    out.push_back(MsgServerTelemetry{2, 1, 3, 1, 5000, 250, 500, 7, 64.0f, 12.0f, -1});

    MsgSessionCommand command;
    // 32 characters and the terminator fill the field exactly.
    command.token = Field<33>("0123456789abcdef0123456789abcdef");
    command.serverName = Field<64>("Local game");
    command.mapPath = Field<512>("maps/arena.zmmap");
    command.requestId = 42;
    command.command = SessionCommand::Apply;
    command.mode = 2;
    command.maxPlayers = 16;
    command.scoreLimit = 100;
    command.timeLimitMinutes = 120;
    out.push_back(command);

    MsgSessionInfo info;
    // Adds the optional last byte, so the round trip covers the longer of the two session layouts.
    info.managed = true;
    info.serverName = Field<64>("Local game");
    info.mapPath = Field<512>("maps/arena.zmmap");
    info.message = Field<128>("Refused.");
    info.requestId = 42;
    info.mapGeneration = 9;
    info.serverTick = 1234;
    info.isHost = true;
    info.accepted = false;
    info.mode = 3;
    info.maxPlayers = 4;
    info.scoreLimit = 10;
    info.timeLimitMinutes = 5;
    out.push_back(info);

    MsgTutorialState tutorial;
    tutorial.mapGeneration = 9;
    tutorial.serverTick = 77;
    tutorial.state.chapter = 3;
    tutorial.state.phase = tutorial::kPhaseEntering;
    // 2047 is 0x7FF, the lowest eleven bits all set.
    tutorial.state.objectivesReached = 2047;
    // The completed and skipped masks share no bit: bits 0 and 2 here, bit 1 in the next one.
    tutorial.state.completedChapters = 0b00101;
    tutorial.state.skippedChapters = 0b00010;
    tutorial.state.deaths = 65535;
    tutorial.state.fallHint = true;
    tutorial.state.revision = 12;
    tutorial.state.transitionTicks = 54;
    tutorial.state.equipment = 7;
    tutorial.state.bestHeight = 100000.0f;
    tutorial.state.gateOpen = true;
    tutorial.state.repetitionsDone = 64;
    out.push_back(tutorial);

    MsgTutorialCommand tutorialCommand;
    tutorialCommand.token = Field<33>("0123456789abcdef0123456789abcdef");
    tutorialCommand.requestId = 1;
    tutorialCommand.command = tutorial::Command::Continue;
    tutorialCommand.chapter = 4;
    out.push_back(tutorialCommand);

    // The four escaped bytes are one emoji in UTF-8, so the text is 7 bytes long for 4 characters.
    out.push_back(MsgChatSend{"gg \xF0\x9F\x98\x80"});
    out.push_back(MsgChatMessage{15, "Alice", "well played"});
    out.push_back(MsgChatNotice{ChatNoticeKind::Disconnected});

    out.push_back(MsgAccountHello{});
    MsgAccountChallenge challenge;
    challenge.serverId = kUuidA;
    // The cast keeps the low eight bits, so the pattern wraps: index 37 gives 259, stored as 3.
    // Neighbouring bytes differ, which exposes a shifted copy.
    for (size_t i = 0; i < challenge.challenge.size(); ++i) challenge.challenge[i] = uint8_t(i * 7);
    out.push_back(challenge);
    MsgAccountProof proof;
    proof.ticketId = kUuidC;
    for (size_t i = 0; i < proof.proof.size(); ++i) proof.proof[i] = uint8_t(255 - i);
    out.push_back(proof);
    MsgPlayerIdentity identity;
    identity.slot = 15;
    identity.profile.id = kUuidB;
    // The accented letter takes two bytes in UTF-8, so this name has 4 characters in 5 bytes.
    identity.profile.displayName = "R\xC3\xA9my";
    identity.validFromTick = 0x0A0B0C0D;
    out.push_back(identity);

    out.push_back(MsgExpressionCapabilities{2});
    out.push_back(MsgExpressionRequest{1, 12});
    out.push_back(MsgPlayerExpression{5, 2, 1, 3000});

    out.push_back(MsgManagedClientReady{7, kUuidB});
    out.push_back(SampleManagedState());

    out.push_back(MsgCosmeticCapabilities{5});
    // 16777215 is 0xFFFFFF, the largest 24-bit value. The player record below puts -1 in the same
    // place, so both a large and a negative value are covered.
    CosmeticLoadout loadout{15, 1, 2, 3, 16777215, 10, 1};
    out.push_back(MsgCosmeticRequest{loadout, 5});
    out.push_back(MsgPlayerCosmetics{15, CosmeticLoadout{4, 0, 0, 15, -1, 0, 0}, 3});
    return out;
}

// The sample of one alternative.
template <class T>
T Sample() {
    // The list is a temporary that ends with this loop, so the match is returned as a copy. The
    // first match wins if a type is ever listed twice.
    for (const application::NetworkMessage& m : SampleMessages()) {
        if (const T* found = std::get_if<T>(&m)) return *found;
    }
    // A type without a sample yields a default record and no error, so a test using it would
    // quietly run on default values.
    return T{};
}

}  // namespace zm_test
