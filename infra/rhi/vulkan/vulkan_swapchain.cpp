// The swap chain behind the off-screen back buffer: the present-mode and
// image-count choice, rebuilds, the present copy and the optional present
// thread. Drawing never waits for an image: one is acquired only in Present.
#include "infra/rhi/vulkan/vulkan_device.h"

#include "infra/rhi/native_graphics.h"
#include "infra/rhi/glx_swap_interval.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace infra::rhi {

namespace {

// The text of a variable read once per process; null when unset or empty.
const char *OnceText(const char *name, std::string &storage, bool &set) {
    // The text is copied because a later call to the environment functions may overwrite what
    // getenv returned. The pointer handed back points into storage, so storage must live as long
    // as the pointer is used; both callers pass function-local statics.
    const char *value = std::getenv(name);
    set = value != nullptr && value[0] != '\0';
    if (set) storage = value;
    return set ? storage.c_str() : nullptr;
}

const char *PresentModeVariable() {
    static std::string storage;
    static bool set = false;
    // The two statics above must come first, since this initializer writes to them. It runs once,
    // so a change to the environment after the first call has no effect.
    static const char *const value = OnceText("ZELMORAN_VULKAN_PRESENT_MODE", storage, set);
    return value;
}

const char *ImagesVariable() {
    static std::string storage;
    static bool set = false;
    static const char *const value = OnceText("ZELMORAN_VULKAN_IMAGES", storage, set);
    return value;
}

bool PresentThreadWanted() {
    static const bool on = EnvironmentFlagOn(std::getenv("ZELMORAN_VULKAN_PRESENT_THREAD"));
    return on;
}

// Negative when unset: the device's own default holds.
int64_t SubmitIntervalFromEnvironment() {
    // The result is in nanoseconds: "250" gives 250000. Zero, negative or non-numeric text gives
    // 0, which is a real setting and differs from the -1 for unset that lets Present pick its
    // default.
    static const int64_t interval = [] {
        const char *value = std::getenv("ZELMORAN_VULKAN_SUBMIT_US");
        if (value == nullptr || value[0] == '\0') return int64_t{-1};
        const long long us = std::strtoll(value, nullptr, 10);
        return us > 0 ? static_cast<int64_t>(us) * 1000 : int64_t{0};
    }();
    return interval;
}

// The swap-chain image handed to the presentation engine.
const Usage kPresentSource{VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, false};
// The CPU reads the back buffer through its mapping, so the image goes to the general layout and
// the barrier names host reads, which makes the device's writes visible to them.
const Usage kHostRead{VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT, false};

}  // namespace

// A wanted mode wins when it is known and supported; otherwise the choice falls through to the
// interval. With "mailbox" wanted but unsupported and interval 1, the result is FIFO. FIFO needs
// no support flag because Vulkan requires every surface that can be presented to to offer it.
VkPresentModeKHR ChoosePresentMode(const char *wanted, int interval, bool allowTearing,
                                   const PresentModeSupport &modes) {
    if (wanted != nullptr && wanted[0] != '\0') {
        if (std::strcmp(wanted, "immediate") == 0 && modes.immediate) return VK_PRESENT_MODE_IMMEDIATE_KHR;
        if (std::strcmp(wanted, "mailbox") == 0 && modes.mailbox) return VK_PRESENT_MODE_MAILBOX_KHR;
        if (std::strcmp(wanted, "relaxed") == 0 && modes.relaxed) return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
        if (std::strcmp(wanted, "fifo") == 0) return VK_PRESENT_MODE_FIFO_KHR;
    }
    // A negative interval asks for relaxed FIFO, which waits for the vertical blank but shows a
    // late frame at once. Without support, plain FIFO keeps the wait.
    if (interval < 0) return modes.relaxed ? VK_PRESENT_MODE_FIFO_RELAXED_KHR : VK_PRESENT_MODE_FIFO_KHR;
    if (interval > 0) return VK_PRESENT_MODE_FIFO_KHR;
    // From here the interval is 0, so modes that do not hold the frame to the vertical blank come
    // first. Mailbox avoids tearing; immediate follows as the next unthrottled choice even when
    // tearing was not asked for.
    if (allowTearing && modes.immediate) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    if (modes.mailbox) return VK_PRESENT_MODE_MAILBOX_KHR;
    if (modes.immediate) return VK_PRESENT_MODE_IMMEDIATE_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t ChooseImageCount(const char *wanted, uint32_t minimum, uint32_t maximum) {
    // One image above the minimum leaves the application one to acquire while the engine holds the
    // others. A minimum of 2 gives 3, and a minimum of 3 gives 4.
    uint32_t count = std::max<uint32_t>(minimum + 1, 3);
    if (wanted != nullptr && wanted[0] != '\0') {
        const unsigned long long asked = std::strtoull(wanted, nullptr, 10);
        // The cap comes before the narrowing cast, so 4294967298 becomes UINT32_MAX rather than
        // wrapping to 2. Text that is no number parses as 0 and is then raised to the minimum.
        count = static_cast<uint32_t>(std::min<unsigned long long>(asked, UINT32_MAX));
        count = std::max(count, minimum);
    }
    // A maximum of 0 is Vulkan's way of saying there is no upper limit, so it must not be used as
    // a bound.
    if (maximum != 0) count = std::min(count, maximum);
    return count;
}

VkPresentModeKHR VulkanDevice::ChooseMode(int interval, bool allowTearing) const {
    return ChoosePresentMode(PresentModeVariable(), interval, allowTearing, modes_);
}

bool VulkanDevice::WindowUsable() const {
    if (window_ == nullptr) return false;
    auto *window = static_cast<GLFWwindow *>(window_);
    // A minimised window can report an empty framebuffer, and no swap chain can have a zero
    // extent. Callers treat false as "not now" and try again on a later frame.
    if (glfwGetWindowAttrib(window, GLFW_ICONIFIED) != 0) return false;
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    return width > 0 && height > 0;
}

void VulkanDevice::QueryPresentModes() {
    // The flags are cleared first, so a failed query leaves every optional mode off and
    // ChoosePresentMode ends at FIFO.
    modes_ = PresentModeSupport{};
    uint32_t count = 0;
    if (table_.vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &count, nullptr) != VK_SUCCESS) return;
    std::vector<VkPresentModeKHR> list(count);
    // Only negative results are errors. VK_INCOMPLETE is positive and means the list was cut
    // short, but the entries written are valid; count then holds their number and the resize drops
    // the rest.
    if (table_.vkGetPhysicalDeviceSurfacePresentModesKHR(physical_, surface_, &count, list.data()) < 0) return;
    list.resize(count);
    for (VkPresentModeKHR mode : list) {
        if (mode == VK_PRESENT_MODE_IMMEDIATE_KHR) modes_.immediate = true;
        if (mode == VK_PRESENT_MODE_MAILBOX_KHR) modes_.mailbox = true;
        if (mode == VK_PRESENT_MODE_FIFO_RELAXED_KHR) modes_.relaxed = true;
    }
}

