#pragma once

#include <cstdint>

#include "core/components.h"
#include "core/portal_clear.h"

namespace core {

struct GameState;

// A portal is this long along its tangent, centred on its `center`.
inline constexpr float kPortalHalfLength = 28.0f;
// A mover comes out this far in front of the exit portal, beyond its own half size.
inline constexpr float kPortalExitLift = 0.75f;

// The first portal a moving box enters during one movement.
struct PortalCrossing {
    Portal entryPortal{};
    Portal exitPortal{};     // the other portal of the same pair
    int32_t owner = -1;      // player owning the pair, -1 when nothing was found
    uint8_t portalIndex = 0; // index of the entered portal
    int32_t serial = 0;      // the owner's portalSerial
    float t = 1.0f;          // fraction of the movement at which the entry plane is reached
    float offset = 0.0f;     // sideways position of the crossing point along the entry tangent
    bool found = false;
};

// Along the portal, a quarter turn from its normal: (-n.y, n.x).
Vec2 PortalTangent(Vec2 normal);

// Where portal `portalIndex` of `playerId` lands when aimed from `origin` along
// `aim`. `out` is zeroed first and holds the portal only on success.
bool FindPortalPlacement(GameState const& state, int playerId, int portalIndex, Vec2 origin, Vec2 aim, Portal& out);

// The earliest portal that a box of half size `halfSize` ((0, 0) for a point)
// enters moving from `from` to `to`; ties go to the lower owner id. The portal
// named by `guard` (may be null) is never returned.
PortalCrossing FindPortalCrossing(GameState const& state, Vec2 from, Vec2 to, Vec2 halfSize,
                                  PortalExitGuard const* guard);

// Where the mover's centre comes out: the crossing point mirrored across the
// pair, just in front of the exit portal.
Vec2 PortalExitPosition(PortalCrossing const& crossing, Vec2 halfSize);

// Turns a motion through a crossing: what went into the entry portal leaves
// along the exit normal, and the sideways part is mirrored.
Vec2 TurnThroughPortal(Vec2 motion, Vec2 entryNormal, Vec2 exitNormal);

}  // namespace core
