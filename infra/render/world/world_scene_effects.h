#pragma once
// The last world-space layers of a frame, drawn into the world target after
// the foreground decor: the map's overlays (teleporters, portals, death
// mist), the transient effects and the actors, then the portal-mode hint in
// screen space. It decides order and switches only; each pass draws itself.
#include "raylib_core/raylib.h"

namespace infra::render_internal {

struct RenderState;
struct WorldFrameContext;

// `pulse` (0..1) is for the bloom only; the other timed passes take the
// context's scene time. Stores the three group times in the render state.
void RenderWorldSpacePasses(const WorldFrameContext& context, RenderState& state, const Camera2D& camera,
                            float pulse, const Rectangle& visible);

}  // namespace infra::render_internal
