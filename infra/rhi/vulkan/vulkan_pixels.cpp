// Pixel work without a user shader: clears, copies, blits, mipmaps, format
// conversions and read-back, with the internal full-screen pass for what
// transfer commands cannot do.
#include "infra/rhi/vulkan/vulkan_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace infra::rhi {

namespace {

// Unit to which read-back buffer sizes are rounded: 1 << 20 bytes, or 1 MiB.
constexpr uint64_t kReadbackStep = 1ull << 20;

// Each level halves the one above, rounding down: 5 gives 2 at level 1 and 1 at level 2. At level
// 3 the shift gives 0, and the max keeps the size at 1.
int32_t LevelSize(int32_t size, int level) { return std::max<int32_t>(1, size >> level); }

// The texture must have at least one level, since std::clamp is undefined when the upper bound is
// below the lower one.
int ClampLevel(int level, const VulkanTexture &texture) { return std::clamp(level, 0, texture.levels - 1); }

// The internal program's uniform block: region, control, limit, fill.
struct InternalUniforms {
    // Starts as zeroes, so a field that a pass does not Put is read by the shader as 0.
    uint8_t bytes[256] = {};
    // A value that would run past the block is dropped without a message, so an offset out of
    // range leaves the bytes as they were.
    void Put(uint32_t offset, const void *value, size_t size) {
        if (offset + size <= sizeof bytes) std::memcpy(bytes + offset, value, size);
    }
};

}  // namespace

// Clips one axis of a blit on both sides at once, so the scale between source and destination is
// kept up to rounding. Either pair may run backwards, which means a mirrored blit, and keeps its
// direction. Example: source -10..90 of 100 onto destination 0..200 of 200. The source is inside
// from t = 0.1 and the destination throughout, so the result is source 0..90 and destination
// 20..200.
bool ClipBlitAxis(int &source0, int &source1, int &destination0, int &destination1, int sourceSize,
                  int destinationSize) {
    // An empty span has nothing to blit and would also divide by zero in the lambda below.
    if (source0 == source1 || destination0 == destination1) return false;
    double low = 0.0, high = 1.0;
    // Narrows [low, high] to the t where start + (end - start) t lies in [0, size].
    const auto within = [&](double start, double end, double size) {
        double t0 = (0.0 - start) / (end - start), t1 = (size - start) / (end - start);
        // A span that runs backwards meets its far edge first, so the two crossings are put in
        // order before narrowing.
        if (t0 > t1) std::swap(t0, t1);
        low = std::max(low, t0);
        high = std::min(high, t1);
    };
    within(source0, source1, sourceSize);
    within(destination0, destination1, destinationSize);
    // True when one side lies wholly outside its image or only touches its edge.
    if (!(low < high)) return false;
    // std::lround rounds halves away from zero.
    const auto at = [](double start, double end, double t) {
        return static_cast<int>(std::lround(start + (end - start) * t));
    };
    const int s0 = at(source0, source1, low), s1 = at(source0, source1, high);
    const int d0 = at(destination0, destination1, low), d1 = at(destination0, destination1, high);
    // Rounding can empty a span that was not empty before. Source 0..1 stretched over 0..100 with
    // only 40 destination texels gives high = 0.4, and the source end rounds to 0.
    if (s0 == s1 || d0 == d1) return false;
    // The arguments are written only once every test has passed, so a call that returns false
    // leaves them unchanged.
    source0 = s0;
    source1 = s1;
    destination0 = d0;
    destination1 = d1;
    return true;
}

// Rounds up to whole steps so that RecordCopyToHost can keep one buffer for reads of similar size
// instead of making a new one for each small growth. Zero bytes still give one step, 1048576 stays
// as it is, and 1048577 becomes 2097152.
uint64_t VulkanDevice::ReadbackStagingSize(uint64_t bytes) {
    if (bytes == 0) return kReadbackStep;
    return (bytes + kReadbackStep - 1) / kReadbackStep * kReadbackStep;
}

// The filter bit is asked of the source alone, because a blit samples the source and merely writes
// the destination.
bool VulkanDevice::BlitSupported(VkFormat source, VkFormat destination, bool linear) const {
    VkFormatFeatureFlags wanted = VK_FORMAT_FEATURE_BLIT_SRC_BIT;
    if (linear) wanted |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return (FeaturesOf(source) & wanted) == wanted && (FeaturesOf(destination) & VK_FORMAT_FEATURE_BLIT_DST_BIT) != 0;
}

