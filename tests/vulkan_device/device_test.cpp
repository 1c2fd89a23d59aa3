// The Vulkan device on lavapipe without a window, with the validation layer
// on: every test fails on any validation message, teardown included.
#include "infra/rhi/shader_cross/cross_compile.h"
#include "infra/rhi/vulkan/pipeline_cache_file.h"
#include "infra/rhi/vulkan/vulkan_device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace infra::rhi;
namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1ull << 20;

// The statistics switch is read once per process, so it is on for every test
// here; it only adds a line to standard error every 240th present.
class StatisticsOn : public ::testing::Environment {
public:
    // GoogleTest runs an environment's SetUp before the first test, so the variable is in place
    // before any test starts a device. Setting it inside a single test would come too late once
    // another test had made the process read the switch.
    void SetUp() override { setenv("ZELMORAN_RHI_STATS", "1", 1); }
};
// The pointer exists so that its initializer runs during static initialization, before the tests
// start. GoogleTest owns the environment and deletes it, so nothing here may.
const ::testing::Environment *const kStatisticsOn = ::testing::AddGlobalTestEnvironment(new StatisticsOn);

// Each test works in a directory of its own, named after the process and the test, so runs side by
// side do not share a pipeline cache and a test starts without one. The tests hold their device in
// a local variable, which is destroyed before TearDown runs; messages from the device's teardown
// are therefore counted too.
class VulkanDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("zm_vulkan_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an aborted run with the same process id would bring an old cache
        // file along, so it is removed first.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // The device places its cache file below this directory, so the variable must be set
        // before Start().
        setenv("LOCALAPPDATA", root_.c_str(), 1);
        // The counter is static and runs on across devices, so only its growth during this test
        // matters, not its value.
        messages_ = VulkanDevice::DebugMessageCount();
    }
    void TearDown() override {
        EXPECT_EQ(VulkanDevice::DebugMessageCount(), messages_) << "the validation layer reported problems";
        fs::remove_all(root_);
    }
    // Starts a 64 x 64 device without a window and with debugging on. A failed start records the
    // error and returns null, but ADD_FAILURE does not end the test, so each caller must assert on
    // the pointer before using it.
    static std::unique_ptr<VulkanDevice> Start() {
        auto device = std::make_unique<VulkanDevice>();
        DeviceCreateInfo info;
        info.width = 64;
        info.height = 64;
        info.debug = true;
        std::string error;
        if (!device->Initialize(info, error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        return device;
    }
    // Must match the path the device builds itself; the pipeline cache test compares the two.
    fs::path CacheFile() const { return root_ / "zelmoran" / "shader-cache" / "vulkan-pipelines.bin"; }

    fs::path root_;
    uint64_t messages_ = 0;
};

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up in
// what the caller does with the bytes.
std::vector<uint8_t> ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating drops any tail of a longer earlier file. The stream closes on return, so a device
// started afterwards reads the complete contents.
void WriteAll(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(VulkanDeviceTest, StartsHeadlessWithItsDefaultObjectsAndCyclesThreeSlots) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->Validating());
    EXPECT_EQ(device->Description().api, "Vulkan");
    EXPECT_TRUE(device->Description().software);
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // for the prefix; whatever follows it may differ between driver versions.
    EXPECT_EQ(device->Description().version.rfind("1.3 (device 1.3.", 0), 0u) << device->Description().version;
    EXPECT_EQ(device->Caps().target, ShaderTarget::Vulkan);
    EXPECT_TRUE(device->Caps().textureSwizzle);
    EXPECT_GE(device->Caps().maxTextureSize, 4096u);
    EXPECT_LE(device->Caps().maxColorTargets, 8u);
    EXPECT_EQ(device->PresentQueue(), device->GraphicsQueue());
    EXPECT_TRUE(device->TimersSupported());
    EXPECT_TRUE(device->TimestampsSupported());

    const VulkanTexture *black = device->GetTexture(device->DefaultTexture());
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->width, 1);
    EXPECT_NE(black->view, VK_NULL_HANDLE);
    EXPECT_NE(device->DefaultSampler(), VK_NULL_HANDLE);
    ASSERT_NE(device->GetProgram(device->InternalProgram()), nullptr);
    // The capacity counts indices, six for each quad: 16384 quads are 98304 indices.
    EXPECT_EQ(device->QuadCapacity(), 16384u * 6);
    // 72 indices are 12 quads and fit into what is there, so the capacity must stay as it is.
    EXPECT_TRUE(device->EnsureQuadIndices(72));
    EXPECT_EQ(device->QuadCapacity(), 16384u * 6);
    // One index more than fits asks for a 16385th quad. The capacity grows by 4096 whole quads to
    // 20480, not by the single missing one.
    ASSERT_TRUE(device->EnsureQuadIndices(16384 * 6 + 1));
    EXPECT_EQ(device->QuadCapacity(), 20480u * 6);

    // Neither the default texture nor the internal program can be destroyed.
    device->DestroyTexture(device->DefaultTexture());
    device->DestroyProgram(device->InternalProgram());
    EXPECT_NE(device->GetTexture(device->DefaultTexture()), nullptr);
    EXPECT_NE(device->GetProgram(device->InternalProgram()), nullptr);

    // Without a window a present ends the frame and moves to the next slot.
    const uint32_t first = device->FrameIndex();
    // The starting slot is not assumed. From slot 1, for instance, the presents lead to 2, 0 and 1
    // again. Present answers false because there is no window to show anything in, and the slot it
    // moves to stays unopened until something is recorded.
    for (uint32_t i = 1; i <= 3; ++i) {
        EXPECT_FALSE(device->Present(1, false));
        EXPECT_EQ(device->FrameIndex(), (first + i) % 3);
        EXPECT_FALSE(device->FrameBegun());
    }
    ASSERT_TRUE(device->SubmitAndWait());
    EXPECT_TRUE(device->FrameBegun()) << "SubmitAndWait leaves the slot begun";
    device->Finish();
    EXPECT_FALSE(device->Lost());
}

