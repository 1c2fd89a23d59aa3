// Draws and raylib's batches: resolving render targets, one dynamic rendering
// across commands with the same targets, the sampled-texture rule, uniform
// uploads and descriptor binding. Only the back buffer is drawn flipped.
#include "infra/rhi/vulkan/vulkan_device.h"

#include <algorithm>
#include <cstring>

namespace infra::rhi {

namespace {

// Values raylib puts in the mode of a draw call. DrawBatch tests for lines and quads alone; a call
// with another mode is drawn as a triangle list.
constexpr uint32_t kRaylibLines = 0x0001;
constexpr uint32_t kRaylibQuads = 0x0007;

// A negative count becomes 0 and one above the device limit is cut to it, so loops over the result
// stay within the attachment arrays.
uint32_t ColorCountOf(const RenderTargets &targets, uint32_t maximum) {
    return static_cast<uint32_t>(std::clamp<int32_t>(targets.colorCount, 0, static_cast<int32_t>(maximum)));
}

// Halves once per level and stops at 1: a width of 100 at level 3 gives 12, and a height of 5 at
// level 3 would shift to 0 but gives 1.
int32_t LevelSize(int32_t size, uint32_t level) { return std::max<int32_t>(1, size >> level); }

}  // namespace

// Intersects a rectangle with an area that starts at 0,0. With x = -10, width = 50 and an extent
// 100 wide, x0 is 0 and x1 is 40, so the result starts at 0 and is 40 wide. An empty intersection
// returns false and leaves out untouched. The 64-bit arguments keep x + width from overflowing
// when callers pass 32-bit values.
bool ClampRect(int64_t x, int64_t y, int64_t width, int64_t height, VkExtent2D extent, VkRect2D &out) {
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + width, extent.width);
    if (x0 >= x1) return false;
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + height, extent.height);
    if (y0 >= y1) return false;
    out.offset = {static_cast<int32_t>(x0), static_cast<int32_t>(y0)};
    out.extent = {static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
    return true;
}

// Finds the images and views behind the requested targets. If the open rendering already draws to
// them, same is set and its own record comes back; otherwise the answer lives in scratch_ and
// lasts only until the next call that resolves. Null means there is nothing to draw into, and the
// callers then drop the draw.
ResolvedTargets *VulkanDevice::TargetsFor(const RenderTargets &targets, bool &same) {
    same = false;
    const uint32_t count = ColorCountOf(targets, caps_.maxColorTargets);
    if (renderingActive_) {
        bool match;
        // For the back buffer the flag decides alone: two back buffer requests match whatever
        // their colour and depth ids hold.
        if (targets.backbuffer || currentTargets_.backbuffer) {
            match = targets.backbuffer && currentTargets_.backbuffer;
        } else {
            // Ids and levels are compared as requested, before clamping, so two levels that clamp
            // to the same one still count as different targets.
            match = count == ColorCountOf(currentTargets_, caps_.maxColorTargets) &&
                    targets.depth == currentTargets_.depth;
            for (uint32_t i = 0; match && i < count; ++i)
                match = targets.colors[i] == currentTargets_.colors[i] && targets.levels[i] == currentTargets_.levels[i];
        }
        if (match) {
            same = true;
            return &current_;
        }
    }
    scratch_ = ResolvedTargets{};
    ResolvedTargets &out = scratch_;
    if (targets.backbuffer) {
        if (!EnsureBackbuffer()) return nullptr;
        // The flag drives three things in the draws: the swapped front face, the driver values
        // given to the shader, and with them the check for reusing uploaded uniforms.
        out.flip = true;
        out.colorCount = 1;
        out.views[0] = backbufferView_;
        out.images[0] = &backbuffer_;
        out.widths[0] = extent_.width;
        out.heights[0] = extent_.height;
        out.formats[0] = kBackbufferFormatCode;
        if (backbufferDepthView_ != VK_NULL_HANDLE) {
            out.depthView = backbufferDepthView_;
            out.depthImage = &backbufferDepth_;
            out.depthWidth = extent_.width;
            out.depthHeight = extent_.height;
        }
        out.extent = extent_;
        return &out;
    }
    // The extent is the smallest size among the attachments, because a render area must lie inside
    // each of them. A 256 by 256 colour target with a 128 by 512 depth target gives 128 by 256.
    uint32_t width = UINT32_MAX, height = UINT32_MAX;
    bool any = false;
    out.colorCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        VulkanTexture *texture = GetTexture(targets.colors[i]);
        // An unusable slot is left empty but colorCount is not reduced, so the targets after it
        // keep their index and still receive the matching shader output.
        if (texture == nullptr || texture->isDepth) continue;
        const auto level = static_cast<uint32_t>(std::clamp(targets.levels[i], 0, texture->levels - 1));
        const VkImageView view = LevelView(*texture, static_cast<int>(level));
        if (view == VK_NULL_HANDLE) continue;
        out.views[i] = view;
        out.images[i] = &texture->image;
        out.levels[i] = level;
        out.widths[i] = static_cast<uint32_t>(LevelSize(texture->width, level));
        out.heights[i] = static_cast<uint32_t>(LevelSize(texture->height, level));
        // Codes are shifted up by one so that the format numbered 0 cannot be mistaken for an
        // empty slot.
        out.formats[i] = static_cast<uint8_t>(static_cast<uint8_t>(texture->format) + 1);
        out.textures[i] = texture;
        width = std::min(width, out.widths[i]);
        height = std::min(height, out.heights[i]);
        any = true;
    }
    // Depth is attached at level 0 whatever levels the colour targets use. It also counts as a
    // target by itself, so a depth-only pass resolves with no usable colour.
    if (VulkanTexture *depth = GetTexture(targets.depth); depth != nullptr && depth->isDepth) {
        const VkImageView view = LevelView(*depth, 0);
        if (view != VK_NULL_HANDLE) {
            out.depthView = view;
            out.depthImage = &depth->image;
            out.depthTexture = depth;
            out.depthWidth = static_cast<uint32_t>(depth->width);
            out.depthHeight = static_cast<uint32_t>(depth->height);
            width = std::min(width, out.depthWidth);
            height = std::min(height, out.depthHeight);
            any = true;
        }
    }
    if (!any) return nullptr;
    out.extent = {width, height};
    return &out;
}

