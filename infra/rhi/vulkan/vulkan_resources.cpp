// Textures, buffers, samplers, the per-frame upload ring, descriptor pools,
// the quad index buffer and the image layout tracking they all record through.
#include "infra/rhi/vulkan/vulkan_device.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

namespace {

// Fills textures and buffers by copying from host-visible memory that RingAllocate hands out from
// the current frame slot. An upload is recorded in the setup commands unless the main commands of
// this submission have already used the resource; then rendering ends and the copy takes its place
// in the main sequence. Require and the buffer paths gather dependencies in a batch that takes
// effect at Flush, so copies flush first and often leave the transition back pending. Textures and
// buffers destroyed by id go to the frame's garbage, since recorded commands may still refer to
// them.
constexpr uint64_t kUploadAlignment = 16;
// More than a copy source: the same chunks can be bound directly as uniform, index or vertex data.
constexpr VkBufferUsageFlags kStagingUsage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                             VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;

// The depth format is passed in because the device picks it; the other formats map one to one.
VkFormat VulkanFormatOf(PixelFormat format, VkFormat depth) {
    switch (format) {
    case PixelFormat::Rgba8: return VK_FORMAT_R8G8B8A8_UNORM;
    case PixelFormat::R8: return VK_FORMAT_R8_UNORM;
    case PixelFormat::Rg8: return VK_FORMAT_R8G8_UNORM;
    case PixelFormat::R16F: return VK_FORMAT_R16_SFLOAT;
    case PixelFormat::Rgba16F: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case PixelFormat::R32F: return VK_FORMAT_R32_SFLOAT;
    case PixelFormat::Rgba32F: return VK_FORMAT_R32G32B32A32_SFLOAT;
    case PixelFormat::Depth: return depth;
    default: return VK_FORMAT_UNDEFINED;
    }
}

// A width of 5 gives 5, 2, 1 and then stays at 1, where the bare shift would reach 0.
int32_t ResourceLevelSize(int32_t size, int level) { return std::max<int32_t>(1, size >> level); }

VkImageSubresourceRange Levels(VkImageAspectFlags aspect, uint32_t first, uint32_t count) {
    return {aspect, first, count, 0, 1};
}

}  // namespace

// Moves one mip level to a new usage. The tracked state changes at once but the barrier is merely
// queued, so the caller must flush the batch before recording a command that relies on it. A level
// out of range is ignored.
void VulkanDevice::Require(BarrierBatch &batch, VkCommandBuffer cmd, TrackedImage &image, unsigned level,
                           const Usage &usage, bool discard) {
    if (level >= image.levels.size()) return;
    LevelState &state = image.levels[level];
    if (usage.write) {
        // A write goes without a barrier only if no earlier reader or writer is on record and the
        // layout already fits. A second write in the same layout therefore still waits for the
        // first.
        if (state.writeStages == 0 && state.readStages == 0 && state.layout == usage.layout) return;
    } else if (state.writeStages == 0 && state.layout == usage.layout) {
        // Reads in the same layout need no barrier between them, but the stage is noted so that
        // the next write waits for this reader too.
        state.readStages |= usage.stages;
        return;
    }
    // Barriers within one command have no order among themselves, so a second one for the same
    // level needs the first to be recorded before it.
    for (const VkImageMemoryBarrier2 &barrier : batch.images) {
        if (barrier.image == image.image && barrier.subresourceRange.baseMipLevel == level) {
            Flush(cmd, batch);
            break;
        }
    }
    auto barrier = vulkan::Tagged<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    // Waits for earlier readers as well as writers, yet names just the write access: reads leave
    // nothing in caches to make available.
    barrier.srcStageMask = state.writeStages | state.readStages;
    barrier.srcAccessMask = state.writeAccess;
    barrier.dstStageMask = usage.stages;
    barrier.dstAccessMask = usage.access;
    // Coming from the undefined layout lets the driver drop the old contents, so discard is for
    // levels that are about to be overwritten completely.
    barrier.oldLayout = discard ? VK_IMAGE_LAYOUT_UNDEFINED : state.layout;
    barrier.newLayout = usage.layout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange = Levels(image.aspect, level, 1);
    batch.images.push_back(barrier);

    state.layout = usage.layout;
    if (usage.write) {
        state.writeStages = usage.stages;
        state.readStages = 0;
        state.writeAccess = usage.access & kWriteAccessMask;
    } else {
        // The queued barrier already covers the earlier write, so just the readers remain for a
        // later write to wait on. A texture that was uploaded and then sampled ends up here, and
        // sampling it again takes the early return above.
        state.readStages = usage.stages;
        state.writeStages = 0;
        state.writeAccess = 0;
    }
    // sampledAll is a shortcut for "all levels are ready for sampling". One level leaving that
    // state is enough to end it; the upload functions set it again after moving the levels back.
    if (usage.write || usage.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) image.sampledAll = false;
}

