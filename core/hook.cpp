/*
 * Advances one player's grappling hook a step at a time, with HookComponent carrying the state
 * between steps. UpdateHook settles the button, the miss states and a new throw first, then checks
 * that the rope may still exist, and only then moves a flying head or follows a held player.
 * Flight is either straight or bent through portals. Both forms test terrain and players along the
 * same segment, let the nearer one win, and end in an attachment, a miss or a head still flying.
 */
#include "core/hook.h"

#include <algorithm>
#include <cmath>

#include "core/hook_rest.h"
#include "core/swept_contact.h"

namespace core {

namespace {

constexpr float kCatchRadiusSquared = 30.0f * 30.0f;
constexpr float kPassageEntryLift = 0.1f;
// One pass more than the passages a rope can hold. Each repeat of the loop adds a passage, so the
// last pass either finishes the flight or meets one portal too many, which ends it as a miss.
constexpr int kMaxFlightPasses = kMaxHookPassages + 1;
// A leg of the rope is blocked when terrain is hit this far (squared) before its end.
constexpr float kPathCheckToleranceSquared = 1.0f;

float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

void SetState(HookComponent& hook, HookState state) { hook.state = static_cast<int32_t>(state); }

bool Is(HookComponent const& hook, HookState state) { return hook.state == static_cast<int32_t>(state); }

void EmptyPath(HookComponent& hook) { hook.path = HookPortalPath{}; }

// The player the flying head reaches first on its way from `from` to `to`;
// `length` turns the contact fraction into a distance along the way.
struct Catch {
    int id = -1;
    float distance = 0.0f;
};

// Sweeps the head against each living, uncaptured player other than the owner, treating both as
// moving during the step. A contact at t = 0.5 on a 42 unit segment gives distance 21. An id of -1
// in the result means nobody was reached.
Catch FindCaughtPlayer(WorldRegistry const& registry, int ownerId, Vec2 from, Vec2 to, float length) {
    Catch best;
    auto const& states = registry.Storage<PlayerStateComponent>();
    for (size_t i = states.Size(); i-- > 0;) {
        PlayerStateComponent const& candidate = states.At(i);
        if (candidate.id == ownerId) {
            continue;
        }
        const Entity entity = states.EntityAt(i);
        Position const* position = registry.TryGet<Position>(entity);
        Health const* health = registry.TryGet<Health>(entity);
        CaptureState const* capture = registry.TryGet<CaptureState>(entity);
        if (!position || !health || !health->alive || (capture && capture->isCaptured)) {
            continue;
        }
        const Vec2 c1 = position->value;
        // Without a valid previous position the candidate is taken as standing still at its
        // current one.
        const Vec2 c0 = candidate.previousPositionValid ? candidate.previousPosition : c1;
        float t = 0.0f;
        if (!SweptCircleContact(from, to, c0, c1, kCatchRadiusSquared, t)) {
            continue;
        }
        const float distance = t * length;
        // Equal distances go to the smaller id, so the result doesn't depend on the order of the
        // storage.
        if (best.id < 0 || distance < best.distance || (distance == best.distance && candidate.id < best.id)) {
            best.id = candidate.id;
            best.distance = distance;
        }
    }
    return best;
}

// Leaves hook.path alone, so a rope that came through portals keeps its bends while it holds the
// player.
void AttachToPlayer(GameWorld const& world, HookComponent& hook, int id) {
    SetState(hook, HookState::Attached);
    hook.hookedPlayer = id;
    Position const* position = world.TryGetPlayerPosition(id);
    hook.tip = position != nullptr ? position->value : hook.tip;
    hook.holdTicks = 0.0f;
}

// Ends the throw on terrain: NoHook turns it into a miss at the last free
// point, hookable terrain holds it just outside the surface.
void HitTerrain(GameMap const& map, HookComponent& hook, uint8_t kind, Vec2 from, Vec2 before) {
    if (kind == static_cast<uint8_t>(TileType::NoHook)) {
        SetState(hook, HookState::Miss1);
        hook.tip = before;
    } else {
        SetState(hook, HookState::Attached);
        hook.tip = ecs_internal::ClampHookAnchorOutsideSolids(map, from, before);
    }
    hook.hookedPlayer = -1;
    hook.holdTicks = 0.0f;
}

// Moves a flying head by `distance` with portals on: it may pass up to four
// portals, the rope budget counting along the bent path.
void AdvancePortalHook(GameWorld& world, GameState& state, Vec2 owner, int ownerId, HookComponent& hook,
                       float distance) {
    GameMap const& map = state.map;
    WorldRegistry const& registry = world.Registry();
    for (int pass = 0; pass < kMaxFlightPasses; ++pass) {
        // The length is measured again on every pass because the tip and the path change at each
        // portal. With 370 units used and 40 to fly, only 10 are left to move.
        const float used = HookPathLength(owner, hook.tip, hook.path);
        const float remaining = std::max(kHookRopeLength - used, 0.0f);
        const float a = std::min(remaining, distance);
        const Vec2 from = hook.tip;
        const Vec2 target = from + hook.direction * a;

        const PortalCrossing crossing = FindPortalCrossing(state, from, target, {0.0f, 0.0f}, nullptr);
        Vec2 hit{};
        Vec2 before{};
        const uint8_t kind = map.IntersectLineHook(from, target, &hit, &before);
        // With no terrain in the way the limit gets 0.01 of slack, so rounding can't lose a player
        // touched right at the segment's end.
        float limit = kind != 0 ? Length(hit - from) : a + 0.01f;
        const Catch caught = FindCaughtPlayer(registry, ownerId, from, target, a);
        const bool taken = caught.id >= 0 && caught.distance <= limit;
        if (taken) {
            limit = caught.distance;
        }

        // A portal counts only if the head gets there before the player or the terrain. The 0.01
        // margin lets the portal win when the surface hit coincides with it.
        if (crossing.found && crossing.t * a <= limit + 0.01f) {
            if (hook.path.count >= kMaxHookPassages) {
                SetState(hook, HookState::Miss1);
                hook.hookedPlayer = -1;
                hook.holdTicks = 0.0f;
                return;
            }
            const Vec2 n = crossing.entryPortal.normal;
            HookPortalPassage& passage = hook.path.passages[hook.path.count];
            passage.owner = crossing.owner;
            passage.portalIndex = crossing.portalIndex;
            passage.serial = crossing.serial;
            // The entry is stored slightly off the portal along its normal; PathStillValid later
            // tests the line from the owner to this point.
            passage.entry = from + (target - from) * crossing.t + n * kPassageEntryLift;
            passage.exit = PortalExitPosition(crossing, {0.0f, 0.0f});
            hook.path.count = static_cast<uint8_t>(hook.path.count + 1);
            hook.tip = passage.exit;
            hook.direction = TurnThroughPortal(hook.direction, n, crossing.exitPortal.normal);
            // The next pass flies what is left of this segment from the exit. With a = 40 and a
            // crossing at t = 0.25, 30 units remain.
            distance = (1.0f - crossing.t) * a;
            continue;
        }
        if (taken) {
            AttachToPlayer(world, hook, caught.id);
            return;
        }
        if (kind != 0) {
            HitTerrain(map, hook, kind, from, before);
            return;
        }
        hook.tip = target;
        // The whole remaining rope was flown without a hit, so the head stops at the rope's end as
        // a miss.
        if (distance >= remaining) {
            SetState(hook, HookState::Miss1);
            hook.hookedPlayer = -1;
            hook.holdTicks = 0.0f;
        }
        return;
    }
}

void Throw(GameWorld& world, GameState& state, Vec2 p, PlayerStateComponent const& playerState,
           HookComponent& hook) {
    Vec2 d = Normalize(playerState.aimPoint - p);
    if (state.portalsEnabled) {
        EmptyPath(hook);
        // If the aim gives practically no direction, the throw goes along +x; a zero direction
        // would leave the head standing still.
        hook.direction = LengthSquared(d) < 0.001f ? Vec2{1.0f, 0.0f} : d;
        // Flying must be set before the advance, which changes the state only when the throw ends
        // in this same step.
        SetState(hook, HookState::Flying);
        hook.tip = p;
        hook.hookedPlayer = -1;
        hook.holdTicks = 0.0f;
        AdvancePortalHook(world, state, p, playerState.id, hook, kHookThrowReach);
        return;
    }
    if (LengthSquared(d) < 0.0001f) {
        d = {1.0f, 0.0f};
    }
    const Vec2 reach = p + d * kHookThrowReach;
    Vec2 hit{};
    Vec2 before{};
    // This first extension is tested against terrain only. Players are tested from the next step
    // on, when Fly continues from the tip set below.
    const uint8_t kind = state.map.IntersectLineHook(p, reach, &hit, &before);
    if (kind != 0) {
        HitTerrain(state.map, hook, kind, p, before);
        return;
    }
    SetState(hook, HookState::Flying);
    hook.tip = reach;
    hook.direction = d;
    hook.hookedPlayer = -1;
    hook.holdTicks = 0.0f;
}

// Flight without portals: a straight head that stops at the rope's end.
void Fly(GameWorld& world, GameState& state, Vec2 p, int ownerId, HookComponent& hook, float distance) {
    GameMap const& map = state.map;
    const Vec2 from = hook.tip;
    Vec2 to = from + hook.direction * distance;
    // The limit is the straight distance from the owner's present position, not the distance
    // flown, so the owner's own movement counts too.
    if (LengthSquared(to - p) > kHookRopeLength * kHookRopeLength) {
        // The head still runs this step's tests up to the rope's end.
        SetState(hook, HookState::Miss1);
        // Puts the end point back on the circle around the owner: a head that would reach 400
        // units stops at 380. The miss set above stands only if neither a player nor terrain is
        // met on this shortened segment, since both of those overwrite the state.
        to = p + Normalize(to - p) * kHookRopeLength;
    }
    Vec2 hit{};
    Vec2 before{};
    const uint8_t kind = map.IntersectLineHook(from, to, &hit, &before);
    const Catch caught = FindCaughtPlayer(world.Registry(), ownerId, from, to, Length(to - from));
    // On equal distances the player wins over the terrain.
    if (caught.id >= 0 && (kind == 0 || caught.distance <= Length(hit - from))) {
        AttachToPlayer(world, hook, caught.id);
        return;
    }
    if (kind != 0) {
        HitTerrain(map, hook, kind, from, before);
        return;
    }
    hook.tip = to;
}

// A rope through portals holds only while every passage's pair still exists
// unchanged and nothing blocks the leg from the owner to the first portal.
bool PathStillValid(GameWorld const& world, GameState const& state, Vec2 p, HookPortalPath const& path) {
    // Portal ropes exist only in training matches with portals on; anything else drops the rope.
    if (!state.portalsEnabled || state.matchMode != static_cast<uint8_t>(MatchMode::Training)) {
        return false;
    }
    for (int i = 0; i < path.count; ++i) {
        HookPortalPassage const& passage = path.passages[static_cast<size_t>(i)];
        PlayerStateComponent const* owner = world.TryGetPlayerState(passage.owner);
        Health const* health = world.TryGetPlayerHealth(passage.owner);
        // The owner here is the player whose portals the passage uses, who need not be the one
        // holding the rope. The serial must equal the one stored at the crossing, so a changed
        // serial invalidates the passage.
        if (!owner || !health || !health->alive || passage.portalIndex > 1 || !owner->portals[0].active ||
            !owner->portals[1].active || passage.serial != owner->portalSerial) {
            return false;
        }
    }
    // Reads the first passage without a check, so the caller must pass a path with at least one.
    const Vec2 entry = path.passages[0].entry;
    Vec2 hit{};
    // The entry lies close to the portal's surface, so a hit right beside it is no obstacle. A hit
    // 0.5 short gives 0.25 and passes; one 2 short gives 4 and blocks the rope.
    if (state.map.IntersectLine(p, entry, &hit, nullptr) != 0 &&
        LengthSquared(hit - entry) > kPathCheckToleranceSquared) {
        return false;
    }
    return true;
}

void FollowHeldPlayer(GameWorld const& world, Vec2 p, HookComponent& hook) {
    Position const* position = world.TryGetPlayerPosition(hook.hookedPlayer);
    Health const* health = world.TryGetPlayerHealth(hook.hookedPlayer);
    CaptureState const* capture = world.TryGetPlayerCapture(hook.hookedPlayer);
    if (position && health && capture && health->alive && !capture->isCaptured) {
        hook.tip = position->value;
    } else {
        ecs_internal::ReleaseHook(hook, p);
    }
    // Only ropes through portals are cut for length here; a straight one may stretch. After a
    // release above, the path is already empty and this test does nothing.
    if (hook.path.count > 0 && HookPathLength(p, hook.tip, hook.path) > kHookRopeLength) {
        ecs_internal::ReleaseHook(hook, p);
    }
}

}  // namespace

namespace ecs_internal {

// Walking back from x = 100 towards x = 0 with solid ground from 97.5 on, the anchor stops at 97
// after three steps. If the eighth step still lands in solid terrain, that point is returned as it
// is.
Vec2 ClampHookAnchorOutsideSolids(GameMap const& map, Vec2 from, Vec2 anchor) {
    const Vec2 d = anchor - from;
    if (LengthSquared(d) < 1e-12f) {
        return anchor;
    }
    const float length = Length(d);
    const Vec2 u{d.x / length, d.y / length};
    if (LengthSquared(u) < 0.0001f) {
        return anchor;
    }
    for (int i = 0; i < 8 && map.IsSolid(anchor.x, anchor.y); ++i) {
        anchor = anchor - u;
    }
    return anchor;
}

void UpdateHook(GameWorld& world, GameState& state, Entity player, float dt, InputState const& input,
                HookComponent& hook) {
    WorldRegistry& registry = world.Registry();
    Position const* position = registry.TryGet<Position>(player);
    PlayerStateComponent const* playerState = registry.TryGet<PlayerStateComponent>(player);
    if (!position || !playerState) {
        return;
    }
    const Vec2 p = position->value;
    if (!playerState->hookEnabled || input.hook == 0) {
        // Letting go of the button ends everything at once, including the remaining miss states,
        // and clears held so that the next press can throw.
        ResetHook(hook, p);
        hook.held = false;
        return;
    }
    const bool wasHeld = hook.held;
    hook.held = true;
    // A rope that was released while the button stayed down becomes idle here, but held is still
    // true, so it waits for a new press.
    if (Is(hook, HookState::Released)) {
        SetState(hook, HookState::Idle);
    }
    if (Is(hook, HookState::Miss1) || Is(hook, HookState::Miss2) || Is(hook, HookState::Miss3)) {
        EmptyPath(hook);
        hook.tip = p;
        hook.hookedPlayer = -1;
        if (Is(hook, HookState::Miss3)) {
            SetState(hook, HookState::Idle);
            hook.direction = {0.0f, 0.0f};
        } else {
            // Relies on the three miss states having consecutive values. A miss runs through Miss2
            // and Miss3 on the next two steps and is idle on the third.
            hook.state += 1;
        }
        return;
    }
    if (Is(hook, HookState::Idle)) {
        hook.tip = p;
        // A held button never throws twice: the next throw needs a new press.
        if (!wasHeld) {
            Throw(world, state, p, *playerState, hook);
            return;
        }
    }

    Health const* health = registry.TryGet<Health>(player);
    CaptureState const* capture = registry.TryGet<CaptureState>(player);
    // The hook of a dead or captured owner is left exactly as it is, neither moved nor released.
    if (!health || !health->alive || (capture && capture->isCaptured)) {
        return;
    }
    // Must come before PathStillValid, which uses the count to index the passages.
    if (hook.path.count > kMaxHookPassages) {
        ReleaseHook(hook, p);
        return;
    }
    if (hook.path.count >= 1 && !PathStillValid(world, state, p, hook.path)) {
        ReleaseHook(hook, p);
        return;
    }
    if (Is(hook, HookState::Flying)) {
        // A step of 0.01 seconds moves the head 40 units.
        const float distance = dt * kHookSpeed;
        if (state.portalsEnabled) {
            AdvancePortalHook(world, state, p, playerState->id, hook, distance);
        } else {
            Fly(world, state, p, playerState->id, hook, distance);
        }
    } else if (Is(hook, HookState::Attached) && hook.hookedPlayer >= 0) {
        // A rope attached to terrain has hookedPlayer -1 and needs no work, as its tip stays put.
        FollowHeldPlayer(world, p, hook);
    }
}

}  // namespace ecs_internal

}  // namespace core
