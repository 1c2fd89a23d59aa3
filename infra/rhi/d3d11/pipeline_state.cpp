/*
 * Reduces draw state to compact keys and to the numbers Direct3D 11 objects are made with. Blend
 * and sampler states are normalised before both steps, so a key and the values chosen for it agree
 * on out-of-range codes. Raster state gets its values and table index together from ChooseRaster,
 * while depth state is indexed by DepthIndex and its function translated by CompareValue. The
 * functions keep no state of their own.
 */
#include "infra/rhi/d3d11/pipeline_state.h"

#include <cfloat>
#include <cstring>

namespace infra::rhi::d3d11 {

namespace {

// Highest valid codes. They also fix the key widths: five bits for a factor, three for an
// operation or compare function, two for a wrap. Raising one past its width makes neighbouring
// fields overlap.
constexpr uint8_t kLastFactor = 18;
constexpr uint8_t kLastOp = 4;
constexpr uint8_t kLastWrap = 3;
constexpr uint8_t kLastCompare = 7;

BlendFactor Factor(BlendFactor factor) {
    return static_cast<uint8_t>(factor) > kLastFactor ? BlendFactor::One : factor;
}

// D3D11_BLEND values.
enum : uint32_t {
    kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5, kInvSrcAlpha = 6, kDestAlpha = 7,
    kInvDestAlpha = 8, kDestColor = 9, kInvDestColor = 10, kSrcAlphaSat = 11, kBlendFactor = 14,
    kInvBlendFactor = 15, kSrc1Color = 16, kInvSrc1Color = 17, kSrc1Alpha = 18, kInvSrc1Alpha = 19,
};

}  // namespace

BlendState NormalisedBlend(const BlendState &state) {
    BlendState out = state;
    out.srcColor = Factor(state.srcColor);
    out.dstColor = Factor(state.dstColor);
    out.srcAlpha = Factor(state.srcAlpha);
    out.dstAlpha = Factor(state.dstAlpha);
    if (out.colorOp > kLastOp) out.colorOp = kBlendAdd;
    if (out.alphaOp > kLastOp) out.alphaOp = kBlendAdd;
    // Four bits remain, one for each colour channel.
    out.writeMask &= 15;
    return out;
}

SamplerInfo NormalisedSampler(const SamplerInfo &info) {
    SamplerInfo out = info;
    out.minFilter = info.minFilter == 1 ? 1 : 0;
    out.magFilter = info.magFilter == 1 ? 1 : 0;
    // An unknown mip filter becomes 1, not 0, so the sampler still reaches all levels. Anisotropy
    // and level bias pass through unchanged.
    if (out.mipFilter > 2) out.mipFilter = 1;
    if (out.wrapS > kLastWrap) out.wrapS = 0;
    if (out.wrapT > kLastWrap) out.wrapT = 0;
    return out;
}

uint32_t BlendKey(const BlendState &raw) {
    const BlendState s = NormalisedBlend(raw);
    // Bit 0 is the enable flag, factors start at 1, 6, 11 and 16, operations at 21 and 24, and the
    // write mask fills bits 27 to 30. An enabled state with colour factor codes 6 and 7
    // contributes 1 + 12 + 448 = 461 in the low bits.
    return uint32_t(s.enabled ? 1 : 0) | uint32_t(s.srcColor) << 1 | uint32_t(s.dstColor) << 6 |
           uint32_t(s.srcAlpha) << 11 | uint32_t(s.dstAlpha) << 16 | uint32_t(s.colorOp) << 21 |
           uint32_t(s.alphaOp) << 24 | (uint32_t(s.writeMask) << 27 & 0x78000000u);
}

uint64_t SamplerKey(const SamplerInfo &raw, bool comparison) {
    const SamplerInfo s = NormalisedSampler(raw);
    uint32_t bias = 0;
    // The bias goes in as its raw float bits, so any two biases with different bits get different
    // keys, with no rounding. It takes the upper 32 bits of the key.
    std::memcpy(&bias, &s.lodBias, sizeof bias);
    return uint64_t(s.minFilter) | uint64_t(s.magFilter) << 1 | uint64_t(s.mipFilter) << 2 | uint64_t(s.wrapS) << 4 |
           uint64_t(s.wrapT) << 6 | uint64_t(s.maxAnisotropy) << 8 | uint64_t(comparison ? 1 : 0) << 16 |
           uint64_t(bias) << 32;
}

uint32_t DepthIndex(bool test, bool write, uint8_t compare) {
    // Codes past 7 compare as always; unclamped, 8 would wrap onto the slot of never (0).
    if (compare > kLastCompare) compare = kLastCompare;
    // Test in bit 0, write in bit 1, compare from bit 2, giving 0 to 31. Test and write on with
    // compare 3 is 1 + 2 + 12 = 15.
    return (uint32_t(test ? 1 : 0) | uint32_t(write ? 1 : 0) << 1 | uint32_t(compare) << 2) & 31;
}

uint32_t BlendFactorValue(BlendFactor factor, bool alpha) {
    // Direct3D 11 does not accept colour factors in the alpha slots, hence the alpha variants
    // below.
    switch (Factor(factor)) {
    case BlendFactor::Zero: return kZero;
    case BlendFactor::One: return kOne;
    case BlendFactor::SrcColor: return alpha ? kSrcAlpha : kSrcColor;
    case BlendFactor::OneMinusSrcColor: return alpha ? kInvSrcAlpha : kInvSrcColor;
    case BlendFactor::DstColor: return alpha ? kDestAlpha : kDestColor;
    case BlendFactor::OneMinusDstColor: return alpha ? kInvDestAlpha : kInvDestColor;
    case BlendFactor::SrcAlpha: return kSrcAlpha;
    case BlendFactor::OneMinusSrcAlpha: return kInvSrcAlpha;
    case BlendFactor::DstAlpha: return kDestAlpha;
    case BlendFactor::OneMinusDstAlpha: return kInvDestAlpha;
    case BlendFactor::ConstantColor:
    // Direct3D 11 has one constant blend factor, so the colour and alpha codes share it.
    case BlendFactor::ConstantAlpha: return kBlendFactor;
    case BlendFactor::OneMinusConstantColor:
    case BlendFactor::OneMinusConstantAlpha: return kInvBlendFactor;
    case BlendFactor::SrcAlphaSaturate: return kSrcAlphaSat;
    case BlendFactor::Src1Color: return alpha ? kSrc1Alpha : kSrc1Color;
    case BlendFactor::OneMinusSrc1Color: return alpha ? kInvSrc1Alpha : kInvSrc1Color;
    case BlendFactor::Src1Alpha: return kSrc1Alpha;
    case BlendFactor::OneMinusSrc1Alpha: return kInvSrc1Alpha;
    }
    return kOne;
}

// Code 0 and codes above 4 give 1, add; codes 1 to 4 give 2 to 5.
uint32_t BlendOpValue(uint8_t op) { return op >= 1 && op <= kLastOp ? op + 1u : 1u; }

// Direct3D counts from 1, so 0 (never) becomes 1, and 7 or more becomes 8 (always).
uint32_t CompareValue(uint8_t compare) { return compare < kLastCompare ? compare + 1u : 8u; }

RasterChoice ChooseRaster(const RasterState &state, bool backbuffer, Topology topology) {
    RasterChoice c;
    const bool winding = state.frontFace != 0;
    c.counterClockwise = backbuffer ? winding : !winding;
    // Culling is kept for triangles only, and cull codes other than 1 and 2 mean none.
    c.cull = topology == Topology::Triangles && (state.cull == 1 || state.cull == 2) ? state.cull : 0;
    c.wireframe = state.fillMode != 0;
    c.scissor = state.scissor;
    // Each setting has its own weight, so different choices get different indices. The largest is
    // 1 + 2 + 6 + 24 = 33, below kRasterObjects, so the remainder leaves the index unchanged.
    c.index = ((c.scissor ? 1 : 0) + 2 * (c.wireframe ? 1 : 0) + 6 * (c.counterClockwise ? 1 : 0) + 12 * int(c.cull)) %
              kRasterObjects;
    return c;
}

SamplerChoice ChooseSampler(const SamplerInfo &raw, bool comparison) {
    const SamplerInfo s = NormalisedSampler(raw);
    SamplerChoice c;
    constexpr uint32_t kMinLinear = 0x10, kMagLinear = 0x04, kMipLinear = 0x01, kComparison = 0x80,
                       kAnisotropic = 0x55;
    // From 2 upwards, anisotropy overrides the minification, magnification and mip filters. The
    // ratio is capped at 16, the Direct3D 11 limit.
    if (s.maxAnisotropy >= 2) {
        c.filter = kAnisotropic | (comparison ? kComparison : 0);
        c.maxAnisotropy = s.maxAnisotropy < 16 ? s.maxAnisotropy : 16;
    } else {
        c.filter = (s.minFilter == 1 ? kMinLinear : 0) | (s.magFilter == 1 ? kMagLinear : 0) |
                   (s.mipFilter == 2 ? kMipLinear : 0) | (comparison ? kComparison : 0);
        c.maxAnisotropy = 1;
    }
    // D3D11_TEXTURE_ADDRESS_MODE of repeat, clamp, mirrored repeat, mirror once.
    constexpr uint32_t kAddress[4] = {1, 3, 2, 5};
    // Normalising has brought the wraps to 0 to 3, which keeps these lookups inside the table.
    c.addressU = kAddress[s.wrapS];
    c.addressV = kAddress[s.wrapT];
    c.comparison = comparison ? 4 : 1;
    c.lodBias = s.lodBias;
    // Holds for anisotropic samplers too: mip filter 0 limits them to the base level. Filter 1
    // reaches all levels but picks the nearest, and 2 blends between levels.
    c.allLevels = s.mipFilter != 0;
    return c;
}

SamplerInfo SlotSampler(const SamplerSlot &slot, const std::vector<uint32_t> &members, const TextureBinding *bindings,
                        uint32_t count) {
    // With no bindings the count becomes 0, so the range tests below also guard the null pointer.
    if (bindings == nullptr) count = 0;
    for (uint32_t m = 0; m < slot.count; ++m) {
        // Widened before adding, so a large first cannot wrap round to a valid index.
        const size_t at = size_t(slot.first) + m;
        if (at >= members.size()) break;
        const uint32_t unit = members[at];
        if (unit < count && bindings[unit].texture != 0) return bindings[unit].sampler;
    }
    // Reached when no unit of the slot has a texture bound. The first unit's settings are used
    // only if that unit lies within the bindings.
    if (slot.count > 0 && slot.first < members.size() && members[slot.first] < count)
        return bindings[members[slot.first]].sampler;
    return SamplerInfo{};
}

uint32_t LevelMask(int levels) {
    if (levels <= 0) return 0;
    // Shifting a 32-bit value by 32 is undefined, so 32 levels or more take the full mask
    // directly. Three levels give 8 - 1 = 7, bits 0 to 2.
    return levels >= 32 ? ~0u : (1u << levels) - 1;
}

}  // namespace infra::rhi::d3d11
