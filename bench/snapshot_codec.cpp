// Cost of the snapshot the server sends every tick to every player: encoding
// and decoding a full 16-player compact snapshot (every player with both
// portals, a four-passage rope and an exit guard, 64 projectiles and 64
// explosions in flight), its byte size in each compact version, and the cut
// into fragments and their reassembly on the client.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <variant>
#include <vector>

#include "infra/adapters/netcode_codec.h"
#include "infra/adapters/snapshot_assembler.h"
#include "infra/adapters/snapshot_fragments.h"

namespace {

using Clock = std::chrono::steady_clock;

// Serves as both the loop count and the divisor in NanosecondsPer, and is the number the completed
// round trips are printed against.
constexpr int kRounds = 20000;

// Fills the same contents whatever the version, so the sizes main prints differ through the
// encoding alone. Values vary with the player index, so no two players are identical.
application::MsgSnapshot FullSnapshot(uint16_t version) {
    application::MsgSnapshot s;
    s.netcodeVersion = version;
    s.mapGeneration = 3;
    s.tick = 90000;
    s.winnerId = -1;
    s.portalsEnabled = true;
    s.playerCount = 16;
    for (int i = 0; i < 16; ++i) {
        application::SnapshotPlayer& p = s.players[static_cast<size_t>(i)];
        const float f = static_cast<float>(i);
        p.id = i;
        std::snprintf(p.name.data(), p.name.size(), "player-%02d", i);
        p.position = {6700.0f + 175.0f * f, 8700.0f - f};
        p.velocity = {420.0f, -310.5f + f};
        p.aimOffset = {80.0f, -60.0f};
        p.aimPoint = p.position + p.aimOffset;
        p.hookTip = {p.position.x + 300.0f, p.position.y - 200.0f};
        p.hookDirection = {0.8f, -0.6f};
        p.hp = 100.0f;
        p.maxHp = 100.0f;
        p.alive = true;
        p.hookState = 3;
        p.hookedPlayer = -1;
        p.capturedBy = -1;
        p.ammo = 2;
        p.reloadTimer = 0.75f;
        p.shotHistory = 0b11;
        // The modulo keeps the first value within the 16 player ids: player 14 gets 15 and player
        // 15 wraps to 0.
        p.exitGuard = {(i + 1) % 16, 1, 40 + i};
        p.portals[0] = {{p.position.x, 8000.0f}, {0.0f, 1.0f}, true};
        p.portals[1] = {{p.position.x + 500.0f, 8000.0f}, {-1.0f, 0.0f}, true};
        p.hookPath.count = 4;
        // The loop bound has to match the count set above. For player 14 the first values run 14,
        // 15, 0, 1, while the second alternates between 0 and 1.
        for (int k = 0; k < 4; ++k) {
            p.hookPath.passages[static_cast<size_t>(k)] = {(i + k) % 16, static_cast<uint8_t>(k % 2), k,
                                                           {10.0f * k, 20.0f}, {30.0f, 40.0f * k}};
        }
    }
    // Runs to the container's own size, so every slot is filled even if the capacity changes. The
    // modulo keeps the index within the 16 players, so entry 17 gets 1; the last value stays
    // unique.
    for (size_t i = 0; i < s.projectiles.size(); ++i) {
        s.projectiles[i] = {{100.0f + i, 200.0f}, {1000.0f, -50.0f}, static_cast<int32_t>(i % 16), 80, true,
                            static_cast<int32_t>(i)};
    }
    for (size_t i = 0; i < s.explosions.size(); ++i) {
        s.explosions[i] = {{300.0f, 400.0f + i}, 0.25f, true, static_cast<int8_t>(i % 16)};
    }
    return s;
}

// Returns the mean over all rounds. The clock is read once before and once after the loop, so its
// own cost is spread over 20000 calls; whatever the callable constructs and destroys is part of
// the figure.
template <typename F>
double NanosecondsPer(F&& work) {
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kRounds; ++i) work();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRounds;
}

}  // namespace

int main() {
    for (const uint16_t version : {3, 5, 6, 7, 8}) {
        const size_t bytes = infra::adapters::EncodeNetcodeMessage(FullSnapshot(version)).size();
        std::printf("version %u: %zu bytes, %zu fragments\n", version, bytes,
                    infra::adapters::EncodeSnapshotFragments(FullSnapshot(version)).size());
    }

    const application::MsgSnapshot snapshot = FullSnapshot(8);
    std::vector<uint8_t> encoded = infra::adapters::EncodeNetcodeMessage(snapshot);
    // An empty result counts as failure, and is caught here before the timings use the buffer.
    if (encoded.empty()) {
        std::fprintf(stderr, "the full snapshot does not encode\n");
        return 1;
    }
    // Collects something from each encode and decode, and decides the exit code at the end, so the
    // timed results are used.
    size_t sink = 0;
    const double encodeNs = NanosecondsPer([&] { sink += infra::adapters::EncodeNetcodeMessage(snapshot).size(); });
    // Lives outside the callable, so every decode writes into the same object and the type check
    // can wait until the timing is over.
    application::NetworkMessage message;
    const double decodeNs = NanosecondsPer([&] {
        sink += infra::adapters::DecodeNetcodeMessage(encoded.data(), encoded.size(), message) ? 1 : 0;
    });
    if (!std::holds_alternative<application::MsgSnapshot>(message)) {
        std::fprintf(stderr, "the full snapshot does not decode\n");
        return 1;
    }

    infra::adapters::SnapshotAssembler assembler;
    // A mutable copy, because each round below needs its own tick while the original stays const.
    application::MsgSnapshot tickSnapshot = snapshot;
    Clock::time_point now = Clock::now();
    size_t completed = 0;
    const double roundTripNs = NanosecondsPer([&] {
        // Each round is a new tick, and the time given to the assembler is moved by hand, not read
        // from the clock. After 20000 rounds it stands 400 s ahead, however fast the loop ran.
        ++tickSnapshot.tick;
        now += std::chrono::milliseconds(20);
        application::MsgSnapshot out;
        for (const auto& piece : infra::adapters::EncodeSnapshotFragments(tickSnapshot)) {
            if (assembler.Accept(piece.data(), piece.size(), now, out) ==
                infra::adapters::AssemblyOutcome::Complete) {
                // Counted per round and printed beside kRounds, so a round whose pieces did not
                // add up to a snapshot shows in the output.
                ++completed;
            }
        }
    });

    std::printf("full 16-player snapshot, version 8: %zu bytes\n", encoded.size());
    std::printf("encode: %.0f ns\n", encodeNs);
    std::printf("decode: %.0f ns\n", decodeNs);
    std::printf("fragments out and reassembled: %.0f ns (%zu of %d completed)\n", roundTripNs, completed, kRounds);
    return sink == 0 ? 1 : 0;
}
