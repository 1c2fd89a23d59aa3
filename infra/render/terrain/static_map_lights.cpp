#include "infra/render/terrain/static_map_lights.h"

#include "infra/render/terrain/halo_cache.h"
#include "raylib_core/raylib.h"

namespace infra::render_internal {
namespace {

// A failed task is caught below the frame, which goes on with the old lights;
// the log line is all that tells why they no longer follow the map.
constexpr const char* kTaskFailed = "LIGHT: static light field task failed; keeping the previous lights";

// Whatever was drawn from the old field is stale.
void Release(StaticMapLightRenderState& lights) {
    lights.exactHalo.valid = false;
    lights.exactHalo.backgroundValid = false;
}

void Apply(StaticMapLightRenderState& lights, const StaticLightFieldChange& change) {
    if (change.taskFailed) TraceLog(LOG_WARNING, "%s", kTaskFailed);
    if (change.geometryChanged || change.fieldApplied) Release(lights);
}

}  // namespace

StaticMapLightRenderState::~StaticMapLightRenderState() {
    CancelStaticLightTask(*this);
    ReleaseExactHalo(exactHalo);
    relief.reset();
    pointLights.reset();
}

void PollStaticMapLightWork(StaticMapLightRenderState& lights) { Apply(lights, PollStaticLightField(lights)); }

void PrepareStaticMapLights(VectorMapRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual) {
    if (!state.staticLights) state.staticLights = std::make_shared<StaticMapLightRenderState>();
    StaticMapLightRenderState& lights = *state.staticLights;
    // The halo cache steps on the field just collected, before a new task
    // or an immediate empty field replaces the request.
    Apply(lights, StepStaticLightField(lights, map, visual, [&state] {
              if (IsWindowReady()) PrepareHaloGpuCache(state);
          }));
}

}  // namespace infra::render_internal
