/*
 * Builds small demos in memory and can write one out as bytes in any of four file layouts. A
 * snapshot goes into a frame, a frame into a demo, and the raw writer then walks that demo field
 * by field in file order. The writer checks nothing, so a test may spoil a field of the demo first
 * and still get bytes with the layout intact around it. Each helper returns a fresh value, and no
 * state is shared between calls.
 */
#pragma once

// Small replays for the tests: a valid demo, and the raw bytes of any file
// version written field by field, so a test can break one field at a time.

#include <cstring>
#include <string>
#include <vector>

#include "application/byte_io.h"
#include "application/managed_match_messages.h"
#include "infra/replay/replay_file.h"

namespace replay_fixtures {

// The tick is also written into the x position, so a test that only sees the restored world can
// tell which frame it came from: tick 1025 puts the player at x 1125.
inline application::MsgSnapshot OnePlayerSnapshot(uint32_t tick) {
    application::MsgSnapshot snapshot;
    snapshot.tick = tick;
    snapshot.playerCount = 1;
    application::SnapshotPlayer& player = snapshot.players[0];
    player.id = 0;
    // Copies three letters without a terminator; the rest of the name keeps what the new snapshot
    // held.
    std::memcpy(player.name.data(), "ann", 3);
    player.position = {100.0f + static_cast<float>(tick), 200.0f};
    player.hp = 10.0f;
    player.maxHp = 10.0f;
    player.alive = true;
    return snapshot;
}

// Time and tick are independent here, so a caller that wants them in step must advance both, as
// with i * 20 and first tick + i.
inline infra::replay::Frame SimpleFrame(uint32_t timeMs, uint32_t tick = 1) {
    infra::replay::Frame frame;
    frame.timeMs = timeMs;
    frame.snapshot = infra::replay::EncodeSnapshot(OnePlayerSnapshot(tick));
    return frame;
}

// One character per id, round 0, one frame at time 0 with no managed state.
inline infra::replay::Demo MinimalDemo() {
    infra::replay::Demo demo;
    demo.summary.ownerId = "o";
    demo.summary.matchId = "m";
    demo.summary.modeId = "d";
    demo.summary.timestampMs = 1;
    demo.summary.durationMs = 1;
    // These bytes are no real map. A test that plays the demo has to replace them with a
    // serialized document.
    demo.map = {1, 2, 3};
    demo.frames.push_back(SimpleFrame(0));
    return demo;
}

// The player test also puts this id in its demo's summary, so that the demo and its managed states
// name the same match.
inline constexpr const char* kManagedMatchId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

// A managed-match state the game codec accepts, one participant in slot 0.
inline application::MsgManagedMatchState ManagedState(uint32_t revision, const char* mode = "casual_duel") {
    application::MsgManagedMatchState state;
    state.mapGeneration = 1;
    state.revision = revision;
    state.matchId = kManagedMatchId;
    state.allocationId = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
    state.mode = mode;
    state.phase = 2;
    // The count, the expected number and the one filled entry below agree; change them together.
    state.participantCount = 1;
    state.expectedPlayers = 1;
    state.participants[0].slot = 0;
    state.participants[0].playerId = "2a3b4c5d-6e7f-4a8b-9c0d-1e2f3a4b5c6d";
    state.participants[0].displayName = "Ann";
    return state;
}

struct RawOptions {
    int version = 4;
    uint32_t legacyA = 0;    // ZMR1 only
    float legacyF = 0.05f;   // ZMR1 only, read when bit 0 of A is set
    bool trailingByte = false;
};

// The decompressed layout of `demo` exactly as the given version lays it out.
// Cosmetics are written as stored; nothing is checked.
inline std::vector<uint8_t> RawDemo(const infra::replay::Demo& demo, RawOptions options = {}) {
    std::vector<uint8_t> bytes;
    application::ByteWriter w(bytes);
    const infra::replay::Summary& s = demo.summary;
    // The tag has no length before it, unlike the ids that follow: version 4 gives the four
    // characters ZMR4.
    w.Text("ZMR" + std::to_string(options.version));
    for (const std::string* id : {&s.ownerId, &s.matchId, &s.modeId}) {
        w.U32(static_cast<uint32_t>(id->size()));
        w.Text(*id);
    }
    w.U32(s.localSlot);
    w.U64(s.timestampMs);
    w.U32(s.durationMs);
    w.U32(s.round);
    // No count is written before the scores, so a reader must know the fixed number of entries.
    // The same holds for the cosmetics of a frame.
    for (const infra::replay::Combat& c : s.combat) {
        w.U32(c.kills);
        w.U32(c.deaths);
    }
    w.U32(static_cast<uint32_t>(demo.map.size()));
    w.Bytes(demo.map);
    w.U32(static_cast<uint32_t>(demo.frames.size()));
    for (const infra::replay::Frame& f : demo.frames) {
        w.U32(f.timeMs);
        // Three extra fields that version 1 alone has, between the frame time and the managed
        // clocks.
        if (options.version == 1) {
            w.U32(options.legacyA);
            w.U32(3);
            w.F32(1.5f);
        }
        w.U32(f.managedElapsedMs);
        w.U32(f.managedRemainingMs);
        w.U32(f.managedCountdownMs);
        // The flag was written earlier in this same frame, which is how a reader knows whether
        // four floats follow: a legacyA of 1 or 3 adds them, 0 or 2 does not.
        if (options.version == 1 && (options.legacyA & 1u) != 0) {
            w.F32(-2.0f);
            w.F32(3.0f);
            w.F32(options.legacyF);
            w.F32(4.0f);
        }
        for (const application::CosmeticLoadout& c : f.cosmetics) {
            w.U8(c.characterSkin);
            w.U8(c.launcherSkin);
            w.U8(c.grenadeSkin);
            w.U8(c.hookSkin);
            // Stored one higher, so that -1 becomes 0 and fits an unsigned field. A loadout takes
            // 4 bytes up to version 2, 8 in version 3 and 10 in version 4.
            if (options.version >= 3) w.U32(static_cast<uint32_t>(c.aura + 1));
            if (options.version >= 4) {
                w.U8(c.robotAppearance);
                w.U8(c.launcherAppearance);
            }
        }
        w.U32(static_cast<uint32_t>(f.kills.size()));
        for (const application::MsgKillEvent& k : f.kills) {
            // Shifted by one like the aura: the kill {0, 1} is written as 1 and 2.
            w.U32(static_cast<uint32_t>(k.killer + 1));
            w.U32(static_cast<uint32_t>(k.victim + 1));
        }
        w.U32(static_cast<uint32_t>(f.expressions.size()));
        for (const infra::replay::Expression& e : f.expressions) {
            w.U32(e.slot);
            w.U32(e.emote);
            w.U32(e.gesture);
            for (float t : {e.emoteAge, e.emoteRemaining, e.gestureAge, e.gestureRemaining, e.typingRemaining}) w.F32(t);
        }
        w.U32(static_cast<uint32_t>(f.snapshot.size()));
        w.Bytes(f.snapshot);
        // A frame without managed state still writes its length, a zero, and no bytes after it.
        w.U32(static_cast<uint32_t>(f.managedState.size()));
        w.Bytes(f.managedState);
    }
    // One byte more than the fields account for, to test how a reader treats leftover data.
    if (options.trailingByte) w.U8(0);
    return bytes;
}

}  // namespace replay_fixtures