TEST_F(VulkanDeviceTest, TexturesClampLevelsAndRestTheirIdsUntil65AreFreed) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    // A full chain halves the larger side down to 1: 4096 gives 13 levels, so 20 is cut to 13, and
    // 64 x 32 gives 64, 32, 16, 8, 4, 2, 1, so 99 is cut to 7. A request for 0 levels still gets
    // one.
    struct Case {
        int32_t width, height, levels, expected;
    } cases[] = {{4096, 1, 20, 13}, {1, 1, 5, 1}, {64, 32, 0, 1}, {64, 32, 99, 7}};
    for (const Case &c : cases) {
        TextureInfo info;
        info.width = c.width;
        info.height = c.height;
        info.levels = c.levels;
        const uint32_t id = device->CreateTexture(info, nullptr);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(device->GetTexture(id)->levels, c.expected) << c.width << "x" << c.height;
        EXPECT_EQ(device->GetTexture(id)->image.levels.size(), size_t(c.expected));
        // Holds although no texels were given: a new texture counts as ready for sampling in all
        // its levels.
        EXPECT_TRUE(device->GetTexture(id)->image.sampledAll);
        // The four ids freed in this loop, and the depth texture's below, are the first ones in
        // the queue of resting ids that the rest of the test counts on.
        device->DestroyTexture(id);
    }
    TextureInfo bad;
    bad.width = 0;
    bad.height = 4;
    // A refused texture returns 0 and uses up no id; otherwise the count of waiting ids below
    // would not hold.
    EXPECT_EQ(device->CreateTexture(bad, nullptr), 0u);
    // One texel above the device's own limit, so the check holds whatever that limit is.
    bad.width = int32_t(device->Caps().maxTextureSize) + 1;
    EXPECT_EQ(device->CreateTexture(bad, nullptr), 0u);
    TextureInfo depth;
    depth.width = 16;
    depth.height = 16;
    depth.format = PixelFormat::Depth;
    const uint32_t depthId = device->CreateTexture(depth, nullptr);
    ASSERT_NE(depthId, 0u);
    EXPECT_TRUE(device->GetTexture(depthId)->isDepth);
    // A depth texture carries no view of its own; the view of a single level comes from LevelView.
    EXPECT_EQ(device->GetTexture(depthId)->view, VK_NULL_HANDLE);
    EXPECT_NE(device->LevelView(*device->GetTexture(depthId), 0), VK_NULL_HANDLE);
    device->DestroyTexture(depthId);
    // The wait also empties the slot's list of images to release, so the 59 counted below are only
    // those destroyed after this point. The ids keep resting: their reuse depends on how many
    // wait, not on the GPU having finished.
    ASSERT_TRUE(device->SubmitAndWait());  // 5 ids are now waiting

    TextureInfo info;
    info.width = 4;
    info.height = 4;
    info.swizzle = Swizzle::Gray;
    info.format = PixelFormat::R8;
    // 4 x 4 texels of one byte each are exactly the 16 bytes a whole level needs.
    const uint8_t texels[16] = {};
    std::vector<uint32_t> ids;
    for (int i = 0; i < 60; ++i) ids.push_back(device->CreateTexture(info, texels));
    // 5 + 59 = 64 ids waiting: the next texture still gets a new id.
    for (int i = 0; i < 59; ++i) device->DestroyTexture(ids[i]);
    EXPECT_EQ(device->Slot(device->FrameIndex()).garbage.images.size(), 59u);
    // With exactly 64 ids waiting none is reused yet, so the new id lies above all those handed
    // out before.
    const uint32_t fresh = device->CreateTexture(info, texels);
    EXPECT_GT(fresh, ids.back());
    // One more destroyed: 65 wait, and the oldest comes back.
    device->DestroyTexture(ids[59]);
    // Ids come back in the order they were freed. The oldest is that of the 4096 x 1 texture, the
    // first one created after the default texture. The long rest keeps a stale id from naming a
    // new texture straight away.
    const uint32_t reused = device->CreateTexture(info, texels);
    EXPECT_EQ(reused, device->DefaultTexture() + 1);
    EXPECT_EQ(device->GetTexture(reused)->width, 4);
    device->UpdateTexture(reused, 0, {1, 1, 2, 2}, texels);
    // Columns and rows 3 and 4 are asked for, but the level ends at 3. The update is dropped as a
    // whole; a copy recorded past the edge would bring a validation message and fail the test.
    device->UpdateTexture(reused, 0, {3, 3, 2, 2}, texels);  // outside the level: ignored
    device->UpdateTexture(reused, 1, {0, 0, 2, 2}, texels);  // a level it does not have
    ASSERT_TRUE(device->SubmitAndWait());
    // The images destroyed above are released only once the GPU has finished with their frame,
    // which the wait guarantees.
    EXPECT_TRUE(device->Slot(device->FrameIndex()).garbage.images.empty());
}