// Moves every level to the sampled state through the batch and then marks the whole image.
// SampledTexture tests that mark to leave out textures that need no barrier, which lets a
// rendering continue across draws.
void VulkanDevice::RequireSampledAll(BarrierBatch &batch, VkCommandBuffer cmd, VulkanTexture &texture) {
    for (int32_t level = 0; level < texture.levels; ++level)
        Require(batch, cmd, texture.image, static_cast<unsigned>(level), kSampled, false);
    texture.image.sampledAll = true;
}

// Makes sure a rendering on these targets is open before a draw is recorded. It expects sampled_
// to hold the textures of the coming draw that still need a barrier. If there are any, the
// rendering is ended and begun again even when the targets are the same. The copy is taken first
// because resolved may refer to current_, the record of the rendering being ended.
void VulkanDevice::EnsureRendering(const RenderTargets &targets, const ResolvedTargets &resolved, bool same) {
    if (!sampled_.empty()) {
        // Textures drawn into earlier in the frame are read only after a barrier,
        // which cannot be recorded inside a rendering.
        const ResolvedTargets copy = resolved;
        EndRendering();
        const VkCommandBuffer cmd = Main();
        for (VulkanTexture *texture : sampled_)
            if (cmd != VK_NULL_HANDLE && !texture->isDepth && !texture->image.sampledAll)
                RequireSampledAll(mainBatch_, cmd, *texture);
        // Emptied once the barriers are in the batch, so the next draw does not restart the
        // rendering for the same textures.
        sampled_.clear();
        BeginRendering(targets, copy, LoadOps{});
        return;
    }
    if (renderingActive_ && same) return;
    BeginRendering(targets, resolved, LoadOps{});
}

// Ends any open rendering, queues the attachment transitions, flushes them and begins a new one.
// Transitions have to be flushed before vkCmdBeginRendering, since they cannot be recorded after
// it. Without a command buffer it returns with no rendering open, which is why callers test
// renderingActive_ afterwards.
void VulkanDevice::BeginRendering(const RenderTargets &targets, const ResolvedTargets &given, const LoadOps &ops) {
    if (StatsEnabled()) ++statRenderings_;
    const ResolvedTargets resolved = given;  // may be the record of the rendering that ends here
    EndRendering();
    SubmitOnPace();
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return;
    const VkExtent2D extent = resolved.extent;
    for (uint32_t i = 0; i < resolved.colorCount; ++i) {
        if (resolved.views[i] == VK_NULL_HANDLE) continue;
        // Old contents may be dropped only if the render area covers the whole attachment. With a
        // 256 wide target and a 128 wide extent, the pixels outside the area have to survive, so
        // discard stays false.
        const bool discard =
            ops.discardColor && resolved.widths[i] == extent.width && resolved.heights[i] == extent.height;
        Require(mainBatch_, cmd, *resolved.images[i], resolved.levels[i], kColorAttachment, discard);
        if (resolved.textures[i] != nullptr) resolved.textures[i]->mainUseEpoch = submitEpoch_;
    }
    if (resolved.depthView != VK_NULL_HANDLE) {
        const bool discard =
            ops.discardDepth && resolved.depthWidth == extent.width && resolved.depthHeight == extent.height;
        Require(mainBatch_, cmd, *resolved.depthImage, 0, kDepthAttachment, discard);
        if (resolved.depthTexture != nullptr) resolved.depthTexture->mainUseEpoch = submitEpoch_;
    }
    // Comes before the flush, so that whatever this adds for pending copies takes effect ahead of
    // the rendering.
    if (mainCopiesPending_) WaitForMainCopies();
    Flush(cmd, mainBatch_);

    VkRenderingAttachmentInfo colors[kMaxColorTargets];
    // Empty slots are filled in too, with a null view. Vulkan ignores writes to such an
    // attachment, and the array keeps one entry for each index up to colorCount.
    for (uint32_t i = 0; i < resolved.colorCount; ++i) {
        colors[i] = vulkan::Tagged<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
        colors[i].imageView = resolved.views[i];
        colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colors[i].loadOp = ops.color;
        colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        std::memcpy(colors[i].clearValue.color.float32, ops.clearColor, sizeof ops.clearColor);
    }
    auto depth = vulkan::Tagged<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    depth.imageView = resolved.depthView;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    depth.loadOp = ops.depth;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.clearValue.depthStencil = {ops.clearDepth, 0};
    auto info = vulkan::Tagged<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, extent};
    info.layerCount = 1;
    info.colorAttachmentCount = resolved.colorCount;
    info.pColorAttachments = colors;
    info.pDepthAttachment = resolved.depthView != VK_NULL_HANDLE ? &depth : nullptr;
    fn_.vkCmdBeginRendering(cmd, &info);
    // These three fields go together: TargetsFor compares requests with currentTargets_ and hands
    // out current_, and both mean something only while renderingActive_ is set.
    renderingActive_ = true;
    currentTargets_ = targets;
    current_ = resolved;
}

