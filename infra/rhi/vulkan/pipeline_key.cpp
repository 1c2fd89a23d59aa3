/*
 * Turns pipeline state into hashable keys, small layout ids and Vulkan enums. LayoutTable gives
 * equal vertex layouts the same id, so a pipeline key holds a number in place of a whole layout.
 * Keys are then hashed and compared as raw words. The translations are plain lookups with a
 * fallback for codes they do not know.
 */
#include "infra/rhi/vulkan/pipeline_key.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

namespace {

// All 32 bytes take part, reserved ones included, so a stray value in an unused field makes a
// different key.
void Words(const PipelineKey &key, uint64_t out[4]) { std::memcpy(out, &key, sizeof key); }

// Clamped so that a count larger than the arrays cannot index past them; equality and hash still
// look at the raw counts.
int AttributeCount(const VertexLayout &layout) { return std::min<int>(layout.attributeCount, kMaxVertexAttributes); }
int BufferCount(const VertexLayout &layout) { return std::min<int>(layout.bufferCount, kMaxVertexBuffers); }

}  // namespace

uint64_t PipelineKeyHash(const PipelineKey &key) {
    constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;
    constexpr uint64_t kMix = 0xbf58476d1ce4e5b9ull;
    uint64_t w[4];
    Words(key, w);
    uint64_t h = ((w[0] + 0x53a3c687b1bc205aull) ^ kGolden) * kMix;
    // Mixing into the running value makes the position of a word count, so two fields that swap
    // values give another hash.
    for (int i = 1; i < 4; ++i) h = (h ^ (w[i] + kGolden + (h << 6) + (h >> 2))) * kMix;
    return h ^ (h >> 31);
}

