#pragma once

// The authoritative state of one server tick and the two small messages that
// negotiate and feed its compact forms. Their wire forms live with the
// netcode codec.

#include <array>
#include <cstdint>

#include "application/game_messages.h"
#include "core/components.h"
#include "core/input.h"
#include "core/vec2.h"

namespace application {

inline constexpr size_t kSnapshotProjectiles = 64;
inline constexpr size_t kSnapshotExplosions = 64;
inline constexpr size_t kSnapshotNameBytes = 16;
inline constexpr size_t kMaxBatchInputs = 6;

// One player's components as the snapshot carries them; each field is named
// after the component field it copies (hook fields with the prefix hook).
struct SnapshotPlayer {
    std::array<core::Portal, 2> portals{};
    int32_t portalSerial = 0;
    uint8_t portalButtons = 0;  // bit 0 portal A held on the previous step, bit 1 portal B
    core::PortalExitGuard exitGuard;
    core::HookPortalPath hookPath;
    int32_t id = 0;
    std::array<char, kSnapshotNameBytes> name{};
    core::Vec2 position;
    core::Vec2 velocity;
    core::Vec2 aimOffset;
    core::Vec2 aimPoint;
    core::Vec2 hookTip;
    core::Vec2 hookDirection;
    float hp = 0.0f;
    float maxHp = 0.0f;
    float fireCooldown = 0.0f;
    uint8_t ammo = 5;
    float reloadTimer = 0.0f;
    bool magazineEnabled = false;
    uint8_t shotHistory = 0;
    bool boostRefund = false;
    float respawnTimer = 0.0f;
    int32_t jumpsLeft = 0;
    uint8_t hookState = 0;
    bool grounded = false;
    bool alive = false;
    bool isCaptured = false;
    int32_t score = 0;
    int32_t hookedPlayer = -1;
    int32_t capturedBy = -1;
    int32_t capturedCount = 0;
    int32_t inputSequence = 0;
    uint8_t jumpFlags = 0;
    bool jumpHeld = false;
    bool hookHeld = false;
    float hookHoldTicks = 0.0f;
    int32_t inputStep = 0;
    int32_t shotSerial = 0;
    int32_t spawnCount = 0;
    core::InputState lastInput;
    bool lastInputPresent = false;
};

struct SnapshotProjectile {
    core::Vec2 position;
    core::Vec2 velocity;
    int32_t ownerId = -1;
    uint8_t lifetimeTicks = 0;
    bool active = false;
    int32_t serial = 0;
};

struct SnapshotExplosion {
    core::Vec2 position;
    float timeLeft = 0.0f;
    bool active = false;
    int8_t ownerId = -1;
};

struct MsgSnapshot {
    bool portalsEnabled = false;
    uint8_t playerCount = 0;  // used entries at the front of `players`
    bool roundOver = false;
    uint32_t tick = 0;
    int32_t winnerId = 0;  // -1 none or tie
    float roundResetTimer = 0.0f;
    std::array<SnapshotPlayer, core::kMaxPlayers> players{};
    std::array<SnapshotProjectile, kSnapshotProjectiles> projectiles{};
    std::array<SnapshotExplosion, kSnapshotExplosions> explosions{};
    uint16_t netcodeVersion = 0;  // the layout it is sent in, or was received in
    uint32_t mapGeneration = 0;
};

struct MsgNetworkCapabilities {
    uint16_t version = 0;
    bool operator==(const MsgNetworkCapabilities&) const = default;
};

struct MsgInputBatch {
    uint16_t version = 0;  // 2, 7 or 8
    uint32_t mapGeneration = 0;
    uint32_t lastSnapshotTick = 0;
    uint8_t count = 0;  // 1 to 6 used inputs, oldest first
    std::array<MsgInput, kMaxBatchInputs> inputs{};
    bool operator==(const MsgInputBatch&) const = default;
};

}  // namespace application