// Turns the gathered batch into a single barrier command and empties it. With a null command
// buffer the batch is kept for a later call.
void VulkanDevice::Flush(VkCommandBuffer cmd, BarrierBatch &batch) {
    const bool global = batch.srcStages != 0 || batch.dstStages != 0;
    if (cmd == VK_NULL_HANDLE || (batch.images.empty() && !global)) return;
    // lavapipe runs a command buffer's work in order and waits on its own for
    // anything the processor reads or writes, but drains every queued scene at
    // each barrier: 20-30 times a frame, each rasteriser thread idle while the
    // queue's thread sets up the next pass. Its images keep no layout, so only
    // the validation layer, which checks layouts, needs the barriers.
    if (lavapipe_ && !validation_) {
        // The batch is emptied here too, as Require has already moved the tracked states on.
        batch = BarrierBatch{};
        return;
    }
    auto memory = vulkan::Tagged<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
    memory.srcStageMask = batch.srcStages;
    memory.srcAccessMask = batch.srcAccess;
    memory.dstStageMask = batch.dstStages;
    memory.dstAccessMask = batch.dstAccess;
    auto dependency = vulkan::Tagged<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    // Buffer dependencies travel in the one global memory barrier, which is left out when just
    // images change.
    dependency.memoryBarrierCount = global ? 1 : 0;
    dependency.pMemoryBarriers = &memory;
    dependency.imageMemoryBarrierCount = static_cast<uint32_t>(batch.images.size());
    dependency.pImageMemoryBarriers = batch.images.data();
    fn_.vkCmdPipelineBarrier2(cmd, &dependency);
    if (StatsEnabled()) ++statBarriers_;
    batch = BarrierBatch{};
}

