// What the graphics start-up needs of Vulkan: whether it can commit to it
// on this machine, and the device it then starts.
#pragma once

#include "infra/rhi/device.h"

#include <memory>
#include <string>

namespace infra::rhi {

// True when a Vulkan 1.3 device that presents to windows can be used; the
// text is then "<adapter name> (Vulkan x.y.z)", otherwise the reason. CPU
// devices are refused unless ZELMORAN_VULKAN_ALLOW_SOFTWARE is on. Opens
// and releases everything it needs; logs nothing.
bool ProbeVulkan(std::string &text);

// An initialised Vulkan device, or null with the reason.
std::unique_ptr<Device> CreateVulkanDevice(const DeviceCreateInfo &info, std::string &error);

}  // namespace infra::rhi