// Builds the swap chain, its views and semaphores, the depth image and, when needed, the back
// buffer. RecreateSwapchain calls it with the device idle and no image acquired, and
// wantedPresentMode_ must already be set. A false return can come after swapchain_ was replaced;
// the caller then marks the chain stale, and the next attempt passes it on as the old one.
bool VulkanDevice::CreateSwapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    if (!Check(table_.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_, surface_, &caps),
               "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"))
        return false;
    VkExtent2D extent = caps.currentExtent;
    // A width of UINT32_MAX means the surface takes its size from the swap chain, so the size last
    // given to Resize is used within the surface's limits. The floor of 1 comes before the
    // unsigned cast, as a negative size would otherwise turn huge.
    if (extent.width == UINT32_MAX) {
        extent.width = std::clamp(static_cast<uint32_t>(std::max(requestedWidth_, 1)), caps.minImageExtent.width,
                                  caps.maxImageExtent.width);
        extent.height = std::clamp(static_cast<uint32_t>(std::max(requestedHeight_, 1)), caps.minImageExtent.height,
                                   caps.maxImageExtent.height);
    }
    // This return comes before anything is replaced, so the old swap chain and its images stay as
    // they were.
    if (extent.width == 0 || extent.height == 0) return false;

    uint32_t formatCount = 0;
    std::vector<VkSurfaceFormatKHR> formats;
    if (table_.vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &formatCount, nullptr) == VK_SUCCESS) {
        formats.resize(formatCount);
        if (table_.vkGetPhysicalDeviceSurfaceFormatsKHR(physical_, surface_, &formatCount, formats.data()) < 0)
            formatCount = 0;
        formats.resize(formatCount);
    }
    // This pair is used only when the format query fails or returns nothing. Otherwise the first
    // listed format is the fallback, and the first 8-bit UNORM format in the sRGB colour space
    // replaces it.
    VkSurfaceFormatKHR chosen{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    if (!formats.empty()) {
        chosen = formats.front();
        for (const VkSurfaceFormatKHR &format : formats) {
            if ((format.format == VK_FORMAT_B8G8R8A8_UNORM || format.format == VK_FORMAT_R8G8B8A8_UNORM) &&
                format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                chosen = format;
                break;
            }
        }
    }

    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    for (VkCompositeAlphaFlagBitsKHR candidate :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR}) {
        // The candidates are tried in order of preference, so opaque wins wherever it is supported
        // and the window's alpha is then ignored.
        if ((caps.supportedCompositeAlpha & candidate) != 0) {
            alpha = candidate;
            break;
        }
    }
    // info keeps a pointer to this array, so it must stay in scope until vkCreateSwapchainKHR has
    // returned.
    const uint32_t families[2] = {graphicsFamily_, presentFamily_};
    auto info = vulkan::Tagged<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = surface_;
    info.minImageCount = ChooseImageCount(ImagesVariable(), caps.minImageCount, caps.maxImageCount);
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // Asking for a usage the surface does not list is invalid, so the transfer bits are masked
    // with the supported flags.
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                      (caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    // With two queue families, concurrent sharing lets the present queue use an image the graphics
    // queue wrote without an ownership transfer between them.
    if (presentFamily_ != graphicsFamily_) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = wantedPresentMode_;
    info.clipped = VK_TRUE;
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    if (!Check(fn_.vkCreateSwapchainKHR(device_, &info, nullptr, &created), "vkCreateSwapchainKHR")) {
        // Passing a chain as oldSwapchain retires it even when the creation fails. It can give no
        // more images, so it is destroyed here and the next attempt starts from none.
        if (swapchain_ != VK_NULL_HANDLE) {
            DestroySwapchainImages();
            fn_.vkDestroySwapchainKHR(device_, swapchain_, nullptr);
            swapchain_ = VK_NULL_HANDLE;
        }
        return false;
    }

    // The old views and depth image go before the old chain, because destroying the chain also
    // frees the images those views refer to.
    DestroySwapchainImages();
    if (swapchain_ != VK_NULL_HANDLE) fn_.vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    if (chosen.format != surfaceFormat_) {
        // Pipelines name the back buffer's format; those of the old one go.
        BeginFrameIfNeeded();
        for (auto it = pipelines_.begin(); it != pipelines_.end();) {
            const PipelineKey &key = it->first;
            const bool backbuffer = std::find(std::begin(key.formats), std::end(key.formats),
                                              kBackbufferFormatCode) != std::end(key.formats);
            if (!backbuffer) {
                ++it;
                continue;
            }
            // Commands already recorded may still use the pipeline, so it goes to the current
            // frame's garbage list instead of being destroyed on the spot.
            if (it->second != VK_NULL_HANDLE) frames_[frameIndex_].garbage.pipelines.push_back(it->second);
            // erase returns the next entry, so this path must not advance the iterator again.
            it = pipelines_.erase(it);
        }
        // The pipeline remembered as bound may be one of those just dropped, so the next draw has
        // to bind again.
        memo_.pipelineBound = false;
    }
    surfaceFormat_ = chosen.format;
    colorSpace_ = chosen.colorSpace;
    extent_ = extent;
    swapchain_ = created;
    // Present compares this with the wanted mode at the end of each frame. Recording the mode used
    // here is what stops it from rebuilding again for the same request.
    presentMode_ = wantedPresentMode_;
    // A software device's present puts the frame through the X server's
    // socket as one request the server gathers whole before it draws: about
    // 2.5 ms at 1280 x 720, where Xlib's own put of the same pixels takes 0.5.
    // Its frames are in the processor's memory anyway, so they go to the
    // screen through Xlib; the present thread, when asked for, keeps the
    // swap chain's present.
    hostPresent_ = description_.software && !PresentThreadWanted() && surfaceFormat_ == VK_FORMAT_B8G8R8A8_UNORM &&
                   render_internal::WindowTakesBgrx(static_cast<GLFWwindow *>(window_));

    uint32_t imageCount = 0;
    if (!Check(fn_.vkGetSwapchainImagesKHR(device_, swapchain_, &imageCount, nullptr), "vkGetSwapchainImagesKHR"))
        return false;
    std::vector<VkImage> images(imageCount);
    if (!Check(fn_.vkGetSwapchainImagesKHR(device_, swapchain_, &imageCount, images.data()),
               "vkGetSwapchainImagesKHR"))
        return false;
    images.resize(imageCount);
    // The images belong to the swap chain; only the views made here are the device's to destroy.
    // Each image starts with one fresh level of tracked state.
    for (VkImage image : images) {
        SwapchainImage record;
        record.image.image = image;
        record.image.levels.assign(1, LevelState{});
        auto view = vulkan::Tagged<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = surfaceFormat_;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        if (!Check(fn_.vkCreateImageView(device_, &view, nullptr, &record.view), "vkCreateImageView")) return false;
        swapchainImages_.push_back(std::move(record));
    }
    // There is one semaphore per image, not per frame slot: a present gives no fence for when its
    // wait is over, but acquiring the same image again shows that its last present is done with
    // it. The list only grows here, so a rebuild with fewer images keeps the spare ones.
    while (renderFinished_.size() < swapchainImages_.size()) {
        auto semaphore = vulkan::Tagged<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
        VkSemaphore handle = VK_NULL_HANDLE;
        if (!Check(fn_.vkCreateSemaphore(device_, &semaphore, nullptr, &handle), "vkCreateSemaphore")) return false;
        renderFinished_.push_back(handle);
    }

    auto image = vulkan::Tagged<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = depthFormat_;
    image.extent = {extent.width, extent.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Without depth the back buffer still draws; depth tests are then off.
    if (allocator_.CreateImage(image, vulkan::MemoryPreference::Device, backbufferDepth_.image,
                               backbufferDepthMemory_) == VK_SUCCESS) {
        backbufferDepth_.aspect = depthAspect_;
        backbufferDepth_.levels.assign(1, LevelState{});
        auto view = vulkan::Tagged<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = backbufferDepth_.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = depthFormat_;
        view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
        // No recorded command names this new depth image yet, so it can be destroyed at once
        // instead of going through RetireImage.
        if (!Check(fn_.vkCreateImageView(device_, &view, nullptr, &backbufferDepthView_), "vkCreateImageView")) {
            backbufferDepthView_ = VK_NULL_HANDLE;
            allocator_.DestroyImage(backbufferDepth_.image, backbufferDepthMemory_);
            backbufferDepth_ = TrackedImage{};
            backbufferDepthMemory_ = nullptr;
        }
    } else {
        backbufferDepth_ = TrackedImage{};
        backbufferDepthMemory_ = nullptr;
    }

    // The back buffer survives a rebuild that changes none of these, such as a switch of present
    // mode alone, and the frame drawn so far survives with it. Going from 1280 x 720 to 1920 x
    // 1080 replaces it.
    if (backbuffer_.image == VK_NULL_HANDLE || backbufferExtent_.width != extent.width ||
        backbufferExtent_.height != extent.height || backbufferFormat_ != surfaceFormat_ ||
        backbufferForHost_ != hostPresent_) {
        DestroyBackbuffer();
        // The depth image's create info is reused: size, level count and sample count carry over,
        // and only format, usage and, for the host path, tiling change.
        image.format = surfaceFormat_;
        image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        // A frame put through Xlib is read where it was drawn: a software
        // device draws linear images in the processor's memory either way,
        // and a copy of each frame cost a millisecond of its queue's time.
        if (hostPresent_) {
            image.tiling = VK_IMAGE_TILING_LINEAR;
            backbufferHostRead_ =
                allocator_.CreateImage(image, vulkan::MemoryPreference::HostRead, backbuffer_.image,
                                       backbufferMemory_) == VK_SUCCESS;
            // Memory without a mapping cannot be read directly. The linear image is given up, and
            // the code below makes an optimal one whose pixels Present copies to hostFrame_
            // instead.
            if (backbufferHostRead_ && backbufferMemory_->mapped == nullptr) {
                allocator_.DestroyImage(backbuffer_.image, backbufferMemory_);
                backbufferHostRead_ = false;
            }
            if (backbufferHostRead_) {
                const VkImageSubresource level{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
                // The driver may pad the rows of a linear image, so PutHostFrame needs the offset
                // and row pitch reported here rather than width times 4.
                fn_.vkGetImageSubresourceLayout(device_, backbuffer_.image, &level, &backbufferLayout_);
            } else {
                backbuffer_ = TrackedImage{};
                backbufferMemory_ = nullptr;
            }
            // The fallback below uses the same create info and needs optimal tiling back.
            image.tiling = VK_IMAGE_TILING_OPTIMAL;
        }
        if (!backbufferHostRead_ &&
            !Check(allocator_.CreateImage(image, vulkan::MemoryPreference::Device, backbuffer_.image,
                                          backbufferMemory_),
                   "vmaCreateImage")) {
            backbuffer_ = TrackedImage{};
            backbufferMemory_ = nullptr;
            return false;
        }
        backbuffer_.levels.assign(1, LevelState{});
        auto view = vulkan::Tagged<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = backbuffer_.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = surfaceFormat_;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // A missing view does not fail the rebuild. EnsureBackbuffer returns false as long as the
        // view is null.
        if (!Check(fn_.vkCreateImageView(device_, &view, nullptr, &backbufferView_), "vkCreateImageView"))
            backbufferView_ = VK_NULL_HANDLE;
        backbufferExtent_ = extent;
        backbufferFormat_ = surfaceFormat_;
        backbufferForHost_ = hostPresent_;
        // Present compares this count with the one noted at the frame's first draw to find out
        // whether the image was replaced in between.
        ++backbufferGeneration_;
    }
    // The marks are cleared only once every required part exists; the earlier false returns leave
    // them for the caller.
    swapchainStale_ = false;
    rebuildRequested_ = false;
    return true;
}

// Takes over the image, its memory and its view. The caller still has to reset its own handles, or
// the same objects would be retired twice. A null image makes the call do nothing.
void VulkanDevice::RetireImage(VkImage image, vulkan::Allocation *memory, VkImageView view) {
    if (image == VK_NULL_HANDLE) return;
    // Recorded, unsubmitted renderings may still name the image.
    BeginFrameIfNeeded();
    // With a frame open, destruction is put off through that frame's garbage list. On a lost
    // device, or with no frame open, the view and then the image are destroyed directly.
    if (frameBegun_ && !deviceLost_) {
        Garbage &garbage = frames_[frameIndex_].garbage;
        if (view != VK_NULL_HANDLE) garbage.views.push_back(view);
        garbage.images.emplace_back(image, memory);
        return;
    }
    if (view != VK_NULL_HANDLE) fn_.vkDestroyImageView(device_, view, nullptr);
    allocator_.DestroyImage(image, memory);
}

// Drops the swap-chain views and the depth image that shares their size, but neither the chain
// itself nor the back buffer. The handles are reset, so a second call does nothing.
void VulkanDevice::DestroySwapchainImages() {
    // Nothing recorded refers to the swap-chain views: images are only copied into.
    for (SwapchainImage &image : swapchainImages_)
        if (image.view != VK_NULL_HANDLE) fn_.vkDestroyImageView(device_, image.view, nullptr);
    swapchainImages_.clear();
    RetireImage(backbufferDepth_.image, backbufferDepthMemory_, backbufferDepthView_);
    backbufferDepth_ = TrackedImage{};
    backbufferDepthMemory_ = nullptr;
    backbufferDepthView_ = VK_NULL_HANDLE;
}

// Clearing the extent and format makes the next comparison in CreateSwapchain fail.
// backbufferHostRead_ must be cleared too: left true, it would make CreateSwapchain skip the
// ordinary image when the host path is off.
void VulkanDevice::DestroyBackbuffer() {
    RetireImage(backbuffer_.image, backbufferMemory_, backbufferView_);
    backbuffer_ = TrackedImage{};
    backbufferMemory_ = nullptr;
    backbufferView_ = VK_NULL_HANDLE;
    backbufferExtent_ = {};
    backbufferFormat_ = VK_FORMAT_UNDEFINED;
    backbufferHostRead_ = false;
}

// Reports its outcome through swapchainStale_, which callers test afterwards. With an image
// acquired or the window unusable it only sets that mark, and a later call does the rebuild.
void VulkanDevice::RecreateSwapchain() {
    if (surface_ == VK_NULL_HANDLE || deviceLost_) return;
    if (!imageAcquired_ && WindowUsable()) {
        if (swapchain_ != VK_NULL_HANDLE) {
            // The present thread must be idle before the mutex is taken: it may need queueMutex_
            // to finish its present, so waiting while holding the lock would deadlock. The lock
            // then keeps other queue use out, as vkDeviceWaitIdle requires.
            WaitPresentIdle();
            std::lock_guard<std::mutex> lock(queueMutex_);
            fn_.vkDeviceWaitIdle(device_);
        }
        // A rendering in progress may be on the back buffer about to be replaced.
        EndRendering();
        if (CreateSwapchain()) return;
    }
    swapchainStale_ = true;
}

// Makes sure there is a back buffer to draw on, rebuilding a stale or absent swap chain first, and
// marks the frame as drawn. False means that nothing can be drawn to the window now.
bool VulkanDevice::EnsureBackbuffer() {
    if (deviceLost_ || surface_ == VK_NULL_HANDLE || !WindowUsable()) return false;
    if (swapchainStale_ || swapchain_ == VK_NULL_HANDLE) {
        RecreateSwapchain();
        if (swapchainStale_ || swapchain_ == VK_NULL_HANDLE) return false;
    }
    if (backbuffer_.image == VK_NULL_HANDLE || backbufferView_ == VK_NULL_HANDLE) return false;
    // Only the frame's first use notes the generation. If a rebuild raises it from 4 to 5 later in
    // the frame, drawGeneration_ stays 4 and Present sees that the drawing is lost.
    if (!backbufferDrawn_) drawGeneration_ = backbufferGeneration_;
    backbufferDrawn_ = true;
    return true;
}

// Present uses this for a frame in which nothing was drawn and for one whose back buffer was
// replaced midway, so neither shows undefined pixels.
void VulkanDevice::ClearBackbuffer() {
    ClearCommand clear;
    clear.targets.backbuffer = true;
    clear.clearColor = true;
    clear.clearDepth = true;
    clear.color[3] = 1.0f;
    clear.depth = 1.0f;
    clear.colorMask = 15;
    Clear(clear);
}

// Both flags are needed: presentPending_ covers an image handed over but not yet taken,
// presenting_ one taken but not finished. Without a present thread it returns at once. It must not
// be called with queueMutex_ held.
void VulkanDevice::WaitPresentIdle() {
    if (!presentThread_.joinable()) return;
    std::unique_lock<std::mutex> lock(presentMutex_);
    presentIdle_.wait(lock, [this] { return !presentPending_ && !presenting_; });
}

void VulkanDevice::StartPresentThread() {
    if (!presentThread_.joinable()) presentThread_ = std::thread([this] { PresentThreadBody(); });
}

void VulkanDevice::StopPresentThread() {
    if (!presentThread_.joinable()) return;
    {
        // The flag is set under the mutex so that the thread cannot test it, miss the notification
        // and then sleep for good. An image already handed over is still presented, since the
        // thread looks at the flag only when nothing is pending.
        std::lock_guard<std::mutex> lock(presentMutex_);
        presentStopping_ = true;
    }
    presentWork_.notify_one();
    presentThread_.join();
}

// Holds presentMutex_ throughout except while it waits for the fence and presents, so the main
// thread can hand over the next image during that time. The inner loop tests the flag again after
// each wake-up, which also covers spurious ones.
void VulkanDevice::PresentThreadBody() {
    std::unique_lock<std::mutex> lock(presentMutex_);
    for (;;) {
        while (!presentPending_) {
            if (presentStopping_) return;
            presentWork_.wait(lock);
        }
        // The hand-over is copied while the lock is held, because the main thread may overwrite
        // these fields as soon as presentPending_ is false.
        const uint32_t index = handedImage_;
        const VkSemaphore semaphore = handedSemaphore_;
        const VkFence fence = handedFence_;
        // The main thread replaces the swap chain only while this thread is idle.
        const VkSwapchainKHR swapchain = swapchain_;
        // Both flags change under one lock, so WaitPresentIdle cannot see a moment in which the
        // thread looks idle between taking an image and presenting it.
        presentPending_ = false;
        presenting_ = true;
        lock.unlock();
        presentIdle_.notify_all();

        // Waiting for a fence needs no queue: the main thread submits meanwhile.
        if (fence != VK_NULL_HANDLE) fn_.vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
        VkResult result;
        // Vulkan queues need outside locking. When presents share the graphics queue they must
        // exclude the main thread's submits; a separate present queue needs no lock here, and a
        // blocking present then does not hold up submits.
        if (presentQueue_ == graphicsQueue_) {
            std::lock_guard<std::mutex> queue(queueMutex_);
            result = QueuePresent(swapchain, index, semaphore);
        } else {
            result = QueuePresent(swapchain, index, semaphore);
        }
        // The swap chain is rebuilt on the main thread alone, so this thread only leaves a
        // request, which AcquireImage or Present takes up.
        if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR) rebuildRequested_.store(true);
        // A suboptimal present still showed the image, so it counts as a success here even though
        // it also asks for a rebuild.
        presentFailed_.store(result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR);

        lock.lock();
        presenting_ = false;
        presentIdle_.notify_all();
    }
}

// The present waits on the given semaphore, so the image is not shown before the copy that signals
// it is done. The caller holds queueMutex_ where the queue is shared.
VkResult VulkanDevice::QueuePresent(VkSwapchainKHR swapchain, uint32_t index, VkSemaphore wait) {
    auto info = vulkan::Tagged<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &wait;
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain;
    info.pImageIndices = &index;
    return fn_.vkQueuePresentKHR(presentQueue_, &info);
}

// Gets the image Present will copy into, blocking until one is free. On success the index, the
// semaphore and both acquire flags are set; on failure the frame goes unshown.
bool VulkanDevice::AcquireImage() {
    if (swapchainStale_ || swapchain_ == VK_NULL_HANDLE) {
        RecreateSwapchain();
        if (swapchainStale_ || swapchain_ == VK_NULL_HANDLE) return false;
    }
    // The frame's work so far runs while the image is awaited.
    if (mainUsed_ || setupRecording_) Submit(VK_NULL_HANDLE, VK_NULL_HANDLE);
    const VkSemaphore semaphore = frames_[frameIndex_].acquireSemaphore;
    // The second attempt is for a chain that went out of date and was just rebuilt. The limit
    // keeps a window being resized without pause from holding the frame here.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Acquiring and presenting may not use one swap chain at the same time, so the thread must
        // have finished its present. After that, any rebuild it asked for is also visible to the
        // test below.
        WaitPresentIdle();
        if (rebuildRequested_.exchange(false)) {
            swapchainStale_ = true;
            RecreateSwapchain();
            if (swapchain_ == VK_NULL_HANDLE || swapchainStale_) return false;
        }
        uint32_t index = 0;
        VkResult result;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            result = fn_.vkAcquireNextImageKHR(device_, swapchain_, UINT64_MAX, semaphore, VK_NULL_HANDLE, &index);
        }
        // A suboptimal acquire still delivers an image and signals the semaphore, so the image is
        // used for this frame. The stale mark puts the rebuild off to the end of Present, when the
        // image is no longer held.
        if ((result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) && index < swapchainImages_.size()) {
            if (result == VK_SUBOPTIMAL_KHR) swapchainStale_ = true;
            acquiredImage_ = index;
            acquiredSemaphore_ = semaphore;
            imageAcquired_ = true;
            acquireWaitPending_ = true;
            // The old contents are not needed, so the tracked state starts afresh. The read stages
            // give the first barrier something to wait for: its layout change must follow the wait
            // on the acquire semaphore, and a barrier without source stages would not be ordered
            // after it.
            LevelState &state = swapchainImages_[index].image.levels[0];
            state = LevelState{};
            state.readStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            return true;
        }
        // No image was acquired and the semaphore was not signalled, so the next attempt can use
        // the same semaphore on the new chain.
        if (result == VK_ERROR_OUT_OF_DATE_KHR) {
            swapchainStale_ = true;
            RecreateSwapchain();
            if (swapchain_ == VK_NULL_HANDLE || swapchainStale_) return false;
            continue;
        }
        Check(result, "vkAcquireNextImageKHR");
        return false;
    }
    return false;
}

