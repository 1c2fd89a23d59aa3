// The Direct3D 11 device's draw arithmetic: rings, upload images, strides
// and how render batches split into draw calls.
#include "infra/rhi/d3d11/draw_plan.h"
#include "infra/rhi/gpu_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using namespace infra::rhi;
using namespace infra::rhi::d3d11;

TEST(D3D11DrawPlan, RingRestartsWithDiscardWhenTheRestDoesNotFit) {
    RingCursor ring(kUniformRingBytes);
    RingCursor::Place p = ring.Next(256);
    // Next only reports where the bytes would go, and Commit moves the cursor past them. Two calls
    // to Next without a Commit between them would hand out the same place.
    EXPECT_TRUE(p.restart) << "the first use restarts";
    EXPECT_EQ(p.offset, 0u);
    EXPECT_EQ(ring.generation, 1u);
    ring.Commit(256);
    p = ring.Next(512);
    EXPECT_FALSE(p.restart);
    EXPECT_EQ(p.offset, 256u);
    ring.Commit(512);
    // Moves the cursor straight to the last 256 bytes instead of filling the ring step by step.
    ring.offset = kUniformRingBytes - 256;
    p = ring.Next(256);
    EXPECT_FALSE(p.restart) << "exactly filling the ring still fits";
    ring.Commit(256);
    p = ring.Next(256);
    EXPECT_TRUE(p.restart);
    // The generation counts restarts, so it tells whether an offset handed out earlier still
    // refers to the current contents.
    EXPECT_EQ(ring.generation, 2u);
    ring.Abandon();
    EXPECT_TRUE(ring.Next(16).restart) << "after a failed mapping";
}

