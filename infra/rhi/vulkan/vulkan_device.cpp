// Start-up, the frame machinery, submission, deferred release and teardown.
#include "infra/rhi/vulkan/vulkan_device.h"

#include "infra/rhi/native_graphics.h"
#include "infra/rhi/shader_cross/cross_compile.h"
#include "infra/rhi/vulkan/pipeline_cache_file.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace infra::rhi {

using vulkan::ResultName;
using vulkan::VersionText;

// The closing flag is true for the usages that write. Blending and loading read the attachment, so
// the read access stands beside the write.
const Usage kColorAttachment{VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                             VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true};
// Depth is tested before or after the fragment shader depending on the shader, so both test stages
// are named.
const Usage kDepthAttachment{
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, true};
// Covers vertex and fragment shaders at once, so a texture made ready for one can be read by the
// other too.
const Usage kSampled{VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                     VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT,
                     VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false};
const Usage kTransferDestination{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                                 VK_ACCESS_2_TRANSFER_WRITE_BIT, true};
const Usage kTransferSource{VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_2_TRANSFER_BIT,
                            VK_ACCESS_2_TRANSFER_READ_BIT, false};

namespace {

// One count for all devices of the process. It is atomic because the debug callback runs on
// whichever thread made the Vulkan call.
std::atomic<uint64_t> gDebugMessages{0};

bool SharedPresentQueue() {
    // The variable is read on the first call and the answer kept for the life of the process.
    static const bool on = EnvironmentFlagOn(std::getenv("ZELMORAN_VULKAN_SHARED_PRESENT_QUEUE"));
    return on;
}

bool HasExtension(const std::vector<VkExtensionProperties> &list, const char *name) {
    for (const VkExtensionProperties &e : list)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

const char *VendorName(uint32_t id) {
    switch (id) {
    case 0x1002:
    case 0x1022: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x8086: return "Intel";
    case 0x13B5: return "ARM";
    case 0x5143: return "Qualcomm";
    case 0x106B: return "Apple";
    case 0x1010: return "Imagination";
    case 0x14E4: return "Broadcom";
    case 0x1AE0: return "Google";
    case 0x10005: return "Mesa";
    default: return "unknown";
    }
}

// The order matters: formatFeatures_ runs parallel to this list, and QueryDeviceFacts picks depth
// formats by their positions 8 to 11. The loops over it use the count 12 directly.
constexpr VkFormat kQueriedFormats[12] = {
    VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8_UNORM,          VK_FORMAT_R8G8_UNORM,
    VK_FORMAT_R16_SFLOAT,          VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R32_SFLOAT,
    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_B8G8R8A8_UNORM,    VK_FORMAT_D32_SFLOAT,
    VK_FORMAT_D24_UNORM_S8_UINT,   VK_FORMAT_X8_D24_UNORM_PACK32, VK_FORMAT_D16_UNORM,
};

// One triangle that covers the whole target without a vertex buffer: indices 0, 1 and 2 land at
// (-1, -1), (3, -1) and (-1, 3), and clipping leaves the full rectangle.
const char *const kInternalVertexSource = R"(#version 330
void main() {
    int index = gl_VertexID;
    gl_Position = vec4(float((index & 1) * 4 - 1), float((index & 2) * 2 - 1), 0.0, 1.0);
}
)";

// Modes: 1 box-filters a 2x2 footprint (mipmaps), 2 gray, 3 gray with alpha,
// 4 the fill colour alone, anything else a plain copy.
const char *const kInternalFragmentSource = R"(#version 330
uniform sampler2D source;
uniform ivec4 region;
uniform ivec4 control;
uniform ivec4 limit;
uniform vec4 fill;
layout(location = 0) out vec4 out0;
layout(location = 1) out vec4 out1;
layout(location = 2) out vec4 out2;
layout(location = 3) out vec4 out3;
layout(location = 4) out vec4 out4;
layout(location = 5) out vec4 out5;
layout(location = 6) out vec4 out6;
layout(location = 7) out vec4 out7;
void main() {
    vec4 value = fill;
    ivec2 local = ivec2(gl_FragCoord.xy) - region.xy;
    if (control.x == 1) {
        ivec2 base = region.zw + local * 2;
        value = (texelFetch(source, min(base, limit.xy), 0) +
                 texelFetch(source, min(base + ivec2(1, 0), limit.xy), 0) +
                 texelFetch(source, min(base + ivec2(0, 1), limit.xy), 0) +
                 texelFetch(source, min(base + ivec2(1, 1), limit.xy), 0)) * 0.25;
    } else if (control.x != 4) {
        int y = control.y == 1 ? region.w + control.z - 1 - local.y : region.w + local.y;
        vec4 texel = texelFetch(source, ivec2(region.z + local.x, y), 0);
        if (control.x == 2) value = vec4(texel.rrr, 1.0);
        else if (control.x == 3) value = vec4(texel.rrr, texel.g);
        else value = texel;
    }
    out0 = value;
    out1 = value;
    out2 = value;
    out3 = value;
    out4 = value;
    out5 = value;
    out6 = value;
    out7 = value;
}
)";

}  // namespace

uint64_t VulkanDevice::DebugMessageCount() { return gDebugMessages.load(); }

// The listed formats are answered from the table QueryDeviceFacts filled, so that must have run
// first. Any other format costs a driver query on each call. Both paths report optimal tiling.
VkFormatFeatureFlags VulkanDevice::FeaturesOf(VkFormat format) const {
    for (int i = 0; i < 12; ++i)
        if (kQueriedFormats[i] == format) return formatFeatures_[i];
    VkFormatProperties properties{};
    table_.vkGetPhysicalDeviceFormatProperties(physical_, format, &properties);
    return properties.optimalTilingFeatures;
}

// Starting the clock here gives the first paced submission an interval to measure from.
VulkanDevice::VulkanDevice() : lastSubmitTime_(std::chrono::steady_clock::now()) {}

void VulkanDevice::Log(const char *format, ...) {
    // Messages longer than 2047 characters are cut, not overrun.
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[vulkan] %s\n", line);
}

VKAPI_ATTR VkBool32 VKAPI_CALL VulkanDevice::DebugMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                          VkDebugUtilsMessageTypeFlagsEXT,
                                                          const VkDebugUtilsMessengerCallbackDataEXT *data, void *) {
    // Severity bits grow with importance, so this comparison takes warnings and errors.
    if (severity >= VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        ++gDebugMessages;
        Log("%s", data != nullptr && data->pMessage != nullptr ? data->pMessage : "");
    }
    // VK_FALSE lets the Vulkan call that raised the message carry on.
    return VK_FALSE;
}

