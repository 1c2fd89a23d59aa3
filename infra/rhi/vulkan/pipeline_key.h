// What a graphics pipeline is keyed on, the interning of vertex layouts and
// the fixed-function translations a pipeline needs. Viewport, scissor, cull
// mode, front face, exact topology and the depth test are dynamic state and
// stay out of the key.
#pragma once

#include "infra/rhi/device.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace infra::rhi {

// Zeroed before it is filled, so unused bytes and empty slots compare equal.
struct PipelineKey {
    uint32_t program = 0;
    uint32_t layout = 0;    // interned vertex layout, 0 none
    uint8_t topology = 0;   // 0 triangles, 1 lines, 2 points
    uint8_t blend = 0;
    uint8_t srcColor = 0, dstColor = 0, srcAlpha = 0, dstAlpha = 0;  // BlendFactor; 0 without blending
    uint8_t colorOp = 0, alphaOp = 0;                                // 0 without blending
    uint8_t writeMask = 0;  // low 4 bits
    uint8_t nonSolid = 0;
    uint8_t colorCount = 0;
    uint8_t hasDepth = 0;
    uint8_t formats[8] = {};  // 0 none, PixelFormat + 1, kBackbufferFormatCode
    uint32_t reserved = 0;
};
static_assert(sizeof(PipelineKey) == 32);

constexpr uint8_t kBackbufferFormatCode = 16;

uint64_t PipelineKeyHash(const PipelineKey &key);
bool PipelineKeyEqual(const PipelineKey &a, const PipelineKey &b);

struct PipelineKeyHasher {
    size_t operator()(const PipelineKey &key) const { return static_cast<size_t>(PipelineKeyHash(key)); }
};
struct PipelineKeyEq {
    bool operator()(const PipelineKey &a, const PipelineKey &b) const { return PipelineKeyEqual(a, b); }
};

// Blend factors are numbered like Vulkan's; without dual-source blending the
// second-source factors read the first source, anything unknown reads ONE.
VkBlendFactor ToVk(BlendFactor factor, bool dualSource);

// The Vulkan format of a vertex attribute code for an input read as float (0),
// signed (1) or unsigned (2) integers.
VkFormat VertexFormatFor(VertexAttributeFormat code, uint8_t baseType, bool scaledFormatsUsable);

// The format of a colour attachment code; the back buffer's is passed in.
VkFormat AttachmentFormatFor(uint8_t code, VkFormat backbuffer);

// The highest level of detail a sampler reaches. Without mip levels it is
// 0.25, so that a minified texture takes the minifying filter as in OpenGL;
// where both filters agree no level of detail can change a texel, and 0 lets a
// software rasteriser skip working it out for every pixel (it computes one
// whenever the range is above 0, which OpenGL's base-level-only filter never
// asks of it).
float SamplerMaxLod(const SamplerInfo &info);

struct InternedLayout {
    VertexLayout layout;
    uint64_t hash = 0;
    uint64_t mask = 0;  // the locations it supplies
};

bool SameVertexLayout(const VertexLayout &a, const VertexLayout &b);
uint64_t VertexLayoutHash(const VertexLayout &layout);

// Layouts live as long as the device and are named by 1-based position.
class LayoutTable {
public:
    uint32_t Intern(const VertexLayout &layout);
    const InternedLayout *Get(uint32_t id) const;
    uint64_t HashLookups() const { return lookups_; }

private:
    std::vector<InternedLayout> layouts_;
    std::unordered_map<uint64_t, std::vector<uint32_t>> byHash_;
    uint32_t last_ = 0;
    uint64_t lookups_ = 0;
};

}  // namespace infra::rhi
