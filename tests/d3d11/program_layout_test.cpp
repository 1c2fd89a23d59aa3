// Input signatures, texture units and sampler slots, uniform geometry and
// input elements of Direct3D 11 programs.
#include "infra/rhi/d3d11/program_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace infra::rhi;
using namespace infra::rhi::d3d11;

// Checks how vertex input signatures are parsed from shader bytecode, how samplers and uniforms
// get registers and sizes, and how vertex streams become input elements. The signature tests build
// small bytecode containers by hand, with Put32 writing little-endian words and growing the buffer
// when needed, and then damage or truncate them. The layout tests fill a CrossCompiledProgram and
// inspect the units, slots and sizes that BuildProgramLayout derives. The input layout tests match
// parsed inputs against a LayoutKey, whose equality and hash must agree.
void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct SignatureElement {
    const char *name;
    uint32_t index, systemValue, componentType;
};

// A container with one chunk before the signature, so the chunk offsets count.
std::vector<uint8_t> ContainerWith(const std::vector<SignatureElement> &elements, uint32_t declaredCount = ~0u) {
    std::vector<uint8_t> bytes(32);
    std::memcpy(bytes.data(), "DXBC", 4);
    Put32(bytes, 24, 1);
    // Two chunks follow, so the offset table takes bytes 32 to 39 and the first chunk starts at
    // 40.
    Put32(bytes, 28, 2);
    Put32(bytes, 32, 40);  // a RDEF-like chunk of 8 bytes
    // 40 + 8 bytes of chunk header + 8 bytes of payload puts the signature chunk at 56. The test
    // that overwrites its tag relies on this number.
    const size_t isgn = 40 + 8 + 8;
    Put32(bytes, 36, static_cast<uint32_t>(isgn));
    std::memcpy(bytes.data() + 40, "RDEF", 4);
    Put32(bytes, 44, 8);
    const size_t data = isgn + 8;
    // Element records take 24 bytes each after an 8-byte head; the name strings are appended
    // behind the last record.
    const size_t names = 8 + elements.size() * 24;
    std::vector<uint8_t> chunk(names);
    // A declared count other than ~0u is written as given, which lets a test claim more elements
    // than the chunk holds.
    Put32(chunk, 0, declaredCount == ~0u ? static_cast<uint32_t>(elements.size()) : declaredCount);
    Put32(chunk, 4, 8);
    for (size_t i = 0; i < elements.size(); ++i) {
        // The name offset is the chunk's size before the name is appended, counted from the start
        // of the chunk's data. It has to be stored before the push_back loop below moves the end.
        Put32(chunk, 8 + i * 24, static_cast<uint32_t>(chunk.size()));
        Put32(chunk, 8 + i * 24 + 4, elements[i].index);
        Put32(chunk, 8 + i * 24 + 8, elements[i].systemValue);
        Put32(chunk, 8 + i * 24 + 12, elements[i].componentType);
        for (const char *c = elements[i].name; ; ++c) {
            chunk.push_back(static_cast<uint8_t>(*c));
            if (*c == '\0') break;
        }
    }
    bytes.resize(data);
    std::memcpy(bytes.data() + isgn, "ISGN", 4);
    Put32(bytes, isgn + 4, static_cast<uint32_t>(chunk.size()));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

TEST(D3D11Signature, TexcoordInputsWithoutSystemValues) {
    const std::vector<uint8_t> bytes = ContainerWith({{"TEXCOORD", 0, 0, 3},
                                                      {"SV_VertexID", 0, 6, 1},
                                                      {"TEXCOORD", 5, 0, 2},
                                                      {"TEXCOORDS", 7, 0, 3},
                                                      {"TEXCOORD", 2, 0, 1}});
    std::vector<ShaderInput> inputs;
    ASSERT_TRUE(ParseInputSignature(bytes.data(), bytes.size(), inputs));
    // Two of the five are dropped: SV_VertexID carries a system value, and TEXCOORDS matches only
    // as a prefix. The rest keep signature order, not index order.
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].semanticIndex, 0);
    EXPECT_EQ(inputs[1].semanticIndex, 5);
    EXPECT_EQ(inputs[1].componentType, 2);
    EXPECT_EQ(inputs[2].semanticIndex, 2);
}

