// GPU memory for the Vulkan device: large blocks per memory type carved into
// suballocations, dedicated allocations for large resources, host-visible
// blocks mapped once for their whole life. Keeps the count of Vulkan
// allocations far below maxMemoryAllocationCount. Main thread only.
#pragma once

#include "infra/rhi/vulkan/device_functions.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace infra::rhi::vulkan {

enum class MemoryPreference : uint8_t {
    Device,          // device-local, no host access needed
    DeviceHostWrite, // host-visible, device-local when there is such memory
    Host,            // host-visible, preferably not device-local
    HostRead,        // host-visible and cached for reads the host makes in any order, preferably not device-local
};

// The memory type of typeBits that best fits the preference, -1 when none has
// the host access it needs; strict takes only a type with all it prefers.
int ChooseMemoryType(const VkPhysicalDeviceMemoryProperties &memory, uint32_t typeBits, MemoryPreference preference,
                     bool strict);

// A mapped buffer's memory: on the device when asked, else on the host, cached
// when the host reads it back in any order.
MemoryPreference HostBufferPreference(bool preferDevice, bool randomAccess);

struct MemoryBlock;

// One piece of memory handed out; owned by the allocator.
struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t memoryType = 0;
    uint8_t *mapped = nullptr;  // host-visible memory only
    bool coherent = false;
    MemoryBlock *block = nullptr;  // null for a dedicated allocation
};

class MemoryAllocator {
public:
    MemoryAllocator();
    MemoryAllocator(const MemoryAllocator &) = delete;
    MemoryAllocator &operator=(const MemoryAllocator &) = delete;
    ~MemoryAllocator();

    void Initialize(const DeviceFunctions *functions, VkDevice device, const VkPhysicalDeviceMemoryProperties &memory,
                    const VkPhysicalDeviceLimits &limits);
    // Frees every block; the resources in them must be destroyed already.
    void Shutdown();

    VkResult CreateBuffer(const VkBufferCreateInfo &info, MemoryPreference preference, VkBuffer &buffer,
                          Allocation *&allocation);
    VkResult CreateImage(const VkImageCreateInfo &info, MemoryPreference preference, VkImage &image,
                         Allocation *&allocation);
    void DestroyBuffer(VkBuffer buffer, Allocation *allocation);
    void DestroyImage(VkImage image, Allocation *allocation);

    // Make host writes of [offset, offset + size) of the allocation visible to
    // the device, and device writes visible to the host; nothing for coherent memory.
    void Flush(const Allocation *allocation, VkDeviceSize offset, VkDeviceSize size);
    void Invalidate(const Allocation *allocation, VkDeviceSize offset, VkDeviceSize size);

    uint32_t VulkanAllocationCount() const { return allocationCount_; }

private:
    VkResult Allocate(const VkMemoryRequirements &requirements, MemoryPreference preference, bool linear,
                      Allocation *&allocation);
    void Free(Allocation *allocation);
    int ChooseType(uint32_t typeBits, MemoryPreference preference, bool strict) const;
    VkResult AllocateFromType(uint32_t type, const VkMemoryRequirements &requirements, bool linear,
                              Allocation *&allocation);
    VkMappedMemoryRange RangeOf(const Allocation *allocation, VkDeviceSize offset, VkDeviceSize size) const;

    const DeviceFunctions *fn_ = nullptr;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties memory_ = {};
    VkDeviceSize atom_ = 1;
    uint32_t allocationCount_ = 0;
    std::vector<std::unique_ptr<MemoryBlock>> blocks_;
};

}  // namespace infra::rhi::vulkan
