/*
 * Corrects the ropes that a player drags along when passing a portal. RebaseHookPaths builds both
 * ends of the crossing once, then edits the front of the mover's own path and the back of any path
 * that holds the mover, cancelling a passage, adding one or breaking the rope.
 */
#include "core/hook.h"

namespace core {

namespace {

constexpr float kRebasePassageEntryLift = 0.1f;

// Needs an index below the count. Later passages move down one place and the freed slot returns to
// its default value.
void RemovePassage(HookPortalPath& path, int index) {
    for (int i = index; i + 1 < path.count; ++i) {
        path.passages[static_cast<size_t>(i)] = path.passages[static_cast<size_t>(i + 1)];
    }
    path.count = static_cast<uint8_t>(path.count - 1);
    path.passages[path.count] = HookPortalPassage{};
}

// A fifth passage cannot be held: the rope breaks off where it is.
void BreakRope(HookComponent& hook) {
    // The tip and hookedPlayer stay as they were; UpdateHook turns the Released state into Idle or
    // resets the hook.
    hook.path = HookPortalPath{};
    hook.state = static_cast<int32_t>(HookState::Released);
}

bool Matches(HookPortalPassage const& passage, PortalCrossing const& crossing, int portalIndex) {
    return passage.owner == crossing.owner && passage.portalIndex == portalIndex && passage.serial == crossing.serial;
}

}  // namespace

void RebaseHookPaths(GameState& state, int moverId, PortalCrossing const& crossing) {
    if (!state.world) {
        return;
    }
    const Vec2 n = crossing.entryPortal.normal;
    const Vec2 entry = crossing.entryPortal.center + PortalTangent(n) * crossing.offset + n * kRebasePassageEntryLift;
    const Vec2 exit = PortalExitPosition(crossing, {0.0f, 0.0f});
    const int entered = crossing.portalIndex;
    const int other = 1 - entered;

    WorldRegistry& registry = state.world->Registry();
    auto& hooks = registry.Storage<HookComponent>();
    for (size_t i = hooks.Size(); i-- > 0;) {
        HookComponent& hook = hooks.At(i);
        if (hook.state != static_cast<int32_t>(HookState::Flying) &&
            hook.state != static_cast<int32_t>(HookState::Attached)) {
            continue;
        }
        PlayerStateComponent const* owner = registry.TryGet<PlayerStateComponent>(hooks.EntityAt(i));
        if (owner == nullptr) {
            continue;
        }
        HookPortalPath& path = hook.path;
        const bool own = owner->id == moverId;
        // A flying head holds nobody, so other players' ropes matter only when attached to the
        // mover.
        if (!own && hook.hookedPlayer != moverId) {
            continue;
        }
        if (path.count > kMaxHookPassages) {
            BreakRope(hook);  // a corrupt count: no rope holds that many passages
            continue;
        }
        if (own) {
            // The rope now leaves the mover through the portal it came out of.
            if (path.count > 0 && Matches(path.passages[0], crossing, entered)) {
                RemovePassage(path, 0);
            } else if (path.count == kMaxHookPassages) {
                BreakRope(hook);
            } else {
                // Shifts from the back so no passage is overwritten before it is copied.
                for (int k = path.count; k > 0; --k) {
                    path.passages[static_cast<size_t>(k)] = path.passages[static_cast<size_t>(k - 1)];
                }
                // Entry and exit are swapped against the mover's crossing, because the rope runs
                // back the way the mover came.
                path.passages[0] =
                    HookPortalPassage{crossing.owner, static_cast<uint8_t>(other), crossing.serial, exit, entry};
                path.count = static_cast<uint8_t>(path.count + 1);
            }
        } else {
            // The rope now reaches the mover through the portal it entered.
            if (path.count > 0 && Matches(path.passages[path.count - 1], crossing, other)) {
                RemovePassage(path, path.count - 1);
            } else if (path.count == kMaxHookPassages) {
                BreakRope(hook);
            } else {
                path.passages[path.count] =
                    HookPortalPassage{crossing.owner, static_cast<uint8_t>(entered), crossing.serial, entry, exit};
                path.count = static_cast<uint8_t>(path.count + 1);
            }
        }
    }
}

}  // namespace core