// Fits a viewport into the device limits and returns false when there is no area to draw.
bool VulkanDevice::ViewportFor(const Viewport &viewport, VkViewport &out) const {
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(viewport.width > 0.0f) || !(viewport.height > 0.0f)) return false;
    out.width = std::min(viewport.width, static_cast<float>(limits_.maxViewportDimensions[0]));
    out.height = std::min(viewport.height, static_cast<float>(limits_.maxViewportDimensions[1]));
    // The size is cut first, then the origin is moved so the far edge stays within bounds. With
    // bounds of -100 to 100 and a width of 50, an x of 80 becomes 50.
    out.x = std::min(std::max(viewport.x, limits_.viewportBoundsRange[0]), limits_.viewportBoundsRange[1] - out.width);
    out.y = std::min(std::max(viewport.y, limits_.viewportBoundsRange[0]), limits_.viewportBoundsRange[1] - out.height);
    out.minDepth = std::clamp(viewport.minDepth, 0.0f, 1.0f);
    out.maxDepth = std::clamp(viewport.maxDepth, 0.0f, 1.0f);
    return true;
}

// With the scissor test off the rectangle is the whole extent, because a scissor is supplied for
// each draw either way. False means that the rectangle misses the targets entirely, and the draw
// can be skipped.
bool VulkanDevice::ScissorFor(const DrawCommand &command, const ResolvedTargets &resolved, VkRect2D &out) const {
    if (!command.raster.scissor) {
        out = {{0, 0}, resolved.extent};
        return true;
    }
    return ClampRect(command.scissor.x, command.scissor.y, command.scissor.width, command.scissor.height,
                     resolved.extent, out);
}

// Picks the texture a slot really reads and notes what must happen before it is read. A missing
// texture, a depth texture or one without a view is replaced by the default texture. Must run
// before EnsureRendering, which consumes the sampled_ list built here.
VulkanTexture *VulkanDevice::SampledTexture(uint32_t id, const ResolvedTargets &targets) {
    VulkanTexture *texture = GetTexture(id);
    if (texture == nullptr || texture->isDepth || texture->view == VK_NULL_HANDLE) texture = GetTexture(defaultTexture_);
    for (uint32_t i = 0; texture != nullptr && i < targets.colorCount; ++i) {
        // Only colour targets are compared. For the back buffer no texture is recorded, so nothing
        // matches there.
        if (targets.textures[i] != texture) continue;
        if (!ownTargetLogged_) Log("a draw samples its own render target; it reads the incomplete texture instead");
        ownTargetLogged_ = true;
        texture = GetTexture(defaultTexture_);
        break;
    }
    if (texture == nullptr) return nullptr;
    // Textures already readable in every level stay off the list, and each of the others is listed
    // once even if several slots or calls use it.
    if (!texture->image.sampledAll && std::find(sampled_.begin(), sampled_.end(), texture) == sampled_.end())
        sampled_.push_back(texture);
    texture->mainUseEpoch = submitEpoch_;
    return texture;
}

