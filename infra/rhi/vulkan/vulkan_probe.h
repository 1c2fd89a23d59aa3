// Whether the graphics start-up can commit to Vulkan on this machine.
#pragma once

#include <string>

namespace infra::rhi {

// True when a Vulkan 1.3 device that presents to windows can be used; the
// text is then "<adapter name> (Vulkan x.y.z)", otherwise the reason. CPU
// devices are refused unless ZELMORAN_VULKAN_ALLOW_SOFTWARE is on. Opens
// and releases everything it needs; logs nothing.
bool ProbeVulkan(std::string &text);

}  // namespace infra::rhi