// Success codes other than VK_SUCCESS, such as VK_TIMEOUT, are also logged and return false. A
// lost device is logged once and sets deviceLost_, which the recording functions test before they
// touch Vulkan; other failures are logged each time.
bool VulkanDevice::Check(VkResult result, const char *name) {
    if (result == VK_SUCCESS) return true;
    if (result == VK_ERROR_DEVICE_LOST) {
        if (!lostLogged_) Log("device lost (%s)", name);
        lostLogged_ = true;
        deviceLost_ = true;
    } else {
        Log("%s failed (%s)", name, ResultName(result));
    }
    return false;
}

bool VulkanDevice::LoadDeviceFunctions(std::string &error) {
    if (table_.vkGetDeviceProcAddr == nullptr) {
        error = "vkGetDeviceProcAddr is missing";
        return false;
    }
    // Keeps the first missing name, so the error points to one function although the whole list is
    // still loaded.
    const char *missing = nullptr;
#define ZM_VULKAN_LOAD(name)                                                                         \
    fn_.name = reinterpret_cast<PFN_##name>(table_.vkGetDeviceProcAddr(device_, #name));             \
    if (fn_.name == nullptr && missing == nullptr) missing = #name;
    ZM_VULKAN_REQUIRED_DEVICE_FUNCTIONS(ZM_VULKAN_LOAD)
#undef ZM_VULKAN_LOAD
    if (missing != nullptr) {
        error = std::string("the Vulkan device lacks ") + missing;
        return false;
    }
// Null is accepted for these. The three swap chain functions checked below become mandatory once
// there is a surface, while a missing push descriptor function just switches that path off.
#define ZM_VULKAN_LOAD_OPTIONAL(name) \
    fn_.name = reinterpret_cast<PFN_##name>(table_.vkGetDeviceProcAddr(device_, #name));
    ZM_VULKAN_SWAPCHAIN_FUNCTIONS(ZM_VULKAN_LOAD_OPTIONAL)
    ZM_VULKAN_LOAD_OPTIONAL(vkCmdPushDescriptorSetWithTemplateKHR)
#undef ZM_VULKAN_LOAD_OPTIONAL
    if (surface_ != VK_NULL_HANDLE &&
        (fn_.vkCreateSwapchainKHR == nullptr || fn_.vkAcquireNextImageKHR == nullptr || fn_.vkQueuePresentKHR == nullptr)) {
        error = "VK_KHR_swapchain functions are missing";
        return false;
    }
    if (fn_.vkCmdPushDescriptorSetWithTemplateKHR == nullptr) pushDescriptors_ = false;
    return true;
}

// The f structures receive what the adapter supports; the e structures, a separate chain, carry
// what gets enabled. The member flags hold the outcome and the rest of the device goes by them, so
// a feature needs its flag and its e field set together.
bool VulkanDevice::CreateLogicalDevice(bool debug, std::string &error) {
    auto f13 = vulkan::Tagged<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto f12 = vulkan::Tagged<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    auto f10 = vulkan::Tagged<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    f10.pNext = &f12;
    f12.pNext = &f13;
    table_.vkGetPhysicalDeviceFeatures2(physical_, &f10);

    uint32_t count = 0;
    std::vector<VkExtensionProperties> extensions;
    if (table_.vkEnumerateDeviceExtensionProperties(physical_, nullptr, &count, nullptr) == VK_SUCCESS) {
        extensions.resize(count);
        // VK_INCOMPLETE is positive, so a partly filled list is kept at the count written; an
        // error empties it.
        if (table_.vkEnumerateDeviceExtensionProperties(physical_, nullptr, &count, extensions.data()) < 0) count = 0;
        extensions.resize(count);
    }
    pushDescriptors_ = HasExtension(extensions, VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
    auto provoking = vulkan::Tagged<VkPhysicalDeviceProvokingVertexFeaturesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT);
    // A feature structure of an extension may be chained when the adapter offers that extension,
    // so this one gets a query of its own after the list is known.
    if (HasExtension(extensions, VK_EXT_PROVOKING_VERTEX_EXTENSION_NAME)) {
        auto query = vulkan::Tagged<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
        query.pNext = &provoking;
        table_.vkGetPhysicalDeviceFeatures2(physical_, &query);
        provokingVertexLast_ = provoking.provokingVertexLast == VK_TRUE;
    }

    auto e13 = vulkan::Tagged<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
    auto e12 = vulkan::Tagged<VkPhysicalDeviceVulkan12Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);
    auto e10 = vulkan::Tagged<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
    auto eProvoking = vulkan::Tagged<VkPhysicalDeviceProvokingVertexFeaturesEXT>(
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROVOKING_VERTEX_FEATURES_EXT);
    e10.pNext = &e12;
    e12.pNext = &e13;
    if (provokingVertexLast_) {
        e13.pNext = &eProvoking;
        eProvoking.provokingVertexLast = VK_TRUE;
    }
    // Bounds-checked buffer access is enabled in debug runs, and there if the adapter has it.
    robustBufferAccess_ = debug && f10.features.robustBufferAccess == VK_TRUE;
    fillModeNonSolid_ = f10.features.fillModeNonSolid == VK_TRUE;
    dualSrcBlend_ = f10.features.dualSrcBlend == VK_TRUE;
    samplerAnisotropy_ = f10.features.samplerAnisotropy == VK_TRUE;
    mirrorClampToEdge_ = f12.samplerMirrorClampToEdge == VK_TRUE;
    hostQueryReset_ = f12.hostQueryReset == VK_TRUE;
    demoteToHelper_ = f13.shaderDemoteToHelperInvocation == VK_TRUE;
    e10.features.robustBufferAccess = robustBufferAccess_ ? VK_TRUE : VK_FALSE;
    e10.features.fillModeNonSolid = fillModeNonSolid_ ? VK_TRUE : VK_FALSE;
    e10.features.dualSrcBlend = dualSrcBlend_ ? VK_TRUE : VK_FALSE;
    e10.features.samplerAnisotropy = samplerAnisotropy_ ? VK_TRUE : VK_FALSE;
    e12.samplerMirrorClampToEdge = mirrorClampToEdge_ ? VK_TRUE : VK_FALSE;
    e12.hostQueryReset = hostQueryReset_ ? VK_TRUE : VK_FALSE;
    e13.shaderDemoteToHelperInvocation = demoteToHelper_ ? VK_TRUE : VK_FALSE;
    // Set without a look at f13: a Vulkan 1.3 device must support both, and submission and
    // rendering here are built on them.
    e13.synchronization2 = VK_TRUE;
    e13.dynamicRendering = VK_TRUE;

    std::vector<const char *> enabled;
    if (surface_ != VK_NULL_HANDLE) enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (pushDescriptors_) enabled.push_back(VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME);
    if (provokingVertexLast_) enabled.push_back(VK_EXT_PROVOKING_VERTEX_EXTENSION_NAME);

    uint32_t familyCount = 0;
    table_.vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    table_.vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, families.data());

    // Two entries, because the graphics family may be asked for two queues.
    static const float kPriorities[2] = {1.0f, 1.0f};
    VkDeviceQueueCreateInfo queues[2] = {vulkan::Tagged<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO), vulkan::Tagged<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO)};
    uint32_t queueInfoCount = 1;
    queues[0].queueFamilyIndex = graphicsFamily_;
    queues[0].queueCount = 1;
    queues[0].pQueuePriorities = kPriorities;
    presentFamily_ = graphicsFamily_;
    graphicsQueueCount_ = 1;
    // Presentation gets its own queue where there is one: a second queue of the graphics family,
    // else the first other family able to present to the surface, else the graphics queue itself.
    // A graphics family with one queue beside a presenting family with four gives two create infos
    // of one queue each. Without a surface, or with the shared queue switched on, one queue does
    // everything.
    if (surface_ != VK_NULL_HANDLE && !SharedPresentQueue()) {
        if (graphicsFamily_ < familyCount && families[graphicsFamily_].queueCount >= 2) {
            queues[0].queueCount = 2;
            graphicsQueueCount_ = 2;
        } else {
            for (uint32_t i = 0; i < familyCount; ++i) {
                if (i == graphicsFamily_ || families[i].queueCount == 0) continue;
                VkBool32 presents = VK_FALSE;
                if (table_.vkGetPhysicalDeviceSurfaceSupportKHR != nullptr &&
                    table_.vkGetPhysicalDeviceSurfaceSupportKHR(physical_, i, surface_, &presents) == VK_SUCCESS &&
                    presents == VK_TRUE) {
                    presentFamily_ = i;
                    queues[1].queueFamilyIndex = i;
                    queues[1].queueCount = 1;
                    queues[1].pQueuePriorities = kPriorities;
                    queueInfoCount = 2;
                    break;
                }
            }
        }
    }

    auto info = vulkan::Tagged<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    info.pNext = &e10;
    info.queueCreateInfoCount = queueInfoCount;
    info.pQueueCreateInfos = queues;
    info.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
    info.ppEnabledExtensionNames = enabled.data();
    const VkResult result = table_.vkCreateDevice(physical_, &info, nullptr, &device_);
    if (result != VK_SUCCESS) {
        // A null handle makes the destructor skip all device teardown.
        device_ = VK_NULL_HANDLE;
        error = std::string("vkCreateDevice failed (") + ResultName(result) + ")";
        return false;
    }
    return true;
}