// Writes one entry of the CPU copy of the program's descriptors; nothing reaches the command
// buffer until BindDescriptors. Entry 0 belongs to the uniform buffer, so slot 0 goes to entry 1
// and slot 2 to entry 3.
void VulkanDevice::SetImageDescriptor(VulkanProgram &program, uint32_t slot, VkSampler sampler, VkImageView view) {
    VkDescriptorImageInfo image{sampler, view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    std::memcpy(program.descriptorData.data() + size_t{kDescriptorEntryBytes} * (slot + 1), &image, sizeof image);
}

// Copies the uniform block into ring memory and points descriptor entry 0 at it, so it has to run
// before BindDescriptors. Returns false if the ring has no room, and the draw is then dropped.
bool VulkanDevice::UploadUniforms(VulkanProgram &program, const void *data, uint32_t size, uint64_t version,
                                  const float driver[3]) {
    if (!program.hasUniforms) return true;
    // An upload is reused only within the same frame, for the same nonzero version and the same
    // driver values. Version 0 means unknown and always uploads. Comparing the driver values
    // matters when one program draws to a texture and then to the back buffer with unchanged
    // uniforms.
    if (version != 0 && version == program.uploadedVersion && program.uploadedFrame == frameCounter_ &&
        std::memcmp(driver, program.uploadedDriver, sizeof program.uploadedDriver) == 0)
        return true;
    const uint32_t block = program.uniformBlockSize;
    const RingAllocation allocation = RingAllocate(block, uniformAlignment_);
    if (allocation.mapped == nullptr) return false;
    // Data longer than the block is cut and shorter data is padded with zeros: 48 bytes for a
    // block of 64 copies 48 and clears 16. Without the clearing the shader could read leftovers in
    // the ring.
    const uint32_t copied = data != nullptr ? std::min(size, block) : 0;
    if (copied > 0) std::memcpy(allocation.mapped, data, copied);
    std::memset(allocation.mapped + copied, 0, block - copied);
    // The driver values overwrite whatever the caller's data held at that place. The sum is made
    // in 64 bits and all 16 bytes must fit in the block, or they are not written.
    if (program.driverOffset >= 0 && uint64_t(program.driverOffset) + 16 <= block) {
        const float values[4] = {driver[0], driver[1], driver[2], 0.0f};
        std::memcpy(allocation.mapped + program.driverOffset, values, sizeof values);
    }
    program.uploadedVersion = version;
    program.uploadedFrame = frameCounter_;
    std::memcpy(program.uploadedDriver, driver, sizeof program.uploadedDriver);
    const VkDescriptorBufferInfo buffer{allocation.buffer, allocation.offset, block};
    std::memcpy(program.descriptorData.data(), &buffer, sizeof buffer);
    return true;
}

// Sends the program's descriptor data to the command buffer, by push descriptors or a newly
// allocated set, and skips the work when the same program is bound with identical bytes.
// countBinds is false for batches, which do their own counting.
void VulkanDevice::BindDescriptors(VkCommandBuffer cmd, VulkanProgram &program, bool countBinds) {
    if (program.updateTemplate == VK_NULL_HANDLE) return;
    const bool sameProgram = boundProgram_ == &program;
    if (sameProgram && boundDescriptors_ == program.descriptorData) return;
    if (countBinds) {
        if (sameProgram) {
            for (uint32_t slot = 1; slot <= program.imageDescriptorCount; ++slot) {
                // For a program that stays bound, only slots whose image view changed are counted.
                // A new sampler on the same view is sent but not counted, and a record too short
                // to reach the slot counts as changed.
                const size_t at = size_t{kDescriptorEntryBytes} * slot + offsetof(VkDescriptorImageInfo, imageView);
                if (at + sizeof(VkImageView) > boundDescriptors_.size() ||
                    std::memcmp(boundDescriptors_.data() + at, program.descriptorData.data() + at,
                                sizeof(VkImageView)) != 0)
                    ++counters_.textureBinds;
            }
        } else {
            counters_.textureBinds += program.imageDescriptorCount;
        }
    }
    if (program.pushDescriptors) {
        fn_.vkCmdPushDescriptorSetWithTemplateKHR(cmd, program.updateTemplate, program.pipelineLayout, 0,
                                                  program.descriptorData.data());
    } else {
        const VkDescriptorSet set = AllocateDescriptorSet(program.setLayout);
        if (set == VK_NULL_HANDLE) return;
        fn_.vkUpdateDescriptorSetWithTemplate(device_, set, program.updateTemplate, program.descriptorData.data());
        fn_.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, program.pipelineLayout, 0, 1, &set, 0,
                                    nullptr);
    }
    boundProgram_ = &program;
    boundDescriptors_ = program.descriptorData;
}

