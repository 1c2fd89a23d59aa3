/*
 * Finds out whether Vulkan can be used and sets it up as far as a chosen physical device, with
 * each failure given as false plus a readable text. The steps build on one another: OpenLibrary
 * fills the global entry points of a Functions table, CreateVulkanInstance calls them and adds the
 * instance-level ones, and PickAdapter works through those. ProbeVulkan runs the whole chain once
 * without a surface and undoes it again. The table has to outlive the instance, because
 * CloseLibrary wipes the pointer needed to destroy it.
 */
#include "infra/rhi/vulkan/vulkan_loader.h"

#include "infra/rhi/native_graphics.h"
#include "infra/rhi/vulkan/vulkan_probe.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace infra::rhi::vulkan {

namespace {

// Packed versions compare as plain integers while the variant is 0: 1.2.200 is below this value,
// 1.3.0 and 1.3.5 are not. The same bound is applied to the loader, requested for the instance and
// applied to each device.
constexpr uint32_t kRequiredVersion = VK_MAKE_API_VERSION(0, 1, 3, 0);

// T is deduced from the slot, so the cast follows the field's declared type. Nothing ties the name
// string to that type, so the two must be kept in step by hand. A name the loader cannot resolve
// leaves the slot null.
template <typename T>
void Fetch(const Functions &table, VkInstance instance, T &slot, const char *name) {
    slot = reinterpret_cast<T>(table.vkGetInstanceProcAddr(instance, name));
}

// Exact, case-sensitive match. An empty list, which is also what a failed enumeration leaves
// behind, gives false.
bool HasExtension(const std::vector<VkExtensionProperties> &list, const char *name) {
    for (const VkExtensionProperties &e : list)
        if (std::strcmp(e.extensionName, name) == 0) return true;
    return false;
}

// The window system's surface extensions as GLFW names them; empty while
// GLFW is not initialised. GLFW's error callback is kept quiet meanwhile.
std::vector<const char *> WindowSurfaceExtensions() {
    GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
    uint32_t count = 0;
    const char **names = glfwGetRequiredInstanceExtensions(&count);
    // Reading the error also clears it, so a failure in this query does not turn up in a later,
    // unrelated glfwGetError.
    glfwGetError(nullptr);
    glfwSetErrorCallback(previous);
    std::vector<const char *> out;
    // Copies the pointers, not the strings. GLFW owns the strings and keeps them only until
    // glfwTerminate, so the list has to be used up before that.
    if (names != nullptr) out.assign(names, names + count);
    return out;
}

}  // namespace

// A CPU device gets 0 rather than a negative score because PickAdapter starts from -1: when
// software is allowed and nothing better exists, it can still win. Types not listed rank at 100,
// above a CPU and below a virtual GPU.
int32_t AdapterScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 400;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 300;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 200;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 0;
    default: return 100;
    }
}

// Undoes the packing: major from bit 22 up, minor from bit 12 up, patch in the low 12 bits. For
// example 4206592 is 4194304 + 3 * 4096, which gives "1.3.0". The variant in the top three bits is
// dropped.
std::string VersionText(uint32_t version) {
    return std::to_string((version >> 22) & 0x7Fu) + "." + std::to_string((version >> 12) & 0x3FFu) + "." +
           std::to_string(version & 0xFFFu);
}

// Returns string literals, so the pointer stays valid and is never freed. A code that is not
// listed loses its number in the general text.
const char *ResultName(VkResult result) {
    switch (result) {
    case VK_SUCCESS: return "VK_SUCCESS";
    case VK_NOT_READY: return "VK_NOT_READY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
    case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
    case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    default: return "VkResult error";
    }
}

bool SoftwareDevicesAllowed() { return EnvironmentFlagOn(std::getenv("ZELMORAN_VULKAN_ALLOW_SOFTWARE")); }

// Can be called on a table that was never opened, or twice in a row, since the reset leaves the
// library pointer null. The reset also removes function pointers that would otherwise point into
// an unloaded module.
void CloseLibrary(Functions &table) {
    if (table.library != nullptr) dlclose(table.library);
    table = Functions{};
}

