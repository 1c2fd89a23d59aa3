// A GLSL vertex and fragment program compiled for a native render device: both
// stages and the reflection that the devices and the emulated GL layer read.
// Plain values, shared by the cross-compiler that fills them and the devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace infra::rhi {

// The program form a device consumes.
enum class ShaderTarget : uint32_t {
    Vulkan = 0,      // SPIR-V of both stages
    Direct3D11 = 1,  // SPIR-V and HLSL of both stages
};

struct CrossCompileOptions {
    // The device can demote a fragment invocation to a helper, so `discard`
    // may become a demote (Vulkan only).
    bool demoteDiscard = false;
};

// One member of the program's single uniform block.
struct ShaderUniform {
    std::string name;
    uint32_t offset = 0;        // bytes into the block
    uint32_t size = 0;          // vecSize * columns * 4, whatever the base type
    uint32_t arraySize = 1;     // 1 when not an array
    uint32_t arrayStride = 0;   // 0 when not an array
    uint32_t matrixStride = 0;  // 0 when columns is 1
    uint32_t columns = 1;       // 1 for scalars and vectors
    uint32_t vecSize = 1;       // components per column
    bool isInteger = false;     // boolean, signed or unsigned base type
    bool active = false;        // a stage reads it
};

// Texture kinds of `ShaderSampler::kind`.
inline constexpr uint32_t kTextureKind2D = 0;
inline constexpr uint32_t kTextureKind2DArray = 1;
inline constexpr uint32_t kTextureKind3D = 2;
inline constexpr uint32_t kTextureKindCube = 3;
inline constexpr uint32_t kTextureKindDepth = 4;  // depth comparison
inline constexpr uint32_t kTextureKind2DSigned = 5;
inline constexpr uint32_t kTextureKind2DUnsigned = 6;

struct ShaderSampler {
    std::string name;        // for an array, the array's name
    uint32_t arraySize = 1;  // 1 when not an array
    uint32_t kind = kTextureKind2D;
    uint32_t binding = 0;    // SPIR-V binding, descriptor set 0
    // Direct3D 11 registers of element 0 per stage (element e uses base + e), -1 for none.
    int32_t vertexTexture = -1;
    int32_t vertexSampler = -1;
    int32_t fragmentTexture = -1;
    int32_t fragmentSampler = -1;
    // A texture split from its sampler: the sampler state element 0 uses, and
    // every element's sampler register per stage. Empty for a combined texture.
    std::string family;
    std::vector<int32_t> vertexSamplers;
    std::vector<int32_t> fragmentSamplers;
    bool used = false;  // a stage statically uses it
};

struct ShaderAttribute {
    std::string name;
    uint32_t location = 0;
    uint32_t components = 4;  // 1 to 4
};

struct CrossCompiledProgram {
    std::vector<uint32_t> vertexSpirv;
    std::vector<uint32_t> fragmentSpirv;
    std::string vertexHlsl;
    std::string fragmentHlsl;
    uint32_t uniformBlockSize = 0;  // a multiple of 16
    uint32_t uniformBinding = 0;
    std::vector<ShaderUniform> uniforms;
    std::vector<ShaderSampler> samplers;
    std::vector<ShaderAttribute> attributes;
    int32_t driverOffset = -1;  // byte offset of `zm_driver` in the block, -1 without
    bool usesBaseVertex = false;
    std::string log;  // compiler messages; empty after a success
};

}  // namespace infra::rhi
