/*
 * Decides where portals may be placed and how moving boxes pass through them. Placement casts a
 * ray from the shooter, derives the wall's normal and checks the wall, the free space and the
 * distance to other portals. Crossing tests sweep a box against active portal pairs and return the
 * earliest usable hit; PortalExitPosition and TurnThroughPortal then map position and motion to
 * the other side. Both need live portals, meaning training mode with portals enabled and a world
 * present.
 */
#include "core/portals.h"

#include <cmath>

#include "core/game_state.h"

namespace core {

namespace {

constexpr float kPlacementRange = 1000.0f;
constexpr float kMaxOriginCoordinate = 100000.0f;
constexpr float kMinAimSquared = 0.001f;
// An odd count puts one sample exactly in the middle, and the first and last fall on the portal's
// ends.
constexpr int kWallSamples = 15;
constexpr float kSampleDepth = 1.25f;
constexpr float kClearanceHalf = 14.0f;
constexpr float kMinPortalDistanceSquared = 58.0f * 58.0f;
// A crossing accepts movers a hair wider than the portal so that a box exactly
// as wide as it still passes after rounding.
constexpr float kCrossingHalfLength = 28.01f;
// A box that has sunk slightly into the wall may still cross; one deeper behind the plane is
// ignored.
constexpr float kBehindPlaneTolerance = 0.6f;

bool PortalsLive(GameState const& state) {
    return state.portalsEnabled && state.matchMode == static_cast<uint8_t>(MatchMode::Training) && state.world;
}

bool IsFiniteWithin(float v, float limit) { return std::isfinite(v) && v >= -limit && v <= limit; }

// On a tile map the segment test gives no normal: take the face of the hit
// tile that faces the shooter and lies nearest to the last free point.
void TileHitFace(Vec2 direction, Vec2 before, Vec2& hit, Vec2& normal) {
    const float tx = std::floor(hit.x / kTileSize);
    const float ty = std::floor(hit.y / kTileSize);
    const Vec2 normals[4] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
    const Vec2 points[4] = {{kTileSize * tx, hit.y},
                            {kTileSize * (tx + 1.0f), hit.y},
                            {hit.x, kTileSize * ty},
                            {hit.x, kTileSize * (ty + 1.0f)}};
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // Skips faces pointing along the shot or parallel to it, which the shooter cannot have
        // hit.
        if (!(Dot(normals[i], direction) < -0.0001f)) {
            continue;
        }
        const float distance = LengthSquared(points[i] - before);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    // If no face qualifies the normal stays zero, and PlacePortal refuses it by its length.
    normal = {0.0f, 0.0f};
    if (best >= 0) {
        hit = points[best];
        normal = normals[best];
    }
}

bool WallCarriesPortal(GameMap const& map, Vec2 center, Vec2 normal) {
    const Vec2 tangent = PortalTangent(normal);
    for (int i = 0; i < kWallSamples; ++i) {
        const float s = static_cast<float>(i) * (2.0f * kPortalHalfLength) / static_cast<float>(kWallSamples - 1) -
                        kPortalHalfLength;
        const Vec2 q = center + tangent * s;
        const Vec2 front = q + normal * kSampleDepth;
        const Vec2 back = q - normal * kSampleDepth;
        // At each sample the front must be open and the back solid, so a portal cannot hang over
        // an edge or run into a corner.
        if (map.IsSolid(front.x, front.y) || !map.IsSolid(back.x, back.y)) {
            return false;
        }
    }
    return true;
}

bool OverlapsAnotherPortal(GameWorld const& world, int playerId, int portalIndex, Vec2 center) {
    auto const& states = world.Registry().Storage<PlayerStateComponent>();
    for (size_t i = states.Size(); i-- > 0;) {
        PlayerStateComponent const& other = states.At(i);
        for (int k = 0; k < 2; ++k) {
            Portal const& portal = other.portals[static_cast<size_t>(k)];
            // The portal being replaced is skipped, or a player could not shift it by a short
            // distance.
            if (!portal.active || (other.id == playerId && k == portalIndex)) {
                continue;
            }
            if (LengthSquared(portal.center - center) < kMinPortalDistanceSquared) {
                return true;
            }
        }
    }
    return false;
}

bool PlacePortal(GameState const& state, int playerId, int portalIndex, Vec2 origin, Vec2 aim, Portal& out) {
    if (!PortalsLive(state) || portalIndex < 0 || portalIndex > 1) {
        return false;
    }
    // The length test is written as a negated >= so that a NaN fails it, and the finite checks
    // keep such values out of the map queries.
    if (!IsFiniteWithin(origin.x, kMaxOriginCoordinate) || !IsFiniteWithin(origin.y, kMaxOriginCoordinate) ||
        !std::isfinite(aim.x) || !std::isfinite(aim.y) || !(LengthSquared(aim) >= kMinAimSquared)) {
        return false;
    }
    GameMap const& map = state.map;
    const Vec2 d = Normalize(aim);
    const Vec2 end = origin + d * kPlacementRange;
    Vec2 hit{};
    Vec2 before{};
    Vec2 normal{};
    uint8_t kind = 0;
    if (map.vectorMode) {
        kind = map.VectorIntersectLine(origin, end, &hit, &before, &normal);
    } else {
        kind = map.IntersectLine(origin, end, &hit, &before);
    }
    // NoHook walls carry portals too.
    if (!IsBlockingType(kind)) {
        return false;
    }
    if (!map.vectorMode) {
        TileHitFace(d, before, hit, normal);
    }
    Vec2 n = Normalize(normal);
    // Turns the normal towards the shooter, so the portal always opens on the side it was fired
    // from.
    if (Dot(n, d) > 0.0f) {
        n = {-n.x, -n.y};
    }
    if (LengthSquared(n) < 0.9f) {
        return false;
    }
    // Written before the remaining checks, so out can hold a refused portal when this returns
    // false. FindPortalPlacement clears it in that case.
    out = Portal{hit, n, true};
    if (!WallCarriesPortal(map, hit, n)) {
        return false;
    }
    // Places a player-sized box one unit off the wall: for a level normal its centre is 15 units
    // out. A portal without room to come out is refused.
    const Vec2 clearance = hit + n * (kClearanceHalf * std::fabs(n.x) + kClearanceHalf * std::fabs(n.y) + 1.0f);
    if (map.TestBox(clearance, {2.0f * kClearanceHalf, 2.0f * kClearanceHalf}) || map.IsDeath(clearance)) {
        return false;
    }
    return !OverlapsAnotherPortal(*state.world, playerId, portalIndex, hit);
}

}  // namespace

Vec2 PortalTangent(Vec2 normal) { return {-normal.y, normal.x}; }

bool FindPortalPlacement(GameState const& state, int playerId, int portalIndex, Vec2 origin, Vec2 aim, Portal& out) {
    out = Portal{};
    if (!PlacePortal(state, playerId, portalIndex, origin, aim, out)) {
        out = Portal{};
        return false;
    }
    return true;
}

Vec2 PortalExitPosition(PortalCrossing const& crossing, Vec2 halfSize) {
    const Vec2 c = crossing.exitPortal.center;
    const Vec2 n = crossing.exitPortal.normal;
    const float lift = halfSize.x * std::fabs(n.x) + halfSize.y * std::fabs(n.y) + kPortalExitLift;
    // The offset is subtracted to match the sign TurnThroughPortal uses for sideways motion;
    // changing one alone would send players out on the wrong side.
    return c - PortalTangent(n) * crossing.offset + n * lift;
}

// Motion into the entry becomes motion out of the exit. Going (10, 3) into a wall with normal (-1,
// 0) and leaving a floor with normal (0, -1) gives (3, -10), so speed is preserved.
Vec2 TurnThroughPortal(Vec2 motion, Vec2 entryNormal, Vec2 exitNormal) {
    const float into = -Dot(motion, entryNormal);
    const float along = Dot(motion, PortalTangent(entryNormal));
    return exitNormal * into - PortalTangent(exitNormal) * along;
}

PortalCrossing FindPortalCrossing(GameState const& state, Vec2 from, Vec2 to, Vec2 halfSize,
                                  PortalExitGuard const* guard) {
    PortalCrossing result;
    if (!PortalsLive(state) || LengthSquared(to - from) < 1e-10f) {
        return result;
    }
    GameMap const& map = state.map;
    WorldRegistry const& registry = state.world->Registry();
    auto const& states = registry.Storage<PlayerStateComponent>();
    const Vec2 motion = to - from;
    for (size_t i = states.Size(); i-- > 0;) {
        PlayerStateComponent const& player = states.At(i);
        const Entity entity = states.EntityAt(i);
        Health const* health = registry.TryGet<Health>(entity);
        CaptureState const* capture = registry.TryGet<CaptureState>(entity);
        if (!health || !health->alive || !capture || capture->isCaptured || !player.portals[0].active ||
            !player.portals[1].active) {
            continue;
        }
        for (int index = 0; index < 2; ++index) {
            // Only the guarded portal of this pair is skipped, and only while the serial matches,
            // so newly placed portals work at once.
            if (guard != nullptr && guard->owner == player.id && guard->portalIndex == index &&
                guard->serial == player.portalSerial) {
                continue;
            }
            Portal const& entry = player.portals[static_cast<size_t>(index)];
            const Vec2 c = entry.center;
            const Vec2 n = entry.normal;
            // Half the box's extent along the normal. Subtracting it makes d0 and d1 distances
            // from the box's leading side to the plane, not from its centre.
            const float r = halfSize.x * std::fabs(n.x) + halfSize.y * std::fabs(n.y);
            const float d0 = Dot(from - c, n) - r;
            if (d0 < -kBehindPlaneTolerance) {
                continue;
            }
            const float d1 = Dot(to - c, n) - r;
            if (d1 > 0.0f || d1 >= d0 - 0.00001f) {
                continue;
            }
            // With d0 of 6 and d1 of -2 the plane is reached at 0.75 of the move. A start slightly
            // behind the plane gives a negative value and is clamped to 0.
            float t = d0 / (d0 - d1);
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            // The earliest crossing wins, and on a tie the lower player id, so the result does not
            // depend on storage order.
            if (result.found && (t > result.t || (t == result.t && player.id >= result.owner))) {
                continue;
            }
            const Vec2 w = from + motion * t;
            const float u = Dot(w - c, PortalTangent(n));
            // The whole side of the box must fit in the opening: with a half size of 14 the centre
            // may be at most 14.01 off the middle.
            if (std::fabs(u) + halfSize.x * std::fabs(n.y) + halfSize.y * std::fabs(n.x) > kCrossingHalfLength) {
                continue;
            }
            Vec2 wallHit{};
            // Rejects portals behind another wall, but accepts a hit within one unit of the
            // crossing point.
            if (map.IntersectLine(from, w, &wallHit, nullptr) != 0 && LengthSquared(wallHit - w) >= 1.0f) {
                continue;
            }
            PortalCrossing candidate;
            candidate.entryPortal = entry;
            candidate.exitPortal = player.portals[static_cast<size_t>(1 - index)];
            candidate.owner = player.id;
            candidate.portalIndex = static_cast<uint8_t>(index);
            candidate.serial = player.portalSerial;
            candidate.t = t;
            candidate.offset = u;
            candidate.found = true;
            const Vec2 exit = PortalExitPosition(candidate, halfSize);
            // Tested before the candidate replaces the result, so a blocked or deadly exit does
            // not discard a usable crossing found earlier.
            if (map.TestBox(exit, halfSize * 2.0f) || map.IsDeath(exit)) {
                continue;
            }
            result = candidate;
        }
    }
    return result;
}

}  // namespace core