TEST_F(VulkanDeviceTest, TheUploadRingTakesSmallRequestsAndGivesLargeOnesTheirOwnBuffer) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    // Starting the device may itself have staged data, so without this the offsets and byte counts
    // below would not begin at 0.
    ASSERT_TRUE(device->SubmitAndWait());  // a rewound ring
    // A reference, not a copy: the checks below read the slot as each allocation changes it.
    const FrameSlot &slot = device->Slot(device->FrameIndex());
    ASSERT_EQ(slot.ringBytes, 0u);

    // One byte takes up four, so the ring's offset and byte count both move to 4.
    const RingAllocation tiny = device->RingAllocate(1, 16);
    ASSERT_NE(tiny.mapped, nullptr);
    EXPECT_EQ(tiny.offset, 0u);
    EXPECT_EQ(slot.ringOffset, 4u);
    EXPECT_EQ(slot.ringBytes, 4u);

    // 2 MiB is the largest request the ring still serves. The offset 4 is raised to 16 for the
    // alignment, in the same buffer as before.
    const RingAllocation exact = device->RingAllocate(2 * kMiB, 16);
    ASSERT_NE(exact.mapped, nullptr);
    EXPECT_EQ(exact.buffer, tiny.buffer);
    EXPECT_EQ(exact.offset, 16u);
    EXPECT_TRUE(slot.stagingBuffers.empty());

    // One byte above the limit gets a buffer of its own, starting at 0 and kept in the slot until
    // the GPU is done with it. The ring's offset does not move.
    const RingAllocation large = device->RingAllocate(2 * kMiB + 1, 16);
    ASSERT_NE(large.mapped, nullptr);
    EXPECT_EQ(large.offset, 0u);
    ASSERT_EQ(slot.stagingBuffers.size(), 1u);
    EXPECT_EQ(slot.stagingBuffers[0].buffer, large.buffer);
    // The 4 bytes of the tiny request, 2 MiB, and 2 MiB + 1. Separate buffers count towards the
    // frame's staged bytes too, while the 12 bytes skipped for alignment do not.
    EXPECT_EQ(slot.ringBytes, 4 + 4 * kMiB + 1);

    // 16 + 2 MiB + 2 x 2 MiB taken: the next 2 MiB do not fit into the 8 MiB
    // chunk and start the next one.
    ASSERT_NE(device->RingAllocate(2 * kMiB, 16).mapped, nullptr);
    ASSERT_NE(device->RingAllocate(2 * kMiB, 16).mapped, nullptr);
    // The three requests in the ring end at 6 MiB + 16, so a fourth would run 16 bytes past the
    // chunk.
    const RingAllocation next = device->RingAllocate(2 * kMiB, 16);
    ASSERT_NE(next.mapped, nullptr);
    EXPECT_EQ(next.offset, 0u);
    EXPECT_EQ(slot.ringIndex, 1u);
    EXPECT_NE(next.buffer, tiny.buffer);

    // Buffers made and updated through the ring, and clipped to their end.
    std::vector<uint8_t> bytes(100, 7);
    // The source holds 100 bytes although the buffer takes 10, so the oversized update below never
    // reads past its end.
    const uint32_t buffer = device->CreateBuffer(10, true, false, bytes.data());
    ASSERT_NE(buffer, 0u);
    EXPECT_EQ(device->GetBuffer(buffer)->size, 10u);
    // Only 4 of the 100 bytes fit between offset 6 and the buffer's end at 10; the rest is cut
    // off.
    device->UpdateBuffer(buffer, 6, 100, bytes.data());
    device->UpdateBuffer(buffer, 10, 1, bytes.data());  // at the end: ignored
    device->UpdateBuffer(buffer, 0, 10, bytes.data());
    EXPECT_EQ(device->CreateBuffer(0, false, false, nullptr), 0u);
    device->DestroyBuffer(buffer);
    // The id stops resolving at once, even though the buffer itself is released later with its
    // slot.
    EXPECT_EQ(device->GetBuffer(buffer), nullptr);
    ASSERT_TRUE(device->SubmitAndWait());
    EXPECT_TRUE(slot.stagingBuffers.empty());
    EXPECT_EQ(slot.ringIndex, 0u);
}

