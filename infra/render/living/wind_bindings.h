#pragma once

// What ties one decor item to the living-world wind: its asset rule, whether it
// sways at all, and the binding its foliage motion animates.

#include "application/wind.h"
#include "infra/render/living/botanical_accent.h"
#include "infra/render/living/living_rules.h"

namespace application {
struct MapDecor;
}

namespace infra::render_internal {

// The first rule whose asset name equals the decor's exactly, or null; valid
// for the life of the process.
const AssetWindRule* WindRule(const application::MapDecor& decor);

bool HasDecorWind(const application::MapDecor& decor);

// `region` is the rule's own region or one of its wind regions; null binds the
// whole decor by its own sway.
application::WindBinding DecorWindBinding(const application::MapDecor& decor, const AssetWindRegion* region);

// A botanical accent bound at its root: standing kinds grow up, hanging ones
// down, its burial keeps the lower part still.
application::WindBinding BotanicalWindBinding(const LivingWorldRules& rules, const BotanicalAccent& accent);
application::WindBinding BotanicalWindBinding(const BotanicalAccent& accent);

// The same with the rules given, for callers (and tests) that hold their own record.
const AssetWindRule* WindRule(const LivingWorldRules& rules, const application::MapDecor& decor);
bool HasDecorWind(const LivingWorldRules& rules, const application::MapDecor& decor);

}  // namespace infra::render_internal