// Draws one triangle with the internal program into a level of destination, reading a level of
// source or the default texture if source is null. region holds the destination origin and then
// the source origin; control[0] picks the mode: 0 copies, 1 averages for mipmaps, 2 and 3 are the
// grey conversions, 4 is the fill used by Clear. The destination level is left as a colour
// attachment, so callers follow up with RequireSampledAll. Failures return silently.
void VulkanDevice::RunInternalPass(bool setup, VulkanTexture &destination, unsigned destinationLevel,
                                   const VkRect2D &area, VulkanTexture *source, unsigned sourceLevel,
                                   const int region[4], const int control[4], bool keepDestination) {
    VulkanProgram *program = GetProgram(internalProgram_);
    VulkanTexture *fallback = GetTexture(defaultTexture_);
    if (program == nullptr || fallback == nullptr) return;
    const VkImageView target = LevelView(destination, static_cast<int>(destinationLevel));
    const VkImageView input = source != nullptr ? LevelView(*source, static_cast<int>(sourceLevel)) : fallback->view;
    if (target == VK_NULL_HANDLE || input == VK_NULL_HANDLE) return;
    // Renderings cannot nest, so one open in the main command buffer has to end first. The setup
    // buffer is a separate one, and work there leaves that rendering open.
    if (!setup) EndRendering();
    const VkCommandBuffer cmd = setup ? Setup() : Main();
    if (cmd == VK_NULL_HANDLE) return;
    BarrierBatch &batch = setup ? setupBatch_ : mainBatch_;

    const auto width = static_cast<uint32_t>(LevelSize(destination.width, static_cast<int>(destinationLevel)));
    const auto height = static_cast<uint32_t>(LevelSize(destination.height, static_cast<int>(destinationLevel)));
    // Old contents may be thrown away only if the pass covers the whole level and the caller does
    // not want them; otherwise texels outside the area would be lost in the layout change.
    const bool discard = area.offset.x == 0 && area.offset.y == 0 && area.extent.width == width &&
                         area.extent.height == height && !keepDestination;
    // Nothing writes the default texture after its creation, so reading it needs no barrier.
    if (source != nullptr) Require(batch, cmd, source->image, sourceLevel, kSampled, false);
    // State is required level by level, which lets GenerateMipmaps pass one texture as both source
    // and destination with different levels.
    Require(batch, cmd, destination.image, destinationLevel, kColorAttachment, discard);
    Flush(cmd, batch);

    auto color = vulkan::Tagged<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    color.imageView = target;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Callers that pass keepDestination as false draw over the whole level, so no texel is left
    // undefined by DONT_CARE.
    color.loadOp = keepDestination ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    auto rendering = vulkan::Tagged<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    rendering.renderArea = area;
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &color;

    PipelineKey key{};  // every byte of the key is a field, so this zeroes it whole
    key.program = internalProgram_;
    key.writeMask = 15;
    key.colorCount = 1;
    // Stored as the enumerator plus one, so a format whose value is 0 still differs from the
    // zeroed, unused slots of the key.
    key.formats[0] = static_cast<uint8_t>(static_cast<uint8_t>(destination.format) + 1);
    const VkPipeline pipeline = GetPipeline(key);

    InternalUniforms uniforms;
    int limit[4] = {};
    if (source != nullptr) {
        // Coordinates of the last texel in the source level, to which the shader's reads are
        // clamped: a 5 x 3 level gives 4 and 2. Without a source both stay 0.
        limit[0] = std::max(0, LevelSize(source->width, static_cast<int>(sourceLevel)) - 1);
        limit[1] = std::max(0, LevelSize(source->height, static_cast<int>(sourceLevel)) - 1);
    }
    uniforms.Put(internalOffsets_[0], region, 16);
    uniforms.Put(internalOffsets_[1], control, 16);
    uniforms.Put(internalOffsets_[2], limit, 16);
    // The values Clear uses for a target that is not flipped; this pass keeps the rows in image
    // order.
    const float driver[3] = {1.0f, 0.0f, 0.0f};
    // Tested before vkCmdBeginRendering, so a failure here cannot leave a rendering open.
    if (pipeline == VK_NULL_HANDLE || !UploadUniforms(*program, uniforms.bytes, sizeof uniforms.bytes, 0, driver))
        return;
    SetImageDescriptor(*program, 0, defaultSampler_, input);

    fn_.vkCmdBeginRendering(cmd, &rendering);
    fn_.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    // The viewport equals the area, so the triangle spans exactly the texels to be written, and
    // the scissor cuts off what sticks out of it.
    const VkViewport viewport{static_cast<float>(area.offset.x), static_cast<float>(area.offset.y),
                              static_cast<float>(area.extent.width), static_cast<float>(area.extent.height), 0.0f,
                              1.0f};
    fn_.vkCmdSetViewport(cmd, 0, 1, &viewport);
    fn_.vkCmdSetScissor(cmd, 0, 1, &area);
    // Dynamic state has to be set in a command buffer before the draw that uses it, and the setup
    // buffer may hold none yet, so the pass sets its own in full.
    fn_.vkCmdSetCullMode(cmd, VK_CULL_MODE_NONE);
    fn_.vkCmdSetFrontFace(cmd, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    fn_.vkCmdSetPrimitiveTopology(cmd, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    fn_.vkCmdSetDepthTestEnable(cmd, VK_FALSE);
    fn_.vkCmdSetDepthWriteEnable(cmd, VK_FALSE);
    fn_.vkCmdSetDepthCompareOp(cmd, VK_COMPARE_OP_ALWAYS);
    bool bound = true;
    if (program->pushDescriptors) {
        fn_.vkCmdPushDescriptorSetWithTemplateKHR(cmd, program->updateTemplate, program->pipelineLayout, 0,
                                                  program->descriptorData.data());
    } else {
        const VkDescriptorSet set = AllocateDescriptorSet(program->setLayout);
        // If no set can be allocated the draw is skipped, but control still reaches
        // vkCmdEndRendering, which keeps begin and end paired.
        bound = set != VK_NULL_HANDLE;
        if (bound) {
            fn_.vkUpdateDescriptorSetWithTemplate(device_, set, program->updateTemplate,
                                                  program->descriptorData.data());
            fn_.vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, program->pipelineLayout, 0, 1, &set, 0,
                                        nullptr);
        }
    }
    if (bound) fn_.vkCmdDraw(cmd, 3, 1, 0, 0);
    fn_.vkCmdEndRendering(cmd);
    if (!setup) {
        // The commands above went straight to the main buffer and replaced its pipeline, dynamic
        // state and descriptors, so the device's record of what is bound no longer holds and the
        // next draw must bind afresh.
        ForgetCommandBufferState();
        // GenerateMipmaps and ConvertTexture compare this epoch with submitEpoch_ to see whether
        // the main buffer has already used a texture in this submission.
        destination.mainUseEpoch = submitEpoch_;
        if (source != nullptr) source->mainUseEpoch = submitEpoch_;
    }
}

// Clears by the cheapest route that fits. A whole target with no rendering under way on it is
// cleared by load ops; inside a rendering, or under a scissor, vkCmdClearAttachments does it;
// colour with some channels masked out, or full colour on a software device, is drawn by the fill
// pass. One call can use two routes: colour under mask 7 plus depth on a whole target clears depth
// by load op and draws the colour.
void VulkanDevice::Clear(const ClearCommand &command) {
    if (deviceLost_ || (!command.clearColor && !command.clearDepth)) return;
    MaybeEndLargeFrame();
    bool same = false;
    const ResolvedTargets *resolved = TargetsFor(command.targets, same);
    if (resolved == nullptr) return;
    // Taken by value, so the targets stay the same through the BeginRendering call below, whatever
    // storage the pointer refers to.
    const ResolvedTargets targets = *resolved;
    VkRect2D area{{0, 0}, targets.extent};
    if (command.scissorEnabled && !ClampRect(command.scissor.x, command.scissor.y, command.scissor.width,
                                             command.scissor.height, targets.extent, area))
        return;

    bool anyColor = false;
    for (uint32_t i = 0; i < targets.colorCount; ++i) anyColor = anyColor || targets.views[i] != VK_NULL_HANDLE;
    // One bit per channel: 15 writes all four, 7 leaves alpha alone, and 0 means there is no
    // colour to clear.
    const uint8_t mask = command.colorMask & 15u;
    bool fullColor = command.clearColor && anyColor && mask == 15;
    const bool partialColor = command.clearColor && anyColor && mask != 0 && mask != 15;
    bool depth = command.clearDepth && targets.depthView != VK_NULL_HANDLE;
    // Leaves before any rendering is begun or interrupted, so a clear without effect costs no
    // pass.
    if (!fullColor && !partialColor && !depth) return;
    // Vulkan takes depth clear values from 0 to 1 unless an extension lifts the limit.
    const float depthValue = std::clamp(command.depth, 0.0f, 1.0f);

    const bool whole = area.offset.x == 0 && area.offset.y == 0 && area.extent.width == targets.extent.width &&
                       area.extent.height == targets.extent.height;
    // A rendering already open on these targets is kept: load ops act only when a rendering
    // begins, so using them would mean ending it and starting another.
    const bool inProgress = renderingActive_ && same;
    if (whole && !inProgress) {
        // A clear of the whole target is the load op of the rendering it begins.
        LoadOps ops;
        // A partly masked colour clear must load, because the masked channels have to survive
        // until the fill pass draws over the others.
        ops.color = fullColor ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        ops.discardColor = fullColor;
        ops.depth = depth ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        ops.discardDepth = depth;
        std::memcpy(ops.clearColor, command.color, sizeof ops.clearColor);
        ops.clearDepth = depthValue;
        BeginRendering(command.targets, targets, ops);
        // The load ops have done these two, so they are not repeated below. partialColor stays set
        // and still leads to the fill pass.
        fullColor = false;
        depth = false;
    } else if (!inProgress) {
        // A load op would clear beyond the scissor, so the rendering starts with default ops and
        // the clear follows inside it.
        BeginRendering(command.targets, targets, LoadOps{});
    }
    // BeginRendering returns nothing here, so this flag tells whether it succeeded.
    if (!renderingActive_) return;
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return;

    // A software device runs a clear command on its queue's one thread, texel
    // by texel, where a draw is shared out among the rasteriser's threads:
    // there colour is cleared by the fill pass (a match's frame has five such
    // clears, 200,000 texels in all; as commands they took 2-3 ms of it).
    const bool drawnColor = partialColor || (fullColor && description_.software);
    if (drawnColor) fullColor = false;
    if (fullColor || depth) {
        // One entry for each colour target and one more for depth.
        VkClearAttachment attachments[kMaxColorTargets + 1] = {};
        uint32_t count = 0;
        for (uint32_t i = 0; fullColor && i < targets.colorCount; ++i) {
            // Empty slots are skipped while colorAttachment keeps the slot's own index: views at 0
            // and 2 with a gap at 1 give two entries, numbered 0 and 2.
            if (targets.views[i] == VK_NULL_HANDLE) continue;
            VkClearAttachment &attachment = attachments[count++];
            attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
            attachment.colorAttachment = i;
            std::memcpy(attachment.clearValue.color.float32, command.color, sizeof command.color);
        }
        if (depth) {
            VkClearAttachment &attachment = attachments[count++];
            attachment.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            attachment.clearValue.depthStencil = {depthValue, 0};
        }
        const VkClearRect rect{area, 0, 1};
        fn_.vkCmdClearAttachments(cmd, count, attachments, 1, &rect);
    }
    if (!drawnColor) return;

    // The fill pass under the write mask.
    VulkanProgram *program = GetProgram(internalProgram_);
    VulkanTexture *fallback = GetTexture(defaultTexture_);
    if (program == nullptr || fallback == nullptr) return;
    PipelineKey key{};  // every byte of the key is a field, so this zeroes it whole
    key.program = internalProgram_;
    // The write mask does the masking, so channels outside it keep their values without the shader
    // having to read them.
    key.writeMask = mask;
    key.colorCount = static_cast<uint8_t>(targets.colorCount);
    // The pipeline must match the attachments of the rendering it is used in, so depth and every
    // colour format are named although the fill writes no depth.
    key.hasDepth = targets.depthView != VK_NULL_HANDLE ? 1 : 0;
    for (uint32_t i = 0; i < targets.colorCount; ++i) key.formats[i] = targets.formats[i];
    if (!BindPipeline(cmd, key)) return;
    const VkViewport viewport{static_cast<float>(area.offset.x), static_cast<float>(area.offset.y),
                              static_cast<float>(area.extent.width), static_cast<float>(area.extent.height), 0.0f,
                              1.0f};
    // Unlike RunInternalPass, this draw stays inside the caller's rendering and goes through the
    // device's own binding helpers instead of raw commands.
    SetDynamicState(cmd, viewport, area, 0, VK_FRONT_FACE_COUNTER_CLOCKWISE, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                    false, false, VK_COMPARE_OP_ALWAYS);
    InternalUniforms uniforms;
    // Mode 4 fills with the colour put at the fourth offset. region and limit are not set and stay
    // zero.
    const int control[4] = {4, 0, 0, 0};
    uniforms.Put(internalOffsets_[1], control, sizeof control);
    uniforms.Put(internalOffsets_[3], command.color, sizeof command.color);
    // A flipped target gets a factor of -1 and its height as offset: -1, 1, 720 for 720 rows.
    // Otherwise the values are 1, 0, 0.
    const float driver[3] = {targets.flip ? -1.0f : 1.0f, targets.flip ? 1.0f : 0.0f,
                             targets.flip ? static_cast<float>(targets.extent.height) : 0.0f};
    if (!UploadUniforms(*program, uniforms.bytes, sizeof uniforms.bytes, 0, driver)) return;
    // The program has an image slot that needs a valid descriptor even when filling, so the
    // default texture stands in it.
    SetImageDescriptor(*program, 0, defaultSampler_, fallback->view);
    BindDescriptors(cmd, *program, false);
    fn_.vkCmdDraw(cmd, 3, 1, 0, 0);
}

// Copies a rectangle of the first colour target or the back buffer into a texture level at the
// same scale. The two sides are treated differently: a destination that does not fit the level
// refuses the whole copy, while a source that reaches outside its image is clipped. With rect.x =
// -8, width 16 and x = 0, source 0..8 goes to destination 8..16 and texels 0..7 keep their
// contents.
void VulkanDevice::CopyToTexture(const RenderTargets &source, const Rect &rect, uint32_t texture, int level, int x,
                                 int y) {
    if (deviceLost_) return;
    MaybeEndLargeFrame();
    VulkanTexture *destination = GetTexture(texture);
    if (destination == nullptr || destination->isDepth || level < 0 || level >= destination->levels ||
        rect.width < 1 || rect.height < 1 || x < 0 || y < 0)
        return;
    const int32_t destinationWidth = LevelSize(destination->width, level);
    const int32_t destinationHeight = LevelSize(destination->height, level);
    // The sums are taken in 64 bits, since x near the int limit plus a width would overflow.
    if (int64_t{x} + rect.width > destinationWidth || int64_t{y} + rect.height > destinationHeight) return;

    TrackedImage *image = nullptr;
    VulkanTexture *from = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    int sourceWidth = 0, sourceHeight = 0, sourceLevel = 0;
    int sx0 = rect.x, sx1 = rect.x + rect.width, sy0 = rect.y, sy1 = rect.y + rect.height;
    if (source.backbuffer) {
        if (!EnsureBackbuffer()) return;
        image = &backbuffer_;
        format = surfaceFormat_;
        sourceWidth = static_cast<int>(extent_.width);
        sourceHeight = static_cast<int>(extent_.height);
        // The window's bottom row becomes the texture's row 0, as in OpenGL.
        std::swap(sy0, sy1);
    } else {
        if (source.colorCount < 1) return;
        from = GetTexture(source.colors[0]);
        if (from == nullptr || from->isDepth) return;
        sourceLevel = ClampLevel(source.levels[0], *from);
        // One level cannot be in the transfer source and transfer destination layouts at once. The
        // message is logged once, under a flag shared with Blit.
        if (from == destination && sourceLevel == level) {
            if (!sameLevelLogged_) Log("copies within one texture level are not supported");
            sameLevelLogged_ = true;
            return;
        }
        image = &from->image;
        format = from->vkFormat;
        sourceWidth = LevelSize(from->width, sourceLevel);
        sourceHeight = LevelSize(from->height, sourceLevel);
    }
    int dx0 = x, dx1 = x + rect.width, dy0 = y, dy1 = y + rect.height;
    if (!ClipBlitAxis(sx0, sx1, dx0, dx1, sourceWidth, destinationWidth) ||
        !ClipBlitAxis(sy0, sy1, dy0, dy1, sourceHeight, destinationHeight))
        return;
    // Blits and layout changes are not allowed inside a rendering. It ends only after the checks
    // above, so a refused copy does not break up the pass.
    EndRendering();
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return;

    // A blit rather than an image copy, because it can convert between formats and mirror the rows
    // of the back buffer. At a scale of one, nearest filtering takes each texel as it is.
    if (BlitSupported(format, destination->vkFormat, false)) {
        // If the blit covers the whole level, its old contents need not survive the layout change.
        const bool whole = std::min(dx0, dx1) == 0 && std::abs(dx1 - dx0) == destinationWidth &&
                           std::min(dy0, dy1) == 0 && std::abs(dy1 - dy0) == destinationHeight;
        Require(mainBatch_, cmd, *image, static_cast<unsigned>(sourceLevel), kTransferSource, false);
        Require(mainBatch_, cmd, destination->image, static_cast<unsigned>(level), kTransferDestination, whole);
        Flush(cmd, mainBatch_);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(sourceLevel), 0, 1};
        blit.srcOffsets[0] = {sx0, sy0, 0};
        blit.srcOffsets[1] = {sx1, sy1, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(level), 0, 1};
        blit.dstOffsets[0] = {dx0, dy0, 0};
        blit.dstOffsets[1] = {dx1, dy1, 1};
        fn_.vkCmdBlitImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->image.image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    } else if (from != nullptr) {
        const VkRect2D area{{dx0, std::min(dy0, dy1)},
                            {static_cast<uint32_t>(std::abs(dx1 - dx0)), static_cast<uint32_t>(std::abs(dy1 - dy0))}};
        const int region[4] = {dx0, std::min(dy0, dy1), sx0, std::min(sy0, sy1)};
        const int control[4] = {0, 0, 0, 0};
        RunInternalPass(false, *destination, static_cast<unsigned>(level), area, from,
                        static_cast<unsigned>(sourceLevel), region, control, true);
    } else {
        return;
    }
    // The blit or pass left this level in a transfer or attachment layout. It is returned to the
    // sampled one now, because later draws cannot change layouts within a rendering.
    if (!destination->image.sampledAll) RequireSampledAll(mainBatch_, Main(), *destination);
    destination->mainUseEpoch = submitEpoch_;
    if (from != nullptr) from->mainUseEpoch = submitEpoch_;
}

