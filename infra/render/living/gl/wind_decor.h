#pragma once

// Wind-bound decor drawn through the vertex sink: straight away on the main
// thread, or recorded on a render worker for a replay on the main thread.

#include "infra/render/living/gl/wind_emission.h"
#include "infra/render/living/living_rules.h"

namespace application {
struct MapDecor;
}

namespace infra::render_internal {

// The decor's wind mesh at the given time (a rotated decor always in Full mode).
void DrawWindDecor(const LivingWorldRules& rules, Texture2D texture, const application::MapDecor& decor, Color colour,
                   float timeSeconds, WindMeshMode mode);
void DrawWindDecor(Texture2D texture, const application::MapDecor& decor, Color colour, float timeSeconds,
                   WindMeshMode mode);

// Fills the record with the decor's merged mesh instead of drawing it; the
// calling thread's profiler times nothing meanwhile. Safe on any thread.
void RecordWindDecor(const LivingWorldRules& rules, Texture2D texture, const application::MapDecor& decor, Color colour,
                     float timeSeconds, WindDecorRecord& record);
void RecordWindDecor(Texture2D texture, const application::MapDecor& decor, Color colour, float timeSeconds,
                     WindDecorRecord& record);

}  // namespace infra::render_internal
