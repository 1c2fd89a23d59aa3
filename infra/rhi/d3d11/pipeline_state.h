// How the device turns a draw's plain state into Direct3D 11 state objects:
// the keys and table indices under which each object is made once, and the
// Direct3D values each one is made with. Direct3D enumerations appear as
// their stable numbers, so this builds and is tested on every platform.
#pragma once

#include "infra/rhi/d3d11/program_layout.h"
#include "infra/rhi/device.h"

#include <cstdint>
#include <vector>

namespace infra::rhi::d3d11 {

// Every field brought to the range its key bits hold: factors above 18 are
// one, operations above 4 add, wraps above 3 repeat, filters other than 1
// nearest, compare functions above 7 always. Without this an out-of-range
// code spills into its neighbour's bits and two states share one object.
BlendState NormalisedBlend(const BlendState &state);
SamplerInfo NormalisedSampler(const SamplerInfo &info);

uint32_t BlendKey(const BlendState &state);
uint64_t SamplerKey(const SamplerInfo &info, bool comparison);
uint32_t DepthIndex(bool test, bool write, uint8_t compare);

// D3D11_BLEND of a factor code; the alpha column turns colour factors into
// their alpha counterparts.
uint32_t BlendFactorValue(BlendFactor factor, bool alpha);
// D3D11_BLEND_OP of an operation code.
uint32_t BlendOpValue(uint8_t op);
// D3D11_COMPARISON_FUNC of a compare function.
uint32_t CompareValue(uint8_t compare);

constexpr int kRasterObjects = 48;
struct RasterChoice {
    bool counterClockwise = false;
    uint32_t cull = 0;  // 0 none, 1 front, 2 back
    bool wireframe = false;
    bool scissor = false;
    int index = 0;  // into the 48 raster objects
};
// Draws into textures have their clip-space y negated, which reverses the
// winding, so only the back buffer keeps the state's own front face.
RasterChoice ChooseRaster(const RasterState &state, bool backbuffer, Topology topology);

struct SamplerChoice {
    uint32_t filter = 0;       // D3D11_FILTER
    uint32_t addressU = 1;     // D3D11_TEXTURE_ADDRESS_MODE
    uint32_t addressV = 1;
    uint32_t maxAnisotropy = 1;
    uint32_t comparison = 1;   // D3D11_COMPARISON_FUNC: never, or less-or-equal
    float lodBias = 0.0f;
    bool allLevels = false;    // maximum level of detail unbounded, else the base level only
};
SamplerChoice ChooseSampler(const SamplerInfo &info, bool comparison);

// The sampler settings of a sampler register shared by several texture
// units: the first unit whose binding names a texture, else the first unit's
// binding, else nearest and repeating.
SamplerInfo SlotSampler(const SamplerSlot &slot, const std::vector<uint32_t> &members,
                        const TextureBinding *bindings, uint32_t count);

// Every level of a texture with that many levels.
uint32_t LevelMask(int levels);

// A range of registers to set in one call: [first, end), empty as (size, 0).
struct DirtyRange {
    int first = 0;
    int end = 0;
    explicit DirtyRange(int size = 0) : first(size), end(0), size_(size) {}
    void Add(int reg) {
        if (reg < first) first = reg;
        if (reg + 1 > end) end = reg + 1;
    }
    bool Empty() const { return first >= end; }
    void Reset() {
        first = size_;
        end = 0;
    }

private:
    int size_ = 0;
};

}  // namespace infra::rhi::d3d11