// Blits one source into each colour target of the destination in turn, with scaling. A target that
// is the source level itself, is clipped away or has an unsupported format is skipped, and the
// others are still written.
void VulkanDevice::Blit(const RenderTargets &source, const Rect &sourceRect, const RenderTargets &destination,
                        const Rect &destinationRect, bool linear) {
    if (deviceLost_) return;
    MaybeEndLargeFrame();
    if ((source.backbuffer || destination.backbuffer) && !EnsureBackbuffer()) return;
    TrackedImage *image = nullptr;
    VulkanTexture *from = nullptr;
    VkFormat format = VK_FORMAT_UNDEFINED;
    int sourceWidth = 0, sourceHeight = 0, sourceLevel = 0;
    if (source.backbuffer) {
        image = &backbuffer_;
        format = surfaceFormat_;
        sourceWidth = static_cast<int>(extent_.width);
        sourceHeight = static_cast<int>(extent_.height);
    } else {
        from = source.colorCount >= 1 ? GetTexture(source.colors[0]) : nullptr;
        if (from == nullptr || from->isDepth) return;
        sourceLevel = ClampLevel(source.levels[0], *from);
        image = &from->image;
        format = from->vkFormat;
        sourceWidth = LevelSize(from->width, sourceLevel);
        sourceHeight = LevelSize(from->height, sourceLevel);
    }

    struct Destination {
        TrackedImage *image;
        // Null for the back buffer, which is not sampled afterwards and has no epoch to update.
        VulkanTexture *texture;
        VkFormat format;
        int level, width, height;
    };
    Destination targets[kMaxColorTargets];
    uint32_t count = 0;
    if (destination.backbuffer) {
        targets[count++] = {&backbuffer_, nullptr, surfaceFormat_, 0, static_cast<int>(extent_.width),
                            static_cast<int>(extent_.height)};
    } else {
        // targets has room for kMaxColorTargets entries, so caps_.maxColorTargets must not exceed
        // that.
        const int32_t slots = std::clamp<int32_t>(destination.colorCount, 0, static_cast<int32_t>(caps_.maxColorTargets));
        for (int32_t i = 0; i < slots; ++i) {
            VulkanTexture *texture = GetTexture(destination.colors[i]);
            if (texture == nullptr || texture->isDepth) continue;
            const int level = ClampLevel(destination.levels[i], *texture);
            targets[count++] = {&texture->image, texture, texture->vkFormat, level, LevelSize(texture->width, level),
                                LevelSize(texture->height, level)};
        }
    }
    EndRendering();
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return;
    for (uint32_t i = 0; i < count; ++i) {
        Destination &target = targets[i];
        // This also catches a blit from the back buffer to itself, as both sides then point to
        // backbuffer_ at level 0.
        if (target.image == image && target.level == sourceLevel) {
            if (!sameLevelLogged_) Log("blits within one image level are not supported");
            sameLevelLogged_ = true;
            continue;
        }
        // Set afresh for each target, because ClipBlitAxis changes the values in place and targets
        // may differ in size.
        int sx0 = sourceRect.x, sx1 = sourceRect.x + sourceRect.width;
        int sy0 = sourceRect.y, sy1 = sourceRect.y + sourceRect.height;
        int dx0 = destinationRect.x, dx1 = destinationRect.x + destinationRect.width;
        int dy0 = destinationRect.y, dy1 = destinationRect.y + destinationRect.height;
        // The back buffer's rows run the other way from a texture's.
        if (source.backbuffer != destination.backbuffer) std::swap(dy0, dy1);
        if (!ClipBlitAxis(sx0, sx1, dx0, dx1, sourceWidth, target.width) ||
            !ClipBlitAxis(sy0, sy1, dy0, dy1, sourceHeight, target.height))
            continue;
        VkFilter filter;
        // Linear filtering falls back to nearest where the source format cannot be filtered.
        if (linear && BlitSupported(format, target.format, true))
            filter = VK_FILTER_LINEAR;
        else if (BlitSupported(format, target.format, false))
            filter = VK_FILTER_NEAREST;
        else
            continue;
        // Required again for each target: if the previous one was another level of the source
        // texture, RequireSampledAll has moved the source level out of the transfer layout.
        Require(mainBatch_, cmd, *image, static_cast<unsigned>(sourceLevel), kTransferSource, false);
        // Contents are kept, since the rectangle may cover only part of the target.
        Require(mainBatch_, cmd, *target.image, static_cast<unsigned>(target.level), kTransferDestination, false);
        Flush(cmd, mainBatch_);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(sourceLevel), 0, 1};
        blit.srcOffsets[0] = {sx0, sy0, 0};
        blit.srcOffsets[1] = {sx1, sy1, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(target.level), 0, 1};
        blit.dstOffsets[0] = {dx0, dy0, 0};
        blit.dstOffsets[1] = {dx1, dy1, 1};
        fn_.vkCmdBlitImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target.image->image,
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, filter);
        if (target.texture != nullptr) {
            if (!target.texture->image.sampledAll) RequireSampledAll(mainBatch_, cmd, *target.texture);
            target.texture->mainUseEpoch = submitEpoch_;
        }
    }
    if (from != nullptr) from->mainUseEpoch = submitEpoch_;
}

