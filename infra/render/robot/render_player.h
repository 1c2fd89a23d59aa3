#pragma once
// The per-frame render view of one player, built by the player pass from the
// simulation's player view and the HUD model, and read by the robot, hook and
// trail drawing.
#include <array>
#include <cstdint>

#include "application/cosmetic_messages.h"
#include "application/expression_messages.h"
#include "core/components.h"
#include "core/vec2.h"

namespace infra::render_internal {

struct RenderPlayer {
    application::CosmeticLoadout cosmetics{};  // as the HUD holds them
    int32_t playerId = -1;                      // slot 0..15, -1 unknown
    const char* name = nullptr;
    core::Vec2 position{};
    core::Vec2 velocity{};
    core::Vec2 aim{};  // offset from the player
    bool grounded = false;
    bool onWall = false;
    bool wallOnLeft = false;
    int32_t airJumps = 0;
    bool alive = true;
    bool hidden = false;
    int32_t hookState = 0;  // a core::HookState value
    core::Vec2 hookPoint{};
    std::array<core::HookPortalPassage, core::kMaxHookPassages> hookCrossings{};
    uint8_t hookCrossingCount = 0;
    bool isLocal = false;
    bool fixedCosmetics = false;  // the local collection never overrides these cosmetics
    bool showLauncher = true;
    bool showHook = true;
    bool showBooster = false;
    bool showJumpFlames = true;
    bool preview = false;    // a menu or fitting-room robot, not one in the world
    bool showWings = false;  // a preview robot shows its skin's wings
    uint8_t actionFlags = 0;  // bit 0 jump held, bit 1 air jump
    int32_t wingKey = 0;      // a change restarts the wing motion
    float fireTimer = 0.0f;
    float health = 100.0f;
    bool isWinner = false;
    application::Emote emote = 0;
    double emoteStart = 0.0;
    double emoteClock = 0.0;
};

}  // namespace infra::render_internal