// On true the table holds the library and the required global functions; on false it is empty
// again and error says why.
bool OpenLibrary(Functions &table, std::string &error) {
    // A table that is still open is closed first, so opening it again does not leak the handle.
    CloseLibrary(table);
    // RTLD_NOW resolves the library's symbols here, so an incomplete one fails at this point and
    // not at a later call. RTLD_LOCAL keeps its symbols from being used to resolve other
    // libraries.
    table.library = dlopen(kLoaderName, RTLD_NOW | RTLD_LOCAL);
    if (table.library == nullptr) {
        error = std::string("the Vulkan runtime (") + kLoaderName + ") is not installed";
        return false;
    }
    table.vkGetInstanceProcAddr =
        reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(table.library, "vkGetInstanceProcAddr"));
    if (table.vkGetInstanceProcAddr == nullptr) {
        error = std::string(kLoaderName) + " has no vkGetInstanceProcAddr";
        CloseLibrary(table);
        return false;
    }
    // A null instance is accepted for the global functions only. Instance-level names have to wait
    // until CreateVulkanInstance has an instance to ask with.
    Fetch(table, VK_NULL_HANDLE, table.vkCreateInstance, "vkCreateInstance");
    Fetch(table, VK_NULL_HANDLE, table.vkEnumerateInstanceExtensionProperties, "vkEnumerateInstanceExtensionProperties");
    Fetch(table, VK_NULL_HANDLE, table.vkEnumerateInstanceLayerProperties, "vkEnumerateInstanceLayerProperties");
    Fetch(table, VK_NULL_HANDLE, table.vkEnumerateInstanceVersion, "vkEnumerateInstanceVersion");
    // vkEnumerateInstanceVersion is not tested here because a Vulkan 1.0 loader does not have it;
    // CreateVulkanInstance takes a null pointer to mean 1.0.
    if (table.vkCreateInstance == nullptr || table.vkEnumerateInstanceExtensionProperties == nullptr ||
        table.vkEnumerateInstanceLayerProperties == nullptr) {
        error = "the Vulkan loader does not export its global functions";
        CloseLibrary(table);
        return false;
    }
    return true;
}