// Clears all levels of a colour texture. They must already be in the transfer destination layout,
// with that barrier flushed.
void VulkanDevice::RecordTextureClear(VkCommandBuffer cmd, VulkanTexture &texture) {
    const VkClearColorValue zero{};
    const VkImageSubresourceRange range = Levels(VK_IMAGE_ASPECT_COLOR_BIT, 0, static_cast<uint32_t>(texture.levels));
    fn_.vkCmdClearColorImage(cmd, texture.image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
}

// Returns 0 when the device is lost, the size is out of range or the image cannot be created.
// Later failures still return an id: the texture then exists with a null view or without its
// initial contents. The data, if given, is tightly packed and fills level 0.
uint32_t VulkanDevice::CreateTexture(const TextureInfo &info, const void *data) {
    if (deviceLost_ || info.width < 1 || info.height < 1 ||
        static_cast<uint32_t>(std::max(info.width, info.height)) > limits_.maxImageDimension2D)
        return 0;
    const VkFormat format = VulkanFormatOf(info.format, depthFormat_);
    const bool depth = info.format == PixelFormat::Depth;
    // A request for 0 levels becomes 1, and one beyond the full mip chain is cut to it.
    const int32_t levels = std::clamp(info.levels, 1, FullMipChain(info.width, info.height));

    auto image = vulkan::Tagged<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = format;
    image.extent = {static_cast<uint32_t>(info.width), static_cast<uint32_t>(info.height), 1};
    image.mipLevels = static_cast<uint32_t>(levels);
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Colour textures can be sampled, rendered to and copied either way; depth textures get no
    // sampled usage, which is why no sampling view is made for them below.
    image.usage = depth ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                        : VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                              VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage handle = VK_NULL_HANDLE;
    vulkan::Allocation *memory = nullptr;
    const VkResult result = allocator_.CreateImage(image, vulkan::MemoryPreference::Device, handle, memory);
    if (result != VK_SUCCESS) {
        Log("cannot create a %dx%d texture (%s)", info.width, info.height, vulkan::ResultName(result));
        return 0;
    }

    // The id is taken after the image exists, so a failed creation uses none up.
    const uint32_t id = textures_.Allocate();
    VulkanTexture &texture = textures_.records[id - 1];
    texture.alive = true;
    texture.image.image = handle;
    texture.image.aspect = depth ? depthAspect_ : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT};
    texture.image.levels.assign(static_cast<size_t>(levels), LevelState{});
    texture.memory = memory;
    texture.isDepth = depth;
    texture.vkFormat = format;
    texture.format = info.format;
    texture.swizzle = info.swizzle;
    texture.width = info.width;
    texture.height = info.height;
    texture.levels = levels;
    // Views of single levels start out null and are created by LevelView when first asked for.
    texture.levelViews.assign(static_cast<size_t>(levels), VK_NULL_HANDLE);

    if (!depth) {
        auto view = vulkan::Tagged<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        view.image = handle;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        // One- and two-channel textures are spread out at sampling time: a GrayAlpha texel of
        // (0.5, 0.25) reads as (0.5, 0.5, 0.5, 0.25), and Gray reads alpha as 1. LevelView leaves
        // the swizzle out, because attachment views must have the identity mapping.
        if (info.swizzle == Swizzle::Gray || info.swizzle == Swizzle::GrayAlpha) {
            view.components = {VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_R,
                               info.swizzle == Swizzle::Gray ? VK_COMPONENT_SWIZZLE_ONE : VK_COMPONENT_SWIZZLE_G};
        }
        view.subresourceRange = Levels(VK_IMAGE_ASPECT_COLOR_BIT, 0, static_cast<uint32_t>(levels));
        if (!Check(fn_.vkCreateImageView(device_, &view, nullptr, &texture.view), "vkCreateImageView"))
            texture.view = VK_NULL_HANDLE;
    }

    const VkCommandBuffer cmd = Setup();
    if (cmd == VK_NULL_HANDLE) return id;
    // A new image has no contents to keep, hence the discard.
    for (int32_t level = 0; level < levels; ++level)
        Require(setupBatch_, cmd, texture.image, static_cast<unsigned>(level), kTransferDestination, true);
    Flush(cmd, setupBatch_);

    // Depth starts at 1.0, the far end of the range. The move to the attachment layout stays in
    // the setup batch until its next flush.
    if (depth) {
        const VkClearDepthStencilValue clear{1.0f, 0};
        const VkImageSubresourceRange range = Levels(depthAspect_, 0, 1);
        fn_.vkCmdClearDepthStencilImage(cmd, handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        Require(setupBatch_, cmd, texture.image, 0, kDepthAttachment, false);
        return id;
    }
    if (data != nullptr) {
        // Widened before multiplying: 16384 by 16384 texels of Rgba16F come to 2147483648 bytes,
        // one more than a signed 32-bit integer holds.
        const uint64_t bytes =
            uint64_t(info.width) * uint64_t(info.height) * uint64_t(BytesPerTexel(info.format));
        // A buffer-to-image copy needs an offset that is a multiple of the texel size. The
        // alignment of 16 meets this for the largest format here, Rgba32F with 16 bytes.
        const RingAllocation staging = RingAllocate(bytes, kUploadAlignment);
        ++counters_.uploads;
        if (staging.mapped != nullptr) {
            std::memcpy(staging.mapped, data, bytes);
            VkBufferImageCopy copy{};
            copy.bufferOffset = staging.offset;
            copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            copy.imageExtent = image.extent;
            fn_.vkCmdCopyBufferToImage(cmd, staging.buffer, handle, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        } else {
            // Without staging memory the texture starts transparent black, not with stale memory.
            RecordTextureClear(cmd, texture);
        }
    } else {
        RecordTextureClear(cmd, texture);
    }
    if (!texture.image.sampledAll) {
        for (int32_t level = 0; level < levels; ++level)
            Require(setupBatch_, cmd, texture.image, static_cast<unsigned>(level), kSampled, false);
        texture.image.sampledAll = true;
    }
    return id;
}

// Replaces a rectangle of one level of a colour texture with tightly packed texels. A rectangle
// that leaves the level is refused as a whole, not clipped.
void VulkanDevice::UpdateTexture(uint32_t id, int level, const Rect &rect, const void *data) {
    if (deviceLost_ || data == nullptr) return;
    VulkanTexture *texture = GetTexture(id);
    if (texture == nullptr || texture->isDepth || level < 0 || level >= texture->levels) return;
    const int32_t width = ResourceLevelSize(texture->width, level), height = ResourceLevelSize(texture->height, level);
    // Subtracting on the right avoids an overflow in x + width. On a level 64 wide, x = 60 with
    // width 8 is refused, as 8 > 4.
    if (rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0 || rect.width > width - rect.x ||
        rect.height > height - rect.y)
        return;
    // Comes before the staging allocation and the epoch test because both belong to the current
    // frame, which this call may end.
    MaybeEndLargeFrame();
    const uint64_t bytes = uint64_t(rect.width) * uint64_t(rect.height) * uint64_t(BytesPerTexel(texture->format));
    const RingAllocation staging = RingAllocate(bytes, kUploadAlignment);
    if (staging.mapped == nullptr) return;
    std::memcpy(staging.mapped, data, bytes);

    // Draws already recorded in this submission must still see the old texels, so the copy has to
    // follow them in the main commands. Copies are not allowed inside a rendering, which is
    // therefore ended.
    const bool inMain = texture->mainUseEpoch == submitEpoch_;
    if (inMain) EndRendering();
    const VkCommandBuffer cmd = inMain ? Main() : Setup();
    if (cmd == VK_NULL_HANDLE) return;
    BarrierBatch &batch = inMain ? mainBatch_ : setupBatch_;
    // Old texels may be dropped only if the rectangle covers the entire level; otherwise those
    // around it must survive the layout change.
    const bool whole = rect.x == 0 && rect.y == 0 && rect.width == width && rect.height == height;
    Require(batch, cmd, texture->image, static_cast<unsigned>(level), kTransferDestination, whole);
    Flush(cmd, batch);
    VkBufferImageCopy copy{};
    copy.bufferOffset = staging.offset;
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(level), 0, 1};
    copy.imageOffset = {rect.x, rect.y, 0};
    copy.imageExtent = {static_cast<uint32_t>(rect.width), static_cast<uint32_t>(rect.height), 1};
    fn_.vkCmdCopyBufferToImage(cmd, staging.buffer, texture->image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &copy);
    if (!texture->image.sampledAll) {
        // Levels that are already readable cost nothing here, as Require returns early for them.
        // The others wait in the batch for its next flush.
        for (int32_t l = 0; l < texture->levels; ++l)
            Require(batch, cmd, texture->image, static_cast<unsigned>(l), kSampled, false);
        texture->image.sampledAll = true;
    }
    ++counters_.uploads;
}

// Queues the views and the image for later destruction and resets the record. Releasing the id and
// ending a rendering that uses the texture are up to the caller.
void VulkanDevice::ReleaseTexture(VulkanTexture &texture, Garbage &garbage) {
    if (texture.view != VK_NULL_HANDLE) garbage.views.push_back(texture.view);
    for (VkImageView view : texture.levelViews)
        if (view != VK_NULL_HANDLE) garbage.views.push_back(view);
    if (texture.image.image != VK_NULL_HANDLE) garbage.images.emplace_back(texture.image.image, texture.memory);
    texture = VulkanTexture{};
}

void VulkanDevice::DestroyTexture(uint32_t id) {
    VulkanTexture *texture = GetTexture(id);
    // The default texture stays, since new programs fill their image slots with its view.
    if (texture == nullptr || id == defaultTexture_) return;
    // Rendering into the texture must end before its views go; a rendering into other targets goes on.
    bool target = renderingActive_ && current_.depthTexture == texture;
    for (uint32_t i = 0; i < current_.colorCount && i < kMaxColorTargets; ++i)
        target = target || (renderingActive_ && current_.textures[i] == texture);
    if (target) EndRendering();
    BeginFrameIfNeeded();
    ReleaseTexture(*texture, frames_[frameIndex_].garbage);
    textures_.Release(id);
}

// Creates the view of a single level on first use and caches it in the texture, which owns it.
// After a failure the slot stays null, so the next call tries again.
VkImageView VulkanDevice::LevelView(VulkanTexture &texture, int level) {
    if (level < 0 || level >= texture.levels) return VK_NULL_HANDLE;
    VkImageView &view = texture.levelViews[static_cast<size_t>(level)];
    if (view != VK_NULL_HANDLE) return view;
    auto info = vulkan::Tagged<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = texture.image.image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = texture.vkFormat;
    info.subresourceRange =
        Levels(texture.isDepth ? depthAspect_ : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT}, static_cast<uint32_t>(level), 1);
    if (!Check(fn_.vkCreateImageView(device_, &info, nullptr, &view), "vkCreateImageView")) view = VK_NULL_HANDLE;
    return view;
}

