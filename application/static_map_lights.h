#pragma once

// The map's static lights as the light passes see them: the one validity rule
// every pass applies, and the light field that a background task builds from
// the lights and a copy of the collision map.

#include <memory>
#include <vector>

#include "application/map_visual.h"
#include "core/game_map.h"

namespace application {

// A light the static passes draw: not bound to a decor layer, a finite
// position within 100,000 units, a radius of 16 to 2048, a positive
// intensity, an opaque colour, enabled, and a relief or halo light. Lights
// that fail stay in the field; every pass skips them.
bool IsDrawableStaticLight(const MapLight& light);

// One static light as handed to the passes.
struct StaticLightSource : MapLight {};

// The collision map the lights are occluded by, never changed once made.
struct LightOcclusionGeometry {
    core::GameMap map;
};

struct StaticMapLightField {
    std::shared_ptr<const LightOcclusionGeometry> occlusion;  // null in an empty field
    std::vector<StaticLightSource> sources;                    // static lights in the visual layer's order

    StaticMapLightField() = default;
    StaticMapLightField(const StaticMapLightField&) = default;
    StaticMapLightField& operator=(const StaticMapLightField&) = default;
    StaticMapLightField(StaticMapLightField&& other) noexcept;
    // Takes over the source's geometry and lights and leaves it empty.
    StaticMapLightField& operator=(StaticMapLightField&& other) noexcept;
};

// The visual layer's lights that are not bound to a decor layer, in order.
std::vector<MapLight> StaticLightsOf(const MapVisual& visual);
bool HasDrawableStaticLight(const MapVisual& visual);

}  // namespace application
