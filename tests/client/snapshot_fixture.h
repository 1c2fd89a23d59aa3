#pragma once

#include "application/snapshot_messages.h"

namespace zm_client_test {

// A snapshot at `tick` in which the player of `slot` is fully present and has
// had its inputs consumed up to `ackedInputTick`.
inline application::MsgSnapshot SnapshotWithPlayer(uint32_t tick, int slot, uint32_t ackedInputTick = 0) {
    application::MsgSnapshot snapshot;
    snapshot.tick = tick;
    snapshot.netcodeVersion = 3;
    snapshot.winnerId = -1;
    snapshot.playerCount = 1;
    application::SnapshotPlayer& player = snapshot.players[0];
    player.id = slot;
    player.alive = true;
    player.hp = 100.0f;
    player.maxHp = 100.0f;
    player.position = {100.0f, 200.0f};
    player.aimOffset = {30.0f, -4.0f};
    player.inputSequence = static_cast<int32_t>(ackedInputTick);
    return snapshot;
}

}  // namespace zm_client_test
