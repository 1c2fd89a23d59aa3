// The device-level Vulkan entry points, fetched through vkGetDeviceProcAddr.
#pragma once

#include "infra/rhi/vulkan/vulkan_loader.h"

namespace infra::rhi::vulkan {

// Every one of these is required; the device refuses to start without it.
#define ZM_VULKAN_REQUIRED_DEVICE_FUNCTIONS(X)                                                                    \
    X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueSubmit2) X(vkCreateFence)                \
    X(vkDestroyFence) X(vkWaitForFences) X(vkResetFences) X(vkCreateSemaphore) X(vkDestroySemaphore)             \
    X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkResetCommandPool) X(vkAllocateCommandBuffers)             \
    X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCreateImageView) X(vkDestroyImageView) X(vkCreateSampler) \
    X(vkDestroySampler) X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreatePipelineCache)               \
    X(vkGetPipelineCacheData) X(vkDestroyPipelineCache) X(vkCreateGraphicsPipelines) X(vkDestroyPipeline)        \
    X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout) X(vkCreateDescriptorSetLayout)                          \
    X(vkDestroyDescriptorSetLayout) X(vkCreateDescriptorPool) X(vkDestroyDescriptorPool)                         \
    X(vkResetDescriptorPool) X(vkAllocateDescriptorSets) X(vkCreateDescriptorUpdateTemplate)                     \
    X(vkDestroyDescriptorUpdateTemplate) X(vkUpdateDescriptorSetWithTemplate) X(vkCreateQueryPool)               \
    X(vkDestroyQueryPool) X(vkResetQueryPool) X(vkGetQueryPoolResults) X(vkCmdPipelineBarrier2)                  \
    X(vkCmdBeginRendering) X(vkCmdEndRendering) X(vkCmdBindPipeline) X(vkCmdBindDescriptorSets)                  \
    X(vkCmdBindVertexBuffers) X(vkCmdBindIndexBuffer) X(vkCmdSetViewport) X(vkCmdSetScissor)                     \
    X(vkCmdSetCullMode) X(vkCmdSetFrontFace) X(vkCmdSetPrimitiveTopology) X(vkCmdSetDepthTestEnable)             \
    X(vkCmdSetDepthWriteEnable) X(vkCmdSetDepthCompareOp) X(vkCmdDraw) X(vkCmdDrawIndexed)                       \
    X(vkCmdClearAttachments) X(vkCmdClearColorImage) X(vkCmdClearDepthStencilImage) X(vkCmdCopyBuffer)          \
    X(vkCmdCopyBufferToImage) X(vkCmdCopyImage) X(vkCmdCopyImageToBuffer) X(vkCmdBlitImage)                      \
    X(vkCmdWriteTimestamp2) X(vkCmdResetQueryPool) X(vkCmdFillBuffer) X(vkGetImageSubresourceLayout)                             \
    /* the memory allocator's */                                                                                 \
    X(vkAllocateMemory) X(vkFreeMemory) X(vkMapMemory) X(vkUnmapMemory) X(vkFlushMappedMemoryRanges)             \
    X(vkInvalidateMappedMemoryRanges) X(vkCreateBuffer) X(vkDestroyBuffer) X(vkCreateImage) X(vkDestroyImage)    \
    X(vkBindBufferMemory) X(vkBindImageMemory) X(vkGetBufferMemoryRequirements) X(vkGetImageMemoryRequirements)

// Kept apart from the required list because these commands belong to the VK_KHR_swapchain
// extension and can be fetched only from a device created with it. X is a macro that takes one
// command name. The list puts nothing between its entries, so X must bring its own semicolon or
// other separator.
#define ZM_VULKAN_SWAPCHAIN_FUNCTIONS(X) \
    X(vkCreateSwapchainKHR) X(vkDestroySwapchainKHR) X(vkGetSwapchainImagesKHR) X(vkAcquireNextImageKHR) X(vkQueuePresentKHR)

// Pointers from vkGetDeviceProcAddr belong to the device they were fetched for, so each VkDevice
// needs a table of its own. Every member starts null and may be called only once it has been
// filled. The members carry the names of the commands, so a call reads fn->vkCreateBuffer(...).
// MemoryAllocator keeps a pointer to this table, which must therefore outlive it.
struct DeviceFunctions {
// X(vkCreateFence) becomes `PFN_vkCreateFence vkCreateFence = nullptr;`.
#define ZM_VULKAN_SLOT(name) PFN_##name name = nullptr;
    // The members come from the lists, so a name added to a list gets its slot here.
    // vkCmdPushDescriptorSetWithTemplateKHR is in neither list and needs a fetch of its own.
    ZM_VULKAN_REQUIRED_DEVICE_FUNCTIONS(ZM_VULKAN_SLOT)
    ZM_VULKAN_SWAPCHAIN_FUNCTIONS(ZM_VULKAN_SLOT)
    ZM_VULKAN_SLOT(vkCmdPushDescriptorSetWithTemplateKHR)
#undef ZM_VULKAN_SLOT
};

}  // namespace infra::rhi::vulkan
