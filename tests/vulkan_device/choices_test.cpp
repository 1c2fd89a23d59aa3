// The swap chain's choices and the copy geometry, as pure functions.
#include "infra/rhi/vulkan/memory_allocator.h"
#include "infra/rhi/vulkan/vulkan_device.h"

#include <gtest/gtest.h>

namespace {

using namespace infra::rhi;

TEST(VulkanDeviceChoices, PresentModesFollowTheVariableThenTheInterval) {
    const PresentModeSupport all{true, true, true}, fifoOnly{}, noMailbox{true, false, true};
    struct Case {
        const char *variable;
        int interval;
        bool tearing;
        PresentModeSupport modes;
        VkPresentModeKHR expected;
    } cases[] = {
        {"mailbox", 1, false, all, VK_PRESENT_MODE_MAILBOX_KHR},
        {"mailbox", 1, false, noMailbox, VK_PRESENT_MODE_FIFO_KHR},  // missing: the interval rule
        {"immediate", 1, false, all, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {"relaxed", 0, false, all, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
        {"fifo", 0, true, all, VK_PRESENT_MODE_FIFO_KHR},
        {"vsync", 0, true, all, VK_PRESENT_MODE_IMMEDIATE_KHR},  // unknown text falls through
        {"", -1, false, all, VK_PRESENT_MODE_FIFO_RELAXED_KHR},
        {nullptr, -1, false, fifoOnly, VK_PRESENT_MODE_FIFO_KHR},
        {nullptr, 2, true, all, VK_PRESENT_MODE_FIFO_KHR},
        {nullptr, 0, false, all, VK_PRESENT_MODE_MAILBOX_KHR},  // no tearing: mailbox over immediate
        {nullptr, 0, true, all, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {nullptr, 0, false, noMailbox, VK_PRESENT_MODE_IMMEDIATE_KHR},
        {nullptr, 0, true, fifoOnly, VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChoosePresentMode(c.variable, c.interval, c.tearing, c.modes), c.expected)
            << (c.variable != nullptr ? c.variable : "(unset)") << " interval " << c.interval << " tearing "
            << c.tearing;
}

TEST(VulkanDeviceChoices, ImageCountsAreMinimumPlusOneAtLeastThreeWithinTheSurfaceLimits) {
    struct Case {
        const char *variable;
        uint32_t minimum, maximum, expected;
    } cases[] = {
        {nullptr, 2, 8, 3}, {nullptr, 3, 0, 4}, {nullptr, 1, 2, 2}, {"1", 2, 8, 2},
        {"10", 2, 8, 8},    {"10", 2, 0, 10},   {"", 2, 8, 3},     {"junk", 2, 8, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseImageCount(c.variable, c.minimum, c.maximum), c.expected)
            << (c.variable != nullptr ? c.variable : "(unset)") << " min " << c.minimum << " max " << c.maximum;
}

TEST(VulkanDeviceChoices, BlitAxesClipProportionallyAndRoundHalvesAwayFromZero) {
    struct Case {
        int s0, s1, d0, d1, sourceSize, destinationSize;
        bool kept;
        int es0, es1, ed0, ed1;
    } cases[] = {
        {0, 100, -50, 50, 100, 100, true, 50, 100, 0, 50},    // only the visible half
        {0, 100, 50, 150, 100, 100, true, 0, 50, 50, 100},    // past the right edge
        {0, 10, 0, 20, 10, 15, true, 0, 8, 0, 15},            // 7.5 rounds up to 8
        {100, 0, 0, 100, 100, 100, true, 100, 0, 0, 100},     // mirrored spans stay mirrored
        {0, 4, 4, 0, 4, 2, true, 2, 4, 2, 0},                 // a reversed destination clipped at 2
        {0, 0, 0, 10, 10, 10, false, 0, 0, 0, 10},            // an empty span
        {0, 10, 20, 30, 10, 10, false, 0, 10, 20, 30},        // wholly outside
        {0, 10, 0, 1000, 10, 1, false, 0, 10, 0, 1000},       // the source share rounds to nothing
    };
    for (const Case &c : cases) {
        int s0 = c.s0, s1 = c.s1, d0 = c.d0, d1 = c.d1;
        EXPECT_EQ(ClipBlitAxis(s0, s1, d0, d1, c.sourceSize, c.destinationSize), c.kept)
            << c.s0 << ".." << c.s1 << " -> " << c.d0 << ".." << c.d1;
        EXPECT_EQ(s0, c.es0);
        EXPECT_EQ(s1, c.es1);
        EXPECT_EQ(d0, c.ed0);
        EXPECT_EQ(d1, c.ed1);
    }
}

TEST(VulkanDeviceChoices, RectanglesClampToTheExtentIn64Bits) {
    VkRect2D out{};
    EXPECT_TRUE(ClampRect(-2, 3, 10, 10, {8, 6}, out));
    EXPECT_EQ(out.offset.x, 0);
    EXPECT_EQ(out.offset.y, 3);
    EXPECT_EQ(out.extent.width, 8u);
    EXPECT_EQ(out.extent.height, 3u);
    EXPECT_FALSE(ClampRect(8, 0, 4, 4, {8, 6}, out));
    EXPECT_FALSE(ClampRect(0, 0, 0, 4, {8, 6}, out));
    EXPECT_TRUE(ClampRect(INT32_MAX, 0, INT32_MAX, 1, {UINT32_MAX, 1}, out)) << "no 32-bit overflow";
    EXPECT_EQ(out.offset.x, INT32_MAX);
}

TEST(VulkanDeviceChoices, ReadBackStagingGrowsInWholeMebibytesWithoutOverflow) {
    constexpr uint64_t kMiB = 1ull << 20;
    EXPECT_EQ(VulkanDevice::ReadbackStagingSize(0), kMiB);
    EXPECT_EQ(VulkanDevice::ReadbackStagingSize(64), kMiB);
    EXPECT_EQ(VulkanDevice::ReadbackStagingSize(kMiB + 1), 2 * kMiB);
    // 16384 x 16384 RGBA32F: 4 GiB, which wraps to 0 in 32 bits.
    EXPECT_EQ(VulkanDevice::ReadbackStagingSize(16384ull * 16384 * 16), 4096 * kMiB);
}

// A read-back buffer asks for cached host memory: reading uncached memory in
// any order is many times slower on discrete cards.
TEST(VulkanDeviceChoices, HostBuffersPickTheirMemoryTypeByPlaceAndAccess) {
    using vulkan::MemoryPreference;
    constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    VkPhysicalDeviceMemoryProperties card{};
    card.memoryTypeCount = 4;
    card.memoryTypes[0].propertyFlags = kLocal;
    card.memoryTypes[1].propertyFlags = kVisible;
    card.memoryTypes[2].propertyFlags = kVisible | kCached;
    card.memoryTypes[3].propertyFlags = kLocal | kVisible;
    struct Case {
        bool preferDevice, randomAccess;
        uint32_t typeBits;
        bool strict;
        int expected;
    } cases[] = {
        {false, true, 0xF, true, 2},    // read-back: the cached host type
        {false, false, 0xF, true, 1},   // write-only staging: the plain host type
        {true, false, 0xF, true, 3},    // upload ring: host-visible device memory
        {false, true, 0xB, true, -1},   // no cached type allowed: nothing fits strictly
        {false, true, 0xB, false, 1},   // ... and the loose pass takes a host type
        {false, true, 0x1, false, -1},  // never memory the host cannot map
    };
    for (const Case &c : cases)
        EXPECT_EQ(vulkan::ChooseMemoryType(card, c.typeBits, vulkan::HostBufferPreference(c.preferDevice, c.randomAccess),
                                           c.strict),
                  c.expected)
            << "device " << c.preferDevice << " random " << c.randomAccess << " bits " << c.typeBits << " strict "
            << c.strict;
}

}  // namespace