// Fills each level from the one before, so level 0 must hold its data and the loop must run
// upwards. A level is made by a linear blit where that gives an exact 2 x 2 average, and by the
// internal pass otherwise.
void VulkanDevice::GenerateMipmaps(uint32_t id) {
    if (deviceLost_) return;
    MaybeEndLargeFrame();
    VulkanTexture *texture = GetTexture(id);
    if (texture == nullptr || texture->isDepth || texture->levels < 2) return;
    // If the main buffer has used the texture in this submission, the mipmaps must follow that use
    // in the same buffer. Otherwise they go to the setup buffer and any open rendering carries on.
    const bool main = texture->mainUseEpoch == submitEpoch_;
    if (main) EndRendering();
    const VkCommandBuffer cmd = main ? Main() : Setup();
    if (cmd == VK_NULL_HANDLE) return;
    BarrierBatch &batch = main ? mainBatch_ : setupBatch_;
    constexpr VkFormatFeatureFlags kBlit = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                           VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    const bool blits = (texture->format == PixelFormat::Rgba8 || texture->format == PixelFormat::R8 ||
                        texture->format == PixelFormat::Rg8) &&
                       (FeaturesOf(texture->vkFormat) & kBlit) == kBlit;
    for (int level = 1; level < texture->levels; ++level) {
        const int32_t pw = LevelSize(texture->width, level - 1), ph = LevelSize(texture->height, level - 1);
        const int32_t w = LevelSize(texture->width, level), h = LevelSize(texture->height, level);
        // At exactly half size a linear sample falls on the corner between four texels and weighs
        // them equally. 8 x 1 to 4 x 1 qualifies, since a side of 1 cannot shrink; 5 to 2 does
        // not, as its samples would lie off the corners.
        const bool halves = (pw == 2 * w || pw == 1) && (ph == 2 * h || ph == 1);
        if (blits && halves) {
            Require(batch, cmd, texture->image, static_cast<unsigned>(level - 1), kTransferSource, false);
            // The blit writes the whole level, so what was there can be discarded.
            Require(batch, cmd, texture->image, static_cast<unsigned>(level), kTransferDestination, true);
            Flush(cmd, batch);
            VkImageBlit blit{};
            blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(level - 1), 0, 1};
            blit.srcOffsets[1] = {pw, ph, 1};
            blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(level), 0, 1};
            blit.dstOffsets[1] = {w, h, 1};
            fn_.vkCmdBlitImage(cmd, texture->image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, texture->image.image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        } else {
            // Odd sizes average a 2x2 footprint clamped to the previous level's last texel.
            const VkRect2D area{{0, 0}, {static_cast<uint32_t>(w), static_cast<uint32_t>(h)}};
            const int region[4] = {0, 0, 0, 0};
            const int control[4] = {1, 0, 0, 0};
            // The same texture is read at level - 1 and written at level, and the whole level is
            // drawn, so nothing is kept.
            RunInternalPass(!main, *texture, static_cast<unsigned>(level), area, texture,
                            static_cast<unsigned>(level - 1), region, control, false);
        }
    }
    if (!texture->image.sampledAll) RequireSampledAll(batch, main ? Main() : Setup(), *texture);
    if (main) texture->mainUseEpoch = submitEpoch_;
}

