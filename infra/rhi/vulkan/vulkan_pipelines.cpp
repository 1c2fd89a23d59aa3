// Graphics pipelines for dynamic rendering, built once per key and kept in
// the driver's pipeline cache; a state the driver refuses stays refused.
#include "infra/rhi/vulkan/vulkan_device.h"

#include <algorithm>

namespace infra::rhi {

// A failed build is stored as well, as VK_NULL_HANDLE, so a refused key costs one attempt and not
// one per draw. Callers therefore have to expect a null handle on each call.
VkPipeline VulkanDevice::GetPipeline(const PipelineKey &key) {
    const auto found = pipelines_.find(key);
    if (found != pipelines_.end()) return found->second;
    const VkPipeline pipeline = CreatePipeline(key);
    pipelines_.emplace(key, pipeline);
    return pipeline;
}

// False means that nothing was bound and the draw has to be skipped. The memo is then left alone,
// since the earlier pipeline is still the bound one. It does not record which command buffer it
// describes, and Vulkan carries no bindings over from one to the next, so it has to be reset for a
// new one.
bool VulkanDevice::BindPipeline(VkCommandBuffer cmd, const PipelineKey &key) {
    if (memo_.pipelineBound && PipelineKeyEqual(memo_.pipeline, key)) return true;
    const VkPipeline pipeline = GetPipeline(key);
    if (pipeline == VK_NULL_HANDLE) return false;
    fn_.vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    memo_.pipelineBound = true;
    memo_.pipeline = key;
    return true;
}

// Records only the values that differ from the memo. They are dynamic in each pipeline
// CreatePipeline builds, so they must be set before the first draw and stay in force when another
// such pipeline is bound.
void VulkanDevice::SetDynamicState(VkCommandBuffer cmd, const VkViewport &viewport, const VkRect2D &scissor,
                                   unsigned cullMode, VkFrontFace frontFace, VkPrimitiveTopology topology,
                                   bool depthTest, bool depthWrite, VkCompareOp compare) {
    const VkViewport &v = memo_.viewport;
    // The flag covers the first call, when the remembered viewport has not been recorded yet and a
    // chance match must not suppress the command.
    if (!memo_.viewportSet || v.x != viewport.x || v.y != viewport.y || v.width != viewport.width ||
        v.height != viewport.height || v.minDepth != viewport.minDepth || v.maxDepth != viewport.maxDepth) {
        fn_.vkCmdSetViewport(cmd, 0, 1, &viewport);
        memo_.viewport = viewport;
        memo_.viewportSet = true;
    }
    const VkRect2D &s = memo_.scissor;
    if (!memo_.scissorSet || s.offset.x != scissor.offset.x || s.offset.y != scissor.offset.y ||
        s.extent.width != scissor.extent.width || s.extent.height != scissor.extent.height) {
        fn_.vkCmdSetScissor(cmd, 0, 1, &scissor);
        memo_.scissor = scissor;
        memo_.scissorSet = true;
    }
    // Also stores the new value, so a true result must be followed by the matching command or memo
    // and command buffer drift apart.
    const auto changed = [](int32_t &memo, int32_t value) {
        if (memo == value) return false;
        memo = value;
        return true;
    };
    // Indexed by the low two bits: 0 culls nothing, 1 front, 2 back, 3 both. The mask keeps the
    // index in range, so 5 acts as 1, and the memo holds the masked value.
    static const VkCullModeFlags kCull[4] = {VK_CULL_MODE_NONE, VK_CULL_MODE_FRONT_BIT, VK_CULL_MODE_BACK_BIT,
                                             VK_CULL_MODE_FRONT_AND_BACK};
    if (changed(memo_.cullMode, static_cast<int32_t>(cullMode & 3u))) fn_.vkCmdSetCullMode(cmd, kCull[cullMode & 3u]);
    if (changed(memo_.frontFace, frontFace)) fn_.vkCmdSetFrontFace(cmd, frontFace);
    // Unless the device lifts the restriction, Vulkan wants this topology to be of the same class
    // (points, lines or triangles) as the one in the bound pipeline.
    if (changed(memo_.topology, topology)) fn_.vkCmdSetPrimitiveTopology(cmd, topology);
    // With the depth test off Vulkan writes no depth either, whatever the write flag below says.
    if (changed(memo_.depthTest, depthTest ? 1 : 0)) fn_.vkCmdSetDepthTestEnable(cmd, depthTest ? VK_TRUE : VK_FALSE);
    if (changed(memo_.depthWrite, depthWrite ? 1 : 0))
        fn_.vkCmdSetDepthWriteEnable(cmd, depthWrite ? VK_TRUE : VK_FALSE);
    if (changed(memo_.compareOp, compare)) fn_.vkCmdSetDepthCompareOp(cmd, compare);
}

// Binds from binding 0 upwards, matching the numbering in CreatePipeline. A zero count records
// nothing and leaves earlier bindings in place.
void VulkanDevice::BindVertexBuffers(VkCommandBuffer cmd, unsigned count, const VkBuffer *buffers,
                                     const uint64_t *offsets) {
    if (count == 0) return;
    // The one extra slot is for the binding that CreatePipeline adds behind the layout's buffers
    // for inputs the layout does not supply.
    count = std::min<unsigned>(count, kMaxVertexBuffers + 1);
    // A different count alone forces a new bind: after three buffers, the first two of them are
    // recorded again.
    bool same = memo_.vertexBufferCount == static_cast<int32_t>(count);
    for (unsigned i = 0; same && i < count; ++i)
        same = memo_.vertexBuffers[i] == buffers[i] && memo_.vertexOffsets[i] == offsets[i];
    if (same) return;
    fn_.vkCmdBindVertexBuffers(cmd, 0, count, buffers, offsets);
    memo_.vertexBufferCount = static_cast<int32_t>(count);
    std::copy(buffers, buffers + count, memo_.vertexBuffers);
    std::copy(offsets, offsets + count, memo_.vertexOffsets);
}

// The buffer is bound at offset 0, so indices further in have to be reached through the first
// index of the draw.
void VulkanDevice::BindIndexBuffer(VkCommandBuffer cmd, VkBuffer buffer, VkIndexType type) {
    if (memo_.indexBuffer == buffer && memo_.indexType == type) return;
    fn_.vkCmdBindIndexBuffer(cmd, buffer, 0, type);
    memo_.indexBuffer = buffer;
    memo_.indexType = type;
}

// Turns the key into one create record. The parts are locals joined by pointers, so each must stay
// in scope up to the vkCreateGraphicsPipelines call. GetPipeline stores the result, null included.
VkPipeline VulkanDevice::CreatePipeline(const PipelineKey &key) {
    VulkanProgram *program = GetProgram(key.program);
    if (program == nullptr) return VK_NULL_HANDLE;
    VkPipelineShaderStageCreateInfo stages[2] = {vulkan::Tagged<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO), vulkan::Tagged<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO)};
    stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
    stages[0].module = program->vertexModule;
    stages[0].pName = "main";
    stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[1].module = program->fragmentModule;
    stages[1].pName = "main";

    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // One bit per shader location that the layout feeds; what remains of the program's input mask
    // is handled after this block. Without a layout, that is the whole mask.
    uint64_t supplied = 0;
    uint32_t bufferCount = 0;
    if (const InternedLayout *interned = layouts_.Get(key.layout)) {
        const VertexLayout &layout = interned->layout;
        bufferCount = std::min<uint32_t>(layout.bufferCount, kMaxVertexBuffers);
        // Binding numbers equal the layout's buffer indices, so an attribute's buffer field can be
        // used as its binding unchanged.
        for (uint32_t b = 0; b < bufferCount; ++b) {
            // Divisor 0 steps per vertex and any other value per instance, so 3 steps like 1. The
            // message appears once per device object.
            const uint32_t divisor = layout.buffers[b].divisor;
            if (divisor > 1 && !divisorLogged_) {
                Log("instance divisor %u is drawn as 1", divisor);
                divisorLogged_ = true;
            }
            bindings.push_back({b, layout.buffers[b].stride,
                                divisor != 0 ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
        }
        const int count = std::min<int>(layout.attributeCount, kMaxVertexAttributes);
        for (int i = 0; i < count; ++i) {
            const VertexAttribute &a = layout.attributes[i];
            // A location above 63 has no bit in the mask and would make the shift undefined. A
            // buffer index past the kept ones would name a binding that is not declared.
            if (a.location > 63 || a.buffer >= bufferCount) continue;
            const uint64_t bit = uint64_t{1} << a.location;
            // Skips inputs the shader does not read. If two attributes share a location the first
            // wins, because Vulkan allows one description per location.
            if ((program->inputs.mask & bit) == 0 || (supplied & bit) != 0) continue;
            supplied |= bit;
            attributes.push_back({a.location, a.buffer,
                                  VertexFormatFor(a.format, program->inputs.baseTypes[a.location], scaledVertexFormats_),
                                  a.offset});
        }
    }
    // With a mask of 1011 and 0011 supplied, 1000 remains, so location 3 is fed from the extra
    // binding.
    const uint64_t generic = program->inputs.mask & ~supplied;
    if (generic != 0) {
        const uint32_t binding = bufferCount;
        // Stride 0 makes each vertex read the same bytes, which turns the input into a constant.
        // The buffer with these values has to be bound right behind the layout's own.
        bindings.push_back({binding, 0, VK_VERTEX_INPUT_RATE_VERTEX});
        uint32_t offset = 0;
        // Values are packed by rising location, 16 bytes each: if 3 and 5 remain, they sit at
        // offsets 0 and 16. Whoever fills the buffer has to follow the same order.
        for (uint32_t location = 0; location < 64; ++location) {
            if ((generic & (uint64_t{1} << location)) == 0) continue;
            const uint8_t base = program->inputs.baseTypes[location];
            const VkFormat format = base == 1   ? VK_FORMAT_R32G32B32A32_SINT
                                    : base == 2 ? VK_FORMAT_R32G32B32A32_UINT
                                                : VK_FORMAT_R32G32B32A32_SFLOAT;
            attributes.push_back({location, binding, format, offset});
            offset += 16;
        }
    }
    auto vertexInput = vulkan::Tagged<VkPipelineVertexInputStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();

    auto assembly = vulkan::Tagged<VkPipelineInputAssemblyStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // Only the class counts here, as the exact topology is dynamic; strips and fans therefore
    // share the triangle list pipeline.
    assembly.topology = key.topology == 1   ? VK_PRIMITIVE_TOPOLOGY_LINE_LIST
                        : key.topology == 2 ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST
                                            : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    auto viewport = vulkan::Tagged<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    // The counts are fixed in the pipeline, while the rectangles themselves come from
    // SetDynamicState.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    auto provoking = vulkan::Tagged<VkPipelineRasterizationProvokingVertexStateCreateInfoEXT>(
        VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_PROVOKING_VERTEX_STATE_CREATE_INFO_EXT);
    // Flat-shaded values then come from the last vertex of a primitive, as OpenGL does by default;
    // Vulkan otherwise takes the first.
    provoking.provokingVertexMode = VK_PROVOKING_VERTEX_MODE_LAST_VERTEX_EXT;
    auto raster = vulkan::Tagged<VkPipelineRasterizationStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    // The record may be chained only where the provoking-vertex extension is enabled.
    if (provokingVertexLast_) raster.pNext = &provoking;
    raster.polygonMode = key.nonSolid != 0 ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // Line width is not among the dynamic states, so it needs a valid value here; anything but 1.0
    // would require the wideLines feature.
    raster.lineWidth = 1.0f;
    auto multisample = vulkan::Tagged<VkPipelineMultisampleStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    auto depth = vulkan::Tagged<VkPipelineDepthStencilStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // Depth test, write and compare are dynamic, so this value has no effect on drawing.
    depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;

    const auto blendOp = [](uint8_t op) {
        switch (op) {
        case kBlendSubtract: return VK_BLEND_OP_SUBTRACT;
        case kBlendReverseSubtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
        case kBlendMin: return VK_BLEND_OP_MIN;
        case kBlendMax: return VK_BLEND_OP_MAX;
        default: return VK_BLEND_OP_ADD;
        }
    };
    // Clamped because it also bounds the writes to the fixed-size formats array below.
    const uint32_t colorCount = std::min<uint32_t>(key.colorCount, kMaxColorTargets);
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = key.blend != 0 ? VK_TRUE : VK_FALSE;
    attachment.srcColorBlendFactor = ToVk(static_cast<BlendFactor>(key.srcColor), dualSrcBlend_);
    attachment.dstColorBlendFactor = ToVk(static_cast<BlendFactor>(key.dstColor), dualSrcBlend_);
    attachment.colorBlendOp = blendOp(key.colorOp);
    attachment.srcAlphaBlendFactor = ToVk(static_cast<BlendFactor>(key.srcAlpha), dualSrcBlend_);
    attachment.dstAlphaBlendFactor = ToVk(static_cast<BlendFactor>(key.dstAlpha), dualSrcBlend_);
    attachment.alphaBlendOp = blendOp(key.alphaOp);
    // The low four bits are red, green, blue and alpha in that order; 7 leaves alpha untouched.
    attachment.colorWriteMask = key.writeMask & 15u;
    // Each target gets the same state, so blending that differs per target cannot be expressed by
    // this key.
    std::vector<VkPipelineColorBlendAttachmentState> blends(colorCount, attachment);
    auto blend = vulkan::Tagged<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    blend.attachmentCount = colorCount;
    blend.pAttachments = blends.data();

    // Must agree with SetDynamicState: a state listed here but never set leaves draws undefined,
    // and one taken off the list would be fixed at the value in the records above.
    static const VkDynamicState kDynamic[] = {
        VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,           VK_DYNAMIC_STATE_CULL_MODE,
        VK_DYNAMIC_STATE_FRONT_FACE,         VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
    };
    auto dynamic = vulkan::Tagged<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    dynamic.dynamicStateCount = static_cast<uint32_t>(std::size(kDynamic));
    dynamic.pDynamicStates = kDynamic;

    VkFormat formats[kMaxColorTargets] = {};
    for (uint32_t i = 0; i < colorCount; ++i) formats[i] = AttachmentFormatFor(key.formats[i], surfaceFormat_);
    // Takes the place of a render pass, which stays null in the create record. Its formats have to
    // match the attachments in use when the pipeline draws.
    auto rendering = vulkan::Tagged<VkPipelineRenderingCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO);
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = formats;
    rendering.depthAttachmentFormat = key.hasDepth != 0 ? depthFormat_ : VK_FORMAT_UNDEFINED;

    auto info = vulkan::Tagged<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = program->pipelineLayout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = fn_.vkCreateGraphicsPipelines(device_, pipelineCache_, 1, &info, nullptr, &pipeline);
    if (result != VK_SUCCESS) {
        // The flag is shared by all keys, so only the first refusal is logged; later ones show
        // only as skipped draws.
        if (!pipelineFailureLogged_)
            Log("vkCreateGraphicsPipelines failed (%s); draws with this state are skipped", vulkan::ResultName(result));
        pipelineFailureLogged_ = true;
        // Not through Check: a refused state is reported once above; a lost device still stops the device.
        if (result == VK_ERROR_DEVICE_LOST) deviceLost_ = true;
        return VK_NULL_HANDLE;
    }
    return pipeline;
}

}  // namespace infra::rhi
