/*
 * Measures ropes and puts hooks back to rest; the flight code and the release paths share these
 * helpers.
 */
#include "core/hook_rest.h"

#include <cmath>

namespace core {

namespace {

float Distance(Vec2 a, Vec2 b) {
    const Vec2 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y);
}

}  // namespace

// Sums the legs outside the portals; the jump from entry to exit costs nothing. Legs of 100 before
// and 30 after one passage give 130.
float HookPathLength(Vec2 start, Vec2 end, HookPortalPath const& path) {
    if (path.count == 0) {
        return Distance(end, start);
    }
    const int count = path.count > kMaxHookPassages ? kMaxHookPassages : path.count;
    float length = Distance(path.passages[0].entry, start);
    for (int i = 1; i < count; ++i) {
        length += Distance(path.passages[static_cast<size_t>(i)].entry, path.passages[static_cast<size_t>(i - 1)].exit);
    }
    length += Distance(end, path.passages[static_cast<size_t>(count - 1)].exit);
    return length;
}

namespace ecs_internal {

// Leaves held untouched, so a button still down isn't taken for a new press.
void ResetHook(HookComponent& hook, Vec2 position) {
    hook.path = HookPortalPath{};
    hook.state = static_cast<int32_t>(HookState::Idle);
    hook.tip = position;
    hook.direction = {0.0f, 0.0f};
    hook.hookedPlayer = -1;
    hook.holdTicks = 0.0f;
}

void ReleaseHook(HookComponent& hook, Vec2 const& position) {
    ResetHook(hook, position);
    // Must follow the reset, which sets Idle.
    hook.state = static_cast<int32_t>(HookState::Released);
}

}  // namespace ecs_internal

}  // namespace core
