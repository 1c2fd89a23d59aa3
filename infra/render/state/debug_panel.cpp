#include "infra/render/state/debug_panel.h"

#include "infra/render/state/render_state.h"
#include "raylib_core/rlgl.h"

namespace infra {

namespace {

RenderCounters Sum(const RenderCounters& a, const RenderCounters& b) {
    RenderCounters sum;
    sum.valid = true;
    sum.drawCalls = a.drawCalls + b.drawCalls;
    sum.triangles = a.triangles + b.triangles;
    sum.vertices = a.vertices + b.vertices;
    sum.textureBinds = a.textureBinds + b.textureBinds;
    sum.textureUploads = a.textureUploads + b.textureUploads;
    return sum;
}

}  // namespace

// The counters move when raylib's vertex batch is submitted, not when a shape
// is queued: the batch is flushed at both ends so that what was queued before
// the panel counts for the frame and what the panel queued counts for it.
void BeginDebugPanel() {
    render_internal::RenderDebugState& debug = render_internal::GetRenderState().debug;
    if (!debug.detailed || debug.panelOpen) return;
    rlDrawRenderBatchActive();
    debug.panelStart = ReadRenderCounters();
    debug.panelOpen = true;
}

void EndDebugPanel() {
    render_internal::RenderDebugState& debug = render_internal::GetRenderState().debug;
    if (!debug.panelOpen) return;
    rlDrawRenderBatchActive();
    debug.panelOpen = false;
    render_internal::AddPanelCounters(debug.panelTotals, !debug.panelTotalsThisFrame,
                                      RenderCountersDelta(ReadRenderCounters(), debug.panelStart));
    debug.panelTotalsThisFrame = true;
}

namespace render_internal {

void AddPanelCounters(RenderCounters& totals, bool firstPanel, const RenderCounters& difference) {
    if (firstPanel) {
        totals = difference;
    } else if (totals.valid && difference.valid) {
        totals = Sum(totals, difference);
    } else {
        totals = RenderCounters{};
    }
}

}  // namespace render_internal

}  // namespace infra