// Ends the frame in one of two ways. On the host path the CPU reads the finished pixels and
// PutHostFrame puts them in the window; otherwise the back buffer is copied to an acquired image
// and presented, here or on the present thread. The frame is submitted either way, and rebuilds
// come last. The result says whether a picture was shown.
bool VulkanDevice::Present(int interval, bool allowTearing) {
    if (deviceLost_) return false;
    // lavapipe's queue thread sets up a frame's draws only once they are
    // submitted, and its rasteriser threads wait for that: handed over at the
    // first rendering to begin 0.25 ms after the last hand-over, the frame's
    // first passes are set up, and drawn, while the main thread records the rest.
    const int64_t asked = SubmitIntervalFromEnvironment();
    // A setting from the environment wins even when it is 0. The default of 250000 nanoseconds is
    // the 0.25 ms named above.
    submitInterval_ = asked >= 0 ? asked : lavapipe_ ? 250000 : 0;
    // The counters cover 240 presents and are then reset, so 480 submits in that span print as
    // 2.00.
    if (StatsEnabled() && ++statPresents_ % 240 == 0) {
        std::fprintf(stderr,
                     "VULKAN per frame: %.2f main-stream buffer copies, %.2f setup copies, %.2f rendering instances, "
                     "%.2f submits, %.2f pipeline barriers\n",
                     statMainCopies_ / 240.0, statSetupCopies_ / 240.0, statRenderings_ / 240.0, statSubmits_ / 240.0,
                     statBarriers_ / 240.0);
        statMainCopies_ = statSetupCopies_ = statRenderings_ = statSubmits_ = statBarriers_ = 0;
    }
    if (surface_ != VK_NULL_HANDLE) {
        // This is set before anything below can rebuild the chain, because CreateSwapchain takes
        // its mode from here.
        wantedPresentMode_ = ChooseMode(interval, allowTearing);
        // An undrawn frame still shows black, not the previous frame's leftovers.
        if (!backbufferDrawn_ && WindowUsable()) ClearBackbuffer();
    }
    BeginFrameIfNeeded();
    bool host = hostPresent_ && backbufferDrawn_ && surface_ != VK_NULL_HANDLE && !deviceLost_ && WindowUsable();
    if (host && (swapchainStale_ || swapchain_ == VK_NULL_HANDLE)) {
        // A rebuild can pick another surface format and so turn hostPresent_ off. The choice is
        // made again afterwards, and a false result leads on to the acquire below.
        RecreateSwapchain();
        host = hostPresent_ && !swapchainStale_ && swapchain_ != VK_NULL_HANDLE;
    }
    if (!host && backbufferDrawn_ && !imageAcquired_ && surface_ != VK_NULL_HANDLE && !deviceLost_ && WindowUsable())
        AcquireImage();

    // Stays null unless the copy to a swap-chain image is recorded. The present further down needs
    // it, as it would otherwise show an image nobody wrote.
    VkSemaphore signal = VK_NULL_HANDLE;
    // The back buffer was made anew during the frame: what was drawn is gone.
    if ((host || imageAcquired_) && backbufferGeneration_ != drawGeneration_) ClearBackbuffer();
    if (host && backbufferHostRead_) {
        // The barrier for the host read has to be recorded outside a rendering, so an open one is
        // ended first.
        EndRendering();
        const VkCommandBuffer cmd = Main();
        host = cmd != VK_NULL_HANDLE;
        if (host) {
            Require(mainBatch_, cmd, backbuffer_, 0, kHostRead, false);
            Flush(cmd, mainBatch_);
        }
    } else if (host) {
        // The rows are packed at 4 bytes a pixel, which is the stride PutHostFrame assumes for
        // this buffer: 1280 x 720 takes 3686400 bytes. The product is formed in 64 bits so that
        // large extents do not overflow.
        const uint64_t size = uint64_t{extent_.width} * extent_.height * 4;
        host = RecordCopyToHost(backbuffer_, 0, VkRect2D{{0, 0}, extent_}, size, size, hostFrame_, "to show a frame");
    } else if (imageAcquired_) {
        EndRendering();
        const VkCommandBuffer cmd = Main();
        if (cmd != VK_NULL_HANDLE) {
            TrackedImage &target = swapchainImages_[acquiredImage_].image;
            // Both transitions are gathered in one batch and flushed together ahead of the copy.
            // The images share extent_ and surfaceFormat_, so a plain copy without scaling or
            // conversion is enough.
            Require(mainBatch_, cmd, backbuffer_, 0, kTransferSource, false);
            Require(mainBatch_, cmd, target, 0, kTransferDestination, false);
            Flush(cmd, mainBatch_);
            VkImageCopy region{};
            region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.extent = {extent_.width, extent_.height, 1};
            fn_.vkCmdCopyImage(cmd, backbuffer_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target.image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // The image must be in the present layout when it is handed over, so this second flush
            // comes after the copy and before the submit.
            Require(mainBatch_, cmd, target, 0, kPresentSource, false);
            Flush(cmd, mainBatch_);
            signal = renderFinished_[acquiredImage_];
        }
    }

    backbufferDrawn_ = false;
    BeginFrameIfNeeded();
    // The fence is read before frameIndex_ moves on; from then on the index names the next frame's
    // slot.
    const VkFence frameFence = frames_[frameIndex_].fence;
    // The submit happens even if nothing is to be shown, so the slot's fence is signalled for its
    // next use. A failed submit counts as a lost device, and no present follows.
    if (!Submit(frameFence, signal)) deviceLost_ = true;
    frameBegun_ = false;
    frameIndex_ = (frameIndex_ + 1) % kFrameSlots;

    bool presented = false;
    if (host && !deviceLost_) {
        // The frame is drawn before it is put, so the screen shows this frame when Present returns.
        presented = Check(fn_.vkWaitForFences(device_, 1, &frameFence, VK_TRUE, UINT64_MAX), "vkWaitForFences") &&
                    PutHostFrame();
    } else if (imageAcquired_) {
        // This has to be cleared before the end of the function, since RecreateSwapchain only
        // marks the chain stale while an image is held.
        imageAcquired_ = false;
        acquireWaitPending_ = false;
        if (!deviceLost_ && signal != VK_NULL_HANDLE) {
            if (PresentThreadWanted()) {
                StartPresentThread();
                {
                    std::unique_lock<std::mutex> lock(presentMutex_);
                    // Waits only until the thread has taken the previous image, not until it was
                    // shown, so one frame can be presenting while the next is pending.
                    presentIdle_.wait(lock, [this] { return !presentPending_; });
                    handedImage_ = acquiredImage_;
                    handedSemaphore_ = signal;
                    // Only a software device hands over its fence. Elsewhere the semaphore alone
                    // orders the present after the drawing, and the thread does not wait on the
                    // CPU.
                    handedFence_ = description_.software ? frameFence : VK_NULL_HANDLE;
                    presentPending_ = true;
                }
                presentWork_.notify_one();
                // A software device draws the frame on the processor and its
                // present copies it out only once drawn: left to the thread,
                // that copy landed while the next frame was recorded, so the
                // screen showed each frame a frame late. The frame is shown
                // before Present returns, as the main-thread present shows it.
                if (description_.software) {
                    WaitPresentIdle();
                    render_internal::SyncWindowSystem();
                }
                // This is the outcome of the last present the thread finished. Where the present
                // was not waited for, that may belong to an earlier frame.
                presented = !presentFailed_.load();
            } else {
                // The same on the main thread: the frame is drawn before its
                // copy to the screen starts, so the picture is this frame's.
                if (description_.software)
                    Check(fn_.vkWaitForFences(device_, 1, &frameFence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
                VkResult result;
                {
                    std::lock_guard<std::mutex> lock(queueMutex_);
                    result = QueuePresent(swapchain_, acquiredImage_, signal);
                }
                presented = result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR;
                // Its present hands the image to the X server on the window's
                // own connection without waiting for it to be shown, which
                // left the screen on the previous frame until the next one:
                // one round trip and the server has put this frame up.
                if (description_.software && presented) render_internal::SyncWindowSystem();
                if (result == VK_SUBOPTIMAL_KHR || result == VK_ERROR_OUT_OF_DATE_KHR)
                    swapchainStale_ = true;
                else if (result != VK_SUCCESS)
                    Check(result, "vkQueuePresentKHR");
            }
        }
    }

    // A request left by the thread is consumed here. A changed mode, such as FIFO to mailbox when
    // the interval goes from 1 to 0, also needs a new chain, because a chain keeps the mode it was
    // created with.
    if (rebuildRequested_.exchange(false) ||
        (surface_ != VK_NULL_HANDLE && wantedPresentMode_ != presentMode_)) {
        swapchainStale_ = true;
        RecreateSwapchain();
    } else if (swapchainStale_) {
        RecreateSwapchain();
    }
    return presented;
}

// Must run after the frame's fence was waited for, or the CPU could read pixels still being drawn.
// The pixels come from the mapped back buffer or, when that is not host-readable, from the copy in
// hostFrame_.
bool VulkanDevice::PutHostFrame() {
    const uint8_t *pixels = hostFrame_.mapped;
    uint64_t stride = uint64_t{extent_.width} * 4;
    if (backbufferHostRead_) {
        // On memory that is not host-coherent the CPU may hold old cached data, so the range is
        // invalidated before it is read.
        allocator_.Invalidate(backbufferMemory_, backbufferLayout_.offset, backbufferLayout_.size);
        pixels = backbufferMemory_->mapped + backbufferLayout_.offset;
        stride = backbufferLayout_.rowPitch;
    } else {
        allocator_.Invalidate(hostFrame_.allocation, 0, stride * extent_.height);
    }
    unsigned width = 0, height = 0;
    // width and height come back as the window's actual size. A mismatch does not fail the put; it
    // marks the chain stale, and Present rebuilds it before returning.
    if (!render_internal::PutWindowPixels(static_cast<GLFWwindow *>(window_), pixels, extent_.width, extent_.height,
                                          static_cast<unsigned>(stride), width, height))
        return false;
    // The window changed size behind the device's back, as a swap chain's
    // present would report: the swap chain and the back buffer follow.
    if (width != extent_.width || height != extent_.height) swapchainStale_ = true;
    return true;
}

// The size is stored even when nothing else happens, because a later CreateSwapchain uses it if
// the surface leaves the size open.
void VulkanDevice::Resize(int width, int height) {
    requestedWidth_ = width;
    requestedHeight_ = height;
    if (surface_ == VK_NULL_HANDLE || deviceLost_ || width <= 0 || height <= 0) return;
    // A report of the size already in use would only cost an idle wait and a rebuild. The casts
    // are sound because sizes of zero or less have returned above.
    if (swapchain_ != VK_NULL_HANDLE && extent_.width == static_cast<uint32_t>(width) &&
        extent_.height == static_cast<uint32_t>(height))
        return;
    swapchainStale_ = true;
    RecreateSwapchain();
}

}  // namespace infra::rhi