TEST(D3D11Signature, BoundedByTheByteCount) {
    // An element count far beyond the chunk, and every truncation of the
    // container: never a read past the end (ASan watches), never a made-up input.
    const std::vector<uint8_t> lying = ContainerWith({{"TEXCOORD", 1, 0, 3}}, 100000);
    std::vector<ShaderInput> inputs;
    EXPECT_TRUE(ParseInputSignature(lying.data(), lying.size(), inputs));
    EXPECT_EQ(inputs.size(), 1u);
    const std::vector<uint8_t> whole = ContainerWith({{"TEXCOORD", 1, 0, 3}});
    for (size_t size = 0; size < whole.size(); ++size) {
        // A fresh vector of exactly this size lets the address sanitizer catch a read one byte
        // past the cut.
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + size);
        ParseInputSignature(cut.data(), cut.size(), inputs);
        // The vector still holds an input from the parse above when the loop starts, so a failed
        // parse must also clear its output. The longest cut loses only the final terminator of the
        // name.
        EXPECT_TRUE(inputs.empty()) << size;
    }
}

TEST(D3D11Signature, BytecodeWithoutSignatureFallsBackToAttributes) {
    std::vector<uint8_t> noSignature = ContainerWith({});
    // Byte 56 is the tag of the signature chunk; with an output signature's tag there the
    // container has no input signature. The second case is 40 zero bytes without even the
    // container tag.
    std::memcpy(noSignature.data() + 56, "OSGN", 4);
    std::vector<ShaderAttribute> attributes(2);
    attributes[0].location = 0;
    attributes[1].location = 3;
    for (const std::vector<uint8_t> &bytes : {noSignature, std::vector<uint8_t>(40, 0)}) {
        const std::vector<ShaderInput> inputs = VertexInputs(bytes, attributes);
        ASSERT_EQ(inputs.size(), 2u);
        EXPECT_EQ(inputs[1].semanticIndex, 3);
        // The attributes carry no type from bytecode, so the fallback declares floats, component
        // type 3.
        EXPECT_EQ(inputs[1].componentType, 3);
    }
}

// A register of -1 means that the stage does not use the texture or sampler.
ShaderSampler Sampler(int32_t vertexTexture, int32_t vertexSampler, int32_t fragmentTexture, int32_t fragmentSampler,
                      uint32_t arraySize = 1) {
    ShaderSampler s;
    s.vertexTexture = vertexTexture;
    s.vertexSampler = vertexSampler;
    s.fragmentTexture = fragmentTexture;
    s.fragmentSampler = fragmentSampler;
    s.arraySize = arraySize;
    return s;
}