// Redraws level 0 of one texture into another, converting the format and optionally spreading grey
// over the channels. The area is the part common to both sizes, from the origin; other levels are
// not touched.
void VulkanDevice::ConvertTexture(uint32_t source, uint32_t destination, Swizzle swizzle) {
    if (deviceLost_) return;
    MaybeEndLargeFrame();
    VulkanTexture *from = GetTexture(source);
    VulkanTexture *to = GetTexture(destination);
    // The two must differ, as a level cannot be sampled while it is the colour attachment.
    if (from == nullptr || to == nullptr || from == to || from->isDepth || to->isDepth) return;
    // Use of either texture in the main buffer forces the work there, since both the contents read
    // and the contents replaced depend on the order.
    const bool main = from->mainUseEpoch == submitEpoch_ || to->mainUseEpoch == submitEpoch_;
    const int mode = swizzle == Swizzle::Gray ? 2 : swizzle == Swizzle::GrayAlpha ? 3 : 0;
    const VkRect2D area{{0, 0},
                        {static_cast<uint32_t>(std::min(from->width, to->width)),
                         static_cast<uint32_t>(std::min(from->height, to->height))}};
    const int region[4] = {0, 0, 0, 0};
    const int control[4] = {mode, 0, 0, 0};
    // A destination larger on either side is only partly drawn: 64 x 64 into 128 x 64 keeps the
    // right half. From 256 x 256 into 128 x 128 everything is overwritten and nothing needs
    // loading.
    const bool keep = from->width < to->width || from->height < to->height;
    RunInternalPass(!main, *to, 0, area, from, 0, region, control, keep);
    if (!to->image.sampledAll) {
        const VkCommandBuffer cmd = main ? Main() : Setup();
        // The barrier goes into the same command buffer as the pass, so that it follows the
        // drawing.
        if (cmd != VK_NULL_HANDLE) RequireSampledAll(main ? mainBatch_ : setupBatch_, cmd, *to);
    }
}

