#pragma once

#include "core/components.h"

namespace core {

// Length of a rope from `start` (the owner) to `end` (the head) along its
// portal passages; the hop through a portal counts nothing.
float HookPathLength(Vec2 start, Vec2 end, HookPortalPath const& path);

namespace ecs_internal {

// Puts the hook at rest at `position`; `held` keeps its value.
void ResetHook(HookComponent& hook, Vec2 position);
// Breaks the hook off at `position`: at rest, but Released until the button is let go.
void ReleaseHook(HookComponent& hook, Vec2 const& position);

}  // namespace ecs_internal

}  // namespace core