TEST_F(VulkanDeviceTest, AFrameThatStagesMoreThan256MiBIsSubmittedWithoutAPresent) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    const uint32_t buffer = device->CreateBuffer(2 * kMiB, false, true, nullptr);
    ASSERT_NE(buffer, 0u);
    // Exactly the largest size the ring takes, so each update goes through the ring and not
    // through a buffer of its own.
    const std::vector<uint8_t> block(2 * kMiB, 0x5a);
    const uint32_t slot = device->FrameIndex();
    const uint64_t epoch = device->SubmitEpoch();
    for (int i = 0; i < 150; ++i) device->UpdateBuffer(buffer, 0, 2 * kMiB, block.data());  // 300 MiB
    // The slot advances once only: 300 MiB pass the limit of 256 MiB a single time, and the later
    // updates open the next slot, which is why its frame has begun.
    EXPECT_EQ(device->FrameIndex(), (slot + 1) % 3);
    EXPECT_GT(device->SubmitEpoch(), epoch);
    EXPECT_TRUE(device->FrameBegun());
    // About 44 MiB remain for the new slot after the first 256. A count that ran on instead of
    // starting again would be far above 50.
    EXPECT_LT(device->Slot(device->FrameIndex()).ringBytes, 50 * kMiB);
    ASSERT_TRUE(device->SubmitAndWait());
}