// The two flags are ignored: buffers get the same usage and device memory either way. Without data
// the contents stay undefined until they are written.
uint32_t VulkanDevice::CreateBuffer(uint32_t size, bool, bool, const void *data) {
    if (deviceLost_ || size == 0) return 0;
    auto info = vulkan::Tagged<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Rounds up to a multiple of 4, so 5 becomes 8. A fill to VK_WHOLE_SIZE rounds down to such a
    // multiple and would otherwise miss the last bytes. The record keeps the requested size for
    // range checks.
    info.size = (uint64_t{size} + 3) / 4 * 4;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer handle = VK_NULL_HANDLE;
    vulkan::Allocation *memory = nullptr;
    const VkResult result = allocator_.CreateBuffer(info, vulkan::MemoryPreference::Device, handle, memory);
    if (result != VK_SUCCESS) {
        Log("cannot create a buffer of %u bytes (%s)", size, vulkan::ResultName(result));
        return 0;
    }
    const uint32_t id = buffers_.Allocate();
    VulkanBuffer &buffer = buffers_.records[id - 1];
    buffer.alive = true;
    buffer.buffer = handle;
    buffer.memory = memory;
    buffer.size = size;
    if (data == nullptr) return id;

    const RingAllocation staging = RingAllocate(size, kUploadAlignment);
    const VkCommandBuffer cmd = Setup();
    if (cmd == VK_NULL_HANDLE) return id;
    Flush(cmd, setupBatch_);
    if (staging.mapped != nullptr) {
        std::memcpy(staging.mapped, data, size);
        const VkBufferCopy copy{staging.offset, 0, size};
        fn_.vkCmdCopyBuffer(cmd, staging.buffer, handle, 1, &copy);
    } else {
        // Without staging memory the buffer reads as zeros, not as stale memory.
        fn_.vkCmdFillBuffer(cmd, handle, 0, VK_WHOLE_SIZE, 0);
    }
    setupWroteBuffers_ = true;
    // Tells UpdateBuffer that another setup copy in this submission has to wait for this one.
    buffer.setupWriteEpoch = submitEpoch_;
    return id;
}