// Supplies constant values for shader inputs that no vertex buffer provides. The masked locations
// are packed in rising order, 16 bytes each: a mask with bits 1 and 5 takes 32 bytes, location 1
// at 0 and location 5 at 16. The result is reused while mask, frame and masked values stay the
// same.
bool VulkanDevice::UploadGenericAttributes(uint64_t mask, const float (*values)[4], VkBuffer &buffer,
                                           uint64_t &offset) {
    float wanted[64][4];
    for (uint32_t location = 0; location < 64; ++location) {
        const float fallback[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // The caller's table is read for locations 0 to 15 only. Higher locations, and all of them
        // when there is no table, get 0, 0, 0, 1.
        const float *value = values != nullptr && location < 16 ? values[location] : fallback;
        std::memcpy(wanted[location], value, sizeof wanted[location]);
    }
    if (genericBuffer_ != VK_NULL_HANDLE && mask == genericMask_ && genericFrame_ == frameCounter_) {
        bool same = true;
        for (uint32_t location = 0; same && location < 64; ++location)
            if ((mask >> location & 1) != 0)
                same = std::memcmp(wanted[location], genericValues_[location], sizeof wanted[location]) == 0;
        if (same) {
            buffer = genericBuffer_;
            offset = genericOffset_;
            return true;
        }
    }
    const auto count = static_cast<uint64_t>(__builtin_popcountll(mask));
    const RingAllocation allocation = RingAllocate(16 * count, 16);
    if (allocation.mapped == nullptr) return false;
    uint8_t *write = allocation.mapped;
    for (uint32_t location = 0; location < 64; ++location) {
        if ((mask >> location & 1) == 0) continue;
        std::memcpy(write, wanted[location], 16);
        write += 16;
    }
    genericMask_ = mask;
    genericFrame_ = frameCounter_;
    std::memcpy(genericValues_, wanted, sizeof genericValues_);
    genericBuffer_ = allocation.buffer;
    genericOffset_ = allocation.offset;
    buffer = allocation.buffer;
    offset = allocation.offset;
    return true;
}

// Gathers the state that selects a pipeline. Culling, front face, viewport, scissor and depth
// state are missing on purpose, since SetDynamicState receives them for each draw and they need no
// pipeline of their own.
PipelineKey VulkanDevice::KeyFor(const DrawCommand &command, uint32_t layout, uint8_t topology,
                                 const ResolvedTargets &resolved) const {
    PipelineKey key{};  // every byte of the key is a field, so this zeroes it whole
    key.program = command.program;
    key.layout = layout;
    key.topology = topology;
    // With blending off the factors and operations stay zero, so commands that differ only in
    // unused blend settings share one pipeline.
    if (command.blend.enabled) {
        key.blend = 1;
        key.srcColor = static_cast<uint8_t>(command.blend.srcColor);
        key.dstColor = static_cast<uint8_t>(command.blend.dstColor);
        key.srcAlpha = static_cast<uint8_t>(command.blend.srcAlpha);
        key.dstAlpha = static_cast<uint8_t>(command.blend.dstAlpha);
        key.colorOp = command.blend.colorOp;
        key.alphaOp = command.blend.alphaOp;
    }
    key.writeMask = command.blend.writeMask & 15u;
    key.nonSolid = command.raster.fillMode != 0 && fillModeNonSolid_ ? 1 : 0;
    // Attachment formats belong in the key because with dynamic rendering a pipeline is created
    // for given formats instead of a render pass object.
    key.colorCount = static_cast<uint8_t>(resolved.colorCount);
    key.hasDepth = resolved.depthView != VK_NULL_HANDLE ? 1 : 0;
    for (uint32_t i = 0; i < resolved.colorCount; ++i) key.formats[i] = resolved.formats[i];
    return key;
}

// Records one draw in a fixed order: vertex inputs, targets, sampled textures, rendering, then
// pipeline, uniforms, descriptors and buffers. Textures are collected before EnsureRendering so
// their barriers can be placed ahead of the rendering. An early return drops the draw, although
// counters_.draws has already counted it.
void VulkanDevice::Draw(const DrawCommand &command) {
    if (deviceLost_) return;
    ++counters_.draws;
    if (command.count == 0 || command.instances == 0) return;
    VulkanProgram *program = GetProgram(command.program);
    if (program == nullptr) return;
    MaybeEndLargeFrame();

    // One place more than the layout can use, kept for the buffer of generic attributes.
    VkBuffer buffers[kMaxVertexBuffers + 1] = {};
    uint64_t offsets[kMaxVertexBuffers + 1] = {};
    uint32_t bindings = 0;
    uint32_t layoutId = 0;
    uint64_t supplied = 0;
    VulkanBuffer *layoutBuffers[kMaxVertexBuffers] = {};
    if (command.layout != nullptr) {
        const VertexLayout &layout = *command.layout;
        layoutId = InternLayout(layout);
        bindings = std::min<uint32_t>(layout.bufferCount, kMaxVertexBuffers);
        uint32_t needed = 0;
        for (int i = 0; i < std::min<int>(layout.attributeCount, kMaxVertexAttributes); ++i) {
            const VertexAttribute &a = layout.attributes[i];
            // Input masks have 64 bits, so a higher location could not be represented and its
            // shift would be undefined. An attribute naming a buffer outside the bound range is
            // skipped too.
            if (a.location > 63 || a.buffer >= bindings) continue;
            const uint64_t bit = uint64_t{1} << a.location;
            if ((program->inputs.mask & bit) == 0) continue;
            supplied |= bit;
            needed |= 1u << a.buffer;
        }
        for (uint32_t b = 0; b < bindings; ++b) {
            VulkanBuffer *buffer = GetBuffer(command.vertexBuffers[b]);
            // A missing buffer stops the draw only when an attribute the shader reads comes from
            // it. Otherwise the quad index buffer fills the binding at offset 0, and no attribute
            // the program uses reads from it.
            if (buffer == nullptr && (needed >> b & 1) != 0) return;
            layoutBuffers[b] = buffer;
            buffers[b] = buffer != nullptr ? buffer->buffer : quadIndexBuffer_;
            offsets[b] = buffer != nullptr ? command.vertexOffsets[b] : 0;
        }
    }
    // Inputs the program reads but the layout does not supply. If it reads locations 0, 1 and 3
    // and the layout gives 0 and 1, only bit 3 is left.
    const uint64_t generic = program->inputs.mask & ~supplied;
    VulkanBuffer *index = nullptr;
    if (command.indexBuffer != 0 && (index = GetBuffer(command.indexBuffer)) == nullptr) return;

    bool same = false;
    const ResolvedTargets *resolved = TargetsFor(command.targets, same);
    if (resolved == nullptr) return;
    // Starts the list afresh, so that only textures of this draw can cause a restart of the
    // rendering.
    sampled_.clear();
    for (uint32_t slot = 0; slot < program->imageDescriptorCount; ++slot) {
        const bool given = command.textures != nullptr && slot < command.textureCount;
        VulkanTexture *texture = SampledTexture(given ? command.textures[slot].texture : 0, *resolved);
        const VkSampler sampler = given ? GetSampler(command.textures[slot].sampler) : defaultSampler_;
        SetImageDescriptor(*program, slot, sampler, texture != nullptr ? texture->view : VK_NULL_HANDLE);
    }
    EnsureRendering(command.targets, *resolved, same);
    if (!renderingActive_) return;
    const ResolvedTargets &targets = current_;

    VkViewport viewport;
    VkRect2D scissor;
    if (!ViewportFor(command.viewport, viewport) || !ScissorFor(command, targets, scissor)) return;
    const uint8_t topologyClass = static_cast<uint8_t>(command.topology) <= 2 ? static_cast<uint8_t>(command.topology) : 0;
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE || !BindPipeline(cmd, KeyFor(command, layoutId, topologyClass, targets))) return;
    const unsigned cull = command.raster.cull >= 1 && command.raster.cull <= 3 ? command.raster.cull : 0;
    // Flipping the image vertically reverses the winding of each triangle, so the front face is
    // swapped as well; otherwise culling would remove the wrong side.
    const auto front = static_cast<VkFrontFace>((command.raster.frontFace != 0 ? 1 : 0) ^ (targets.flip ? 1 : 0));
    const VkPrimitiveTopology topology = topologyClass == 1   ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                                         : topologyClass == 2 ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST
                                                              : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    // Both test and write need a depth view, and write also needs the test, as Vulkan writes no
    // depth while the test is off.
    const bool depthTest = targets.depthView != VK_NULL_HANDLE && command.depth.test;
    SetDynamicState(cmd, viewport, scissor, cull, front, topology, depthTest, depthTest && command.depth.write,
                    static_cast<VkCompareOp>(std::min<uint8_t>(command.depth.compare, 7)));

    // Targets other than the back buffer get 1, 0, 0. A back buffer 720 high gets -1, 1, 720.
    const float driver[3] = {targets.flip ? -1.0f : 1.0f, targets.flip ? 1.0f : 0.0f,
                             targets.flip ? static_cast<float>(targets.extent.height) : 0.0f};
    if (!UploadUniforms(*program, command.uniforms, command.uniformSize, command.uniformVersion, driver)) return;
    BindDescriptors(cmd, *program, true);
    if (generic != 0) {
        // The constants take the binding right after those of the layout, and the count grows only
        // once the upload has succeeded.
        if (!UploadGenericAttributes(generic, command.genericAttributes, buffers[bindings], offsets[bindings])) return;
        ++bindings;
    }
    BindVertexBuffers(cmd, bindings, buffers, offsets);
    for (VulkanBuffer *buffer : layoutBuffers)
        if (buffer != nullptr) buffer->mainUseEpoch = submitEpoch_;
    if (bindings > 0) mainVertexReads_ = true;
    if (index != nullptr) {
        BindIndexBuffer(cmd, index->buffer, command.indexType == 1 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16);
        index->mainUseEpoch = submitEpoch_;
        mainVertexReads_ = true;
        fn_.vkCmdDrawIndexed(cmd, command.count, command.instances, command.firstIndex, 0, 0);
    } else {
        fn_.vkCmdDraw(cmd, command.count, command.instances, command.firstVertex, 0);
    }
    counters_.vertices += uint64_t{command.count} * command.instances;
    // Only triangle lists add to this count, and leftover vertices are ignored: 7 vertices in 2
    // instances add 4.
    if (topologyClass == 0)
        counters_.triangles += uint64_t{command.instances} * (command.count / 3);
}