// Reads part of one level into out, which must hold width * height * bytes per texel with no
// padding between rows: 10 x 4 at 4 bytes needs 160. A level out of range fails here, whereas
// ReadTarget clamps it. The call waits for the GPU.
bool VulkanDevice::ReadTexture(uint32_t id, int level, const Rect &rect, void *out) {
    if (deviceLost_ || out == nullptr) return false;
    VulkanTexture *texture = GetTexture(id);
    if (texture == nullptr || texture->isDepth || level < 0 || level >= texture->levels) return false;
    const VkExtent2D extent{static_cast<uint32_t>(LevelSize(texture->width, level)),
                            static_cast<uint32_t>(LevelSize(texture->height, level))};
    VkRect2D area;
    if (!ClampRect(rect.x, rect.y, rect.width, rect.height, extent, area)) return false;
    // The rectangle must lie wholly inside the level.
    if (area.offset.x != rect.x || area.offset.y != rect.y || int64_t{area.extent.width} != rect.width ||
        int64_t{area.extent.height} != rect.height)
        return false;
    return ReadImage(texture->image, static_cast<unsigned>(level), area,
                     static_cast<unsigned>(BytesPerTexel(texture->format)), out, false);
}

bool VulkanDevice::ReadTarget(const RenderTargets &targets, int attachment, const Rect &rect, void *out) {
    if (deviceLost_ || out == nullptr || rect.width <= 0 || rect.height <= 0) return false;
    if (targets.backbuffer) {
        if (!EnsureBackbuffer()) return false;
        // Only these two layouts of four 8-bit channels can be returned as RGBA bytes by at most a
        // swap of red and blue.
        if (surfaceFormat_ != VK_FORMAT_B8G8R8A8_UNORM && surfaceFormat_ != VK_FORMAT_R8G8B8A8_UNORM) return false;
        VkRect2D area;
        // If clamping left the size unchanged, nothing was cut off and the rectangle lies wholly
        // inside.
        if (!ClampRect(rect.x, rect.y, rect.width, rect.height, extent_, area) ||
            int64_t{area.extent.width} != rect.width || int64_t{area.extent.height} != rect.height)
            return false;
        return ReadImage(backbuffer_, 0, area, 4, out, surfaceFormat_ == VK_FORMAT_B8G8R8A8_UNORM);
    }
    if (attachment < 0 || attachment >= std::min(targets.colorCount, kMaxColorTargets)) return false;
    VulkanTexture *texture = GetTexture(targets.colors[attachment]);
    if (texture == nullptr) return false;
    // The lookup above serves to clamp the level; ReadTexture makes its own checks, among them the
    // refusal of depth textures.
    return ReadTexture(targets.colors[attachment], ClampLevel(targets.levels[attachment], *texture), rect, out);
}

