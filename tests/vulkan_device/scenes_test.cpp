// The device-level scenes on lavapipe without a window, validation on: each
// test fails on any validation message.
#include "infra/rhi/vulkan/vulkan_device.h"
#include "tests/vulkan_device/device_scenes.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace infra::rhi;
namespace fs = std::filesystem;
using zm_test::scenes::SceneKit;

// Every test gets a new device and a directory named after the process id, so test processes
// running side by side do not share files. The message counter belongs to the class and not to a
// device, so a test is judged by the difference between its start and its end.
class VulkanDeviceScenes : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("zm_vulkan_scenes_" + std::to_string(getpid()));
        fs::create_directories(root_);
        // Set before the device is initialised, so that whatever looks up this variable from then
        // on lands in the directory that TearDown removes.
        setenv("LOCALAPPDATA", root_.c_str(), 1);
        // Taken before the device exists, so that messages raised while it is being created count
        // against the test too.
        messages_ = VulkanDevice::DebugMessageCount();
        device_ = std::make_unique<VulkanDevice>();
        DeviceCreateInfo info;
        info.width = 64;
        info.height = 64;
        info.debug = true;
        std::string error;
        ASSERT_TRUE(device_->Initialize(info, error)) << error;
        kit_ = std::make_unique<SceneKit>(*device_);
    }
    void TearDown() override {
        // The kit was built on a reference to the device and has to go before it. Both resets are
        // harmless on null, which matters because TearDown also runs when an assertion in SetUp
        // fails.
        kit_.reset();
        device_.reset();
        // Compared only after the device is gone, so that objects leaked or destroyed in the wrong
        // order are reported as well.
        EXPECT_EQ(VulkanDevice::DebugMessageCount(), messages_) << "the validation layer reported problems";
        fs::remove_all(root_);
    }

    fs::path root_;
    uint64_t messages_ = 0;
    std::unique_ptr<VulkanDevice> device_;
    std::unique_ptr<SceneKit> kit_;
};

TEST_F(VulkanDeviceScenes, Clear) { zm_test::scenes::ClearScene(*kit_); }
TEST_F(VulkanDeviceScenes, TriangleWithBackFacesCulled) { zm_test::scenes::TriangleScene(*kit_); }
TEST_F(VulkanDeviceScenes, TexturedBatch) { zm_test::scenes::TexturedBatchScene(*kit_); }
TEST_F(VulkanDeviceScenes, RenderTextureSampledAfter) { zm_test::scenes::RenderTextureScene(*kit_); }
TEST_F(VulkanDeviceScenes, Blit) { zm_test::scenes::BlitScene(*kit_); }
TEST_F(VulkanDeviceScenes, MaskedAndScissoredClears) { zm_test::scenes::MaskedAndScissoredClearScene(*kit_); }
TEST_F(VulkanDeviceScenes, Mipmaps) { zm_test::scenes::MipmapScene(*kit_); }
TEST_F(VulkanDeviceScenes, EveryColourFormatReadsBack) { zm_test::scenes::FormatReadBackScene(*kit_); }
TEST_F(VulkanDeviceScenes, GrayConversions) { zm_test::scenes::ConvertScene(*kit_); }

TEST_F(VulkanDeviceScenes, DrawsToOneTargetShareARenderingUntilATargetIsSampled) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint32_t a = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    const uint32_t b = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    DrawCommand draw = kit_->DrawInto(a, 4, 4, kit_->Flat());
    draw.layout = &SceneKit::PositionColorLayout();
    // The corners (-1,-1), (3,-1) and (-1,3) make one triangle that covers the whole clip square,
    // so every pixel of the target is drawn.
    draw.vertexBuffers[0] = kit_->Vertices({-1, -1, 3, -1, -1, 3}, red);
    draw.count = 3;
    // The start-up pace of submissions ends with the first present.
    device_->Present(0, false);
    const uint64_t start = device_->RenderingsBegun();
    device_->Draw(draw);
    device_->Draw(draw);
    EXPECT_EQ(device_->RenderingsBegun() - start, 1u);
    EXPECT_TRUE(device_->RenderingActive());

    // Sampling a in a draw into b ends a's rendering for the barrier; the
    // second such draw finds a already sampleable and stays in b's.
    DrawCommand sample = kit_->DrawInto(b, 4, 4, kit_->Textured());
    sample.layout = draw.layout;
    sample.vertexBuffers[0] = draw.vertexBuffers[0];
    sample.count = 3;
    // The draw command keeps only a pointer to this binding, so it has to live until the last Draw
    // that uses it.
    const TextureBinding binding{a, {}};
    sample.textures = &binding;
    sample.textureCount = 1;
    device_->Draw(sample);
    device_->Draw(sample);
    // Four draws give two renderings, one into a and one into b. A third would mean that the
    // second sampling draw had ended b's rendering for a barrier it did not need.
    EXPECT_EQ(device_->RenderingsBegun() - start, 2u);
    EXPECT_TRUE(device_->GetTexture(a)->image.sampledAll);
}

TEST_F(VulkanDeviceScenes, DestroyingATextureEndsOnlyARenderingIntoIt) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint32_t target = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    const uint32_t other = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    DrawCommand draw = kit_->DrawInto(target, 4, 4, kit_->Flat());
    draw.layout = &SceneKit::PositionColorLayout();
    draw.vertexBuffers[0] = kit_->Vertices({-1, -1, 3, -1, -1, 3}, red);
    draw.count = 3;
    device_->Present(0, false);  // ends the start-up's pace of intermediate submissions
    device_->Draw(draw);
    // Counted after the first draw, whose rendering is already open, so any increase from here on
    // means that it was broken off.
    const uint64_t start = device_->RenderingsBegun();
    device_->DestroyTexture(other);
    EXPECT_TRUE(device_->RenderingActive());
    device_->Draw(draw);
    EXPECT_EQ(device_->RenderingsBegun(), start) << "the draw after goes on in the same rendering";
    device_->DestroyTexture(target);
    EXPECT_FALSE(device_->RenderingActive());
}

