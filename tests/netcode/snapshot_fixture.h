/*
 * Builds a filled-in snapshot for the codec tests from a protocol version and three counts. The
 * same arguments give the same snapshot, because values are constants or follow from the slot
 * index, so two encodings can be compared byte for byte. Fields tied to a later version are
 * written only when the requested version reaches it. A test that needs another shape edits the
 * returned copy.
 */
#pragma once

#include <cstdio>

#include "application/snapshot_messages.h"

namespace netcode_test {

// A snapshot whose every carried field holds a distinct, valid value, so that
// a field lost or misplaced by a codec shows in a byte comparison.
inline application::MsgSnapshot MakeSnapshot(uint16_t version, int players, int projectiles,
                                             int explosions) {
    application::MsgSnapshot s;
    s.netcodeVersion = version;
    s.mapGeneration = 0xA1B2C3D4u;
    s.tick = 123456;
    s.roundOver = true;
    s.winnerId = 3;
    s.roundResetTimer = 1.25f;
    s.portalsEnabled = version >= 7;
    s.playerCount = static_cast<uint8_t>(players);
    // The count is not checked against the array, so callers must pass at most 16. Tests that want
    // an impossible count of 17 raise playerCount afterwards instead.
    for (int i = 0; i < players; ++i) {
        application::SnapshotPlayer& p = s.players[i];
        const float f = static_cast<float>(i);
        p.id = 15 - i;
        // At most 16 players: the mask tells the compiler the name fits.
        std::snprintf(p.name.data(), p.name.size(), "robot-%d", i & 0xF);
        p.position = {100.5f + f, -200.25f - f};
        p.velocity = {30.0f + f, -40.0f};
        p.aimOffset = {8.0f, -6.0f - f};
        p.aimPoint = p.position + p.aimOffset;
        p.hookTip = {150.0f, 160.0f + f};
        p.hookDirection = {0.6f, -0.8f};
        p.hp = 73.5f - f;
        p.maxHp = 100.0f;
        p.fireCooldown = 0.125f;
        p.respawnTimer = 0.75f;
        p.hookHoldTicks = 4.0f + f;
        // Player 0 scores -7, so the sign has to survive encoding as well as the size.
        p.score = 1000 * i - 7;
        // The modulo keeps the index within 0 to 15: player 15 points back at player 0.
        p.hookedPlayer = (i + 1) % 16;
        p.capturedBy = i % 2 == 0 ? -1 : 2;
        p.capturedCount = i % 17;
        p.jumpsLeft = i % 3;
        p.hookState = static_cast<uint8_t>(i % 7);
        p.grounded = i % 2 == 0;
        p.alive = true;
        p.isCaptured = i % 3 == 0;
        p.jumpHeld = true;
        p.hookHeld = i % 2 == 1;
        p.lastInputPresent = true;
        p.jumpFlags = 2;
        p.lastInput.left = 1;
        p.lastInput.fire = 1;
        if (version >= 7) p.lastInput.portalB = 1;
        p.inputSequence = 5000 + i;
        p.inputStep = 6000 + i;
        p.shotSerial = 70 + i;
        p.spawnCount = 3 + i;
        if (version >= 5) {
            p.ammo = 3;
            p.reloadTimer = 0.5f;
            p.magazineEnabled = true;
        }
        if (version >= 6) {
            p.shotHistory = 0b101;
            p.boostRefund = true;
        }
        if (version >= 7) {
            p.portalButtons = 2;
            p.portalSerial = 90 + i;
            p.portals[0] = {{320.0f, 64.0f}, {0.0f, -1.0f}, true};
            p.portals[1] = {{-64.0f, 96.0f}, {1.0f, 0.0f}, i % 2 == 0};
            // Counts cycle through 0 to 4, so empty and full paths both occur: player 4 has four
            // passages, player 5 has none.
            p.hookPath.count = static_cast<uint8_t>(i % 5);
            for (int k = 0; k < p.hookPath.count; ++k) {
                p.hookPath.passages[k] = {(i + k) % 16, static_cast<uint8_t>(k % 2), 40 + k,
                                          {10.0f * k, 20.0f}, {30.0f, 40.0f * k}};
            }
        }
        // Only odd players get a guard, so version 8 data mixes set and unset ones.
        if (version == 8 && i % 2 == 1) p.exitGuard = {i, 1, 500 + i};
    }
    for (int i = 0; i < projectiles; ++i) {
        application::SnapshotProjectile& p = s.projectiles[i];
        p.active = true;
        p.position = {1.0f * i, 2.0f * i};
        p.velocity = {1000.0f, -3.0f * i};
        // Owners run from -1 to 15 and then repeat: slot 0 gives -1, slot 16 gives 15, slot 17
        // gives -1 again.
        p.ownerId = i % 17 - 1;
        p.lifetimeTicks = static_cast<uint8_t>(100 - i);
        p.serial = 9000 + i;
    }
    for (int i = 0; i < explosions; ++i) {
        application::SnapshotExplosion& e = s.explosions[i];
        e.active = true;
        e.position = {-5.0f * i, 7.0f};
        e.timeLeft = 0.3f;
        e.ownerId = static_cast<int8_t>(i % 17 - 1);
    }
    return s;
}

}  // namespace netcode_test