// Records the copy, submits what has been recorded and blocks until it is done, then copies the
// bytes to out. The order is fixed: the mapped memory holds the texels only after the wait and the
// invalidation.
bool VulkanDevice::ReadImage(TrackedImage &image, unsigned level, const VkRect2D &area, unsigned bytesPerPixel,
                             void *out, bool swapRedBlue) {
    // 64 bits: 16384 x 16384 RGBA32F is 4 GiB.
    const uint64_t size = uint64_t{area.extent.width} * area.extent.height * bytesPerPixel;
    if (!RecordCopyToHost(image, level, area, size, ReadbackStagingSize(size), readback_, "to read an image back"))
        return false;
    if (!SubmitAndWait()) return false;
    // Memory that is not host-coherent may still show old cached bytes to the CPU until it is
    // invalidated.
    allocator_.Invalidate(readback_.allocation, 0, size);
    auto *bytes = static_cast<uint8_t *>(out);
    std::memcpy(bytes, readback_.mapped, size);
    // Turns BGRA into RGBA in the caller's buffer: 10 20 30 255 becomes 30 20 10 255.
    if (swapRedBlue && bytesPerPixel == 4)
        for (uint64_t i = 0; i + 3 < size; i += 4) std::swap(bytes[i], bytes[i + 2]);
    return true;
}

