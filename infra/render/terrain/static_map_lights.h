#pragma once

// The static lights of the loaded map as every static light pass reads them:
// the applied light field with its request state, and the sub-states of the
// passes (halo masks and the exact halo surface, relief irradiance, the
// point-light occupancy). Created by the first preparation and shared-owned
// by the vector map state.

#include <cstdint>
#include <memory>

#include "application/map_visual.h"
#include "core/game_map.h"
#include "infra/render/static_light_field.h"
#include "infra/render/terrain/exact_halo_state.h"
#include "infra/render/terrain/vector_map_state.h"

namespace infra::render_internal {

struct PointLightGpuState;
struct StaticReliefGpuState;

struct StaticMapLightRenderState : StaticLightFieldState {
    ExactHaloRenderState exactHalo;  // holds the halo cache
    std::shared_ptr<PointLightGpuState> pointLights;
    std::shared_ptr<StaticReliefGpuState> relief;

    StaticMapLightRenderState() = default;
    // Cancels and waits for a running task before the GPU sub-states go.
    ~StaticMapLightRenderState();
};

// Every frame, with the live map and visual layer: keys, the debounce, a
// finished task collected, one step of the halo cache with a window, and a
// new task when one is due. Cheap when nothing changed.
void PrepareStaticMapLights(VectorMapRenderState& state, const core::GameMap& map,
                            const application::MapVisual& visual);
// Never blocks; a field finished during the frame is used at once.
void PollStaticMapLightWork(StaticMapLightRenderState& lights);

}  // namespace infra::render_internal
