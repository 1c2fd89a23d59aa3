// How a cross-compiled program meets Direct3D 11's registers and input
// assembler: the vertex inputs read from the bytecode's input signature, the
// texture units with their texture and sampler registers per stage, the
// uniform buffer's geometry, and the input elements of one stream layout.
#pragma once

#include "infra/rhi/cross_compiled_program.h"
#include "infra/rhi/d3d11/d3d11_common.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace infra::rhi::d3d11 {

struct ShaderInput {
    uint8_t semanticIndex = 0;
    uint8_t componentType = 3;  // 1 unsigned, 2 signed, 3 float
};

// The TEXCOORD inputs of a DXBC container's input signature; false when the
// bytes are no container or carry no signature.
bool ParseInputSignature(const uint8_t *bytes, size_t size, std::vector<ShaderInput> &inputs);
// The signature's inputs, or one float input per reflected attribute.
std::vector<ShaderInput> VertexInputs(const std::vector<uint8_t> &bytecode, const std::vector<ShaderAttribute> &attributes);

struct TextureUnit {
    int32_t vertexRegister = -1;  // -1: the stage does not read the unit
    int32_t pixelRegister = -1;
    bool twoDimensional = false;
};

// One sampler register of a stage and the texture units that share it.
struct SamplerSlot {
    uint32_t reg = 0;
    uint32_t first = 0;  // into ProgramLayout::members
    uint32_t count = 0;
    bool comparison = false;
};

constexpr uint32_t kMaxUniformBuffer = 65536;

struct ProgramLayout {
    std::vector<TextureUnit> units;  // unit i takes a draw's texture binding i
    std::vector<SamplerSlot> vertexSlots, pixelSlots;
    std::vector<uint32_t> members;
    uint32_t uniformBytes = 0;         // block size rounded up to 16
    uint32_t constantBufferBytes = 0;  // rounded up to 256
    int32_t driverOffset = -1;
};

// False with "texture register t.. beyond t63", "sampler register s.. beyond
// s15" or "uniform block larger than 64 KiB".
bool BuildProgramLayout(const CrossCompiledProgram &program, ProgramLayout &layout, std::string &error);

// The streams a draw feeds a program with; equal keys share an input layout.
struct LayoutKey {
    uint64_t serial = 0;
    uint32_t count = 0;
    uint8_t locations[16] = {};
    uint8_t formats[16] = {};
    uint32_t divisors[16] = {};

    bool operator==(const LayoutKey &other) const;
};
struct LayoutKeyHash {
    size_t operator()(const LayoutKey &key) const;
};

// Inputs no stream carries come from the generic attribute buffer at this slot.
constexpr uint32_t kGenericSlot = 16;
constexpr uint32_t kGenericIntegerOffset = 512;

struct InputElement {
    uint32_t semanticIndex = 0;
    uint32_t format = 0;
    uint32_t slot = 0;
    uint32_t offset = 0;
    bool perInstance = false;
    uint32_t stepRate = 0;
};

// The element format of an attribute format code for a float or integer input.
uint32_t ElementFormat(uint8_t code, bool floatInput);
// One element per input (at most 32); `usesGenerics` when one is fed from the
// generic attribute buffer.
std::vector<InputElement> InputElements(const std::vector<ShaderInput> &inputs, const LayoutKey &key,
                                        bool &usesGenerics);

}  // namespace infra::rhi::d3d11