bool PipelineKeyEqual(const PipelineKey &a, const PipelineKey &b) {
    uint64_t x[4], y[4];
    Words(a, x);
    Words(b, y);
    return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

VkBlendFactor ToVk(BlendFactor factor, bool dualSource) {
    const auto value = static_cast<uint8_t>(factor);
    // Factors up to 18 are cast straight across below, which holds as long as BlendFactor keeps
    // Vulkan's numbering.
    if (value > 18) return VK_BLEND_FACTOR_ONE;
    if (!dualSource) {
        switch (factor) {
        case BlendFactor::Src1Color: return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::OneMinusSrc1Color: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::Src1Alpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::OneMinusSrc1Alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        default: break;
        }
    }
    return static_cast<VkBlendFactor>(value);
}

VkFormat VertexFormatFor(VertexAttributeFormat code, uint8_t baseType, bool scaled) {
    // A float input with scaled formats usable reads integers converted to float: code 5 becomes
    // USCALED and a byte of 200 arrives as 200.0.
    const bool scaledFloat = baseType == 0 && scaled;
    switch (code) {
    case 0: return VK_FORMAT_R32_SFLOAT;
    case 1: return VK_FORMAT_R32G32_SFLOAT;
    case 2: return VK_FORMAT_R32G32B32_SFLOAT;
    case 3: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case 4: return VK_FORMAT_R8G8B8A8_UNORM;
    case 5: return scaledFloat ? VK_FORMAT_R8G8B8A8_USCALED : VK_FORMAT_R8G8B8A8_UINT;
    case 6: return VK_FORMAT_R16G16_SNORM;
    case 7: return VK_FORMAT_R16G16B16A16_SNORM;
    case 8: return VK_FORMAT_R16G16_UNORM;
    case 9: return VK_FORMAT_R16G16B16A16_UNORM;
    case 10: return scaledFloat ? VK_FORMAT_R16G16_SSCALED : VK_FORMAT_R16G16_SINT;
    case 11: return scaledFloat ? VK_FORMAT_R16G16B16A16_SSCALED : VK_FORMAT_R16G16B16A16_SINT;
    case 12: return VK_FORMAT_R32_SINT;
    case 13: return VK_FORMAT_R32G32_SINT;
    case 14: return VK_FORMAT_R32G32B32_SINT;
    case 15: return VK_FORMAT_R32G32B32A32_SINT;
    // Codes 16 to 19 follow the signedness the shader declares; a base type other than 1 takes the
    // unsigned format.
    case 16: return baseType == 1 ? VK_FORMAT_R32_SINT : VK_FORMAT_R32_UINT;
    case 17: return baseType == 1 ? VK_FORMAT_R32G32_SINT : VK_FORMAT_R32G32_UINT;
    case 18: return baseType == 1 ? VK_FORMAT_R32G32B32_SINT : VK_FORMAT_R32G32B32_UINT;
    case 19: return baseType == 1 ? VK_FORMAT_R32G32B32A32_SINT : VK_FORMAT_R32G32B32A32_UINT;
    default: return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
}

float SamplerMaxLod(const SamplerInfo &info) {
    // The value of VK_LOD_CLAMP_NONE, so no mip level is cut off.
    if (info.mipFilter != 0) return 1000.0f;
    return info.minFilter == info.magFilter ? 0.0f : 0.25f;
}

VkFormat AttachmentFormatFor(uint8_t code, VkFormat backbuffer) {
    switch (code) {
    case 1: return VK_FORMAT_R8G8B8A8_UNORM;
    case 2: return VK_FORMAT_R8_UNORM;
    case 3: return VK_FORMAT_R8G8_UNORM;
    case 4: return VK_FORMAT_R16_SFLOAT;
    case 5: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case 6: return VK_FORMAT_R32_SFLOAT;
    case 7: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case kBackbufferFormatCode: return backbuffer;
    default: return VK_FORMAT_UNDEFINED;
    }
}

bool SameVertexLayout(const VertexLayout &a, const VertexLayout &b) {
    // With the counts equal, the loops below can take their bounds from a alone.
    if (a.attributeCount != b.attributeCount || a.bufferCount != b.bufferCount) return false;
    for (int i = 0; i < AttributeCount(a); ++i) {
        const VertexAttribute &x = a.attributes[i], &y = b.attributes[i];
        if (x.location != y.location || x.format != y.format || x.buffer != y.buffer || x.offset != y.offset)
            return false;
    }
    for (int i = 0; i < BufferCount(a); ++i)
        if (a.buffers[i].stride != b.buffers[i].stride || a.buffers[i].divisor != b.buffers[i].divisor) return false;
    return true;
}

uint64_t VertexLayoutHash(const VertexLayout &layout) {
    constexpr uint64_t kPrime = 0x100000001b3ull;
    uint64_t h = ((uint64_t{layout.attributeCount} << 8 | layout.bufferCount) ^ 0x14650fb0739d0383ull) * kPrime;
    for (int i = 0; i < AttributeCount(layout); ++i) {
        const VertexAttribute &a = layout.attributes[i];
        // Location 2, format 3, buffer 1 and offset 12 pack to 0x0C010302.
        h = (h ^ (uint64_t{a.location} | uint64_t{a.format} << 8 | uint64_t{a.buffer} << 16 |
                  uint64_t{a.offset} << 24)) *
            kPrime;
    }
    for (int i = 0; i < BufferCount(layout); ++i)
        h = (h ^ (uint64_t{layout.buffers[i].stride} | uint64_t{layout.buffers[i].divisor} << 32)) * kPrime;
    return h;
}

// A repeat of the last layout returns before any hashing and is not counted as a lookup. Layouts
// that share a hash are still compared field by field, so a collision gives two ids in one bucket.
uint32_t LayoutTable::Intern(const VertexLayout &layout) {
    if (last_ != 0 && SameVertexLayout(layouts_[last_ - 1].layout, layout)) return last_;
    ++lookups_;
    const uint64_t hash = VertexLayoutHash(layout);
    std::vector<uint32_t> &ids = byHash_[hash];
    for (uint32_t id : ids) {
        if (SameVertexLayout(layouts_[id - 1].layout, layout)) {
            last_ = id;
            return id;
        }
    }
    InternedLayout entry;
    entry.layout = layout;
    entry.hash = hash;
    const int buffers = BufferCount(layout);
    for (int i = 0; i < AttributeCount(layout); ++i) {
        const VertexAttribute &a = layout.attributes[i];
        // A location above 63 has no bit in the mask, and an attribute naming a buffer beyond the
        // count supplies nothing. Both stay in the stored layout.
        if (a.location <= 63 && a.buffer < buffers) entry.mask |= uint64_t{1} << a.location;
    }
    layouts_.push_back(entry);
    // The size after the push is the 1-based id: the first layout gets 1, which leaves 0 free to
    // mean none.
    last_ = static_cast<uint32_t>(layouts_.size());
    ids.push_back(last_);
    return last_;
}

const InternedLayout *LayoutTable::Get(uint32_t id) const {
    // The pointer leads into layouts_, so it holds until an Intern call adds a layout and the
    // vector may move.
    return id == 0 || id > layouts_.size() ? nullptr : &layouts_[id - 1];
}

}  // namespace infra::rhi