TEST_F(VulkanDeviceTest, ProgramsBindTheirUsedSamplersAndKeepSlotsForAll) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    const std::string fragment = R"(#version 330
in vec2 fragTexCoord;
uniform sampler2D s0[4];
uniform sampler2D s2;
out vec4 finalColor;
void main() {
    finalColor = texture(s0[0], fragTexCoord) + texture(s0[3], fragTexCoord) + texture(s2, fragTexCoord);
}
)";
    CrossCompiledProgram compiled;
    ASSERT_TRUE(CrossCompileProgram(DefaultVertexShaderSource(), fragment, ShaderTarget::Vulkan, compiled))
        << compiled.log;
    // A sampler s1 that the program lists but neither stage declares sits
    // between the other two: it keeps its descriptor slot, not a binding.
    ASSERT_EQ(compiled.samplers.size(), 2u);
    ASSERT_EQ(compiled.samplers[0].name, "s0");
    ASSERT_EQ(compiled.samplers[0].arraySize, 4u);
    ShaderSampler unused;
    unused.name = "s1";
    compiled.samplers.insert(compiled.samplers.begin() + 1, unused);

    // The second limit lies one below the six descriptors the program needs, so the same program
    // is built once with push descriptors and once without. Where the device cannot push at all,
    // both rounds take the other way.
    struct Case {
        bool push;
        uint32_t limit;
    } cases[] = {{true, 32}, {true, 5}};
    for (const Case &c : cases) {
        device->SetPushDescriptorLimit(device->PushDescriptorsUsable() && c.push, c.limit);
        std::string error;
        const uint32_t id = device->CreateProgram(compiled, error);
        ASSERT_NE(id, 0u) << error;
        const VulkanProgram *program = device->GetProgram(id);
        ASSERT_EQ(program->bindings.size(), 3u);
        EXPECT_EQ(program->bindings[0].binding, 0u);
        EXPECT_EQ(program->bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
        EXPECT_EQ(program->bindings[1].binding, 1u);
        EXPECT_EQ(program->bindings[1].descriptorCount, 4u);
        // Binding numbers follow the sampler's place in the list: the uniform buffer has 0, s0 has
        // 1, the unused s1 would have 2 and s2 has 3. Closing the gap would bind textures to the
        // wrong sampler.
        EXPECT_EQ(program->bindings[2].binding, 3u);
        EXPECT_EQ(program->bindings[2].descriptorCount, 1u);
        // Each entry takes 24 bytes. The uniform buffer is entry 0, s0 fills entries 1 to 4, s1
        // keeps entry 5 and s2 is entry 6, hence 6 x 24 = 144.
        EXPECT_EQ(program->templateOffsets, (std::vector<uint32_t>{0, 24, 144}));
        // s0 with 4, s1 and s2 make six, the unused one included; with the uniform buffer that
        // gives the seven entries checked next.
        EXPECT_EQ(program->imageDescriptorCount, 6u);
        EXPECT_EQ(program->descriptorData.size(), 7u * 24);
        EXPECT_NE(program->updateTemplate, VK_NULL_HANDLE);
        // 1 uniform buffer + 4 + 1 samplers are pushed only when 6 fit the limit.
        EXPECT_EQ(program->pushDescriptors, device->PushDescriptorsUsable() && c.limit >= 6) << c.limit;
        VkDescriptorImageInfo entry{};
        // Entry 6 belongs to s2. It is filled with the default texture and sampler from the start,
        // so a draw that sets no texture still has a valid descriptor. The bytes are copied out
        // because they are stored untyped.
        std::memcpy(&entry, program->descriptorData.data() + 24 * 6, sizeof entry);
        EXPECT_EQ(entry.imageView, device->GetTexture(device->DefaultTexture())->view);
        EXPECT_EQ(entry.sampler, device->DefaultSampler());
        EXPECT_EQ(entry.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        EXPECT_TRUE((program->inputs.mask & 1u) != 0);  // vertexPosition
        device->DestroyProgram(id);
    }

    struct Failure {
        const char *what;
        CrossCompiledProgram program;
        const char *text;
    };
    // Each case is the working program with one stage spoilt, so the message can come only from
    // that change. As the fixture fails on any validation message, the device has to refuse these
    // words itself before Vulkan sees them.
    std::vector<Failure> failures(3);
    failures[0] = {"no SPIR-V", compiled, "no SPIR-V (the program was not cross-compiled for Vulkan)"};
    failures[0].program.fragmentSpirv.clear();
    failures[1] = {"vertex garbage", compiled, "invalid vertex shader SPIR-V"};
    // The first word of a SPIR-V module must be its magic number, which 1 is not.
    failures[1].program.vertexSpirv = {1, 2, 3, 4, 5, 6};
    failures[2] = {"fragment header only", compiled, "invalid SPIR-V"};
    // Four words are less than the five of a SPIR-V header, so this fails on length although the
    // first word is right.
    failures[2].program.fragmentSpirv.resize(4);
    for (const Failure &f : failures) {
        std::string error;
        EXPECT_EQ(device->CreateProgram(f.program, error), 0u) << f.what;
        EXPECT_EQ(error, f.text) << f.what;
    }
    ASSERT_TRUE(device->SubmitAndWait());
}

TEST_F(VulkanDeviceTest, TheSecondRunFindsThePipelineCacheAndADamagedFileIsRewritten) {
    // Declared outside the scopes because the second device looks up the same key; this relies on
    // the internal program having the same id in both runs.
    PipelineKey key;
    {
        auto device = Start();
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->PipelineCacheLoaded());
        EXPECT_EQ(device->PipelineCacheFile(), CacheFile());
        key.program = device->InternalProgram();
        key.colorCount = 1;
        key.formats[0] = 1;
        key.writeMask = 15;
        const VkPipeline pipeline = device->GetPipeline(key);
        ASSERT_NE(pipeline, VK_NULL_HANDLE);
        EXPECT_EQ(device->GetPipeline(key), pipeline);
        PipelineKey missing = key;
        // No program has this id, so there is nothing to build a pipeline from. The key differs
        // from the good one in this field alone.
        missing.program = 9999;
        EXPECT_EQ(device->GetPipeline(missing), VK_NULL_HANDLE);
        EXPECT_EQ(device->GetPipeline(missing), VK_NULL_HANDLE);
        EXPECT_EQ(device->PipelineCount(), 2u) << "a refused key is kept, never retried";

        // What the main command buffer holds is remembered until the next submission.
        const VkCommandBuffer cmd = device->Main();
        ASSERT_NE(cmd, VK_NULL_HANDLE);
        EXPECT_FALSE(device->BindPipeline(cmd, missing));
        // A refused bind must leave the memo untouched; otherwise a later bind could be skipped as
        // already done.
        EXPECT_FALSE(device->Memo().pipelineBound);
        ASSERT_TRUE(device->BindPipeline(cmd, key));
        EXPECT_TRUE(device->Memo().pipelineBound);
        const VkViewport viewport{0, 0, 64, 64, 0, 1};
        const VkRect2D scissor{{0, 0}, {64, 64}};
        device->SetDynamicState(cmd, viewport, scissor, 2, VK_FRONT_FACE_CLOCKWISE, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                false, false, VK_COMPARE_OP_ALWAYS);
        EXPECT_EQ(device->Memo().cullMode, 2);
        EXPECT_EQ(device->Memo().frontFace, VK_FRONT_FACE_CLOCKWISE);
        EXPECT_TRUE(device->Memo().viewportSet);
        ASSERT_TRUE(device->SubmitAndWait());
        // A new command buffer inherits no state in Vulkan, so the memo has to be forgotten with
        // each submission. -1 equals no cull mode, which makes the next SetDynamicState record its
        // value again.
        EXPECT_FALSE(device->Memo().pipelineBound);
        EXPECT_FALSE(device->Memo().viewportSet);
        EXPECT_EQ(device->Memo().cullMode, -1);
    }
    // The device was destroyed at the end of the scope above, and that is when the file is
    // written; reading it inside the scope would be too early.
    const std::vector<uint8_t> saved = ReadAll(CacheFile());
    std::vector<uint8_t> data;
    ASSERT_TRUE(vulkan::ParsePipelineCacheFile(saved, data));
    for (const auto &entry : fs::directory_iterator(CacheFile().parent_path()))
        EXPECT_EQ(entry.path(), CacheFile()) << "a temporary file was left";
    {
        auto device = Start();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(device->PipelineCacheLoaded());
        EXPECT_NE(device->GetPipeline(key), VK_NULL_HANDLE);
    }

    struct Damage {
        const char *what;
        std::vector<uint8_t> bytes;
    };
    // Both start from the valid file, so the single change is what makes the device reject it. One
    // damages the contents at an unchanged length, the other only the length.
    std::vector<Damage> damages = {{"a flipped hash bit", saved}, {"one byte more", saved}};
    damages[0].bytes[16] ^= 0x01;
    damages[1].bytes.push_back(0);
    for (const Damage &d : damages) {
        WriteAll(CacheFile(), d.bytes);
        {
            // The inner scope ends the device's life before the file is read again. It must
            // rewrite the file although this test asks it for no pipeline.
            auto device = Start();
            ASSERT_NE(device, nullptr);
            EXPECT_FALSE(device->PipelineCacheLoaded()) << d.what;
        }
        EXPECT_TRUE(vulkan::ParsePipelineCacheFile(ReadAll(CacheFile()), data)) << d.what << ": not rewritten";
    }
}

