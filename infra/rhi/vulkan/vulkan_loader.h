// The Vulkan loader opened at run time, the instance and the adapter choice.
// No Vulkan library is linked: every entry point comes through
// vkGetInstanceProcAddr of the loader opened by name.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>

namespace infra::rhi::vulkan {

// A Vulkan record zeroed apart from its type tag.
template <typename T>
T Tagged(VkStructureType type) {
    T record{};
    record.sType = type;
    return record;
}

// The instance-level entry points; the device keeps its own table beside it.
struct Functions {
    void *library = nullptr;
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;

    PFN_vkCreateInstance vkCreateInstance = nullptr;
    PFN_vkEnumerateInstanceExtensionProperties vkEnumerateInstanceExtensionProperties = nullptr;
    PFN_vkEnumerateInstanceLayerProperties vkEnumerateInstanceLayerProperties = nullptr;
    PFN_vkEnumerateInstanceVersion vkEnumerateInstanceVersion = nullptr;  // may stay null

    PFN_vkDestroyInstance vkDestroyInstance = nullptr;
    PFN_vkEnumeratePhysicalDevices vkEnumeratePhysicalDevices = nullptr;
    PFN_vkGetPhysicalDeviceProperties vkGetPhysicalDeviceProperties = nullptr;
    PFN_vkGetPhysicalDeviceProperties2 vkGetPhysicalDeviceProperties2 = nullptr;
    PFN_vkGetPhysicalDeviceFeatures2 vkGetPhysicalDeviceFeatures2 = nullptr;
    PFN_vkGetPhysicalDeviceQueueFamilyProperties vkGetPhysicalDeviceQueueFamilyProperties = nullptr;
    PFN_vkGetPhysicalDeviceFormatProperties vkGetPhysicalDeviceFormatProperties = nullptr;
    PFN_vkGetPhysicalDeviceMemoryProperties vkGetPhysicalDeviceMemoryProperties = nullptr;
    PFN_vkEnumerateDeviceExtensionProperties vkEnumerateDeviceExtensionProperties = nullptr;
    PFN_vkCreateDevice vkCreateDevice = nullptr;
    PFN_vkGetDeviceProcAddr vkGetDeviceProcAddr = nullptr;
    PFN_vkDestroySurfaceKHR vkDestroySurfaceKHR = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceSupportKHR vkGetPhysicalDeviceSurfaceSupportKHR = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR vkGetPhysicalDeviceSurfaceCapabilitiesKHR = nullptr;
    PFN_vkGetPhysicalDeviceSurfaceFormatsKHR vkGetPhysicalDeviceSurfaceFormatsKHR = nullptr;
    PFN_vkGetPhysicalDeviceSurfacePresentModesKHR vkGetPhysicalDeviceSurfacePresentModesKHR = nullptr;
    PFN_vkCreateDebugUtilsMessengerEXT vkCreateDebugUtilsMessengerEXT = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT vkDestroyDebugUtilsMessengerEXT = nullptr;
};

struct InstanceSetup {
    VkInstance instance = VK_NULL_HANDLE;
    bool surface = false;     // the window-system surface extensions are enabled
    bool validation = false;  // VK_LAYER_KHRONOS_validation is enabled
    bool debugUtils = false;  // VK_EXT_debug_utils is enabled
};

struct Adapter {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties = {};
    uint32_t queueFamily = UINT32_MAX;
    int32_t score = -1;
    bool software = false;  // a CPU implementation
};

// Scores of the device types; the highest usable one wins, the first listed among equals.
int32_t AdapterScore(VkPhysicalDeviceType type);

// The loader's file name on this platform, as the texts name it.
constexpr const char *kLoaderName = "libvulkan.so.1";

bool OpenLibrary(Functions &table, std::string &error);
// Frees the loader module and empties the table.
void CloseLibrary(Functions &table);
bool CreateVulkanInstance(Functions &table, bool debug, bool requireSurface, InstanceSetup &setup, std::string &error);
bool PickAdapter(const Functions &table, VkInstance instance, VkSurfaceKHR surface, bool requirePresent,
                 bool allowSoftware, Adapter &adapter, std::string &error);

// "major.minor.patch" of a packed Vulkan version.
std::string VersionText(uint32_t version);
// "VK_ERROR_DEVICE_LOST" and the like; "VkResult error" for the rest.
const char *ResultName(VkResult result);

// ZELMORAN_VULKAN_ALLOW_SOFTWARE, read at each call: CPU devices count as usable.
bool SoftwareDevicesAllowed();

}  // namespace infra::rhi::vulkan
