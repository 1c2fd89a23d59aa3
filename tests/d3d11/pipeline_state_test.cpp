// The Direct3D 11 device's state keys and the Direct3D values of its state
// objects.
#include "infra/rhi/d3d11/pipeline_state.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <set>

namespace {

using namespace infra::rhi;
using namespace infra::rhi::d3d11;

// Turns blend, sampler, depth and raster settings into cache keys, Direct3D enum values and object
// indices, and compares them with literal numbers, so no device is needed. The tests build a
// settings struct, pass it to a key or choice function and check both the bit layout and the
// fallback for codes out of range. Settings that mean the same must give one key, because the key
// decides which state object is shared. The last two tests cover sampler choice for a slot shared
// by several texture units, and level masks with dirty ranges. Blend gives colour and alpha the
// same factors and operation.
BlendState Blend(uint8_t src, uint8_t dst, uint8_t op) {
    BlendState b;
    b.enabled = true;
    b.srcColor = b.srcAlpha = BlendFactor(src);
    b.dstColor = b.dstAlpha = BlendFactor(dst);
    b.colorOp = b.alphaOp = op;
    return b;
}

TEST(D3D11PipelineState, BlendKeyPacksEveryField) {
    BlendState b;
    b.enabled = true;
    b.srcColor = BlendFactor::SrcAlpha;           // 6
    b.dstColor = BlendFactor::OneMinusSrcAlpha;   // 7
    b.srcAlpha = BlendFactor::One;                // 1
    b.dstAlpha = BlendFactor::OneMinusSrc1Alpha;  // 18
    b.colorOp = kBlendReverseSubtract;            // 2
    b.alphaOp = kBlendMax;                        // 4
    b.writeMask = 0xF5;                           // kept to its 4 bits
    // Bit 0 is the enable flag, four 5-bit factors start at bits 1, 6, 11 and 16, two 3-bit
    // operations at 21 and 24, and the 4-bit write mask at 27. The mask 0xF5 loses its high half
    // and contributes 5.
    EXPECT_EQ(BlendKey(b), 1u | 6u << 1 | 7u << 6 | 1u << 11 | 18u << 16 | 2u << 21 | 4u << 24 | 5u << 27);
}

TEST(D3D11PipelineState, OutOfRangeCodesFallBackInsteadOfSpillingIntoNeighbours) {
    // Unnormalised, factor 33 (one bit past five) would set the next field's
    // low bit, and operation 9 the next operation's.
    EXPECT_EQ(BlendKey(Blend(33, 0, 0)), BlendKey(Blend(1, 0, 0)));
    // Code 19 fits in five bits but lies past the last factor, 18. Masking alone would turn 33
    // into 1 as well, so this is the case that proves a range check.
    EXPECT_EQ(BlendKey(Blend(19, 0, 0)), BlendKey(Blend(1, 0, 0)));
    EXPECT_EQ(BlendKey(Blend(6, 0, 9)), BlendKey(Blend(6, 0, kBlendAdd)));
    // Operation 5 fits its three bits yet follows the last operation, 4, so it too has to become
    // add.
    EXPECT_EQ(BlendKey(Blend(6, 0, 5)), BlendKey(Blend(6, 0, kBlendAdd)));
    // Guards the equalities above: a key that ignored the operation would pass them.
    EXPECT_NE(BlendKey(Blend(6, 0, kBlendMax)), BlendKey(Blend(6, 0, kBlendAdd)));

    SamplerInfo wrap;
    wrap.wrapS = 4;  // would read as wrap v = 1 without the fallback
    EXPECT_EQ(SamplerKey(wrap, false), SamplerKey(SamplerInfo{}, false));
    SamplerInfo filter;
    filter.minFilter = 2;  // nearest; would set the magnification bit
    EXPECT_EQ(SamplerKey(filter, false), SamplerKey(SamplerInfo{}, false));

    // Compare 9 would wrap the depth index onto "never".
    EXPECT_EQ(DepthIndex(true, true, 9), DepthIndex(true, true, 7));
    EXPECT_NE(DepthIndex(true, true, 9), DepthIndex(true, true, 0));
}

TEST(D3D11PipelineState, SamplerKeyPacksEveryField) {
    SamplerInfo s;
    s.minFilter = 1;
    s.mipFilter = 2;
    s.wrapS = 3;
    s.wrapT = 1;
    s.maxAnisotropy = 8;
    s.lodBias = -1.0f;  // 0xBF800000
    // The two low bits hold the minification and magnification filters, then come two bits each
    // for mip filter, wrap s and wrap t, and anisotropy from bit 8. Bit 16 is the second argument.
    // The upper half is the raw float pattern of the bias, so negative values need no conversion.
    EXPECT_EQ(SamplerKey(s, true), 1ull | 2ull << 2 | 3ull << 4 | 1ull << 6 | 8ull << 8 | 1ull << 16 | 0xBF800000ull << 32);
}

TEST(D3D11PipelineState, BlendFactorTableWithItsAlphaColumn) {
    struct Case {
        uint8_t code;
        // Direct3D does not accept colour factors in the alpha equation, so there they become
        // their alpha counterparts: code 2 is 3 (source colour) for colour but 5 (source alpha)
        // for alpha.
        uint32_t color, alpha;
    } cases[] = {
        {0, 1, 1},   {1, 2, 2},   {2, 3, 5},   {3, 4, 6},   {4, 9, 7},   {5, 10, 8},  {6, 5, 5},
        {7, 6, 6},   {8, 7, 7},   {9, 8, 8},   {10, 14, 14}, {11, 15, 15}, {12, 14, 14}, {13, 15, 15},
        {14, 11, 11}, {15, 16, 18}, {16, 17, 19}, {17, 18, 18}, {18, 19, 19}, {19, 2, 2},  {255, 2, 2},
    };
    for (const Case &c : cases) {
        // The code is streamed as an int because a uint8_t would print as a character.
        EXPECT_EQ(BlendFactorValue(BlendFactor(c.code), false), c.color) << int(c.code);
        EXPECT_EQ(BlendFactorValue(BlendFactor(c.code), true), c.alpha) << int(c.code);
    }
    const uint32_t ops[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}, {200, 1}};
    for (const auto &op : ops) EXPECT_EQ(BlendOpValue(uint8_t(op[0])), op[1]) << op[0];
    // In range the Direct3D value is the code plus one; from 7 upwards it stays at 8, which is
    // always.
    const uint32_t compares[][2] = {{0, 1}, {3, 4}, {6, 7}, {7, 8}, {8, 8}, {255, 8}};
    for (const auto &c : compares) EXPECT_EQ(CompareValue(uint8_t(c[0])), c[1]) << c[0];
}