TEST_F(VulkanDeviceTest, EveryTwoHundredFortiethPresentReportsTheCountsPerFrame) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    const uint32_t buffer = device->CreateBuffer(64, false, true, nullptr);
    const uint8_t bytes[64] = {};
    device->UpdateBuffer(buffer, 0, 64, bytes);
    device->UpdateBuffer(buffer, 0, 64, bytes);
    ::testing::internal::CaptureStderr();
    // 480 presents bring exactly two reports. In the first, two copies over 240 frames make
    // 0.0083, printed as 0.01, where a single copy would round to 0.00. The second covers frames
    // with nothing recorded, yet each still submits once.
    for (int i = 0; i < 480; ++i) device->Present(1, false);
    // One submit per present; the counters start again after each report.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "VULKAN per frame: 0.00 main-stream buffer copies, 0.01 setup copies, 0.00 rendering instances, "
              "1.00 submits, 0.02 pipeline barriers\n"
              "VULKAN per frame: 0.00 main-stream buffer copies, 0.00 setup copies, 0.00 rendering instances, "
              "1.00 submits, 0.00 pipeline barriers\n");
}

TEST_F(VulkanDeviceTest, ADeviceLostResultIsLoggedOnceAndStopsEveryCreation) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    ::testing::internal::CaptureStderr();
    // The results are handed in by hand and the real device keeps working, so teardown runs as
    // usual. The first loss is logged and remembered, the second is silent, and an error of
    // another kind is still logged.
    EXPECT_FALSE(device->Check(VK_ERROR_DEVICE_LOST, "vkQueueSubmit2"));
    EXPECT_FALSE(device->Check(VK_ERROR_DEVICE_LOST, "vkWaitForFences"));
    EXPECT_FALSE(device->Check(VK_ERROR_OUT_OF_HOST_MEMORY, "vkCreateSampler"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[vulkan] device lost (vkQueueSubmit2)\n"
              "[vulkan] vkCreateSampler failed (VK_ERROR_OUT_OF_HOST_MEMORY)\n");
    EXPECT_TRUE(device->Lost());
    TextureInfo info;
    info.width = 4;
    info.height = 4;
    EXPECT_EQ(device->CreateTexture(info, nullptr), 0u);
    EXPECT_EQ(device->CreateBuffer(16, false, false, nullptr), 0u);
    std::string error;
    // An empty program has no SPIR-V either, so the message checked next also proves that the loss
    // is tested first.
    EXPECT_EQ(device->CreateProgram(CrossCompiledProgram{}, error), 0u);
    EXPECT_EQ(error, "the Vulkan device was lost");
    EXPECT_FALSE(device->Present(1, false));
    // Present answers false without a window even on a working device; SubmitAndWait answers true
    // there, so this is the call that shows the loss.
    EXPECT_FALSE(device->SubmitAndWait());
    // A lost device records nothing, not even the count of a draw.
    const uint64_t draws = device->Counters().draws;
    DrawCommand draw;
    draw.count = 3;
    device->Draw(draw);
    EXPECT_EQ(device->Counters().draws, draws);
}