// A range past the end is cut, not refused: 20 bytes at offset 90 of a 100-byte buffer write 10.
// An offset at or beyond the end does nothing.
void VulkanDevice::UpdateBuffer(uint32_t id, uint32_t offset, uint32_t size, const void *data) {
    if (deviceLost_ || data == nullptr || size == 0) return;
    VulkanBuffer *buffer = GetBuffer(id);
    if (buffer == nullptr || offset >= buffer->size) return;
    const uint32_t length = std::min(size, buffer->size - offset);
    MaybeEndLargeFrame();
    const RingAllocation staging = RingAllocate(length, kUploadAlignment);
    if (staging.mapped == nullptr) return;
    std::memcpy(staging.mapped, data, length);
    const VkBufferCopy copy{staging.offset, offset, length};

    if (buffer->mainUseEpoch == submitEpoch_) {
        EndRendering();
        const VkCommandBuffer cmd = Main();
        if (cmd == VK_NULL_HANDLE) return;
        // Earlier draws may still be reading vertices or indices. A write after a read needs just
        // the stages to wait, so no access masks are set. Clearing the flag spares further copies
        // the same wait until it is set again.
        if (mainVertexReads_) {
            mainBatch_.srcStages |= VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT;
            mainBatch_.dstStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
            mainVertexReads_ = false;
        }
        // Two copies into the same buffer could land in either order without a barrier. Copies
        // into different buffers share one wait later, so this happens only when the same buffer
        // comes round again.
        if (buffer->pendingMainCopy && mainCopiesPending_) WaitForMainCopies();
        Flush(cmd, mainBatch_);
        fn_.vkCmdCopyBuffer(cmd, staging.buffer, buffer->buffer, 1, &copy);
        if (StatsEnabled()) ++statMainCopies_;
        // Listed once per buffer, however many copies it receives before the next wait.
        if (!buffer->pendingMainCopy) {
            buffer->pendingMainCopy = true;
            pendingCopyBuffers_.push_back(id);
        }
        mainCopiesPending_ = true;
        return;
    }
    const VkCommandBuffer cmd = Setup();
    if (cmd == VK_NULL_HANDLE) return;
    // Orders this copy after the earlier one in the setup commands, so that the newer data wins
    // where they overlap.
    if (buffer->setupWriteEpoch == submitEpoch_) {
        setupBatch_.srcStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        setupBatch_.srcAccess |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
        setupBatch_.dstStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
        setupBatch_.dstAccess |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
    }
    Flush(cmd, setupBatch_);
    fn_.vkCmdCopyBuffer(cmd, staging.buffer, buffer->buffer, 1, &copy);
    if (StatsEnabled()) ++statSetupCopies_;
    setupWroteBuffers_ = true;
    buffer->setupWriteEpoch = submitEpoch_;
}