void VulkanDevice::QueryDeviceFacts() {
    auto driver = vulkan::Tagged<VkPhysicalDeviceDriverProperties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES);
    auto push = vulkan::Tagged<VkPhysicalDevicePushDescriptorPropertiesKHR>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PUSH_DESCRIPTOR_PROPERTIES_KHR);
    auto properties = vulkan::Tagged<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties.pNext = &driver;
    // The structure may be chained when the extension is there. LoadDeviceFunctions can still
    // clear pushDescriptors_, so this has to run after it.
    if (pushDescriptors_) driver.pNext = &push;
    table_.vkGetPhysicalDeviceProperties2(physical_, &properties);
    driverName_ = driver.driverName;
    driverInfo_ = driver.driverInfo;
    lavapipe_ = driver.driverID == VK_DRIVER_ID_MESA_LLVMPIPE;
    maxPushDescriptors_ = pushDescriptors_ ? push.maxPushDescriptors : 0;

    for (int i = 0; i < 12; ++i) {
        VkFormatProperties format{};
        table_.vkGetPhysicalDeviceFormatProperties(physical_, kQueriedFormats[i], &format);
        formatFeatures_[i] = format.optimalTilingFeatures;
    }
    // Stands when none of the candidates reports depth attachment support.
    depthFormat_ = VK_FORMAT_D32_SFLOAT;
    // D32_SFLOAT, X8_D24, D24_S8, D16 in that order of preference (indices into kQueriedFormats).
    for (int index : {8, 10, 9, 11}) {
        if ((formatFeatures_[index] & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0) {
            depthFormat_ = kQueriedFormats[index];
            break;
        }
    }
    // D24_S8 is the one candidate with a stencil part, and a layout transition of a combined
    // format has to name both aspects.
    depthAspect_ = depthFormat_ == VK_FORMAT_D24_UNORM_S8_UINT
                       ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                       : VK_IMAGE_ASPECT_DEPTH_BIT;
    // One flag for all three formats: a single one that cannot feed a vertex buffer turns it off.
    scaledVertexFormats_ = true;
    for (VkFormat format : {VK_FORMAT_R8G8B8A8_USCALED, VK_FORMAT_R16G16_SSCALED, VK_FORMAT_R16G16B16A16_SSCALED}) {
        VkFormatProperties properties{};
        table_.vkGetPhysicalDeviceFormatProperties(physical_, format, &properties);
        if ((properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) == 0) scaledVertexFormats_ = false;
    }
    // Never below 16: a device limit of 4 gives 16, one of 256 stays 256. Both are powers of two,
    // so the larger satisfies the smaller.
    uniformAlignment_ = std::max<VkDeviceSize>(16, limits_.minUniformBufferOffsetAlignment);
}

// A driver may refuse saved data, for example after an update, so a failed attempt is repeated
// with an empty cache. pipelineCacheLoaded_ tells whether the saved data was taken. If both
// attempts fail the handle is null, which Vulkan accepts when it creates pipelines, and saving is
// skipped.
void VulkanDevice::CreatePipelineCache() {
    pipelineCachePath_ = vulkan::PipelineCachePath();
    const std::vector<uint8_t> data = vulkan::LoadPipelineCache(pipelineCachePath_);
    auto info = vulkan::Tagged<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    info.initialDataSize = data.size();
    info.pInitialData = data.empty() ? nullptr : data.data();
    VkResult result = fn_.vkCreatePipelineCache(device_, &info, nullptr, &pipelineCache_);
    pipelineCacheLoaded_ = result == VK_SUCCESS && !data.empty();
    if (result != VK_SUCCESS && !data.empty()) {
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        result = fn_.vkCreatePipelineCache(device_, &info, nullptr, &pipelineCache_);
    }
    if (result != VK_SUCCESS) pipelineCache_ = VK_NULL_HANDLE;
}