TEST(D3D11PipelineState, DepthObjectsAreThirtyTwo) {
    std::set<uint32_t> indices;
    for (int test = 0; test < 2; ++test)
        for (int write = 0; write < 2; ++write)
            for (int compare = 0; compare < 256; ++compare) indices.insert(DepthIndex(test, write, uint8_t(compare)));
    // 32 is 2 x 2 x 8. Together with a largest index of 31 it shows that the indices fill 0 to 31
    // without gaps, whatever the compare byte.
    EXPECT_EQ(indices.size(), 32u);
    EXPECT_EQ(*indices.rbegin(), 31u);
    // Test is bit 0, write is bit 1 and compare starts at bit 2, so this is 1 + 12 = 13.
    EXPECT_EQ(DepthIndex(true, false, 3), 1u | 3u << 2);
}

TEST(D3D11PipelineState, RasterChoices) {
    struct Case {
        uint8_t cull, frontFace, fill;
        bool scissor, backbuffer;
        Topology topology;
        bool counterClockwise;
        uint32_t cullMode;
        // The index is a sum: cull code 2 adds 1 and code 1 adds 2, counter-clockwise adds 6, the
        // other fill mode 12 and the scissor 24. The third row gives 1 + 6 + 24 = 31.
        int index;
    } cases[] = {
        // Textures reverse the winding: their clip-space y is negated.
        {0, 1, 0, false, true, Topology::Triangles, true, 0, 6},
        {0, 1, 0, false, false, Topology::Triangles, false, 0, 0},
        {2, 1, 0, true, true, Topology::Triangles, true, 2, 1 + 6 + 24},
        {1, 0, 1, false, false, Topology::Triangles, true, 1, 2 + 6 + 12},
        // Front and back culls no faces in the object; lines and points never cull.
        {3, 1, 0, false, true, Topology::Triangles, true, 0, 6},
        {2, 1, 0, false, true, Topology::Lines, true, 0, 6},
        {1, 1, 0, false, true, Topology::Points, true, 0, 6},
        {9, 1, 0, false, true, Topology::Triangles, true, 0, 6},
    };
    for (const Case &c : cases) {
        RasterState state;
        state.cull = c.cull;
        state.frontFace = c.frontFace;
        state.fillMode = c.fill;
        state.scissor = c.scissor;
        const RasterChoice choice = ChooseRaster(state, c.backbuffer, c.topology);
        EXPECT_EQ(choice.counterClockwise, c.counterClockwise) << int(c.cull) << "/" << int(c.frontFace);
        EXPECT_EQ(choice.cull, c.cullMode) << int(c.cull) << "/" << int(c.frontFace);
        EXPECT_EQ(choice.index, c.index) << int(c.cull) << "/" << int(c.frontFace);
        EXPECT_LT(choice.index, kRasterObjects);
    }
    // The back buffer with one winding and a texture with the other share an object.
    RasterState a, b;
    a.frontFace = 1;
    b.frontFace = 0;
    // Front face 1 on the back buffer and front face 0 on a texture both end up counter-clockwise,
    // hence one index.
    EXPECT_EQ(ChooseRaster(a, true, Topology::Triangles).index, ChooseRaster(b, false, Topology::Triangles).index);
}