// Makes the copies recorded in the main commands visible to vertex and index reads and to further
// copies. It only adds to the main batch, so a flush must follow before the next command that
// depends on it. One global barrier covers all pending buffers, which is why their marks are
// cleared together.
void VulkanDevice::WaitForMainCopies() {
    mainBatch_.srcStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    mainBatch_.srcAccess |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
    mainBatch_.dstStages |=
        VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    mainBatch_.dstAccess |= VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT |
                            VK_ACCESS_2_TRANSFER_READ_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
    mainCopiesPending_ = false;
    // A listed buffer may have been destroyed since, so the lookup can come back empty.
    for (uint32_t pending : pendingCopyBuffers_)
        if (VulkanBuffer *buffer = GetBuffer(pending)) buffer->pendingMainCopy = false;
    pendingCopyBuffers_.clear();
}

// The handle and its memory go to the garbage together, and the id is released at once.
void VulkanDevice::DestroyBuffer(uint32_t id) {
    VulkanBuffer *buffer = GetBuffer(id);
    if (buffer == nullptr) return;
    BeginFrameIfNeeded();
    frames_[frameIndex_].garbage.buffers.emplace_back(buffer->buffer, buffer->memory);
    *buffer = VulkanBuffer{};
    buffers_.Release(id);
}

// Creates a buffer the processor writes through a mapped pointer. On failure the chunk is left
// empty, so the caller has nothing to release.
bool VulkanDevice::CreateHostBuffer(uint64_t size, VkBufferUsageFlags usage, bool preferDevice, bool randomAccess,
                                    RingChunk &chunk) {
    chunk = RingChunk{};
    if (size == 0) return false;
    auto info = vulkan::Tagged<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (allocator_.CreateBuffer(info, vulkan::HostBufferPreference(preferDevice, randomAccess), chunk.buffer,
                                chunk.allocation) != VK_SUCCESS) {
        chunk = RingChunk{};
        return false;
    }
    // Memory that is not mapped is of no use here, as callers write straight through the pointer;
    // it counts as a failure.
    if (chunk.allocation->mapped == nullptr) {
        allocator_.DestroyBuffer(chunk.buffer, chunk.allocation);
        chunk = RingChunk{};
        return false;
    }
    chunk.mapped = chunk.allocation->mapped;
    chunk.size = size;
    // The memory's own coherence rather than a blanket 1: the flag never claims what the memory lacks.
    chunk.coherent = chunk.allocation->coherent;
    return true;
}

// Hands out staging space from the current frame slot. Callers must test mapped, which is null
// when no frame could begin or memory ran out. Nothing is freed one by one: the space belongs to
// the slot.
RingAllocation VulkanDevice::RingAllocate(uint64_t size, uint64_t alignment) {
    BeginFrameIfNeeded();
    if (!frameBegun_) return {};
    FrameSlot &slot = frames_[frameIndex_];
    // The lower bounds keep an empty request from returning a zero-sized range and the rounding
    // below from dividing by zero.
    size = std::max<uint64_t>(size, 4);
    alignment = std::max<uint64_t>(alignment, 1);
    slot.ringBytes += size;
    // Large requests get a buffer of their own. The threshold must not exceed kRingChunkBytes: a
    // request too big for a fresh chunk would keep the loop below adding chunks without end.
    if (size > kDedicatedStagingAbove) {
        RingChunk chunk;
        if (!CreateHostBuffer(size, kStagingUsage, false, false, chunk)) {
            Log("cannot allocate %llu bytes of staging memory", static_cast<unsigned long long>(size));
            return {};
        }
        slot.stagingBuffers.push_back(chunk);
        return {chunk.buffer, 0, chunk.mapped};
    }
    for (;;) {
        // Chunks stay in the slot's list, so a new one is created only when the index has run past
        // those already there.
        if (slot.ringIndex >= slot.ringChunks.size()) {
            RingChunk chunk;
            if (!CreateHostBuffer(kRingChunkBytes, kStagingUsage, true, false, chunk)) {
                Log("cannot grow the upload ring");
                return {};
            }
            slot.ringChunks.push_back(chunk);
        }
        RingChunk &chunk = slot.ringChunks[slot.ringIndex];
        // From offset 20 with alignment 16 the block starts at 32, and 100 bytes move the next
        // offset to 132.
        const uint64_t offset = (slot.ringOffset + alignment - 1) / alignment * alignment;
        if (offset + size <= chunk.size) {
            slot.ringOffset = offset + size;
            return {chunk.buffer, offset, chunk.mapped + offset};
        }
        // The rest of this chunk stays unused; later, smaller requests do not come back to it.
        ++slot.ringIndex;
        slot.ringOffset = 0;
    }
}