// Only VK_SUCCESS passes the check: a positive status is logged as a failure
// and answered false, so no caller takes an incomplete or suboptimal answer
// for a whole one.
TEST_F(VulkanDeviceTest, OnlySuccessPassesTheResultCheck) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(device->Check(VK_SUCCESS, "vkCreateSampler"));
    // This code has no name in the log's table and gets the general text, while the suboptimal
    // status below is printed by name.
    EXPECT_FALSE(device->Check(VK_INCOMPLETE, "vkGetSwapchainImagesKHR"));
    EXPECT_FALSE(device->Check(VK_SUBOPTIMAL_KHR, "vkAcquireNextImageKHR"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vulkan] vkGetSwapchainImagesKHR failed (VkResult error)\n"
              "[vulkan] vkAcquireNextImageKHR failed (VK_SUBOPTIMAL_KHR)\n");
    // Only the device-lost result marks the device as lost; other failures leave it usable.
    EXPECT_FALSE(device->Lost());
}

// After a loss the next recording still opens its slot: the fence is not
// waited on, but the slot's deferred releases are freed and the frame opens,
// so what is destroyed afterwards is not kept for ever.
TEST_F(VulkanDeviceTest, ALostDeviceStillOpensTheNextSlotAndFreesItsReleases) {
    auto device = Start();
    ASSERT_NE(device, nullptr);
    const uint8_t bytes[64] = {};
    const uint32_t first = device->CreateBuffer(64, false, false, bytes);
    // Both buffers must exist before the loss, since a lost device refuses to create any.
    const uint32_t second = device->CreateBuffer(64, false, false, bytes);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // The first buffer waits in the slot of the frame that destroyed it.
    device->DestroyBuffer(first);
    const uint32_t slot = device->FrameIndex();
    ASSERT_EQ(device->Slot(slot).garbage.buffers.size(), 1u);
    // As many presents as there are slots lead back to the slot that holds the first buffer. It is
    // not open yet, so its releases are still pending when the loss comes.
    for (uint32_t i = 0; i < kFrameSlots; ++i) device->Present(1, false);
    ASSERT_EQ(device->FrameIndex(), slot);
    ASSERT_FALSE(device->FrameBegun());
    // Everything submitted has finished before the loss, as the validation layer must know.
    ASSERT_EQ(device->Fn().vkDeviceWaitIdle(device->Handle()), VK_SUCCESS);
    ::testing::internal::CaptureStderr();
    // Only the state is wanted here; the capture keeps the expected log line out of the test
    // output.
    device->Check(VK_ERROR_DEVICE_LOST, "vkQueueSubmit2");
    ::testing::internal::GetCapturedStderr();
    const uint64_t frames = device->FrameCounter();

    // A release needs an open slot to wait in, so this call opens the frame. Opening frees the
    // first buffer and only then is the second added: the list holds one entry, where a skipped
    // clean-up would leave two.
    device->DestroyBuffer(second);
    EXPECT_TRUE(device->FrameBegun());
    EXPECT_EQ(device->FrameCounter(), frames + 1);
    ASSERT_EQ(device->Slot(slot).garbage.buffers.size(), 1u) << "the first buffer was freed when the slot opened";
    // The slot's command buffers and ring are rewound as on a working device, so a lost one does
    // not go on filling them.
    EXPECT_EQ(device->Slot(slot).commandBuffersUsed, 0u);
    EXPECT_EQ(device->Slot(slot).ringBytes, 0u);
}

}  // namespace
