// The HUD batch's renderer start and shutdown, its statistics and its modes:
// world sprites, character previews and additive light.
#include <vector>

#include "infra/draw/hud_batch.h"
#include "infra/draw/hud_batch_stream.h"
#include "raylib_core/rlgl.h"

namespace infra::ui {

using batch::TheStream;

bool IsHudBatchActive() { return TheStream().active; }

// Begins a batch and ends it at once, so the set-up that sets the ready flag is done before the
// first real frame. A stream that is already ready returns early, so a batch being recorded is
// left alone.
bool PrepareHudBatch() {
    batch::Stream& s = TheStream();
    if (s.ready) return true;
    if (!batch::BeginBatch(false)) return false;
    if (s.active) EndHudBatch();
    return s.ready;
}

// The batch is ended first, while the buffers and programs it draws with still exist.
void ReleaseHudBatch() {
    EndHudBatch();
    batch::Stream& s = TheStream();
    if (IsWindowReady()) {
        if (s.vertexBuffer != 0) rlUnloadVertexBuffer(s.vertexBuffer);
        if (s.indexBuffer != 0) rlUnloadVertexBuffer(s.indexBuffer);
        if (s.vertexArray != 0) rlUnloadVertexArray(s.vertexArray);
        if (s.shader.id != 0) UnloadShader(s.shader);
        for (batch::NarrowProgram& p : s.narrowPrograms) {
            if (p.shader.id != 0) UnloadShader(p.shader);
        }
    } else {
        // Without a window there is no GL context to delete objects in, so only the location
        // arrays, which raylib allocates in main memory, are freed.
        if (s.shader.id != 0) MemFree(s.shader.locs);
        for (batch::NarrowProgram& p : s.narrowPrograms) {
            if (p.shader.id != 0) MemFree(p.shader.locs);
        }
    }
    // Assigning a fresh record frees both lists, so the next begin initialises again.
    s = batch::Stream{};
}

HudBatchStats GetHudBatchStats() {
    const batch::Stream& s = TheStream();
    HudBatchStats stats;
    stats.gpuBytes = (s.vertexBuffer != 0 ? (uint64_t)batch::kVertexBufferBytes : 0) +
                     (s.indexBuffer != 0 ? (uint64_t)batch::kIndexBufferBytes : 0);
    stats.cpuBytes = (uint64_t)(s.vertices.capacity() * sizeof(batch::Vertex)) / 4 * 4 +
                     (uint64_t)(s.indices.capacity() * sizeof(uint16_t)) / 2 * 2 + batch::StaticBytes();
    stats.draws = s.draws;
    stats.bytesUploaded = s.bytesUploaded;
    return stats;
}

// The flag is set only once the begin has succeeded; a refused begin returns before it.
bool BeginWorldSpriteBatch() {
    if (!batch::BeginBatch(false)) return false;
    TheStream().transform = true;
    return true;
}

bool BeginCharacterPreviewBatch() {
    if (!batch::BeginBatch(true)) return false;
    TheStream().transform = true;
    TheStream().preview = true;
    return true;
}

bool TryBeginBatchLight() {
    batch::Stream& s = TheStream();
    if (!s.active) return false;
    // Quads recorded so far must be drawn before the flag changes, or they would turn additive
    // too.
    batch::Flush();
    s.light = true;
    return true;
}

}  // namespace infra::ui