// Needs a table filled by OpenLibrary. Surface extensions are enabled whenever they are complete;
// requireSurface only decides whether their absence is an error. The debug extras are optional,
// and setup tells which were found. On success the caller owns setup.instance and has to destroy
// it before closing the library.
bool CreateVulkanInstance(Functions &table, bool debug, bool requireSurface, InstanceSetup &setup,
                          std::string &error) {
    setup = InstanceSetup{};
    uint32_t version = VK_MAKE_API_VERSION(0, 1, 0, 0);
    // The version is set back to 1.0 in case the failed call wrote to it, and 1.0 is then refused
    // by the test below.
    if (table.vkEnumerateInstanceVersion != nullptr && table.vkEnumerateInstanceVersion(&version) != VK_SUCCESS)
        version = VK_MAKE_API_VERSION(0, 1, 0, 0);
    if (version < kRequiredVersion) {
        error = "the Vulkan loader is " + VersionText(version) + " (1.3 needed)";
        return false;
    }

    uint32_t count = 0;
    std::vector<VkExtensionProperties> available;
    // First call for the count, second for the data. A list cut short returns VK_INCOMPLETE, which
    // is positive, so testing for below zero keeps what was written. The last resize drops
    // unwritten entries: with 20 announced and 18 delivered, 18 remain.
    if (table.vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr) == VK_SUCCESS) {
        available.resize(count);
        if (table.vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data()) < 0) count = 0;
        available.resize(count);
    }

    std::vector<const char *> extensions;
    const std::vector<const char *> surface = WindowSurfaceExtensions();
    std::string missing;
    // Goes through the whole list instead of stopping at the first gap, so the message can name
    // each missing extension.
    for (const char *name : surface) {
        if (HasExtension(available, name)) continue;
        if (!missing.empty()) missing += ", ";
        missing += name;
    }
    // All or nothing: with one extension missing none is enabled, and setup.surface stays false if
    // the caller can do without.
    if (!surface.empty() && missing.empty()) {
        extensions = surface;
        setup.surface = true;
    } else if (requireSurface) {
        if (surface.empty()) missing = "the window system names no surface extension";
        else missing += " missing";
        error = "the Vulkan runtime cannot present to windows (" + missing + ")";
        return false;
    }

    std::vector<const char *> layers;
    if (debug) {
        uint32_t layerCount = 0;
        std::vector<VkLayerProperties> installed;
        if (table.vkEnumerateInstanceLayerProperties(&layerCount, nullptr) == VK_SUCCESS) {
            installed.resize(layerCount);
            if (table.vkEnumerateInstanceLayerProperties(&layerCount, installed.data()) < 0) layerCount = 0;
            installed.resize(layerCount);
        }
        for (const VkLayerProperties &layer : installed) {
            if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0) {
                // The literal is pushed, not layer.layerName: the installed list is gone at the
                // end of this block, while the pointer is read later by vkCreateInstance.
                layers.push_back("VK_LAYER_KHRONOS_validation");
                setup.validation = true;
                break;
            }
        }
        // Requesting an extension that is not present would make vkCreateInstance fail, hence the
        // lookup. It does not depend on the validation layer being found.
        if (HasExtension(available, VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
            setup.debugUtils = true;
        }
    }

    auto app = vulkan::Tagged<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Zel Moran";
    app.applicationVersion = 1;
    app.pEngineName = "Zelmoran native rlgl";
    app.engineVersion = 1;
    // This is the version the program asks for, not a promise about devices; one may still report
    // less, which is why PickAdapter checks each again.
    app.apiVersion = kRequiredVersion;
    auto info = vulkan::Tagged<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    info.pApplicationInfo = &app;
    // The record only points at app, layers and extensions, so they must stay unchanged until
    // vkCreateInstance has returned.
    info.enabledLayerCount = static_cast<uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    const VkResult result = table.vkCreateInstance(&info, nullptr, &instance);
    if (result != VK_SUCCESS) {
        error = std::string("vkCreateInstance failed (") + ResultName(result) + ")";
        setup.instance = VK_NULL_HANDLE;
        return false;
    }

    // These pointers belong to this instance and are not tested here. Those of an extension that
    // was not enabled, such as the surface or debug-utils calls, can be null.
    Fetch(table, instance, table.vkDestroyInstance, "vkDestroyInstance");
    Fetch(table, instance, table.vkEnumeratePhysicalDevices, "vkEnumeratePhysicalDevices");
    Fetch(table, instance, table.vkGetPhysicalDeviceProperties, "vkGetPhysicalDeviceProperties");
    Fetch(table, instance, table.vkGetPhysicalDeviceProperties2, "vkGetPhysicalDeviceProperties2");
    Fetch(table, instance, table.vkGetPhysicalDeviceFeatures2, "vkGetPhysicalDeviceFeatures2");
    Fetch(table, instance, table.vkGetPhysicalDeviceQueueFamilyProperties, "vkGetPhysicalDeviceQueueFamilyProperties");
    Fetch(table, instance, table.vkGetPhysicalDeviceFormatProperties, "vkGetPhysicalDeviceFormatProperties");
    Fetch(table, instance, table.vkGetPhysicalDeviceMemoryProperties, "vkGetPhysicalDeviceMemoryProperties");
    Fetch(table, instance, table.vkEnumerateDeviceExtensionProperties, "vkEnumerateDeviceExtensionProperties");
    Fetch(table, instance, table.vkCreateDevice, "vkCreateDevice");
    Fetch(table, instance, table.vkGetDeviceProcAddr, "vkGetDeviceProcAddr");
    Fetch(table, instance, table.vkDestroySurfaceKHR, "vkDestroySurfaceKHR");
    Fetch(table, instance, table.vkGetPhysicalDeviceSurfaceSupportKHR, "vkGetPhysicalDeviceSurfaceSupportKHR");
    Fetch(table, instance, table.vkGetPhysicalDeviceSurfaceCapabilitiesKHR,
          "vkGetPhysicalDeviceSurfaceCapabilitiesKHR");
    Fetch(table, instance, table.vkGetPhysicalDeviceSurfaceFormatsKHR, "vkGetPhysicalDeviceSurfaceFormatsKHR");
    Fetch(table, instance, table.vkGetPhysicalDeviceSurfacePresentModesKHR,
          "vkGetPhysicalDeviceSurfacePresentModesKHR");
    Fetch(table, instance, table.vkCreateDebugUtilsMessengerEXT, "vkCreateDebugUtilsMessengerEXT");
    Fetch(table, instance, table.vkDestroyDebugUtilsMessengerEXT, "vkDestroyDebugUtilsMessengerEXT");
    setup.instance = instance;
    return true;
}