TEST(D3D11DrawPlan, UniformImageWithTheDriverVector) {
    // Forty different values, so a copy shifted by even one byte fails the comparison.
    const uint8_t data[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                              21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
    float driver[4];
    DriverVector(true, 480, driver);
    EXPECT_EQ(driver[0], 1.0f);
    EXPECT_EQ(driver[1], 1.0f);
    EXPECT_EQ(driver[2], 480.0f);
    EXPECT_EQ(driver[3], 0.0f);
    float texture[4];
    DriverVector(false, 480, texture);
    // With false, the 480 does not reach the result at all.
    EXPECT_EQ(texture[0], -1.0f);
    EXPECT_EQ(texture[1], 0.0f);
    EXPECT_EQ(texture[2], 0.0f);

    uint8_t image[64];
    // The 0xEE filling shows both bytes that should have been zeroed and bytes written past the
    // end.
    std::memset(image, 0xEE, sizeof image);
    // A 48-byte image from 20 bytes of data: bytes 0 to 19 are copied, 20 to 31 zeroed, and the
    // driver vector goes to offset 32.
    WriteUniformImage(image, 48, data, 20, 32, driver);
    EXPECT_EQ(std::memcmp(image, data, 20), 0);
    for (int i = 20; i < 32; ++i) EXPECT_EQ(image[i], 0) << i;
    EXPECT_EQ(std::memcmp(image + 32, driver, 16), 0);
    EXPECT_EQ(image[48], 0xEE) << "nothing past the uniform bytes";

    std::memset(image, 0xEE, sizeof image);
    // Offset -1 means the program takes no driver vector, so data may fill the image to its end;
    // 32 of the 40 bytes fit.
    WriteUniformImage(image, 32, data, 40, -1, driver);
    EXPECT_EQ(std::memcmp(image, data, 32), 0) << "at most the program's bytes of the command's";
    EXPECT_EQ(image[32], 0xEE);
}

TEST(D3D11DrawPlan, GenericValuesAsFloatsThenTruncatedIntegers) {
    float values[16][4] = {};
    values[0][0] = 2.75f;
    // Negative values tell truncation from rounding down: -2.75 must give -2, not -3.
    values[0][1] = -2.75f;
    // Converting a float outside the integer range, or a NaN, is undefined in C++. Such values
    // have to be handled before the cast: the large ones stop at the range's ends and NaN becomes
    // 0.
    values[3][2] = 1e20f;
    values[3][3] = -1e20f;
    values[5][0] = std::nanf("");
    float floats[32][4];
    GenericFloats(values, floats);
    EXPECT_EQ(floats[0][0], 2.75f);
    EXPECT_EQ(floats[16][3], 1.0f) << "past the 16 values: (0, 0, 0, 1)";
    uint8_t image[kGenericBytes];
    WriteGenericImage(floats, image);
    // The image holds the same 32 vectors twice, 512 bytes as floats and then 512 bytes as
    // integers.
    EXPECT_EQ(std::memcmp(image, floats, 512), 0);
    int32_t integers[32][4];
    std::memcpy(integers, image + 512, 512);
    EXPECT_EQ(integers[0][0], 2);
    EXPECT_EQ(integers[0][1], -2);
    EXPECT_EQ(integers[3][2], INT32_MAX);
    EXPECT_EQ(integers[3][3], INT32_MIN);
    EXPECT_EQ(integers[5][0], 0);
    EXPECT_EQ(integers[20][3], 1);

    // Null stands for no values at all, so every vector gets the default (0, 0, 0, 1).
    GenericFloats(nullptr, floats);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(floats[i][3], 1.0f) << i;
}

TEST(D3D11DrawPlan, NaturalStridesAndTheScissorBox) {
    const uint32_t strides[][2] = {{0, 4}, {1, 8}, {2, 12}, {3, 16}, {4, 4}, {6, 4}, {7, 8}, {9, 8}, {11, 8},
                                   {13, 8}, {14, 12}, {15, 16}, {17, 8}, {18, 12}, {19, 16}, {20, 4}};
    for (const auto &s : strides) EXPECT_EQ(NaturalStride(uint8_t(s[0])), s[1]) << s[0];
    // Position and size become edges. The right edge is -5 + 10 = 5, worked out before the left
    // one is clamped to 0; clamping first would give 10.
    EXPECT_EQ(DrawScissor({-5, 3, 10, 4}), (ScissorBox{0, 3, 5, 7}));
    EXPECT_EQ(DrawScissor({10, 10, -4, 2}), (ScissorBox{10, 10, 10, 12})) << "a negative size is empty";
}

TEST(D3D11DrawPlan, StreamsPackAlignedInTheirOrder) {
    // Five vertices take 12 bytes each for positions and normals, 8 for texcoords and 4 for
    // colors. Each stream is rounded up to 16 bytes, so the 20 bytes of colors take 32.
    const StreamPlacement all = PlaceStreams(5, true, true, true, true);
    EXPECT_EQ(all.positions, 0u);
    EXPECT_EQ(all.texcoords, 64u);   // 60 bytes of positions, aligned
    EXPECT_EQ(all.normals, 112u);    // + 40 aligned to 48
    EXPECT_EQ(all.colors, 176u);     // + 60 aligned to 64
    EXPECT_EQ(all.size, 176u + 32u);
    // A stream left out takes no room: the colors follow directly after the positions.
    const StreamPlacement some = PlaceStreams(5, true, false, false, true);
    EXPECT_EQ(some.colors, 64u);
    EXPECT_EQ(some.size, 96u);
}

TEST(D3D11DrawPlan, BatchOfLinesThenQuadsDrawsTheQuadsFromIndexSix) {
    BatchCall calls[2];
    calls[0].mode = kBatchLines;
    calls[0].vertexCount = 3;
    // Skips one vertex after the three of the lines, so the quads start at vertex 4. The quad
    // index pattern can only be entered at multiples of four; vertex 4 is quad 1, hence index 6.
    calls[0].vertexAlignment = 1;
    calls[1].mode = kBatchQuads;
    calls[1].vertexCount = 40;
    const BatchPlan plan = PlanBatch(calls, 2, 44, false);
    EXPECT_EQ(plan.quads, 11u);
    ASSERT_EQ(plan.draws.size(), 2u);
    EXPECT_TRUE(plan.draws[0].lines);
    EXPECT_EQ(plan.draws[0].first, 0u);
    EXPECT_EQ(plan.draws[0].count, 3u);
    EXPECT_TRUE(plan.draws[1].quads);
    EXPECT_EQ(plan.draws[1].first, 6u);
    // 40 vertices are 10 quads of 6 indices. The counted vertices use this figure too: 3 + 60 =
    // 63.
    EXPECT_EQ(plan.draws[1].count, 60u);
    EXPECT_EQ(plan.counted.draws, 2u);
    EXPECT_EQ(plan.counted.textureBinds, 2u);
    EXPECT_EQ(plan.counted.vertices, 63u);
    EXPECT_EQ(plan.counted.triangles, 20u) << "lines count no triangles";
}

TEST(D3D11DrawPlan, BatchCallsThatCannotBeDrawnStillCount) {
    BatchCall calls[4];
    calls[0].mode = kBatchTriangles;
    calls[0].vertexCount = 6;
    calls[1].mode = kBatchTriangles;  // runs past the batch's 12 vertices
    // Starts at vertex 6 and would need 15, so it is not drawn, yet its 9 vertices and 3 triangles
    // are counted.
    calls[1].vertexCount = 9;
    calls[2].mode = 2;  // not a batch mode
    calls[2].vertexCount = 0;
    calls[3].mode = kBatchTriangles;
    calls[3].vertexCount = 0;
    BatchPlan plan = PlanBatch(calls, 4, 12, false);
    ASSERT_EQ(plan.draws.size(), 1u);
    EXPECT_EQ(plan.draws[0].call, 0u);
    EXPECT_EQ(plan.counted.draws, 4u);
    EXPECT_EQ(plan.counted.vertices, 15u);
    EXPECT_EQ(plan.counted.triangles, 5u);

    // The walk goes on past a call that ran over the end: later calls count.
    BatchCall skipped[3];
    skipped[0].mode = kBatchTriangles;
    skipped[0].vertexCount = 3;
    skipped[1].mode = kBatchQuads;
    skipped[1].vertexCount = 400;
    skipped[2].mode = kBatchLines;
    skipped[2].vertexCount = 2;
    plan = PlanBatch(skipped, 3, 6, false);
    // The quads end at vertex 403, which rounds up to 101 groups of four, although the batch
    // itself holds 6 vertices.
    EXPECT_EQ(plan.quads, 101u);
    ASSERT_EQ(plan.draws.size(), 1u);
    EXPECT_EQ(plan.counted.draws, 3u);
    EXPECT_EQ(plan.counted.vertices, 3u + 600u + 2u);

    // Culling both faces draws only lines.
    BatchCall mixed[2];
    mixed[0].mode = kBatchQuads;
    mixed[0].vertexCount = 4;
    mixed[1].mode = kBatchLines;
    mixed[1].vertexCount = 2;
    plan = PlanBatch(mixed, 2, 6, true);
    ASSERT_EQ(plan.draws.size(), 1u);
    EXPECT_TRUE(plan.draws[0].lines);
    // The quad that was culled still moves the walk on by its four vertices.
    EXPECT_EQ(plan.draws[0].first, 4u);
}

TEST(D3D11DrawPlan, QuadIndicesAndTheirGrowth) {
    const std::vector<uint32_t> indices = QuadIndexData(2);
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(indices, expected);
    // Capacity doubles unless more is needed at once: 8193 takes 16384, while 40000 is beyond the
    // double and is taken as it is.
    EXPECT_EQ(GrownQuadCapacity(8193, 8192), 16384u);
    EXPECT_EQ(GrownQuadCapacity(40000, 8192), 40000u);
    EXPECT_EQ(GrownQuadCapacity(11, 0), 11u);
}

TEST(GpuTime, TicksToNanoseconds) {
    struct Case {
        uint64_t ticks, frequency, nanoseconds;
    } cases[] = {
        {0, 1000, 0},
        {1, 3, 333333333},
        {10000000, 10000000, 1000000000},
        {25, 10000000, 2500},
        {123, 0, 0},  // a zero frequency measures nothing
        // Long intervals at a high frequency stay exact.
        {(1ull << 62) + 7, 30000000000ull, 153722867280912930ull},
    };
    // Ticks times 1e9 would overflow 64 bits in the last case, so whole seconds and the remainder
    // cannot simply be multiplied out in one 64-bit product.
    for (const Case &c : cases) EXPECT_EQ(TicksToNanoseconds(c.ticks, c.frequency), c.nanoseconds) << c.ticks;
}

TEST(GpuTime, MaskedTicksAcrossAWrap) {
    struct Case {
        uint64_t start, end, mask;
        double period;
        uint64_t nanoseconds;
    } cases[] = {
        {100, 250, ~0ull, 1.0, 150},
        {100, 250, ~0ull, 2.5, 375},
        {100, 101, ~0ull, 0.4, 0},                    // rounds to nearest
        {100, 102, ~0ull, 0.4, 1},
        {0xFFFFFFF0ull, 0x10ull, 0xFFFFFFFFull, 1.0, 0x20},  // the end wrapped below the start
        {0xFFFFFFF0ull, 0x10ull, 0xFFFFFFFFull, 40.0, 0x20 * 40},
    };
    // The unsigned difference may wrap, and the mask then cuts it to the counter's width: 0x10 -
    // 0xFFFFFFF0 leaves 0x20 in the low 32 bits. The period is applied after that, and 0.8 rounds
    // to 1.
    for (const Case &c : cases)
        EXPECT_EQ(MaskedTicksToNanoseconds(c.end - c.start, c.mask, c.period), c.nanoseconds) << c.start << ".." << c.end;
}

}  // namespace