void VulkanDevice::SavePipelineCacheFile() {
    if (pipelineCache_ == VK_NULL_HANDLE || pipelineCachePath_.empty()) return;
    size_t size = 0;
    if (fn_.vkGetPipelineCacheData(device_, pipelineCache_, &size, nullptr) != VK_SUCCESS || size == 0) return;
    std::vector<uint8_t> data(size);
    // The cache may have changed since its size was asked. VK_INCOMPLETE is not VK_SUCCESS, so a
    // cut-off cache is not written, and a shorter one is trimmed below.
    if (fn_.vkGetPipelineCacheData(device_, pipelineCache_, &size, data.data()) != VK_SUCCESS || size == 0) return;
    data.resize(size);
    vulkan::SavePipelineCache(pipelineCachePath_, data);
}

bool VulkanDevice::CreateFrameSlots(std::string &error) {
    for (FrameSlot &slot : frames_) {
        auto pool = vulkan::Tagged<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool.queueFamilyIndex = graphicsFamily_;
        auto fence = vulkan::Tagged<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        // BeginFrameIfNeeded waits on the slot's fence before the slot has ever been submitted.
        // Created unsignalled, it would block the first frame for good.
        fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        auto semaphore = vulkan::Tagged<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        if (fn_.vkCreateCommandPool(device_, &pool, nullptr, &slot.commandPool) != VK_SUCCESS ||
            fn_.vkCreateFence(device_, &fence, nullptr, &slot.fence) != VK_SUCCESS ||
            fn_.vkCreateSemaphore(device_, &semaphore, nullptr, &slot.acquireSemaphore) != VK_SUCCESS) {
            error = "cannot create the per-frame command pools and fences";
            return false;
        }
    }
    // This fence starts unsignalled, unlike those of the slots, because SubmitAndWait gives it to
    // a submission before it waits on it.
    auto fence = vulkan::Tagged<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    if (fn_.vkCreateFence(device_, &fence, nullptr, &waitFence_) != VK_SUCCESS) {
        waitFence_ = VK_NULL_HANDLE;
        error = "cannot create a fence";
        return false;
    }
    return true;
}

void VulkanDevice::CreateTimerPools() {
    uint32_t familyCount = 0;
    table_.vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    table_.vkGetPhysicalDeviceQueueFamilyProperties(physical_, &familyCount, families.data());
    const uint32_t bits = graphicsFamily_ < familyCount ? families[graphicsFamily_].timestampValidBits : 0;
    // No valid bits means the graphics queue cannot write timestamps; neither pool is made then.
    if (bits == 0 || limits_.timestampPeriod <= 0.0f) return;
    timestampPeriod_ = limits_.timestampPeriod;
    // The counter wraps at its valid width: 36 bits give the mask 0xFFFFFFFFF. A shift by 64 is
    // undefined, hence the separate case.
    timestampMask_ = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
    auto info = vulkan::Tagged<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = 16;
    // The two pools stand apart: a refused timer pool still leaves timestamps.
    if (fn_.vkCreateQueryPool(device_, &info, nullptr, &timerPool_) != VK_SUCCESS) timerPool_ = VK_NULL_HANDLE;
    // Without resets from the host the timestamp pool is not made, and queries of the timer pool
    // need a reset command before their first use.
    if (!hostQueryReset_) return;
    if (timerPool_ != VK_NULL_HANDLE) fn_.vkResetQueryPool(device_, timerPool_, 0, 16);
    info.queryCount = 4096;
    if (fn_.vkCreateQueryPool(device_, &info, nullptr, &timestampPool_) != VK_SUCCESS) {
        timestampPool_ = VK_NULL_HANDLE;
        return;
    }
    // New queries are in an undefined state until they have been reset.
    fn_.vkResetQueryPool(device_, timestampPool_, 0, 4096);
}

void VulkanDevice::FillDescription() {
    description_.api = "Vulkan";
    description_.adapter = adapterProperties_.deviceName;
    description_.vendor = VendorName(adapterProperties_.vendorID);
    // Name and info are joined with a space, either one alone is used as it is, and the raw
    // version number stands in when both are empty.
    std::string driver = driverName_;
    if (!driverInfo_.empty()) {
        if (!driver.empty()) driver += " ";
        driver += driverInfo_;
    } else if (driver.empty()) {
        driver = std::to_string(adapterProperties_.driverVersion);
    }
    description_.driver = driver;
    description_.version = "1.3 (device " + VersionText(adapterProperties_.apiVersion) + ")";
    description_.software = adapterProperties_.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    caps_.target = ShaderTarget::Vulkan;
    caps_.options.demoteDiscard = demoteToHelper_;
    caps_.textureSwizzle = true;
    caps_.dualSourceBlend = dualSrcBlend_;
    caps_.nonSolidFill = fillModeNonSolid_;
    caps_.maxTextureSize = limits_.maxImageDimension2D;
    // Held to the engine's own limit too, however many attachments the adapter takes.
    caps_.maxColorTargets = std::min<uint32_t>(limits_.maxColorAttachments, kMaxColorTargets);
}

bool VulkanDevice::CreateDefaultObjects(std::string &error) {
    SamplerInfo nearest;
    nearest.minFilter = 0;
    nearest.magFilter = 0;
    nearest.mipFilter = 0;
    nearest.wrapS = 1;
    nearest.wrapT = 1;
    nearest.maxAnisotropy = 1;
    defaultSampler_ = GetSampler(nearest);
    TextureInfo info;
    info.width = 1;
    info.height = 1;
    info.levels = 1;
    info.format = PixelFormat::Rgba8;
    const uint8_t black[4] = {0, 0, 0, 255};
    defaultTexture_ = CreateTexture(info, black);
    // Start-up fails if either is missing, so later code can count on both.
    if (defaultSampler_ == VK_NULL_HANDLE || defaultTexture_ == 0) {
        error = "internal objects: the default texture or sampler could not be created";
        return false;
    }
    return true;
}