// Records a copy of the area into chunk, a host-visible buffer kept between calls and replaced
// only when too small. capacity is the size to create and must be at least size. The caller must
// submit and wait before reading, and pointers into the old chunk are dead once it is replaced.
bool VulkanDevice::RecordCopyToHost(TrackedImage &image, unsigned level, const VkRect2D &area, uint64_t size,
                                    uint64_t capacity, RingChunk &chunk, const char *purpose) {
    if (chunk.buffer == VK_NULL_HANDLE || chunk.size < size) {
        if (chunk.buffer != VK_NULL_HANDLE) DestroyChunk(chunk);
        if (!CreateHostBuffer(capacity, VK_BUFFER_USAGE_TRANSFER_DST_BIT, false, true, chunk)) {
            // Logged like the upload ring's own failures: the caller only sees false.
            Log("cannot allocate %llu bytes %s", static_cast<unsigned long long>(size), purpose);
            // Left empty, so the next call finds no buffer and tries to create one again.
            chunk = RingChunk{};
            return false;
        }
    }
    EndRendering();
    const VkCommandBuffer cmd = Main();
    if (cmd == VK_NULL_HANDLE) return false;
    Require(mainBatch_, cmd, image, level, kTransferSource, false);
    Flush(cmd, mainBatch_);
    // bufferRowLength and bufferImageHeight stay 0, which means tightly packed rows, so ReadImage
    // can take everything in one memcpy.
    VkBufferImageCopy copy{};
    copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
    copy.imageOffset = {area.offset.x, area.offset.y, 0};
    copy.imageExtent = {area.extent.width, area.extent.height, 1};
    fn_.vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, chunk.buffer, 1, &copy);
    // Waiting for the submission does not by itself make the copied bytes visible to the CPU; that
    // takes a barrier from the transfer write to host reads. It is added after the copy is
    // recorded and flushed at once, so it covers that copy.
    mainBatch_.srcStages |= VK_PIPELINE_STAGE_2_TRANSFER_BIT;
    mainBatch_.srcAccess |= VK_ACCESS_2_TRANSFER_WRITE_BIT;
    mainBatch_.dstStages |= VK_PIPELINE_STAGE_2_HOST_BIT;
    mainBatch_.dstAccess |= VK_ACCESS_2_HOST_READ_BIT;
    Flush(cmd, mainBatch_);
    return true;
}

}  // namespace infra::rhi