namespace {

// The family index the adapter would draw (and present) with, or UINT32_MAX.
uint32_t ChooseQueueFamily(const Functions &table, VkInstance instance, VkPhysicalDevice device,
                           VkSurfaceKHR surface, bool requirePresent) {
    uint32_t count = 0;
    table.vkGetPhysicalDeviceQueueFamilyProperties(device, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    table.vkGetPhysicalDeviceQueueFamilyProperties(device, &count, families.data());
    for (uint32_t i = 0; i < count; ++i) {
        // Drawing and presenting share one family, so a family that can present but not draw is
        // passed over.
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) continue;
        // With a real surface the driver decides and requirePresent is not consulted. A missing
        // query function counts as no support.
        if (surface != VK_NULL_HANDLE) {
            VkBool32 supported = VK_FALSE;
            if (table.vkGetPhysicalDeviceSurfaceSupportKHR != nullptr &&
                table.vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &supported) == VK_SUCCESS &&
                supported == VK_TRUE)
                return i;
            continue;
        }
        // Without a surface, as in ProbeVulkan, GLFW answers for the window system in general. It
        // expects an instance created with the surface extensions it asked for.
        if (requirePresent) {
            GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
            const int presents = glfwGetPhysicalDevicePresentationSupport(instance, device, i);
            glfwGetError(nullptr);
            glfwSetErrorCallback(previous);
            if (presents == GLFW_TRUE) return i;
            continue;
        }
        return i;
    }
    return UINT32_MAX;
}

}  // namespace