bool VulkanDevice::CreateInternalProgram(std::string &error) {
    CrossCompiledProgram program;
    if (!CrossCompileProgram(kInternalVertexSource, kInternalFragmentSource, ShaderTarget::Vulkan, program,
                             caps_.options)) {
        error = "internal shaders: " + program.log;
        return false;
    }
    std::string text;
    internalProgram_ = CreateProgram(program, text);
    if (internalProgram_ == 0) {
        error = "internal objects: " + text;
        return false;
    }
    // Offsets are looked up by name, so the shader compiler is free to order the block.
    // internalOffsets_ follows this array: 0 region, 1 control, 2 limit, 3 fill. A name not found
    // fails start-up, as its offset would otherwise be unset.
    const char *names[4] = {"region", "control", "limit", "fill"};
    for (int i = 0; i < 4; ++i) {
        bool found = false;
        for (const ShaderUniform &uniform : program.uniforms) {
            if (uniform.name == names[i]) {
                internalOffsets_[i] = uniform.offset;
                found = true;
            }
        }
        if (!found) {
            error = "internal program: uniform block reflection is incomplete";
            return false;
        }
    }
    return true;
}

// The order is fixed by what each step takes: library, instance, surface, adapter, logical device,
// its functions, then everything that calls through fn_. On false, what was made so far stays in
// the members for the destructor to release.
bool VulkanDevice::Initialize(const DeviceCreateInfo &info, std::string &error) {
    debug_ = info.debug;
    if (!vulkan::OpenLibrary(table_, error)) return false;
    window_ = info.window;
    requestedWidth_ = info.width;
    requestedHeight_ = info.height;

    vulkan::InstanceSetup setup;
    if (!vulkan::CreateVulkanInstance(table_, info.debug, window_ != nullptr, setup, error)) return false;
    instance_ = setup.instance;
    validation_ = setup.validation;
    if (setup.debugUtils && table_.vkCreateDebugUtilsMessengerEXT != nullptr) {
        auto messenger = vulkan::Tagged<VkDebugUtilsMessengerCreateInfoEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
        messenger.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        messenger.pfnUserCallback = &VulkanDevice::DebugMessage;
        if (table_.vkCreateDebugUtilsMessengerEXT(instance_, &messenger, nullptr, &messenger_) != VK_SUCCESS)
            messenger_ = VK_NULL_HANDLE;
    }
    if (info.debug && !setup.validation) Log("debug requested, but VK_LAYER_KHRONOS_validation is not installed");

    // The surface comes first because the adapter choice and the search for a present queue both
    // take it.
    if (window_ != nullptr) {
        // GLFW makes this platform's surface for the window, as the Win32 surface call would on Windows.
        const VkResult result =
            glfwCreateWindowSurface(instance_, static_cast<GLFWwindow *>(window_), nullptr, &surface_);
        if (result != VK_SUCCESS) {
            surface_ = VK_NULL_HANDLE;
            error = std::string("glfwCreateWindowSurface failed (") + ResultName(result) + ")";
            return false;
        }
    }

    vulkan::Adapter adapter;
    if (!vulkan::PickAdapter(table_, instance_, surface_, surface_ != VK_NULL_HANDLE, true, adapter, error))
        return false;
    physical_ = adapter.device;
    graphicsFamily_ = adapter.queueFamily;
    adapterProperties_ = adapter.properties;
    limits_ = adapter.properties.limits;

    if (!CreateLogicalDevice(info.debug, error)) return false;
    if (!LoadDeviceFunctions(error)) {
        // The destructor tears the device down through fn_, which is incomplete at this point. The
        // device is destroyed here through a pointer fetched for the purpose, and the null handle
        // keeps the destructor away from it.
        const auto destroy =
            reinterpret_cast<PFN_vkDestroyDevice>(table_.vkGetDeviceProcAddr(device_, "vkDestroyDevice"));
        if (destroy != nullptr) destroy(device_, nullptr);
        device_ = VK_NULL_HANDLE;
        return false;
    }
    fn_.vkGetDeviceQueue(device_, graphicsFamily_, 0, &graphicsQueue_);
    // Mirrors the queues requested in CreateLogicalDevice: index 1 of the graphics family, index 0
    // of another family, or one handle for both uses. In the last case submitting and presenting
    // share a queue, which Vulkan does not let two threads use at once.
    if (graphicsQueueCount_ == 2)
        fn_.vkGetDeviceQueue(device_, graphicsFamily_, 1, &presentQueue_);
    else if (presentFamily_ != graphicsFamily_)
        fn_.vkGetDeviceQueue(device_, presentFamily_, 0, &presentQueue_);
    else
        presentQueue_ = graphicsQueue_;

    QueryDeviceFacts();
    VkPhysicalDeviceMemoryProperties memory{};
    table_.vkGetPhysicalDeviceMemoryProperties(physical_, &memory);
    // Our own small allocator stands in for the usual library; main thread only, so it takes no lock.
    allocator_.Initialize(&fn_, device_, memory, limits_);
    CreatePipelineCache();
    if (!CreateFrameSlots(error)) return false;
    CreateTimerPools();
    // Has to come before the internal program, which is compiled with the options set in caps_
    // here.
    FillDescription();
    if (!CreateDefaultObjects(error)) return false;
    if (!CreateInternalProgram(error)) return false;
    if (!EnsureQuadIndices(49152)) {
        error = "cannot create the quad index buffer";
        return false;
    }
    if (surface_ != VK_NULL_HANDLE) {
        // A swap chain that cannot be made yet (a minimised window) is retried later.
        QueryPresentModes();
        wantedPresentMode_ = ChooseMode(info.vsync ? 1 : 0, !info.vsync);
        if (!CreateSwapchain()) swapchainStale_ = true;
    }
    // Check records a loss without stopping its caller, so a step above may have carried on past
    // one. This last test keeps a lost device from being reported as ready.
    if (deviceLost_) {
        error = "the Vulkan device was lost";
        return false;
    }
    return true;
}

// Buffers allocated in earlier rounds are handed out again, since resetting the slot's pool makes
// them recordable: a slot that used three last time allocates from the fourth on. A failed
// allocation is treated as a lost device. A failed begin returns null, yet the buffer counts as
// used until the next reset.
VkCommandBuffer VulkanDevice::NextCommandBuffer(FrameSlot &slot) {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    if (slot.commandBuffersUsed < slot.commandBuffers.size()) {
        cmd = slot.commandBuffers[slot.commandBuffersUsed];
    } else {
        auto info = vulkan::Tagged<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        info.commandPool = slot.commandPool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        const VkResult result = fn_.vkAllocateCommandBuffers(device_, &info, &cmd);
        if (result != VK_SUCCESS || cmd == VK_NULL_HANDLE) {
            if (result != VK_SUCCESS) Check(result, "vkAllocateCommandBuffers");
            deviceLost_ = true;
            return VK_NULL_HANDLE;
        }
        slot.commandBuffers.push_back(cmd);
    }
    ++slot.commandBuffersUsed;
    auto begin = vulkan::Tagged<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (!Check(fn_.vkBeginCommandBuffer(cmd, &begin), "vkBeginCommandBuffer")) return VK_NULL_HANDLE;
    return cmd;
}

