// The render device behind the emulated GL context: GPU objects named by
// 32-bit ids (0 = none), command records for draws, clears and copies, and
// one frame presented at a time. Main thread only; no operation throws for a
// GPU error, and a lost device answers 0 or false from then on.
#pragma once

#include "infra/rhi/cross_compiled_program.h"

#include <cstdint>
#include <string>

namespace infra::rhi {

enum class PixelFormat : uint8_t {
    Rgba8 = 0,
    R8 = 1,
    Rg8 = 2,
    R16F = 3,
    Rgba16F = 4,
    R32F = 5,
    Rgba32F = 6,
    Depth = 7,  // the device's depth format; not uploadable
};

// Bytes per texel of a format; values outside R8..Rgba32F count 4.
inline int BytesPerTexel(PixelFormat format) {
    switch (format) {
    case PixelFormat::R8: return 1;
    case PixelFormat::Rg8: return 2;
    case PixelFormat::R16F: return 2;
    case PixelFormat::Rgba16F: return 8;
    case PixelFormat::R32F: return 4;
    case PixelFormat::Rgba32F: return 16;
    default: return 4;
    }
}

// Mip levels from a width by height texture down to 1 by 1.
inline int32_t FullMipChain(int32_t width, int32_t height) {
    int32_t levels = 1;
    for (int32_t side = width > height ? width : height; side > 1; side >>= 1) ++levels;
    return levels;
}

// How a one- or two-channel texture is read.
enum class Swizzle : uint8_t {
    None = 0,
    Gray = 1,       // red to red, green and blue; alpha 1
    GrayAlpha = 2,  // red to red, green and blue; green to alpha
};

struct TextureInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;  // below 1 counts 1; clamped to the full chain
    PixelFormat format = PixelFormat::Rgba8;
    Swizzle swizzle = Swizzle::None;  // honoured only with Caps().textureSwizzle
};

// Rows count from the first row of the data passed or returned.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

struct SamplerInfo {
    uint8_t minFilter = 0;      // 1 linear, else nearest
    uint8_t magFilter = 0;      // 1 linear, else nearest
    uint8_t mipFilter = 0;      // 0 base level only, 1 nearest level, 2 linear
    uint8_t wrapS = 0;          // 0 repeat, 1 clamp, 2 mirrored repeat, 3 mirror once
    uint8_t wrapT = 0;
    uint8_t maxAnisotropy = 1;  // 0 or 1 off
    float lodBias = 0.0f;
};

struct TextureBinding {
    uint32_t texture = 0;  // 0 = the device's default texture
    SamplerInfo sampler;
};

constexpr int kMaxColorTargets = 8;

struct RenderTargets {
    bool backbuffer = false;  // the back buffer and its depth; the rest is ignored
    uint32_t colors[kMaxColorTargets] = {};
    int32_t levels[kMaxColorTargets] = {};
    int32_t colorCount = 0;
    uint32_t depth = 0;
};

// Numbered like Vulkan's; any other value means One.
enum class BlendFactor : uint8_t {
    Zero = 0,
    One = 1,
    SrcColor = 2,
    OneMinusSrcColor = 3,
    DstColor = 4,
    OneMinusDstColor = 5,
    SrcAlpha = 6,
    OneMinusSrcAlpha = 7,
    DstAlpha = 8,
    OneMinusDstAlpha = 9,
    ConstantColor = 10,
    OneMinusConstantColor = 11,
    ConstantAlpha = 12,
    OneMinusConstantAlpha = 13,
    SrcAlphaSaturate = 14,
    Src1Color = 15,
    OneMinusSrc1Color = 16,
    Src1Alpha = 17,
    OneMinusSrc1Alpha = 18,
};

// Blend operations: 0 add, 1 subtract, 2 reverse subtract, 3 min, 4 max.
enum : uint8_t { kBlendAdd = 0, kBlendSubtract = 1, kBlendReverseSubtract = 2, kBlendMin = 3, kBlendMax = 4 };

