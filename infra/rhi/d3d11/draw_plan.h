// The arithmetic of the device's draw submission: ring offsets, the bytes of
// the uniform, base-vertex and generic attribute uploads, stream strides, the
// scissor box, and how a raylib render batch splits into draw calls. No
// Windows types, so it builds and is tested on every platform.
#pragma once

#include "infra/rhi/device.h"

#include <cstdint>
#include <vector>

namespace infra::rhi::d3d11 {

constexpr uint32_t kUniformRingBytes = 4u << 20;
constexpr uint32_t kStreamBufferBytes = 8u << 20;
constexpr uint32_t kBaseVertexBytes = 256;
constexpr uint32_t kGenericBytes = 1024;
constexpr uint32_t kStartQuads = 8192;

// A circular write cursor over a dynamic buffer. It starts at the end, so
// the first use restarts it; only a restart may overwrite earlier data, and
// it maps the buffer with discard.
struct RingCursor {
    uint32_t capacity = 0;
    uint32_t offset = 0;
    uint64_t generation = 0;  // restarts so far

    explicit RingCursor(uint32_t bytes = 0) : capacity(bytes), offset(bytes) {}
    struct Place {
        uint32_t offset = 0;
        bool restart = false;  // map with discard; otherwise no-overwrite
    };
    // Where `size` bytes go next; Commit moves past them once they are written.
    Place Next(uint32_t size) {
        if (uint64_t(offset) + size > capacity) {
            offset = 0;
            ++generation;
            return {0, true};
        }
        return {offset, false};
    }
    void Commit(uint32_t size) { offset += size; }
    // After a failed mapping: the next use restarts.
    void Abandon() { offset = capacity; }
};

// (1, 1, height, 0) on the back buffer, (-1, 0, 0, 0) on textures, whose
// clip-space y the vertex stage negates.
void DriverVector(bool backbuffer, int height, float out[4]);

// The uniform block as uploaded: the command's bytes up to the program's
// size, zeros after them, and the driver vector at its offset (-1: none).
void WriteUniformImage(uint8_t *out, uint32_t uniformBytes, const void *data, uint32_t dataBytes,
                       int32_t driverOffset, const float driver[4]);

// The 16 bytes the base-vertex constant buffer starts with.
void WriteBaseVertex(uint8_t out[16], uint32_t baseVertex);

// 32 float quadruples (the 16 generic values, the rest (0, 0, 0, 1)).
void GenericFloats(const float (*values)[4], float out[32][4]);
// The whole 1,024-byte generic attribute buffer: the floats, then the same
// values as 32-bit integers truncated toward zero (saturated at the range
// ends, NaN as 0).
void WriteGenericImage(const float floats[32][4], uint8_t out[kGenericBytes]);

// A format code's natural stride.
uint32_t NaturalStride(uint8_t format);

struct ScissorBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ScissorBox &) const = default;
};
ScissorBox DrawScissor(const Rect &rect);

// raylib's render-batch modes.
constexpr uint32_t kBatchLines = 0x0001;
constexpr uint32_t kBatchTriangles = 0x0004;
constexpr uint32_t kBatchQuads = 0x0007;

// The batch arrays as they sit in the stream buffer, one after another.
struct StreamPlacement {
    uint32_t positions = 0, texcoords = 0, normals = 0, colors = 0;  // byte places
    uint32_t size = 0;                                             // bytes to upload
};
StreamPlacement PlaceStreams(uint32_t vertexCount, bool positions, bool texcoords, bool normals, bool colors);

struct BatchDraw {
    uint32_t call = 0;  // index of the batch call
    bool lines = false;
    bool quads = false;
    uint32_t first = 0;  // first index for quads, first vertex otherwise
    uint32_t count = 0;  // indices for quads, vertices otherwise
};
struct BatchPlan {
    uint32_t quads = 0;  // quads the shared index buffer must hold
    std::vector<BatchDraw> draws;
    DeviceCounters counted;  // what the calls add to the counters, drawn or not
};
// `cullBoth`: the raster state culls front and back faces, which draws no
// triangles at all.
BatchPlan PlanBatch(const BatchCall *calls, uint32_t callCount, uint32_t vertexCount, bool cullBoth);

// The quad index buffer's contents: 4q, 4q + 1, 4q + 2, 4q, 4q + 2, 4q + 3.
std::vector<uint32_t> QuadIndexData(uint32_t quads);
// The most quads one index buffer can index with 32-bit indices in bytes a
// buffer's 32-bit width can hold.
constexpr uint32_t kMaxQuads = 0xFFFFFFFFu / 24;
// The capacity when the buffer must hold `quads`: at least twice the old one.
uint32_t GrownQuadCapacity(uint32_t quads, uint32_t capacity);

}  // namespace infra::rhi::d3d11