// Opens the frame on first use and returns the command buffer already recording if there is one.
// The result is null when the device is lost or the frame cannot be opened, so it has to be tested
// before recording.
VkCommandBuffer VulkanDevice::Main() {
    if (deviceLost_) return VK_NULL_HANDLE;
    BeginFrameIfNeeded();
    if (deviceLost_ || !frameBegun_) return VK_NULL_HANDLE;
    // SubmitOnPace looks at this flag; Submit clears it again.
    mainUsed_ = true;
    if (mainRecording_) return mainCommands_;
    mainCommands_ = NextCommandBuffer(frames_[frameIndex_]);
    mainRecording_ = mainCommands_ != VK_NULL_HANDLE;
    return mainCommands_;
}

// A second command buffer that Submit places ahead of the main one. Copies are not allowed inside
// a rendering, so an upload that comes up in the middle of one is recorded here and still runs
// before the draws. Setup work does not set mainUsed_, so by itself it does not trigger a paced
// submission.
VkCommandBuffer VulkanDevice::Setup() {
    if (deviceLost_) return VK_NULL_HANDLE;
    BeginFrameIfNeeded();
    if (deviceLost_ || !frameBegun_) return VK_NULL_HANDLE;
    if (setupRecording_) return setupCommands_;
    setupCommands_ = NextCommandBuffer(frames_[frameIndex_]);
    setupRecording_ = setupCommands_ != VK_NULL_HANDLE;
    if (setupRecording_) {
        setupWroteBuffers_ = false;
        // Copies into buffers wait for draws of earlier submissions that read them.
        setupBatch_.srcStages |= VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT;
        setupBatch_.dstStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    }
    return setupCommands_;
}

// Frees at once, without the deferred garbage, so the GPU must be done with the chunk.
void VulkanDevice::DestroyChunk(RingChunk &chunk) {
    allocator_.DestroyBuffer(chunk.buffer, chunk.allocation);
    chunk = RingChunk{};
}

// The GPU must have finished the slot's work, as a pool with pending command buffers may not be
// reset. Staging buffers are freed; command buffers, ring chunks and descriptor pools are kept and
// rewound for the next round.
void VulkanDevice::ResetSlotForReuse(FrameSlot &slot) {
    for (RingChunk &chunk : slot.stagingBuffers) DestroyChunk(chunk);
    slot.stagingBuffers.clear();
    Check(fn_.vkResetCommandPool(device_, slot.commandPool, 0), "vkResetCommandPool");
    slot.commandBuffersUsed = 0;
    slot.ringIndex = 0;
    slot.ringOffset = 0;
    slot.ringBytes = 0;
    for (VkDescriptorPool pool : slot.descriptorPools) fn_.vkResetDescriptorPool(device_, pool, 0);
    slot.descriptorPoolIndex = 0;
}

