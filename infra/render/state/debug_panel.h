#pragma once
// The bracket around the diagnostics overlay's own drawing: in a detailed
// frame it reads the render counters before and after, so the overlay's draw
// calls can be told apart from the world's and the HUD's. Main thread only.
#include "infra/rhi/frame_timing.h"

namespace infra {

// Brackets of one frame add up; a second begin while one is open, or a begin
// outside a detailed frame, does nothing.
void BeginDebugPanel();
void EndDebugPanel();

namespace render_internal {

// The first panel of a frame sets the totals; a later one adds to them, or
// makes them invalid and zero when either side is invalid.
void AddPanelCounters(RenderCounters& totals, bool firstPanel, const RenderCounters& difference);

}  // namespace render_internal

}  // namespace infra