// Puts each device through the tests and scores those that pass. The adapter must come in with its
// default score of -1, since that is the mark to beat and also how an empty result is recognised.
// The error is written only on failure.
bool PickAdapter(const Functions &table, VkInstance instance, VkSurfaceKHR surface, bool requirePresent,
                 bool allowSoftware, Adapter &adapter, std::string &error) {
    uint32_t count = 0;
    std::vector<VkPhysicalDevice> devices;
    if (table.vkEnumeratePhysicalDevices != nullptr &&
        table.vkEnumeratePhysicalDevices(instance, &count, nullptr) >= 0 && count > 0) {
        devices.resize(count);
        if (table.vkEnumeratePhysicalDevices(instance, &count, devices.data()) < 0) count = 0;
        devices.resize(count);
    }
    // Covers a missing function, a failed enumeration and a machine without devices alike.
    if (devices.empty()) {
        error = "no Vulkan device";
        return false;
    }

    std::string reasons;
    // The reasons are shown only if no device passes, for example "A: software; B: Vulkan 1.2.0
    // (1.3 needed)".
    const auto addReason = [&reasons](const std::string &reason) {
        if (!reasons.empty()) reasons += "; ";
        reasons += reason;
    };
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        table.vkGetPhysicalDeviceProperties(device, &properties);
        const std::string name = properties.deviceName;
        const bool software = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
        std::string reason;
        uint32_t family = UINT32_MAX;
        // A device can be older than the instance. This test comes first because the 1.3 feature
        // record queried below is defined only for devices of that version.
        if (properties.apiVersion < kRequiredVersion) {
            reason = name + ": Vulkan " + VersionText(properties.apiVersion) + " (1.3 needed)";
        } else {
            auto features13 = vulkan::Tagged<VkPhysicalDeviceVulkan13Features>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES);
            auto features = vulkan::Tagged<VkPhysicalDeviceFeatures2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2);
            // The driver fills features13 only through this chain; unchained it would stay zero
            // and each device would be refused.
            features.pNext = &features13;
            table.vkGetPhysicalDeviceFeatures2(device, &features);
            if (features13.dynamicRendering != VK_TRUE || features13.synchronization2 != VK_TRUE) {
                reason = name + ": no dynamic rendering or synchronization2";
            } else {
                bool swapchain = true;
                if (requirePresent) {
                    uint32_t extensionCount = 0;
                    std::vector<VkExtensionProperties> extensions;
                    if (table.vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount, nullptr) ==
                        VK_SUCCESS) {
                        extensions.resize(extensionCount);
                        if (table.vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount,
                                                                       extensions.data()) < 0)
                            extensionCount = 0;
                        extensions.resize(extensionCount);
                    }
                    swapchain = HasExtension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
                }
                // Stays true when presenting is not required, so an off-screen caller can use a
                // device without the extension.
                if (!swapchain) {
                    reason = name + ": no VK_KHR_swapchain";
                } else {
                    family = ChooseQueueFamily(table, instance, device, surface, requirePresent);
                    if (family == UINT32_MAX)
                        reason = name + (requirePresent ? ": no graphics queue that presents to windows"
                                                        : ": no graphics queue");
                }
            }
        }
        if (!reason.empty()) {
            addReason(reason);
            continue;
        }
        // Tested last, so "software" is given as the reason only for a CPU device that would
        // otherwise do.
        if (software && !allowSoftware) {
            addReason(name + ": software");
            continue;
        }
        const int32_t score = AdapterScore(properties.deviceType);
        // The strict comparison settles ties: after a discrete GPU with 400, a second one with 400
        // changes nothing, while an integrated one with 300 is replaced by either.
        if (score > adapter.score) {
            adapter.device = device;
            adapter.properties = properties;
            adapter.queueFamily = family;
            adapter.score = score;
            adapter.software = software;
        }
    }
    // The lowest score is 0, so a negative one means that no device passed.
    if (adapter.score < 0) {
        error = "no usable Vulkan device (" + reasons + ")";
        return false;
    }
    return true;
}

}  // namespace infra::rhi::vulkan

namespace infra::rhi {

// The text serves both outcomes: the adapter's name and version on true, the reason of the step
// that failed on false.
bool ProbeVulkan(std::string &text) {
    vulkan::Functions table;
    if (!vulkan::OpenLibrary(table, text)) return false;
    // The probe may run before any window: GLFW is started for the
    // window-system queries and stopped again when it was not running.
    bool startedGlfw = false;
    {
        GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
        uint32_t count = 0;
        if (glfwGetRequiredInstanceExtensions(&count) == nullptr &&
            glfwGetError(nullptr) == GLFW_NOT_INITIALIZED) {
            // If GLFW cannot start, the flag stays false and CreateVulkanInstance then fails for
            // want of surface extensions.
            startedGlfw = glfwInit() == GLFW_TRUE;
            glfwGetError(nullptr);
        }
        glfwSetErrorCallback(previous);
    }
    vulkan::InstanceSetup setup;
    bool ok = vulkan::CreateVulkanInstance(table, false, true, setup, text);
    if (ok) {
        vulkan::Adapter adapter;
        // A CPU device only on request: players get OpenGL instead, the Vulkan tests run on one.
        ok = vulkan::PickAdapter(table, setup.instance, VK_NULL_HANDLE, true, vulkan::SoftwareDevicesAllowed(),
                                 adapter, text);
        if (ok)
            text = std::string(adapter.properties.deviceName) + " (Vulkan " +
                   vulkan::VersionText(adapter.properties.apiVersion) + ")";
        // Runs whether or not an adapter was found, and while the table still holds the function.
        table.vkDestroyInstance(setup.instance, nullptr);
    }
    // GLFW stops only now because the queries above needed it running and the extension names
    // belong to it.
    if (startedGlfw) glfwTerminate();
    vulkan::CloseLibrary(table);
    return ok;
}

}  // namespace infra::rhi