// Waits for the slot's previous submission, then resets the fence, destroys what was released into
// the slot and rewinds it. On failure the frame stays closed and the next call tries again, so
// callers test frameBegun_ afterwards.
void VulkanDevice::BeginFrameIfNeeded() {
    if (frameBegun_) return;
    FrameSlot &slot = frames_[frameIndex_];
    // A lost device runs nothing more, so its slots are freed and reused without waiting.
    if (!deviceLost_) {
        const bool waited = Check(fn_.vkWaitForFences(device_, 1, &slot.fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
        // A wait that failed on a live device may leave the slot's work running: freeing it now would free under the GPU.
        if (!waited && !deviceLost_) return;
    }
    // A fence left signalled would be handed to the next submission so: the frame stays closed until it resets.
    if (!Check(fn_.vkResetFences(device_, 1, &slot.fence), "vkResetFences") && !deviceLost_) return;
    Collect(slot.garbage);
    ResetSlotForReuse(slot);
    ++frameCounter_;
    frameBegun_ = true;
}

// Bindings and dynamic state do not carry over into another command buffer. A memo kept across a
// submission would let later code skip a bind the new buffer still needs.
void VulkanDevice::ForgetCommandBufferState() {
    memo_ = CommandBufferMemo{};
    boundProgram_ = nullptr;
    boundDescriptors_.clear();
}

void VulkanDevice::EndRendering() {
    // A command buffer cannot be ended inside a rendering, so Submit calls this first; with none
    // active it does nothing.
    if (!renderingActive_) return;
    if (mainRecording_) fn_.vkCmdEndRendering(mainCommands_);
    renderingActive_ = false;
}

// Closes both command buffers, flushes host writes and submits setup before main. The frame itself
// stays open: a caller that ends it clears frameBegun_ and moves to the next slot. False means
// nothing was submitted because a buffer failed to end, or the queue refused the work.
bool VulkanDevice::Submit(VkFence fence, VkSemaphore signalSemaphore) {
    EndRendering();
    VkCommandBufferSubmitInfo buffers[2] = {vulkan::Tagged<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO), vulkan::Tagged<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO)};
    uint32_t bufferCount = 0;
    bool ended = true;
    if (setupRecording_) {
        // The closing barrier makes copied bytes visible to index and vertex fetch and to later
        // copies. It is recorded at the end of setup, so the draws of the main buffer, next in
        // submission order, wait for it.
        if (setupWroteBuffers_) {
            setupBatch_.srcStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            setupBatch_.srcAccess |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
            setupBatch_.dstStages |= VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT |
                                     VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            setupBatch_.dstAccess |= VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT |
                                     VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
        }
        Flush(setupCommands_, setupBatch_);
        ended = Check(fn_.vkEndCommandBuffer(setupCommands_), "vkEndCommandBuffer") && ended;
        buffers[bufferCount++].commandBuffer = setupCommands_;
        setupRecording_ = false;
        setupWroteBuffers_ = false;
    }
    setupBatch_ = BarrierBatch{};
    if (mainRecording_) {
        Flush(mainCommands_, mainBatch_);
        // The call stands left of the &&, so this buffer is ended even when the setup one failed.
        // Either failure then cancels the submission.
        ended = Check(fn_.vkEndCommandBuffer(mainCommands_), "vkEndCommandBuffer") && ended;
        buffers[bufferCount++].commandBuffer = mainCommands_;
        mainRecording_ = false;
    }
    mainBatch_ = BarrierBatch{};
    if (!ended) return false;

    FrameSlot &slot = frames_[frameIndex_];
    // Chunks before the current one are flushed whole, the current one up to its write position:
    // with ringIndex 2 and ringOffset 4096, chunks 0 and 1 go in full and chunk 2 for 4096 bytes.
    // Submission makes flushed host writes visible to the device, so this must come before the
    // queue call.
    for (uint64_t i = 0; i < slot.ringChunks.size() && i <= slot.ringIndex; ++i) {
        const RingChunk &chunk = slot.ringChunks[i];
        allocator_.Flush(chunk.allocation, 0, i == slot.ringIndex ? slot.ringOffset : chunk.size);
    }
    for (const RingChunk &chunk : slot.stagingBuffers) allocator_.Flush(chunk.allocation, 0, chunk.size);

    // Runs for an empty submission as well, so the epoch, the pacing clock and the forgotten state
    // move on in the same way on both paths.
    const auto counted = [this] {
        ++submitEpoch_;
        lastSubmitTime_ = std::chrono::steady_clock::now();
        mainUsed_ = false;
        ForgetCommandBufferState();
    };
    // The queue is left alone when there is nothing to run, signal or wait for. A pending acquire
    // rules this out, because its semaphore still has to be waited on.
    if (bufferCount == 0 && signalSemaphore == VK_NULL_HANDLE && fence == VK_NULL_HANDLE && !acquireWaitPending_) {
        counted();
        return true;
    }
    auto signal = vulkan::Tagged<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    signal.semaphore = signalSemaphore;
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    auto wait = vulkan::Tagged<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    wait.semaphore = acquiredSemaphore_;
    // Colour output and transfers wait for the acquired image; earlier stages may start before it
    // is available.
    wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    const bool waits = acquireWaitPending_ && acquiredSemaphore_ != VK_NULL_HANDLE;
    // Each signal of a binary semaphore can be waited on once, so the first submission after an
    // acquire takes the wait and later ones go without.
    acquireWaitPending_ = false;
    auto submit = vulkan::Tagged<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.waitSemaphoreInfoCount = waits ? 1 : 0;
    submit.pWaitSemaphoreInfos = &wait;
    submit.commandBufferInfoCount = bufferCount;
    submit.pCommandBufferInfos = buffers;
    submit.signalSemaphoreInfoCount = signalSemaphore != VK_NULL_HANDLE ? 1 : 0;
    submit.pSignalSemaphoreInfos = &signal;
    const bool anything = bufferCount > 0 || signalSemaphore != VK_NULL_HANDLE || waits;
    // A software device's present puts its own submission on this queue and
    // waits for it: work queued between a frame's last submission and its
    // present would run first and hold that present back, and the next
    // frame's present would follow at once, so frames were shown in pairs.
    if (anything && description_.software) WaitPresentIdle();
    VkResult result;
    {
        // Vulkan requires a queue to be used by one thread at a time; the lock covers just the
        // call.
        std::lock_guard<std::mutex> lock(queueMutex_);
        // With a fence alone no submit info is passed, and the fence signals once the earlier work
        // on the queue is done.
        result = fn_.vkQueueSubmit2(graphicsQueue_, anything ? 1 : 0, anything ? &submit : nullptr, fence);
    }
    if (StatsEnabled()) ++statSubmits_;
    counted();
    return Check(result, "vkQueueSubmit2");
}

// Blocks until everything submitted to the graphics queue is finished, which is why the garbage of
// all slots can go, not just the current one's. The frame stays open on a rewound slot. The slot's
// own fence is not involved and remains ready for the submission that ends the frame.
bool VulkanDevice::SubmitAndWait() {
    if (deviceLost_) return false;
    BeginFrameIfNeeded();
    if (!frameBegun_) return false;
    if (!Submit(waitFence_, VK_NULL_HANDLE)) return false;
    if (!Check(fn_.vkWaitForFences(device_, 1, &waitFence_, VK_TRUE, UINT64_MAX), "vkWaitForFences")) return false;
    // Reset straight away, because the next call submits with this fence and needs it unsignalled.
    if (!Check(fn_.vkResetFences(device_, 1, &waitFence_), "vkResetFences")) return false;
    for (FrameSlot &slot : frames_) Collect(slot.garbage);
    ResetSlotForReuse(frames_[frameIndex_]);
    ++frameCounter_;
    return true;
}

// A frame that has written too many ring bytes is ended early, so that its slot can be reclaimed
// and the next one used. A smaller frame gets the chance of a paced submission, outside a
// rendering.
void VulkanDevice::MaybeEndLargeFrame() {
    if (deviceLost_ || !frameBegun_) return;
    FrameSlot &slot = frames_[frameIndex_];
    if (slot.ringBytes > kLargeFrameBytes) {
        // If the submission fails, the slot's fence would never signal and a later wait on it
        // would hang. Marking the device lost makes BeginFrameIfNeeded skip that wait.
        if (!Submit(slot.fence, VK_NULL_HANDLE)) deviceLost_ = true;
        frameBegun_ = false;
        frameIndex_ = (frameIndex_ + 1) % kFrameSlots;
        return;
    }
    if (!renderingActive_) SubmitOnPace();
}

// Hands the work recorded so far to the queue once the pace's interval has
// passed; only between renderings, as a rendering cut in two is drawn in two.
void VulkanDevice::SubmitOnPace() {
    // An interval of 0 switches pacing off. The submission carries no fence, so the frame and its
    // slot stay open; the fence of the frame's last submission covers this work too.
    if (submitInterval_ > 0 && mainUsed_ && !deviceLost_ &&
        std::chrono::steady_clock::now() - lastSubmitTime_ >= std::chrono::nanoseconds(submitInterval_))
        Submit(VK_NULL_HANDLE, VK_NULL_HANDLE);
}

// Destroys at once, so the GPU must have finished with everything in the batch. Views go before
// their images, and pipelines and update templates before the layouts they were made with. The
// batch is emptied at the end, so a second call frees nothing twice.
void VulkanDevice::Collect(Garbage &garbage) {
    if (device_ == VK_NULL_HANDLE) return;
    for (VkPipeline pipeline : garbage.pipelines) fn_.vkDestroyPipeline(device_, pipeline, nullptr);
    for (VkImageView view : garbage.views) fn_.vkDestroyImageView(device_, view, nullptr);
    for (auto &[image, memory] : garbage.images) allocator_.DestroyImage(image, memory);
    for (auto &[buffer, memory] : garbage.buffers) allocator_.DestroyBuffer(buffer, memory);
    for (VkShaderModule module : garbage.shaderModules) fn_.vkDestroyShaderModule(device_, module, nullptr);
    for (VkDescriptorUpdateTemplate t : garbage.templates) fn_.vkDestroyDescriptorUpdateTemplate(device_, t, nullptr);
    for (VkPipelineLayout layout : garbage.pipelineLayouts) fn_.vkDestroyPipelineLayout(device_, layout, nullptr);
    for (VkDescriptorSetLayout layout : garbage.setLayouts) fn_.vkDestroyDescriptorSetLayout(device_, layout, nullptr);
    garbage = Garbage{};
}