// Draws a raylib batch: all vertices are uploaded once, then each call draws its own range with
// its own texture. Targets, viewport, scissor and uniforms are shared by the calls.
void VulkanDevice::DrawBatch(const BatchCommand &batch) {
    if (deviceLost_ || batch.vertexCount == 0 || batch.calls == nullptr || batch.callCount == 0) return;
    VulkanProgram *program = GetProgram(batch.program);
    if (program == nullptr) return;
    MaybeEndLargeFrame();

    // Bit n stands for stream n. Normals are left out when the program does not read location 2,
    // which saves their upload; the other streams are taken whenever they are given.
    const unsigned mask = (batch.positions != nullptr ? 1u : 0u) | (batch.texcoords != nullptr ? 2u : 0u) |
                          (batch.normals != nullptr && (program->inputs.mask & 4u) != 0 ? 4u : 0u) |
                          (batch.colors != nullptr ? 8u : 0u);
    // Each present stream is a buffer of its own: positions, texture
    // coordinates, normals and colours at locations 0 to 3.
    static const struct {
        uint8_t format;
        uint32_t stride;
    } kStreams[4] = {{2, 12}, {1, 8}, {2, 12}, {4, 4}};
    // A layout depends only on which streams are present, so it is interned on first use and then
    // found by mask. The id 0 marks a mask not seen yet.
    if (batchLayouts_[mask] == 0) {
        VertexLayout layout;
        for (uint8_t stream = 0; stream < 4; ++stream) {
            if ((mask >> stream & 1) == 0) continue;
            VertexAttribute &a = layout.attributes[layout.attributeCount++];
            a.location = stream;
            a.format = kStreams[stream].format;
            a.buffer = layout.bufferCount;
            a.offset = 0;
            layout.buffers[layout.bufferCount++].stride = kStreams[stream].stride;
        }
        batchLayouts_[mask] = InternLayout(layout);
    }
    const uint32_t layoutId = batchLayouts_[mask];

    uint64_t offset = 0, quadIndices = 0;
    for (uint32_t i = 0; i < batch.callCount; ++i) {
        const BatchCall &call = batch.calls[i];
        // Quad indices are counted from vertex 0 of the batch, so the index buffer must reach the
        // end of the furthest quad call. A call of 12 vertices starting at vertex 8 needs (2 + 3)
        // * 6 = 30 indices.
        if (call.mode == kRaylibQuads)
            quadIndices = std::max<uint64_t>(quadIndices, (offset / 4 + call.vertexCount / 4) * 6);
        // Alignment vertices are skipped but take up room: 6 vertices with an alignment of 2 put
        // the next call at vertex 8. The drawing loop below must advance in the same way.
        offset += uint64_t{call.vertexCount} + call.vertexAlignment;
    }
    // Past what 32-bit indices can count the index buffer cannot hold the batch: it is not drawn.
    if (quadIndices > UINT32_MAX) return;
    if (quadIndices > 0 && !EnsureQuadIndices(static_cast<uint32_t>(quadIndices))) return;

    bool same = false;
    const ResolvedTargets *resolved = TargetsFor(batch.targets, same);
    if (resolved == nullptr) return;
    sampled_.clear();
    for (uint32_t slot = 0; slot < program->imageDescriptorCount; ++slot) {
        // Slots fed by the texture of each call are filled in the drawing loop. The test against
        // 64 keeps the shift within the width of the mask.
        if (slot < 64 && (batch.callTextureUnits >> slot & 1) != 0) continue;
        const bool given = batch.textures != nullptr && slot < batch.textureCount;
        VulkanTexture *texture = SampledTexture(given ? batch.textures[slot].texture : 0, *resolved);
        const VkSampler sampler = given ? GetSampler(batch.textures[slot].sampler) : defaultSampler_;
        SetImageDescriptor(*program, slot, sampler, texture != nullptr ? texture->view : VK_NULL_HANDLE);
        if (given && batch.textures[slot].texture != 0) ++counters_.textureBinds;
    }
    callTextures_.resize(batch.callCount);
    // The textures of all calls are resolved before the rendering begins. Found one by one in the
    // loop, a texture that needs a barrier would come up when none can be recorded any more.
    for (uint32_t i = 0; i < batch.callCount; ++i) callTextures_[i] = SampledTexture(batch.calls[i].texture, *resolved);

    EnsureRendering(batch.targets, *resolved, same);
    if (!renderingActive_) return;
    const ResolvedTargets &targets = current_;
    VkViewport viewport;
    VkRect2D scissor;
    if (!ViewportFor(batch.viewport, viewport) || !ScissorFor(batch, targets, scissor)) return;
    const float driver[3] = {targets.flip ? -1.0f : 1.0f, targets.flip ? 1.0f : 0.0f,
                             targets.flip ? static_cast<float>(targets.extent.height) : 0.0f};
    if (!UploadUniforms(*program, batch.uniforms, batch.uniformSize, batch.uniformVersion, driver)) return;
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return;

    const void *streams[4] = {batch.positions, batch.texcoords, batch.normals, batch.colors};
    uint64_t streamOffsets[4] = {}, total = 0;
    for (int stream = 0; stream < 4; ++stream) {
        if ((mask >> stream & 1) == 0) continue;
        // Each stream starts on a multiple of 16 bytes. Five positions take 60 bytes, so texture
        // coordinates begin at 64.
        total = (total + 15) / 16 * 16;
        streamOffsets[stream] = total;
        total += uint64_t{kStreams[stream].stride} * batch.vertexCount;
    }
    const RingAllocation vertices = RingAllocate(total, 16);
    if (vertices.mapped == nullptr) return;
    VkBuffer buffers[kMaxVertexBuffers + 1] = {};
    uint64_t offsets[kMaxVertexBuffers + 1] = {};
    uint32_t bindings = 0;
    uint64_t supplied = 0;
    for (int stream = 0; stream < 4; ++stream) {
        if ((mask >> stream & 1) == 0) continue;
        // Each given array must hold at least vertexCount elements of its stride, since that many
        // are read whatever the calls use.
        std::memcpy(vertices.mapped + streamOffsets[stream], streams[stream],
                    uint64_t{kStreams[stream].stride} * batch.vertexCount);
        buffers[bindings] = vertices.buffer;
        offsets[bindings] = vertices.offset + streamOffsets[stream];
        ++bindings;
        supplied |= uint64_t{1} << stream;
    }
    const uint64_t generic = program->inputs.mask & ~supplied;
    if (generic != 0) {
        if (!UploadGenericAttributes(generic, batch.genericAttributes, buffers[bindings], offsets[bindings])) return;
        ++bindings;
    }
    BindVertexBuffers(cmd, bindings, buffers, offsets);
    mainVertexReads_ = true;
    if (quadIndices > 0) BindIndexBuffer(cmd, quadIndexBuffer_, VK_INDEX_TYPE_UINT32);

    // The two keys differ only in topology. They are built once, and quads use the triangle key
    // because their indices turn each quad into two triangles.
    const PipelineKey lines = KeyFor(batch, layoutId, 1, targets);
    const PipelineKey triangles = KeyFor(batch, layoutId, 0, targets);
    const unsigned cull = batch.raster.cull >= 1 && batch.raster.cull <= 3 ? batch.raster.cull : 0;
    const auto front = static_cast<VkFrontFace>((batch.raster.frontFace != 0 ? 1 : 0) ^ (targets.flip ? 1 : 0));
    const bool depthTest = targets.depthView != VK_NULL_HANDLE && batch.depth.test;
    const auto compare = static_cast<VkCompareOp>(std::min<uint8_t>(batch.depth.compare, 7));
    offset = 0;
    for (uint32_t i = 0; i < batch.callCount; ++i) {
        const BatchCall &call = batch.calls[i];
        const uint64_t first = offset;
        offset += uint64_t{call.vertexCount} + call.vertexAlignment;
        // Counted before the empty check below, so a call with no vertices still adds a draw and a
        // texture bind.
        ++counters_.draws;
        ++counters_.textureBinds;
        if (call.mode == kRaylibQuads) {
            // Every four vertices become six indices: 8 vertices count as 12 indices and 4
            // triangles, and an incomplete last quad is ignored.
            const uint64_t indices = call.vertexCount / 4 * 6;
            counters_.vertices += indices;
            counters_.triangles += indices / 3;
        } else if (call.mode == kRaylibLines) {
            counters_.vertices += call.vertexCount;
        } else {
            counters_.vertices += call.vertexCount;
            counters_.triangles += call.vertexCount / 3;
        }
        if (call.vertexCount == 0) continue;
        VulkanTexture *texture = callTextures_[i];
        const VkSampler sampler = GetSampler(call.sampler);
        // Only the CPU copy changes here. BindDescriptors compares it with what is bound, so
        // neighbouring calls with the same texture and sampler do not bind again.
        for (uint32_t slot = 0; slot < program->imageDescriptorCount && slot < 64; ++slot)
            if ((batch.callTextureUnits >> slot & 1) != 0)
                SetImageDescriptor(*program, slot, sampler, texture != nullptr ? texture->view : VK_NULL_HANDLE);
        const bool isLines = call.mode == kRaylibLines;
        // A pipeline that cannot be bound costs only this call; the rest of the batch still draws.
        if (!BindPipeline(cmd, isLines ? lines : triangles)) continue;
        SetDynamicState(cmd, viewport, scissor, cull, front,
                        isLines ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, depthTest,
                        depthTest && batch.depth.write, compare);
        BindDescriptors(cmd, *program, false);
        if (call.mode == kRaylibQuads)
            fn_.vkCmdDrawIndexed(cmd, call.vertexCount / 4 * 6, 1, static_cast<uint32_t>(first / 4 * 6), 0, 0);
        else
            fn_.vkCmdDraw(cmd, call.vertexCount, 1, static_cast<uint32_t>(first), 0);
    }
    ++counters_.textureBinds;
}

}  // namespace infra::rhi
