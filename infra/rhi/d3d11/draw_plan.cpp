/*
 * Works out, in plain arithmetic, what a draw uploads and which ranges it draws, without touching
 * Direct3D. The writers fill caller-owned memory, and WriteGenericImage expects the 32 rows that
 * GenericFloats prepares. PlanBatch expresses quad calls as ranges of the index pattern built by
 * QuadIndexData, so an index buffer of at least plan.quads quads must be in place before those
 * draws run. GrownQuadCapacity picks the size when that buffer has to be replaced.
 */
#include "infra/rhi/d3d11/draw_plan.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>

namespace infra::rhi::d3d11 {

void DriverVector(bool backbuffer, int height, float out[4]) {
    if (backbuffer) {
        out[0] = 1.0f;
        out[1] = 1.0f;
        out[2] = float(height);
    } else {
        out[0] = -1.0f;
        out[1] = 0.0f;
        out[2] = 0.0f;
    }
    out[3] = 0.0f;
}

void WriteUniformImage(uint8_t *out, uint32_t uniformBytes, const void *data, uint32_t dataBytes, int32_t driverOffset,
                       const float driver[4]) {
    // Null data counts as zero bytes, so the whole block becomes zeros; data longer than the block
    // is cut at its end.
    const uint32_t copied = data != nullptr ? std::min(dataBytes, uniformBytes) : 0;
    if (copied > 0) std::memcpy(out, data, copied);
    std::memset(out + copied, 0, uniformBytes - copied);
    // Written last, so the driver vector wins over command bytes at the same place. A vector that
    // would cross the end is dropped whole: offset 56 in a 64-byte block needs 72 bytes and is
    // skipped.
    if (driverOffset >= 0 && uint64_t(driverOffset) + 16 <= uniformBytes)
        std::memcpy(out + driverOffset, driver, 16);
}

void WriteBaseVertex(uint8_t out[16], uint32_t baseVertex) {
    const int32_t values[4] = {static_cast<int32_t>(baseVertex), 0, 0, 0};
    std::memcpy(out, values, 16);
}

void GenericFloats(const float (*values)[4], float out[32][4]) {
    for (int i = 0; i < 32; ++i) {
        // A non-null pointer must lead to 16 full rows, as all of them are read.
        if (values != nullptr && i < 16) {
            std::memcpy(out[i], values[i], 16);
        } else {
            out[i][0] = out[i][1] = out[i][2] = 0.0f;
            out[i][3] = 1.0f;
        }
    }
}

namespace {

// Toward zero; NaN and out-of-range values saturate (NaN to 0) rather than convert undefined.
int32_t Truncated(float value) {
    if (std::isnan(value)) return 0;
    // 2^31 is exact as a float, whereas the largest int32_t is not, so the test is against 2^31
    // itself. The next float below it, 2147483520, still converts normally.
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace

void WriteGenericImage(const float floats[32][4], uint8_t out[kGenericBytes]) {
    // Each half is 32 rows of four 4-byte values, 512 bytes, and the two halves fill kGenericBytes
    // exactly.
    std::memcpy(out, floats, 512);
    int32_t integers[32][4];
    for (int i = 0; i < 32; ++i)
        for (int c = 0; c < 4; ++c) integers[i][c] = Truncated(floats[i][c]);
    std::memcpy(out + 512, integers, 512);
}

uint32_t NaturalStride(uint8_t format) {
    switch (format) {
    case 1: case 7: case 9: case 11: case 13: case 17: return 8;
    case 2: case 14: case 18: return 12;
    case 3: case 15: case 19: return 16;
    default: return 4;
    }
}

ScissorBox DrawScissor(const Rect &rect) {
    ScissorBox box;
    box.left = std::max(rect.x, 0);
    box.top = std::max(rect.y, 0);
    // The right edge comes from the unclamped x, so cutting off a negative part does not shift the
    // box: x -10 with width 30 gives 0 to 20. A rectangle wholly to the left, x -50 with width 30,
    // ends at 0 and is empty, not inverted.
    box.right = static_cast<int32_t>(std::max<int64_t>(int64_t(rect.x) + rect.width, box.left));
    box.bottom = static_cast<int32_t>(std::max<int64_t>(int64_t(rect.y) + rect.height, box.top));
    return box;
}

StreamPlacement PlaceStreams(uint32_t vertexCount, bool positions, bool texcoords, bool normals, bool colors) {
    StreamPlacement p;
    const auto place = [&](bool present, uint32_t bytesPerVertex, uint32_t &at) {
        if (!present) return;
        at = p.size;
        // Each array is padded to a multiple of 16 bytes: three positions take 36 bytes, so the
        // next array starts at 48. An absent array takes no room and keeps place 0, which is also
        // the place of the first present one.
        p.size += (vertexCount * bytesPerVertex + 15) / 16 * 16;
    };
    place(positions, 12, p.positions);
    place(texcoords, 8, p.texcoords);
    place(normals, 12, p.normals);
    place(colors, 4, p.colors);
    return p;
}

BatchPlan PlanBatch(const BatchCall *calls, uint32_t callCount, uint32_t vertexCount, bool cullBoth) {
    BatchPlan plan;
    if (calls == nullptr) return plan;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < callCount; ++i) {
        const BatchCall &call = calls[i];
        if (call.mode == kBatchQuads) {
            // The index pattern starts at vertex 0, so the buffer must cover the quads before this
            // call as well. With offset 8 and 4 vertices, 15 / 4 gives 3 quads.
            const uint64_t quads = (offset + call.vertexCount + 3) / 4;
            plan.quads = static_cast<uint32_t>(std::max<uint64_t>(plan.quads, std::min<uint64_t>(quads, UINT32_MAX)));
        }
        // Every call moves the offset, drawn or not, since its vertices and padding still occupy
        // the arrays. The second loop must advance in the same way.
        offset += uint64_t(call.vertexCount) + call.vertexAlignment;
    }
    offset = 0;
    for (uint32_t i = 0; i < callCount; ++i) {
        const BatchCall &call = calls[i];
        const bool lines = call.mode == kBatchLines, quads = call.mode == kBatchQuads;
        // Only whole quads count: 10 vertices make 2 quads, 12 indices, and the last two vertices
        // are left out.
        const uint64_t vertices = quads ? uint64_t(call.vertexCount / 4) * 6 : call.vertexCount;
        ++plan.counted.draws;
        ++plan.counted.textureBinds;
        plan.counted.vertices += vertices;
        if (quads || call.mode == kBatchTriangles) plan.counted.triangles += vertices / 3;
        const bool known = lines || quads || call.mode == kBatchTriangles;
        // The counters are already updated here, so a skipped call still counts. Empty calls,
        // unknown modes and calls reaching past the uploaded vertices are skipped; with both faces
        // culled only lines remain.
        if (call.vertexCount != 0 && offset + call.vertexCount <= vertexCount && known && (lines || !cullBoth)) {
            BatchDraw draw;
            draw.call = i;
            draw.lines = lines;
            draw.quads = quads;
            // Four vertices correspond to six indices, so offset 8 becomes first index 12. This
            // lines up with the pattern when the offset is a multiple of 4.
            draw.first = quads ? static_cast<uint32_t>(offset / 4 * 6) : static_cast<uint32_t>(offset);
            draw.count = quads ? call.vertexCount / 4 * 6 : call.vertexCount;
            plan.draws.push_back(draw);
        }
        offset += uint64_t(call.vertexCount) + call.vertexAlignment;
    }
    return plan;
}

std::vector<uint32_t> QuadIndexData(uint32_t quads) {
    std::vector<uint32_t> indices(size_t(quads) * 6);
    for (uint32_t q = 0; q < quads; ++q) {
        const uint32_t v = q * 4;
        // Two triangles share the diagonal from v to v + 2; quad 1 gives 4, 5, 6, 4, 6, 7.
        const uint32_t quad[6] = {v, v + 1, v + 2, v, v + 2, v + 3};
        std::copy(quad, quad + 6, indices.begin() + std::ptrdiff_t(q) * 6);
    }
    return indices;
}

uint32_t GrownQuadCapacity(uint32_t quads, uint32_t capacity) {
    const uint64_t doubled = uint64_t(capacity) * 2;
    // Doubling keeps regrowth rare: 9000 quads with capacity 8192 give 16384. If doubling is not
    // enough or passes kMaxQuads, the exact request is returned, so 20000 gives 20000.
    return doubled > quads && doubled <= kMaxQuads ? static_cast<uint32_t>(doubled) : quads;
}

}  // namespace infra::rhi::d3d11