struct BlendState {
    bool enabled = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    uint8_t colorOp = kBlendAdd;
    uint8_t alphaOp = kBlendAdd;
    uint8_t writeMask = 15;  // bit 0 red .. bit 3 alpha; applies even when disabled
};
static_assert(sizeof(BlendState) == 8);

struct DepthState {
    bool test = false;
    bool write = false;
    uint8_t compare = 7;  // Vulkan's compare operations; above 7 counts as always
};

struct RasterState {
    uint8_t cull = 0;       // 0 none, 1 front, 2 back, 3 both
    uint8_t frontFace = 1;  // 1 counter-clockwise
    uint8_t fillMode = 0;   // 0 solid, 1 lines, 2 points
    bool scissor = false;
};

enum class Topology : uint8_t { Triangles = 0, Lines = 1, Points = 2 };

// Attribute formats: 0-3 one to four floats, 4 four unorm bytes, 5 four bytes as
// numbers, 6-9 snorm/unorm 16-bit pairs and quads, 10-11 signed 16-bit as
// numbers, 12-15 one to four int32, 16-19 one to four uint32; else four floats.
using VertexAttributeFormat = uint8_t;

constexpr int kMaxVertexAttributes = 16;
constexpr int kMaxVertexBuffers = 16;

struct VertexAttribute {
    uint8_t location = 0;  // shader input location, below 64
    VertexAttributeFormat format = 3;
    uint8_t buffer = 0;    // index into the command's vertex buffers
    uint32_t offset = 0;   // bytes within a vertex
};

struct VertexBufferLayout {
    uint32_t stride = 0;
    uint32_t divisor = 0;  // 0 per vertex, else per instance
};

struct VertexLayout {
    VertexAttribute attributes[kMaxVertexAttributes] = {};
    uint8_t attributeCount = 0;
    VertexBufferLayout buffers[kMaxVertexBuffers] = {};
    uint8_t bufferCount = 0;
};

struct DrawCommand {
    RenderTargets targets;
    Viewport viewport;
    Rect scissor;  // with raster.scissor
    BlendState blend;
    DepthState depth;
    RasterState raster;
    uint32_t program = 0;
    const void *uniforms = nullptr;
    uint32_t uniformSize = 0;
    uint64_t uniformVersion = 0;  // changes with the bytes; 0 forces an upload
    const TextureBinding *textures = nullptr;
    uint32_t textureCount = 0;
    const VertexLayout *layout = nullptr;
    uint32_t vertexBuffers[kMaxVertexBuffers] = {};
    uint32_t vertexOffsets[kMaxVertexBuffers] = {};
    const float (*genericAttributes)[4] = nullptr;  // 16 values by location; null is 0, 0, 0, 1
    Topology topology = Topology::Triangles;
    uint32_t indexBuffer = 0;
    uint8_t indexType = 0;  // 0 16-bit, 1 32-bit
    uint32_t firstIndex = 0;
    uint32_t firstVertex = 0;
    uint32_t count = 0;
    uint32_t instances = 1;
};

// One call of raylib's render batch; its first vertex follows the counts and
// alignments of the calls before it.
struct BatchCall {
    uint32_t mode = 0;  // raylib's lines, triangles or quads
    uint32_t vertexCount = 0;
    uint32_t vertexAlignment = 0;
    uint32_t texture = 0;
    SamplerInfo sampler;
};

// A whole render batch; the layout, buffer, topology and count fields of the
// draw part are not read.
struct BatchCommand : DrawCommand {
    uint64_t callTextureUnits = 0;  // bit i: slot i takes each call's texture
    const float *positions = nullptr;     // three per vertex
    const float *texcoords = nullptr;     // two per vertex
    const float *normals = nullptr;       // three per vertex
    const uint8_t *colors = nullptr;      // four per vertex
    uint32_t vertexCount = 0;
    const BatchCall *calls = nullptr;
    uint32_t callCount = 0;
};

struct ClearCommand {
    RenderTargets targets;
    bool clearColor = false;
    bool clearDepth = false;
    float color[4] = {};
    float depth = 1.0f;  // negative counts 0
    uint8_t colorMask = 15;
    bool scissorEnabled = false;
    Rect scissor;
};