// Finds or creates the sampler for a set of parameters. The returned handle belongs to the
// device's cache, so callers must not destroy it.
VkSampler VulkanDevice::GetSampler(const SamplerInfo &info) {
    uint32_t bias = 0;
    // Takes the bits of the float as they are, so that any two different biases give different
    // keys.
    std::memcpy(&bias, &info.lodBias, sizeof bias);
    // Filters take two bits each, wraps three, then anisotropy from bit 12 and the bias from bit
    // 24. Filters 1, 1, 2, wraps 1, 1, anisotropy 16 and no bias give 66149. A wider value would
    // spill into its neighbour, and a new parameter that shapes the sampler must join the key, or
    // different samplers would be mixed up.
    const uint64_t key = uint64_t{info.minFilter} | uint64_t{info.magFilter} << 2 | uint64_t{info.mipFilter} << 4 |
                         uint64_t{info.wrapS} << 6 | uint64_t{info.wrapT} << 9 | uint64_t{info.maxAnisotropy} << 12 |
                         uint64_t{bias} << 24;
    // Zero is a valid key, so the handle is tested as well to tell a real hit from the state
    // before the first lookup.
    if (key == lastSamplerKey_ && lastSampler_ != VK_NULL_HANDLE) return lastSampler_;
    for (const auto &[cached, sampler] : samplers_) {
        if (cached == key) {
            lastSamplerKey_ = key;
            lastSampler_ = sampler;
            return sampler;
        }
    }
    const auto address = [this](uint8_t wrap) {
        switch (wrap) {
        case 1: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        case 2: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case 3:
            // The fallback gives the same result for coordinates from -1 to 1 and differs only
            // beyond, where it repeats instead of clamping.
            return mirrorClampToEdge_ ? VK_SAMPLER_ADDRESS_MODE_MIRROR_CLAMP_TO_EDGE
                                      : VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        }
    };
    auto create = vulkan::Tagged<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    create.magFilter = info.magFilter == 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    create.minFilter = info.minFilter == 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    create.mipmapMode = info.mipFilter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    create.addressModeU = address(info.wrapS);
    create.addressModeV = address(info.wrapT);
    // Fixed because the textures are two-dimensional, so it needs no place in the key.
    create.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    create.mipLodBias = std::clamp(info.lodBias, -limits_.maxSamplerLodBias, limits_.maxSamplerLodBias);
    create.anisotropyEnable = info.maxAnisotropy > 1 && samplerAnisotropy_ ? VK_TRUE : VK_FALSE;
    create.maxAnisotropy =
        info.maxAnisotropy == 0 ? 1.0f
                                : std::min<float>(info.maxAnisotropy, std::max(1.0f, limits_.maxSamplerAnisotropy));
    create.compareEnable = VK_FALSE;
    create.compareOp = VK_COMPARE_OP_ALWAYS;
    create.minLod = 0.0f;
    create.maxLod = SamplerMaxLod(info);
    create.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    create.unnormalizedCoordinates = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    // The fallback is not cached under this key, so the next request tries to create the sampler
    // again.
    if (!Check(fn_.vkCreateSampler(device_, &create, nullptr, &sampler), "vkCreateSampler")) return defaultSampler_;
    samplers_.emplace_back(key, sampler);
    lastSamplerKey_ = key;
    lastSampler_ = sampler;
    return sampler;
}