void VulkanDevice::Finish() {
    if (!deviceLost_) SubmitAndWait();
}

// The present thread stops first, since waiting for an idle device requires that no other thread
// uses its queues. After the wait the objects can be destroyed without fences. Most handles are
// tested one by one, because a failed Initialize also ends here with part of them null.
VulkanDevice::~VulkanDevice() {
    StopPresentThread();
    if (device_ != VK_NULL_HANDLE) {
        fn_.vkDeviceWaitIdle(device_);
        Garbage all;
        for (VulkanTexture &texture : textures_.records)
            if (texture.alive) ReleaseTexture(texture, all);
        for (VulkanBuffer &buffer : buffers_.records) {
            if (!buffer.alive) continue;
            all.buffers.emplace_back(buffer.buffer, buffer.memory);
            buffer = VulkanBuffer{};
        }
        for (VulkanProgram &program : programs_.records) {
            if (!program.alive) continue;
            all.shaderModules.push_back(program.vertexModule);
            all.shaderModules.push_back(program.fragmentModule);
            // The template is the one part of a live program that may be absent.
            if (program.updateTemplate != VK_NULL_HANDLE) all.templates.push_back(program.updateTemplate);
            all.setLayouts.push_back(program.setLayout);
            all.pipelineLayouts.push_back(program.pipelineLayout);
            program = VulkanProgram{};
        }
        for (auto &[key, pipeline] : pipelines_)
            if (pipeline != VK_NULL_HANDLE) all.pipelines.push_back(pipeline);
        pipelines_.clear();
        if (quadIndexBuffer_ != VK_NULL_HANDLE) all.buffers.emplace_back(quadIndexBuffer_, quadIndexMemory_);
        quadIndexBuffer_ = VK_NULL_HANDLE;
        quadIndexMemory_ = nullptr;
        Collect(all);
        // The back buffer and its depth go to a slot's garbage, collected below.
        if (readback_.buffer != VK_NULL_HANDLE) DestroyChunk(readback_);
        if (hostFrame_.buffer != VK_NULL_HANDLE) DestroyChunk(hostFrame_);
        DestroySwapchainImages();
        DestroyBackbuffer();
        if (swapchain_ != VK_NULL_HANDLE) fn_.vkDestroySwapchainKHR(device_, swapchain_, nullptr);
        swapchain_ = VK_NULL_HANDLE;
        // The semaphores outlive the swap chain, whose presents wait on them.
        for (VkSemaphore semaphore : renderFinished_) fn_.vkDestroySemaphore(device_, semaphore, nullptr);
        renderFinished_.clear();

        for (FrameSlot &slot : frames_) {
            Collect(slot.garbage);
            for (RingChunk &chunk : slot.ringChunks) DestroyChunk(chunk);
            for (RingChunk &chunk : slot.stagingBuffers) DestroyChunk(chunk);
            for (VkDescriptorPool pool : slot.descriptorPools) fn_.vkDestroyDescriptorPool(device_, pool, nullptr);
            if (slot.commandPool != VK_NULL_HANDLE) fn_.vkDestroyCommandPool(device_, slot.commandPool, nullptr);
            if (slot.fence != VK_NULL_HANDLE) fn_.vkDestroyFence(device_, slot.fence, nullptr);
            if (slot.acquireSemaphore != VK_NULL_HANDLE)
                fn_.vkDestroySemaphore(device_, slot.acquireSemaphore, nullptr);
            // Blanks the slot, so no handle to a destroyed object stays behind.
            slot = FrameSlot{};
        }
        for (auto &[key, sampler] : samplers_) fn_.vkDestroySampler(device_, sampler, nullptr);
        samplers_.clear();
        if (waitFence_ != VK_NULL_HANDLE) fn_.vkDestroyFence(device_, waitFence_, nullptr);
        if (timerPool_ != VK_NULL_HANDLE) fn_.vkDestroyQueryPool(device_, timerPool_, nullptr);
        if (timestampPool_ != VK_NULL_HANDLE) fn_.vkDestroyQueryPool(device_, timestampPool_, nullptr);
        // The data is read back from the driver, so this needs the cache and the device still
        // alive.
        SavePipelineCacheFile();
        if (pipelineCache_ != VK_NULL_HANDLE) fn_.vkDestroyPipelineCache(device_, pipelineCache_, nullptr);
        // Frees the memory blocks once the buffers and images in them are gone, and before the
        // device that owns the memory.
        allocator_.Shutdown();
        fn_.vkDestroyDevice(device_, nullptr);
        device_ = VK_NULL_HANDLE;
    }
    if (instance_ != VK_NULL_HANDLE) {
        // The surface belongs to the instance and has to outlive the swap chain made for it, so it
        // goes here. The messenger follows late, which lets it still report on the device teardown
        // above.
        if (surface_ != VK_NULL_HANDLE && table_.vkDestroySurfaceKHR != nullptr)
            table_.vkDestroySurfaceKHR(instance_, surface_, nullptr);
        if (messenger_ != VK_NULL_HANDLE && table_.vkDestroyDebugUtilsMessengerEXT != nullptr)
            table_.vkDestroyDebugUtilsMessengerEXT(instance_, messenger_, nullptr);
        table_.vkDestroyInstance(instance_, nullptr);
        instance_ = VK_NULL_HANDLE;
    }
    // Last of all, because the pointers in table_ lead into the library.
    vulkan::CloseLibrary(table_);
}

// On failure the unique_ptr runs the destructor, which releases what Initialize had made. The
// caller gets null and an error text that is never empty.
std::unique_ptr<Device> CreateVulkanDevice(const DeviceCreateInfo &info, std::string &error) {
    auto device = std::make_unique<VulkanDevice>();
    if (!device->Initialize(info, error)) {
        if (error.empty()) error = "Vulkan initialization failed";
        return nullptr;
    }
    return device;
}

}  // namespace infra::rhi
