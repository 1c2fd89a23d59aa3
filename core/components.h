#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/input.h"
#include "core/vec2.h"

namespace core {

// The components of the entity world. They are plain values and hold no
// pointers (only the capture list owns memory), so copying a world for
// prediction is a copy of each component.

struct Position {
    Vec2 value{};
};

struct Velocity {
    Vec2 value{};
};

struct InputComponent {
    InputState input{};
};

struct Health {
    float hp = 100.0f;
    float maxHp = 100.0f;
    bool alive = true;
    float respawnTimer = 0.0f;
    int32_t lastAttackerId = -1;
    bool inactive = false;  // spectating: left out of active-player counts and round respawns
};

struct CaptureState {
    std::vector<int32_t> captured;  // ids this player holds
    int32_t capturedCount = 0;      // kept equal to captured.size()
    int32_t capturedBy = -1;
    bool isCaptured = false;
};

// One portal crossing of a hook rope.
struct HookPortalPassage {
    int32_t owner = -1;
    uint8_t portalIndex = 0;
    int32_t serial = 0;
    Vec2 entry{};
    Vec2 exit{};
};

inline constexpr int kMaxHookPassages = 4;

struct HookPortalPath {
    std::array<HookPortalPassage, kMaxHookPassages> passages{};
    uint8_t count = 0;
};

enum class HookState : int32_t {
    Idle = 0,
    Flying = 1,
    Attached = 2,
    Miss1 = 3,
    Miss2 = 4,
    Miss3 = 5,
    Released = 6,
};

struct HookComponent {
    HookPortalPath path{};
    bool held = false;
    int32_t state = 0;  // a HookState value
    Vec2 tip{};
    Vec2 direction{};
    int32_t hookedPlayer = -1;
    float holdTicks = 0.0f;
};

struct ProjectileTag {
    int32_t ownerId = -1;
    Vec2 shooterVelocity{};
    int32_t serial = 0;
    Vec2 launchVelocity{};
    float age = 0.0f;
};

struct CircleCollider {
    float radius = 0.0f;
};

struct LifeTime {
    float remaining = 0.0f;
};

struct Portal {
    Vec2 center{};
    Vec2 normal{};
    bool active = false;
};

// The portal a robot last came out of, so it is not sent straight back in.
struct PortalExitGuard {
    int32_t owner = -1;
    uint8_t portalIndex = 0;
    int32_t serial = 0;
};

inline constexpr int kPlayerNameSize = 16;

struct PlayerStateComponent {
    int32_t id = -1;
    std::array<char, kPlayerNameSize> name{};  // NUL-terminated
    bool grounded = true;
    int32_t jumpsLeft = 2;
    bool jumpHeld = false;
    bool touching = false;
    bool touchingLeft = false;
    uint8_t jumpFlags = 0;  // bit 0: this press is used up; bit 1: the air jump is used
    Vec2 aimOffset{};
    Vec2 aimPoint{};
    int32_t score = 0;
    float fireCooldown = 0.0f;
    int32_t ammo = 5;
    float reloadTimer = 0.0f;
    bool magazineEnabled = true;
    uint8_t shotHistory = 0;
    bool boostRefund = true;
    std::array<Portal, 2> portals{};
    int32_t portalSerial = 0;
    uint8_t portalButtons = 0;  // last step's portal buttons: bit 0 portalA, bit 1 portalB
    PortalExitGuard exitGuard{};
    bool portalsAllowed = true;
    int32_t inputSequence = 0;
    int32_t inputStep = 0;
    int32_t shotSerial = 0;
    int32_t selfBoosts = 0;
    int32_t skyShotBoosts = 0;
    int32_t downShotBoosts = 0;
    int32_t skyShotSerial = 0;
    int32_t downShotSerial = 0;
    int32_t shotsFired = 0;
    int32_t boostsWithoutKill = 0;
    int32_t spawnCount = 0;  // counts discontinuous moves: spawns, teleports, portal passages
    InputState lastInput{};
    bool lastInputPresent = false;
    Vec2 previousPosition{};
    bool previousPositionValid = false;
    bool contactAnchored = false;
    uint8_t airJumps = 1;
    bool hookEnabled = true;
    bool weaponEnabled = true;
    float moveSpeedScale = 1.0f;
    bool autoWalk = false;
    bool autoWalkRight = false;
    bool inputLatch = false;  // jump, hook and fire stay off until all three are released
    float autoWalkStopX = 0.0f;
};

// Readers only compare the counter for a change, so it wraps around; a
// snapshot may carry any value, the largest one included.
inline void CountDiscontinuousMove(PlayerStateComponent& player) {
    player.spawnCount = static_cast<int32_t>(static_cast<uint32_t>(player.spawnCount) + 1u);
}

}  // namespace core