// Takes a set from the frame slot's pools, in order. Sets are not freed singly, and null means
// that no frame could begin or that allocation failed.
VkDescriptorSet VulkanDevice::AllocateDescriptorSet(VkDescriptorSetLayout layout) {
    BeginFrameIfNeeded();
    if (!frameBegun_) return VK_NULL_HANDLE;
    FrameSlot &slot = frames_[frameIndex_];
    // A full pool costs one attempt, and the next round uses the following pool or creates one.
    // The limit stops the search if even fresh pools cannot hold the layout.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (slot.descriptorPoolIndex >= slot.descriptorPools.size()) {
            // Sized for 1024 sets with one uniform block and, on average, eight images each. Sets
            // with more images exhaust the pool sooner.
            const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1024},
                                                   {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8192}};
            auto info = vulkan::Tagged<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            info.maxSets = 1024;
            info.poolSizeCount = 2;
            info.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            if (!Check(fn_.vkCreateDescriptorPool(device_, &info, nullptr, &pool), "vkCreateDescriptorPool"))
                return VK_NULL_HANDLE;
            slot.descriptorPools.push_back(pool);
        }
        auto info = vulkan::Tagged<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        info.descriptorPool = slot.descriptorPools[slot.descriptorPoolIndex];
        info.descriptorSetCount = 1;
        info.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        const VkResult result = fn_.vkAllocateDescriptorSets(device_, &info, &set);
        if (result == VK_SUCCESS) return set;
        // Only an exhausted or fragmented pool is worth another try; other errors are reported and
        // end the search.
        if (result != VK_ERROR_OUT_OF_POOL_MEMORY && result != VK_ERROR_FRAGMENTED_POOL) {
            Check(result, "vkAllocateDescriptorSets");
            return VK_NULL_HANDLE;
        }
        ++slot.descriptorPoolIndex;
    }
    return VK_NULL_HANDLE;
}

// Makes sure the shared index buffer covers the given number of indices, not quads. The old buffer
// is replaced only after the new one's copy is recorded, so a failure leaves it usable.
bool VulkanDevice::EnsureQuadIndices(uint32_t needed) {
    if (quadIndexCapacity_ >= needed) return true;
    // 6001 indices need 1001 quads, which round up to 4096, or to kMinQuadCount if that is more.
    // Growing in such steps avoids a new buffer for each small increase.
    uint64_t quads = (uint64_t{needed} + 5) / 6;
    quads = std::max<uint64_t>((quads + 4095) / 4096 * 4096, kMinQuadCount);
    // Six indices of four bytes per quad.
    const uint64_t bytes = quads * 24;
    auto info = vulkan::Tagged<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = bytes;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    vulkan::Allocation *memory = nullptr;
    // Through the device's own allocator, as every buffer of the device: no
    // packaged memory allocator library exists on the machines this builds on.
    if (!Check(allocator_.CreateBuffer(info, vulkan::MemoryPreference::Device, buffer, memory), "vkCreateBuffer"))
        return false;
    const RingAllocation staging = RingAllocate(bytes, kUploadAlignment);
    const VkCommandBuffer cmd = staging.mapped != nullptr ? Setup() : VK_NULL_HANDLE;
    if (cmd == VK_NULL_HANDLE) {
        // Destroyed directly, as no recorded command refers to it yet.
        allocator_.DestroyBuffer(buffer, memory);
        return false;
    }
    auto *indices = reinterpret_cast<uint32_t *>(staging.mapped);
    for (uint64_t q = 0; q < quads; ++q) {
        // Two triangles share the first and third corner: quad 2 starts at vertex 8 and gives 8,
        // 9, 10 and 8, 10, 11.
        const auto base = static_cast<uint32_t>(4 * q);
        const uint32_t pattern[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        std::memcpy(indices + 6 * q, pattern, sizeof pattern);
    }
    Flush(cmd, setupBatch_);
    const VkBufferCopy copy{staging.offset, 0, bytes};
    fn_.vkCmdCopyBuffer(cmd, staging.buffer, buffer, 1, &copy);
    setupWroteBuffers_ = true;
    // Draws already recorded may still read the old buffer, so it goes to the frame's garbage.
    if (quadIndexBuffer_ != VK_NULL_HANDLE) {
        BeginFrameIfNeeded();
        frames_[frameIndex_].garbage.buffers.emplace_back(quadIndexBuffer_, quadIndexMemory_);
    }
    quadIndexBuffer_ = buffer;
    quadIndexMemory_ = memory;
    // Counted in indices, like the argument it is compared with.
    quadIndexCapacity_ = static_cast<uint32_t>(quads * 6);
    return true;
}

}  // namespace infra::rhi