TEST(D3D11PipelineState, SamplerObjects) {
    SamplerInfo linear;
    linear.minFilter = linear.magFilter = 1;
    linear.mipFilter = 2;
    linear.wrapS = 1;
    linear.wrapT = 2;
    SamplerChoice c = ChooseSampler(linear, false);
    // Minification contributes 0x10, magnification 0x04 and mip 0x01.
    EXPECT_EQ(c.filter, 0x15u);  // min, mag and mip linear
    EXPECT_EQ(c.addressU, 3u);   // clamp
    EXPECT_EQ(c.addressV, 2u);   // mirror
    EXPECT_EQ(c.comparison, 1u);
    EXPECT_TRUE(c.allLevels);
    EXPECT_EQ(c.maxAnisotropy, 1u);

    SamplerInfo nearest;
    nearest.wrapS = 3;
    nearest.maxAnisotropy = 0;
    c = ChooseSampler(nearest, true);
    EXPECT_EQ(c.filter, 0x80u);  // comparison, points
    EXPECT_EQ(c.addressU, 5u);   // mirror once
    EXPECT_EQ(c.addressV, 1u);   // wrap
    EXPECT_EQ(c.comparison, 4u);
    EXPECT_FALSE(c.allLevels) << "no mips reads the base level only";

    SamplerInfo anisotropic;
    anisotropic.maxAnisotropy = 40;
    c = ChooseSampler(anisotropic, false);
    // Anisotropy above 1 overrides the point filters left at their defaults: 0x40 is added to the
    // all-linear 0x15. The request for 40 is cut to 16, the Direct3D 11 maximum.
    EXPECT_EQ(c.filter, 0x55u);
    EXPECT_EQ(c.maxAnisotropy, 16u);
    EXPECT_EQ(ChooseSampler(anisotropic, true).filter, 0xD5u);
}

TEST(D3D11PipelineState, SharedSamplerSlotTakesTheFirstUnitThatNamesATexture) {
    // The slot's first and count select a run of this list, and the entries are indices into the
    // bindings.
    const std::vector<uint32_t> members = {0, 1};
    SamplerSlot slot;
    slot.first = 0;
    slot.count = 2;
    TextureBinding bindings[2];
    bindings[0].sampler.wrapS = 1;
    bindings[1].texture = 7;
    bindings[1].sampler.minFilter = 1;
    EXPECT_EQ(SlotSampler(slot, members, bindings, 2).minFilter, 1) << "only the second binding names a texture";
    bindings[1].texture = 0;
    EXPECT_EQ(SlotSampler(slot, members, bindings, 2).wrapS, 1) << "none does: the first member's binding";
    // With no bindings, or a null pointer as in the last check, the result is a default sampler
    // and no binding is read.
    const SamplerInfo none = SlotSampler(slot, members, bindings, 0);
    EXPECT_EQ(none.minFilter, 0);
    EXPECT_EQ(none.wrapS, 0);
    EXPECT_EQ(none.maxAnisotropy, 1);
    EXPECT_EQ(SlotSampler(slot, members, nullptr, 2).wrapS, 0);
}

TEST(D3D11PipelineState, LevelMasksAndDirtyRanges) {
    EXPECT_EQ(LevelMask(1), 1u);
    EXPECT_EQ(LevelMask(9), 0x1FFu);
    // Shifting a 32-bit one by 32 is undefined in C++, so the full mask cannot come from (1 << n)
    // - 1.
    EXPECT_EQ(LevelMask(32), ~0u);
    DirtyRange range(16);
    EXPECT_TRUE(range.Empty());
    range.Add(5);
    range.Add(2);
    // The range is half open and covers everything between its extremes: adding 5 gives 5 to 6,
    // adding 2 widens it to 2 to 6, with 3 and 4 included. An empty range starts at the limit, 16,
    // so that the next Add lowers it.
    EXPECT_EQ(range.first, 2);
    EXPECT_EQ(range.end, 6);
    range.Reset();
    EXPECT_TRUE(range.Empty());
    EXPECT_EQ(range.first, 16);
}

}  // namespace
