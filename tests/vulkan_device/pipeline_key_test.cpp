// The pipeline key, layout interning, blend factors, the vertex input and
// binding passes over SPIR-V, and the pipeline cache file: no device needed.
#include "infra/rhi/vulkan/pipeline_cache_file.h"
#include "infra/rhi/vulkan/pipeline_key.h"
#include "infra/rhi/vulkan/spirv_bindings.h"

#include <gtest/gtest.h>

namespace {

using namespace infra::rhi;

// The hash constant checked in the first test was worked out for exactly these values, so changing
// any of them means working that constant out again. Each call returns a fresh key, which lets a
// test alter its copy freely.
PipelineKey SampleKey() {
    PipelineKey key;
    key.program = 7;
    key.layout = 3;
    key.topology = 1;
    key.blend = 1;
    key.srcColor = 6;
    key.dstColor = 7;
    key.srcAlpha = 1;
    key.dstAlpha = 7;
    key.alphaOp = 4;
    key.writeMask = 15;
    key.colorCount = 2;
    key.hasDepth = 1;
    key.formats[0] = 1;
    key.formats[1] = kBackbufferFormatCode;
    return key;
}

TEST(VulkanDevicePipelineKey, HashesTheFourWordsOfTheByteLayout) {
    // Computed by hand from the byte layout: program, layout, then the state bytes from byte 8.
    EXPECT_EQ(PipelineKeyHash(SampleKey()), 0xdf57030b49eadab4ull);
    PipelineKey other = SampleKey();
    EXPECT_TRUE(PipelineKeyEqual(SampleKey(), other));
    // Slot 7 lies beyond the colorCount of 2, yet it still counts in both the comparison and the
    // hash. Slots that are not used must therefore hold the same value in every key, or one state
    // would give two keys.
    other.formats[7] = 1;
    EXPECT_FALSE(PipelineKeyEqual(SampleKey(), other));
    EXPECT_NE(PipelineKeyHash(SampleKey()), PipelineKeyHash(other));
}

// Without dual source, the factors 15 to 18 fall back to their first-source counterparts: 17 gives
// SRC1_ALPHA when the flag is true and SRC_ALPHA when it is false. Factor 25 gives ONE even with
// the flag on.
TEST(VulkanDevicePipelineKey, BlendFactorsFallBackWithoutDualSource) {
    struct Case {
        uint8_t factor;
        bool dual;
        VkBlendFactor expected;
    } cases[] = {
        {17, false, VK_BLEND_FACTOR_SRC_ALPHA},
        {17, true, VK_BLEND_FACTOR_SRC1_ALPHA},
        {15, false, VK_BLEND_FACTOR_SRC_COLOR},
        {16, false, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR},
        {18, false, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA},
        {25, true, VK_BLEND_FACTOR_ONE},
        {0, false, VK_BLEND_FACTOR_ZERO},
        {14, false, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToVk(static_cast<BlendFactor>(c.factor), c.dual), c.expected) << int(c.factor) << " " << c.dual;
}

// The second argument uses the base type codes of ReflectVertexInputs: 0 float, 1 signed, 2
// unsigned. The flag matters for a float input fed from integer data: true gives USCALED, false
// gives UINT. With an integer input, as in the 10, 1, true case, it changes nothing.
TEST(VulkanDevicePipelineKey, VertexFormatsFollowTheInputBaseType) {
    EXPECT_EQ(VertexFormatFor(5, 0, true), VK_FORMAT_R8G8B8A8_USCALED);
    EXPECT_EQ(VertexFormatFor(5, 0, false), VK_FORMAT_R8G8B8A8_UINT);
    EXPECT_EQ(VertexFormatFor(10, 1, true), VK_FORMAT_R16G16_SINT);
    EXPECT_EQ(VertexFormatFor(19, 1, false), VK_FORMAT_R32G32B32A32_SINT);
    EXPECT_EQ(VertexFormatFor(19, 2, false), VK_FORMAT_R32G32B32A32_UINT);
    EXPECT_EQ(VertexFormatFor(40, 0, true), VK_FORMAT_R32G32B32A32_SFLOAT);
}

// Above 0 the rasteriser works out a level of detail per pixel, and below
// 0.25 a minified texture without mip levels would take the magnifying filter.
TEST(VulkanDevicePipelineKey, OnlySamplersWhoseFiltersCanDifferReachAboveLevelZero) {
    struct Case {
        uint8_t minFilter, magFilter, mipFilter;
        float expected;
    } cases[] = {
        {1, 1, 0, 0.0f},    {0, 0, 0, 0.0f},    {1, 0, 0, 0.25f},   {0, 1, 0, 0.25f},
        {1, 1, 1, 1000.0f}, {0, 0, 2, 1000.0f}, {1, 0, 2, 1000.0f},
    };
    // With mipFilter 0, equal filters give 0 and different ones 0.25, which is small enough that
    // picking the nearest level still lands on level 0. Any other mipFilter leaves the range open
    // at 1000. The bias of 2 is set in every case to show that it does not move the limit.
    for (const Case &c : cases) {
        SamplerInfo info;
        info.minFilter = c.minFilter;
        info.magFilter = c.magFilter;
        info.mipFilter = c.mipFilter;
        info.lodBias = 2.0f;
        EXPECT_EQ(SamplerMaxLod(info), c.expected) << int(c.minFilter) << int(c.magFilter) << int(c.mipFilter);
    }
}

TEST(VulkanDevicePipelineKey, InterningReturnsTheFirstIdOfAnEqualLayout) {
    VertexLayout a;
    a.attributeCount = 3;
    a.attributes[0] = {0, 2, 0, 0};
    a.attributes[1] = {64, 3, 0, 12};  // beyond the 64 locations: no mask bit
    a.attributes[2] = {5, 3, 1, 0};    // buffer 1 of a single-buffer layout: no mask bit
    a.bufferCount = 1;
    a.buffers[0] = {28, 0};
    VertexLayout b = a;
    // Only the stride differs, 32 against 28, so an equal id here would mean that the buffers are
    // left out of the comparison.
    b.buffers[0].stride = 32;

    LayoutTable table;
    const uint32_t first = table.Intern(a);
    const uint64_t lookups = table.HashLookups();
    EXPECT_EQ(table.Intern(a), first);
    EXPECT_EQ(table.HashLookups(), lookups) << "a repeat of the last layout needs no lookup";
    const uint32_t second = table.Intern(b);
    EXPECT_NE(second, first);
    // The last layout interned is now b, so this call cannot use the shortcut for repeats and has
    // to find the older entry.
    EXPECT_EQ(table.Intern(a), first);
    // Of the three attributes only the one at location 0 is counted, so the mask is 1 << 0. Id 0
    // is never a layout, which leaves it free to mean none.
    EXPECT_EQ(table.Get(first)->mask, 1u);
    EXPECT_EQ(table.Get(0), nullptr);
}

// A module header and the given instructions.
std::vector<uint32_t> Module(std::vector<uint32_t> body) {
    // The five header words are the magic, the version, the generator, the id bound and the
    // schema. The bound of 100 means that ids in a test body must stay below 100, and the body
    // starts at word 5.
    std::vector<uint32_t> words = {0x07230203, 0x00010000, 0, 100, 0};
    words.insert(words.end(), body.begin(), body.end());
    return words;
}
// The first word of a SPIR-V instruction holds the word count in its upper half and the opcode in
// its lower half. The count includes this word itself: Op(71, 4) is 0x00040047, followed by three
// operands.
uint32_t Op(uint32_t opcode, uint32_t count) { return count << 16 | opcode; }

// Types are followed backwards from the variable: %11 has pointer type %8, which points to vector
// %4 of %3, a 32-bit integer with signedness 1, so location 3 gets base type 1. Signedness 0 on %5
// gives 2 at location 5.
TEST(VulkanDeviceSpirv, VertexInputsTakeTheirBaseTypesThroughPointersAndVectors) {
    // %1 float, %2 vec3, %3 int, %4 ivec4, %5 uint, %6 uvec2, %7-9 input pointers, %10-12 variables.
    const std::vector<uint32_t> words = Module({
        Op(71, 4), 10, 30, 0, Op(71, 4), 11, 30, 3, Op(71, 4), 12, 30, 5,
        Op(22, 3), 1, 32, Op(23, 4), 2, 1, 3, Op(21, 4), 3, 32, 1, Op(23, 4), 4, 3, 4,
        Op(21, 4), 5, 32, 0, Op(23, 4), 6, 5, 2,
        Op(32, 4), 7, 1, 2, Op(32, 4), 8, 1, 4, Op(32, 4), 9, 1, 6,
        Op(59, 4), 7, 10, 1, Op(59, 4), 8, 11, 1, Op(59, 4), 9, 12, 1,
    });
    VertexInputs inputs;
    ASSERT_TRUE(ReflectVertexInputs(words, inputs));
    EXPECT_EQ(inputs.mask, (1u << 0) | (1u << 3) | (1u << 5));
    EXPECT_EQ(inputs.baseTypes[0], 0);
    EXPECT_EQ(inputs.baseTypes[3], 1);
    EXPECT_EQ(inputs.baseTypes[5], 2);

    // The same object still holds the mask of the module before, so this shows that a reflection
    // starts from nothing instead of adding to it.
    ASSERT_TRUE(ReflectVertexInputs(Module({}), inputs));
    EXPECT_EQ(inputs.mask, 0u);
    std::vector<uint32_t> bad = Module({Op(22, 3), 1});  // runs past the end
    EXPECT_FALSE(ReflectVertexInputs(bad, inputs));
    EXPECT_FALSE(ReflectVertexInputs(Module({0, 0}), inputs));  // a word count of 0
    bad = Module({});
    // The magic number in the opposite byte order is refused; the words are not swapped.
    bad[0] = 0x03022307;
    EXPECT_FALSE(ReflectVertexInputs(bad, inputs));
}

TEST(VulkanDeviceSpirv, BindingsBecomeZeroForTheBlockAndOnePlusTheSamplerIndex) {
    // %20 "tex" (UniformConstant, binding 5), %21 the block (Uniform, binding 9), %22 "other" unknown.
    std::vector<uint32_t> words = Module({
        Op(5, 3), 20, 0x00786574,  // "tex"
        Op(5, 4), 22, 0x6568746f, 0x00000072,  // "other"
        Op(71, 4), 20, 33, 5, Op(71, 4), 21, 33, 9, Op(71, 4), 22, 33, 7,
        Op(59, 4), 30, 20, 0, Op(59, 4), 31, 21, 2, Op(59, 4), 32, 22, 0,
    });
    std::vector<ShaderSampler> samplers(2);
    samplers[0].name = "unused";
    samplers[1].name = "tex";
    std::vector<std::string> used;
    ASSERT_TRUE(RemapBindings(words, samplers, used));
    // The index adds up the 5 header words, the two names of 3 and 4 words, and 3 more to reach
    // the binding number of the first decoration. Each further decoration is 4 words on.
    EXPECT_EQ(words[5 + 3 + 4 + 3], 2u);   // tex: sampler 1 → binding 2
    EXPECT_EQ(words[5 + 3 + 4 + 7], 0u);   // the block
    EXPECT_EQ(words[5 + 3 + 4 + 11], 7u);  // left alone
    EXPECT_EQ(used, std::vector<std::string>{"tex"});
    // Four words are fewer than a module header has, so this must be refused before any
    // instruction is read.
    std::vector<uint32_t> tiny = {0x07230203, 0, 0, 0};
    EXPECT_FALSE(RemapBindings(tiny, samplers, used));
}

TEST(VulkanDevicePipelineCacheFile, OnlyAWholeUntouchedFileGivesItsData) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> file = vulkan::BuildPipelineCacheFile(data);
    ASSERT_EQ(file.size(), 24u + data.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data()), 7), "ZMVKPC1");
    EXPECT_EQ(file[7], 0);
    std::vector<uint8_t> out;
    ASSERT_TRUE(vulkan::ParsePipelineCacheFile(file, out));
    EXPECT_EQ(out, data);

    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"a flipped hash bit", file});
    // The payload is untouched here, so only comparing it with the stored hash can refuse this
    // file.
    cases.back().bytes[16] ^= 1;
    cases.push_back({"one byte more", file});
    cases.back().bytes.push_back(0);
    cases.push_back({"one byte less", file});
    cases.back().bytes.pop_back();
    cases.push_back({"another magic", file});
    cases.back().bytes[6] = '2';
    // Twenty bytes end inside the 24-byte header, so the length has to be checked before the
    // header fields are read.
    cases.push_back({"a short header", std::vector<uint8_t>(file.begin(), file.begin() + 20)});
    // A file built from no data is just a header, and parsing treats it as a failure, not as an
    // empty success.
    cases.push_back({"no data", vulkan::BuildPipelineCacheFile({})});
    for (const Case &c : cases) {
        out = {9};
        EXPECT_FALSE(vulkan::ParsePipelineCacheFile(c.bytes, out)) << c.what;
    }
}

}  // namespace
