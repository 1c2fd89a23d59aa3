// Device operations the Vulkan device does not record yet: draws, clears,
// copies, blits, mipmaps, read-back and GPU timers. Each does nothing and
// answers false, so the emulation treats the result as unavailable.
#include "infra/rhi/vulkan/vulkan_device.h"

namespace infra::rhi {

void VulkanDevice::GenerateMipmaps(uint32_t) {}
void VulkanDevice::CopyToTexture(const RenderTargets &, const Rect &, uint32_t, int, int, int) {}
void VulkanDevice::ConvertTexture(uint32_t, uint32_t, Swizzle) {}
void VulkanDevice::Blit(const RenderTargets &, const Rect &, const RenderTargets &, const Rect &, bool) {}
bool VulkanDevice::ReadTexture(uint32_t, int, const Rect &, void *) { return false; }
bool VulkanDevice::ReadTarget(const RenderTargets &, int, const Rect &, void *) { return false; }
void VulkanDevice::Draw(const DrawCommand &) { ++counters_.draws; }
void VulkanDevice::DrawBatch(const BatchCommand &command) { counters_.draws += command.callCount; }
void VulkanDevice::Clear(const ClearCommand &) {}
bool VulkanDevice::BeginTimer(unsigned long long) { return false; }
void VulkanDevice::EndTimer() {}
bool VulkanDevice::PollTimer(unsigned long long &, unsigned long long &) { return false; }
bool VulkanDevice::WriteTimestamp(unsigned long long) { return false; }
bool VulkanDevice::PollTimestamp(unsigned long long &, unsigned long long &) { return false; }

}  // namespace infra::rhi