struct DeviceCreateInfo {
    void *window = nullptr;  // null: no swap chain
    int32_t width = 0;
    int32_t height = 0;
    bool vsync = false;
    bool debug = false;  // validation or debug layer when installed
};

struct DeviceDescription {
    std::string api;
    std::string adapter;
    std::string vendor;
    std::string driver;
    std::string version;
    bool software = false;  // a CPU implementation
};

struct DeviceCaps {
    ShaderTarget target = ShaderTarget::Vulkan;
    CrossCompileOptions options;
    bool textureSwizzle = false;
    bool dualSourceBlend = false;
    bool nonSolidFill = false;
    uint32_t maxTextureSize = 0;
    uint32_t maxColorTargets = 0;  // at most 8
};
static_assert(sizeof(DeviceCaps) == 16);

// Running totals since creation; readers take differences.
struct DeviceCounters {
    uint64_t draws = 0;  // skipped draws too
    uint64_t triangles = 0;
    uint64_t vertices = 0;
    uint64_t textureBinds = 0;
    uint64_t uploads = 0;
};

class Device {
public:
    virtual ~Device() = default;

    virtual const DeviceDescription &Description() const = 0;
    virtual const DeviceCaps &Caps() const = 0;
    virtual const DeviceCounters &Counters() = 0;

    // data: null or level 0 tightly packed. Without data colour starts
    // transparent black and depth at 1.0. 0 for a bad size or no memory.
    virtual uint32_t CreateTexture(const TextureInfo &info, const void *data) = 0;
    virtual void DestroyTexture(uint32_t id) = 0;
    // Ignored unless the rectangle lies inside the level and it is a colour texture.
    virtual void UpdateTexture(uint32_t id, int level, const Rect &rect, const void *data) = 0;
    virtual void GenerateMipmaps(uint32_t id) = 0;
    virtual void CopyToTexture(const RenderTargets &source, const Rect &sourceRect, uint32_t texture, int level, int x,
                               int y) = 0;
    virtual void ConvertTexture(uint32_t source, uint32_t destination, Swizzle swizzle) = 0;
    virtual void Blit(const RenderTargets &source, const Rect &sourceRect, const RenderTargets &destination,
                      const Rect &destinationRect, bool linear) = 0;
    virtual bool ReadTexture(uint32_t id, int level, const Rect &rect, void *out) = 0;
    // The back buffer reads as four RGBA bytes per pixel.
    virtual bool ReadTarget(const RenderTargets &targets, int attachment, const Rect &rect, void *out) = 0;

    virtual uint32_t CreateBuffer(uint32_t size, bool index, bool dynamic, const void *data) = 0;
    virtual void DestroyBuffer(uint32_t id) = 0;
    // Clipped to the buffer's end.
    virtual void UpdateBuffer(uint32_t id, uint32_t offset, uint32_t size, const void *data) = 0;

    virtual uint32_t CreateProgram(const CrossCompiledProgram &program, std::string &error) = 0;
    virtual void DestroyProgram(uint32_t id) = 0;

    virtual void Draw(const DrawCommand &command) = 0;
    virtual void DrawBatch(const BatchCommand &command) = 0;
    virtual void Clear(const ClearCommand &command) = 0;

    // interval 0 no sync, positive sync, negative adaptive sync.
    virtual bool Present(int interval, bool allowTearing) = 0;
    virtual void Resize(int width, int height) = 0;
    virtual int SwapchainWidth() const = 0;
    virtual int SwapchainHeight() const = 0;
    virtual bool TearingSupported() const = 0;
    virtual void Finish() = 0;

    virtual bool BeginTimer(unsigned long long tag) = 0;
    virtual void EndTimer() = 0;
    virtual bool PollTimer(unsigned long long &tag, unsigned long long &nanoseconds) = 0;
    virtual bool TimersSupported() const = 0;
    virtual bool TimestampsSupported() const = 0;
    virtual bool WriteTimestamp(unsigned long long tag) = 0;
    virtual bool PollTimestamp(unsigned long long &tag, unsigned long long &nanoseconds) = 0;
};

}  // namespace infra::rhi
