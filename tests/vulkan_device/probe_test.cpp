// The quick check the graphics start-up runs before it commits to Vulkan, on
// lavapipe: a CPU device, refused unless the software switch is on.
#include "infra/rhi/native_graphics.h"
#include "infra/rhi/vulkan/vulkan_loader.h"
#include "infra/rhi/vulkan/vulkan_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace infra::rhi::vulkan;

TEST(VulkanDeviceProbe, RefusesTheCpuDeviceUnlessSoftwareIsAllowed) {
    // The variable may come from the environment the test was started in, so it is cleared first
    // to test the default.
    unsetenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE");
    std::string text;
    EXPECT_FALSE(infra::rhi::ProbeVulkan(text));
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    EXPECT_EQ(text.rfind("no usable Vulkan device (", 0), 0u) << text;
    EXPECT_NE(text.find(": software)"), std::string::npos) << text;

    // Being set is not enough to switch software devices on: an empty value and "0" both count as
    // off.
    for (const char *off : {"", "0"}) {
        setenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE", off, 1);
        EXPECT_FALSE(infra::rhi::ProbeVulkan(text)) << off;
    }
    setenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE", "1", 1);
    ASSERT_TRUE(infra::rhi::ProbeVulkan(text)) << text;
    EXPECT_NE(text.find(" (Vulkan 1.3."), std::string::npos) << text;
    EXPECT_EQ(text.back(), ')');
    // The emulation's probe is this one unless a test replaces it.
    std::string viaStartup;
    EXPECT_TRUE(infra::rhi::ProbeGraphicsApi(infra::rhi::GraphicsApi::Vulkan, viaStartup));
    EXPECT_EQ(viaStartup, text);
    unsetenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE");
}

TEST(VulkanDeviceProbe, TextsOfVersionsResultsAndScores) {
    EXPECT_EQ(VersionText(VK_MAKE_API_VERSION(0, 1, 3, 239)), "1.3.239");
    // These are the largest values that the 7, 10 and 12 bits of the version fields hold, so a
    // mask or shift that is too narrow would show.
    EXPECT_EQ(VersionText(VK_MAKE_API_VERSION(0, 127, 1023, 4095)), "127.1023.4095");
    EXPECT_STREQ(ResultName(VK_ERROR_DEVICE_LOST), "VK_ERROR_DEVICE_LOST");
    EXPECT_STREQ(ResultName(VK_ERROR_OUT_OF_POOL_MEMORY), "VK_ERROR_OUT_OF_POOL_MEMORY");
    // A result without a name of its own gets this general text, never a null pointer.
    EXPECT_STREQ(ResultName(VK_ERROR_VALIDATION_FAILED_EXT), "VkResult error");
    EXPECT_EQ(AdapterScore(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 400);
    EXPECT_EQ(AdapterScore(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 300);
    EXPECT_EQ(AdapterScore(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 200);
    // A CPU device ranks below even the unknown type, so it wins only when nothing else qualifies.
    EXPECT_EQ(AdapterScore(VK_PHYSICAL_DEVICE_TYPE_CPU), 0);
    EXPECT_EQ(AdapterScore(VK_PHYSICAL_DEVICE_TYPE_OTHER), 100);
}

TEST(VulkanDeviceProbe, LoaderInstanceAndAdapterWithoutSurfaceAcceptSoftware) {
    Functions table;
    std::string error;
    ASSERT_TRUE(OpenLibrary(table, error)) << error;
    InstanceSetup setup;
    ASSERT_TRUE(CreateVulkanInstance(table, false, false, setup, error)) << error;
    EXPECT_FALSE(setup.validation);
    EXPECT_FALSE(setup.debugUtils);
    Adapter adapter;
    // The null handle asks for no surface support, and the last flag is the one that admits
    // software devices. The same call with false must fail below.
    ASSERT_TRUE(PickAdapter(table, setup.instance, VK_NULL_HANDLE, false, true, adapter, error)) << error;
    EXPECT_TRUE(adapter.software);
    EXPECT_EQ(adapter.score, 0);
    EXPECT_NE(adapter.queueFamily, UINT32_MAX);
    Adapter refused;
    EXPECT_FALSE(PickAdapter(table, setup.instance, VK_NULL_HANDLE, false, false, refused, error));
    // The refusal names the device and the reason, so the expected text is put together from the
    // adapter accepted above.
    EXPECT_EQ(error, std::string("no usable Vulkan device (") + adapter.properties.deviceName + ": software)");
    // The instance goes first, because its destroy function lives in the library that the next
    // call closes. Closing also clears the function pointers, so the table cannot be used by
    // accident afterwards.
    table.vkDestroyInstance(setup.instance, nullptr);
    CloseLibrary(table);
    EXPECT_EQ(table.library, nullptr);
    EXPECT_EQ(table.vkCreateInstance, nullptr);
}

}  // namespace