TEST(D3D11ProgramLayout, RegisterLimits) {
    struct Case {
        // An array takes consecutive registers: four from t61 end at t64, one too many, while four
        // from t60 end exactly at t63. In the same way four from s13 reach s16 and four from s12
        // fit. The error names the last register, not the first.
        ShaderSampler sampler;
        std::string error;
    } cases[] = {
        {Sampler(61, -1, -1, -1, 4), "texture register t64 beyond t63"},
        {Sampler(60, -1, -1, -1, 4), ""},
        {Sampler(-1, -1, 0, 13, 4), "sampler register s16 beyond s15"},
        {Sampler(-1, -1, 0, 12, 4), ""},
    };
    for (const Case &c : cases) {
        CrossCompiledProgram program;
        program.samplers = {c.sampler};
        ProgramLayout layout;
        std::string error;
        EXPECT_EQ(BuildProgramLayout(program, layout, error), c.error.empty()) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(D3D11ProgramLayout, UnitsAndSharedSamplerSlots) {
    CrossCompiledProgram program;
    ShaderSampler a = Sampler(-1, -1, 0, 1);
    a.family = "linear";
    ShaderSampler shadow = Sampler(-1, -1, 1, 0);
    shadow.kind = kTextureKindDepth;
    ShaderSampler b = Sampler(0, 0, 2, 1);  // one family with `a` in the pixel stage
    b.family = "linear";
    ShaderSampler cube = Sampler(-1, -1, 3, 2);
    cube.kind = kTextureKindCube;
    ShaderSampler split = Sampler(-1, -1, 4, 3, 2);
    split.family = "nearest";
    split.fragmentSamplers = {3, -1};  // the second element's state has no register
    program.samplers = {a, shadow, b, cube, split};
    ProgramLayout layout;
    std::string error;
    ASSERT_TRUE(BuildProgramLayout(program, layout, error)) << error;
    // Arrays take one unit per element: 1 + 1 + 1 + 1 + 2.
    ASSERT_EQ(layout.units.size(), 6u);
    EXPECT_EQ(layout.units[2].vertexRegister, 0);
    EXPECT_EQ(layout.units[2].pixelRegister, 2);
    EXPECT_EQ(layout.units[0].vertexRegister, -1);
    EXPECT_TRUE(layout.units[1].twoDimensional);
    EXPECT_FALSE(layout.units[3].twoDimensional);
    // The second element of the array uses the register after its base, 4 + 1.
    EXPECT_EQ(layout.units[5].pixelRegister, 5);

    ASSERT_EQ(layout.vertexSlots.size(), 1u);
    EXPECT_EQ(layout.members[layout.vertexSlots[0].first], 2u);
    // Slots are ordered by register, not by declaration, which is why the depth sampler in s0
    // comes first although it is declared second. The registers in use are s0 to s3.
    ASSERT_EQ(layout.pixelSlots.size(), 4u);
    const SamplerSlot &s0 = layout.pixelSlots[0], &s1 = layout.pixelSlots[1];
    EXPECT_EQ(s0.reg, 0u);
    EXPECT_TRUE(s0.comparison);
    EXPECT_EQ(s1.reg, 1u);
    ASSERT_EQ(s1.count, 2u);
    EXPECT_EQ(layout.members[s1.first], 0u);  // declaration order within the register
    EXPECT_EQ(layout.members[s1.first + 1], 2u);
    EXPECT_EQ(layout.pixelSlots[3].reg, 3u);
    // The second array element has sampler register -1, so it joins no slot although it has a
    // texture unit.
    EXPECT_EQ(layout.pixelSlots[3].count, 1u);
}

TEST(D3D11ProgramLayout, UniformGeometryAndDriverOffset) {
    struct Case {
        uint32_t block;
        int32_t driver;
        bool ok;
        uint32_t bytes, buffer;
        // The driver offset survives only when it is a multiple of 16 and its 16 bytes fit in the
        // block: 65520 + 16 just fits in 65536, 36 is unaligned, and an empty block has no room at
        // offset 0. Block sizes round up to 16 bytes and buffer sizes to 256, so 20 becomes 32 and
        // 256.
        int32_t keptDriver;
    } cases[] = {
        {65536, 65520, true, 65536, 65536, 65520},
        {65537, 0, false, 0, 0, -1},
        {20, -1, true, 32, 256, -1},
        {48, 32, true, 48, 256, 32},
        {48, 36, true, 48, 256, -1},
        {0, 0, true, 0, 0, -1},
    };
    for (const Case &c : cases) {
        CrossCompiledProgram program;
        program.uniformBlockSize = c.block;
        program.driverOffset = c.driver;
        ProgramLayout layout;
        std::string error;
        ASSERT_EQ(BuildProgramLayout(program, layout, error), c.ok) << c.block;
        if (!c.ok) {
            EXPECT_EQ(error, "uniform block larger than 64 KiB");
            continue;
        }
        EXPECT_EQ(layout.uniformBytes, c.bytes) << c.block;
        EXPECT_EQ(layout.constantBufferBytes, c.buffer) << c.block;
        EXPECT_EQ(layout.driverOffset, c.keptDriver) << c.block << " " << c.driver;
    }
}

TEST(D3D11InputLayout, StreamsAndGenericInputs) {
    const std::vector<ShaderInput> inputs = {{0, 3}, {3, 3}, {5, 1}, {6, 2}, {40, 3}};
    LayoutKey key;
    key.count = 2;
    // Stream 0 feeds location 3 and stream 1 feeds location 5. Locations 0, 6 and 40 have no
    // stream and must come from the generic values.
    key.locations[0] = 3, key.formats[0] = 4;
    key.locations[1] = 5, key.formats[1] = 5, key.divisors[1] = 2;
    bool generics = false;
    const std::vector<InputElement> elements = InputElements(inputs, key, generics);
    ASSERT_EQ(elements.size(), 5u);
    EXPECT_TRUE(generics);
    EXPECT_EQ(elements[0].slot, kGenericSlot);
    EXPECT_EQ(elements[0].offset, 0u);
    EXPECT_EQ(elements[0].format, format::kRgba32Float);
    EXPECT_EQ(elements[1].slot, 0u);
    EXPECT_EQ(elements[1].format, format::kRgba8Unorm);
    EXPECT_FALSE(elements[1].perInstance);
    EXPECT_EQ(elements[2].slot, 1u);
    EXPECT_EQ(elements[2].format, format::kRgba8Uint);  // integer input of four bytes
    EXPECT_TRUE(elements[2].perInstance);
    EXPECT_EQ(elements[2].stepRate, 2u);
    // Integer generics lie behind the 32 float vectors of 16 bytes each, so location 6 is at 512 +
    // 96 = 608.
    EXPECT_EQ(elements[3].offset, 512u + 6 * 16);
    EXPECT_EQ(elements[3].format, format::kRgba32Sint);
    EXPECT_EQ(elements[4].offset, 31u * 16);  // locations past 31 share the last value

    LayoutKey none;
    InputElements({{1, 3}, {2, 1}}, none, generics);
    EXPECT_TRUE(generics);
    // The comma expression runs the call first and then tests the flag it wrote; the extra
    // parentheses keep the macro from seeing two arguments. With no inputs the flag is reset to
    // false.
    EXPECT_FALSE((InputElements({}, none, generics), generics));
}

TEST(D3D11InputLayout, KeysCompareOnlyTheStreamsInUse) {
    LayoutKey a, b;
    a.serial = b.serial = 7;
    a.count = b.count = 1;
    a.locations[0] = b.locations[0] = 2;
    a.formats[5] = 9;  // beyond the count
    EXPECT_TRUE(a == b);
    // Equal keys must hash equally, or a hash map would miss the stored layout. The hash therefore
    // has to skip the unused stream as well.
    EXPECT_EQ(LayoutKeyHash{}(a), LayoutKeyHash{}(b));
    b.divisors[0] = 1;
    EXPECT_FALSE(a == b);
    // The divisor is restored so that the serial is the only difference in the last check.
    b.divisors[0] = 0;
    b.serial = 8;
    EXPECT_FALSE(a == b);
}

TEST(D3D11InputLayout, ElementFormats) {
    struct Case {
        uint8_t code;
        // The shader's input type selects between normalised and integer readings of the same
        // bytes: code 10 is signed normalised for a float input and signed integer otherwise. Code
        // 9 has no integer reading here and stays normalised.
        bool floatInput;
        uint32_t format;
    } cases[] = {{0, true, format::kR32Float},     {2, true, format::kRgb32Float},  {10, true, format::kRg16Snorm},
                 {10, false, format::kRg16Sint},   {11, false, format::kRgba16Sint}, {15, false, format::kRgba32Sint},
                 {19, false, format::kRgba32Uint}, {20, true, format::kRgba32Float}, {9, false, format::kRgba16Unorm}};
    for (const Case &c : cases) EXPECT_EQ(ElementFormat(c.code, c.floatInput), c.format) << int(c.code);
}

}  // namespace