TEST_F(VulkanDeviceScenes, ReadBackReusesOneStagingBufferThatGrowsInMebibytes) {
    constexpr uint64_t kMiB = 1ull << 20;
    const uint32_t small = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    // At 4 bytes a pixel, 256 rows of 1024 fill exactly 1 MiB. Row 257 takes the read to 1,052,672
    // bytes, which rounds up to 2 MiB, while the 64 bytes of the small texture round up to 1 MiB.
    const uint32_t large = kit_->Texture(1024, 257, PixelFormat::Rgba8, nullptr);
    std::vector<uint8_t> pixels(1024 * 257 * 4);
    ASSERT_TRUE(device_->ReadTexture(small, 0, {0, 0, 4, 4}, pixels.data()));
    EXPECT_EQ(device_->ReadbackCapacity(), kMiB);
    ASSERT_TRUE(device_->ReadTexture(large, 0, {0, 0, 1024, 257}, pixels.data()));
    EXPECT_EQ(device_->ReadbackCapacity(), 2 * kMiB);
    ASSERT_TRUE(device_->ReadTexture(small, 0, {0, 0, 4, 4}, pixels.data()));
    EXPECT_EQ(device_->ReadbackCapacity(), 2 * kMiB) << "the larger buffer is kept";
}

TEST_F(VulkanDeviceScenes, TimersAnswerOldestFirstAndRefuseANinthPendingOne) {
    ASSERT_TRUE(device_->TimersSupported());
    device_->EndTimer();  // none open: nothing happens
    const uint32_t target = kit_->Texture(4, 4, PixelFormat::Rgba8, nullptr);
    for (unsigned long long tag = 1; tag <= 8; ++tag) {
        ASSERT_TRUE(device_->BeginTimer(tag)) << tag;
        // Timers do not nest: a second one is refused while the first is open, even when places
        // are free.
        EXPECT_FALSE(device_->BeginTimer(100)) << "one is open";
        device_->Clear(kit_->ClearOf(target, 1.0f, 0.0f, 0.0f, 1.0f));
        device_->EndTimer();
    }
    EXPECT_FALSE(device_->BeginTimer(9)) << "eight are pending";
    // Timestamps have places of their own, so one is accepted although the timers are full, and it
    // is polled separately below.
    ASSERT_TRUE(device_->WriteTimestamp(77));
    // Results are polled without waiting, so the work must be submitted and completed first.
    device_->Finish();
    unsigned long long tag = 0, nanoseconds = 0;
    for (unsigned long long expected = 1; expected <= 8; ++expected) {
        ASSERT_TRUE(device_->PollTimer(tag, nanoseconds));
        EXPECT_EQ(tag, expected);
        if (expected == 1) {
            // The first poll frees one of the eight places. This timer is recorded after the
            // Finish above, so its result cannot arrive until the next one.
            EXPECT_TRUE(device_->BeginTimer(9)) << "a poll frees a place";
            device_->EndTimer();
        }
    }
    EXPECT_FALSE(device_->PollTimer(tag, nanoseconds)) << "the ninth is not submitted yet";
    ASSERT_TRUE(device_->PollTimestamp(tag, nanoseconds));
    EXPECT_EQ(tag, 77u);
    EXPECT_FALSE(device_->PollTimestamp(tag, nanoseconds));
    device_->Finish();
    ASSERT_TRUE(device_->PollTimer(tag, nanoseconds));
    EXPECT_EQ(tag, 9u);
}

TEST_F(VulkanDeviceScenes, FourThousandNinetySixPendingTimestampsRefuseTheNextUntilOneIsPolled) {
    ASSERT_TRUE(device_->TimestampsSupported());
    // All of these are written before anything is polled, so the limit of 4096 counts pending
    // timestamps, whether or not their results are ready.
    for (unsigned long long tag = 1; tag <= 4096; ++tag) ASSERT_TRUE(device_->WriteTimestamp(tag)) << tag;
    EXPECT_FALSE(device_->WriteTimestamp(4097));
    device_->Finish();
    unsigned long long tag = 0, nanoseconds = 0, previous = 0;
    ASSERT_TRUE(device_->PollTimestamp(tag, nanoseconds));
    EXPECT_EQ(tag, 1u);
    EXPECT_TRUE(device_->WriteTimestamp(4097)) << "a poll frees one place";
    // One poll gave back exactly one place, and 4097 has just taken it.
    EXPECT_FALSE(device_->WriteTimestamp(4098));
    device_->Finish();
    // Tag 4097 was written into the place that tag 1 left, yet it must come last: results follow
    // the order of writing.
    for (unsigned long long expected = 2; expected <= 4097; ++expected) {
        ASSERT_TRUE(device_->PollTimestamp(tag, nanoseconds)) << expected;
        ASSERT_EQ(tag, expected);
        // Two timestamps may read the same on a coarse clock, so equal values are accepted.
        EXPECT_GE(nanoseconds, previous) << "GPU time does not run backwards";
        previous = nanoseconds;
    }
    EXPECT_FALSE(device_->PollTimestamp(tag, nanoseconds));
}

}  // namespace
